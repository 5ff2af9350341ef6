/*
 * The main applicant window: a record form over the applicant table with a grid, rules and a
 * refresh that reads the module's tables again. Date edits get preset rules, and the RIF and
 * NotRehire boxes and their expiry dates call the flag rules only on user input. The search
 * controls copy their state into the data module and refresh the table while search is enabled.
 * The buttons post any pending edit first and stop if that fails. Activity and Move then open
 * modal dialogs, and the rules or activation are redone once they close.
 */
#include "applicants/applicantform.h"

#include "applicants/activityform.h"
#include "applicants/applicantops.h"
#include "applicants/movedeleteform.h"
#include "applicants/reqfindform.h"
#include "common/helpsystem.h"
#include "common/recordformservices.h"
#include "datastore/merrowinddata.h"
#include "delivery/applicationviewer.h"
#include "delivery/sendops.h"
#include "forms/applicantrules.h"
#include "shared/usertalk.h"
#include "ui_applicantform.h"
#include "widgets/dateedit.h"
#include "widgets/fieldbinding.h"
#include "widgets/tablemodel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>
#include <utility>

namespace mw {

const BindingTable& TApplicantForm::bindings()
{
    static const BindingTable rows = {
        {"NameEdit", "Name"},
        {"ApplicantIDEdit", "ApplicantID"},
        {"Address1Edit", "Address1"},
        {"Address2Edit", "Address2"},
        {"Address3Edit", "Address3"},
        {"CityEdit", "City"},
        {"StateEdit", "State"},
        {"ZipEdit", "Zip"},
        {"PhoneEdit", "Phone"},
        {"SocEdit", "Soc"},
        {"PurgeDateEdit", "PurgeDate"},
        {"DateLoadedEdit", "DateLoaded"},
        {"RIFExpiresEdit", "RIFExpires"},
        {"NotRehireExpiresEdit", "NotRehireExpires"},
        {"CommentsMemo", "Comments"},
        {"RIFBox", "RIF"},
        {"VeteranBox", "VeteranPreference"},
        {"NotRehireBox", "NotRehire"},
        {"DoNotPurgeBox", "DoNotPurge"},
        {"ScannedBox", "Scanned", readOnly()},
        {"ModifiedByCombo", "ModifiedBy", withLookup(TableId::UserSet, "UserID", "UserName")},
        {"ModifiedDateEdit", "ModifiedDate", readOnly()},
    };
    return rows;
}

TApplicantForm::TApplicantForm(TMerrowindData& dataModule, UserTalk& talk, HelpSystem& help, TApplicationViewer& viewer,
                               QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::TApplicantForm>())
    , m_data(dataModule)
    , m_talk(talk)
    , m_help(help)
    , m_viewer(viewer)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::Window); // its own window beside the main window, not inside it
    // Hidden from users who may not see who changed a record, without moving the rest.
    for (QWidget* w : {static_cast<QWidget*>(m_ui->ModifiedByLabel), static_cast<QWidget*>(m_ui->ModifiedByCombo),
                       static_cast<QWidget*>(m_ui->ModifiedDateEdit)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }

    TTable& applicants = m_data.ApplicantTable;
    // The window opens on the whole table, searching by name alone.
    applicants.setFiltered(false);
    m_data.SearchInName = true;
    m_data.SearchInID = m_data.SearchInSSN = m_data.SearchInPhone = false;

    RecordFormServices shared = recordFormServices(dataModule, talk, help, this);
    // The shared date picker is moved into the public pickDate member and replaced by a forwarder.
    // The record form then calls whatever pickDate holds at the time, and gets nullopt once the
    // member is emptied.
    pickDate = shared.pickDate;
    shared.pickDate = [this](QDate preset) { return pickDate ? pickDate(preset) : std::nullopt; };
    m_record =
        new RecordForm(RecordFormSetup(this, applicants, bindings(), SessionEnd::Post)
                           .withGrid(m_ui->ApplicantGrid,
                                     {GridColumn(QStringLiteral("ApplicantID"), QStringLiteral("Applicant ID"), 100),
                                      GridColumn(QStringLiteral("Name"), QString(), 260),
                                      GridColumn(QStringLiteral("Phone"), QString(), 140)})
                           .withRules([this] { return applicantFormRules().states(applicantFormContext(m_data)); })
                           .withRefresh([this] {
                               try {
                                   // A failure while reading the tables is reported rather than
                                   // leaving the refresh.
                                   m_data.RefreshTables();
                               } catch (const DbError& e) {
                                   m_talk.error(e.message());
                               }
                           }),
                       shared);

    // The date buttons start from the field's day or the rule's own.
    const struct
    {
        DateEdit* edit;
        ApplicantDate which;
    } dates[] = {{m_ui->PurgeDateEdit, ApplicantDate::PurgeDate},
                 {m_ui->DateLoadedEdit, ApplicantDate::DateLoaded},
                 {m_ui->RIFExpiresEdit, ApplicantDate::RIFExpires},
                 {m_ui->NotRehireExpiresEdit, ApplicantDate::NotRehireExpires}};
    for (const auto& d : dates)
        d.edit->setPresetRule([this, which = d.which](QDate current) {
            // Each rule gets the field's current day plus the system settings and today's date,
            // and picks the preset for its date kind.
            return datePreset(which, current, m_data.SystemInfo, m_data.today());
        });

    // The flag rules follow the user's input only: a tick or a day given, never a
    // record browsed onto. The bindings write the value first (they were connected first).
    const struct
    {
        QCheckBox* box;
        DateEdit* expiry;
        ApplicantFlag flag;
    } flags[] = {{m_ui->RIFBox, m_ui->RIFExpiresEdit, ApplicantFlag::RIF},
                 {m_ui->NotRehireBox, m_ui->NotRehireExpiresEdit, ApplicantFlag::NotRehire}};
    for (const auto& f : flags) {
        const ApplicantFlag flag = f.flag;
        // The name is copied so the lambda can find the expiry field's binding later.
        const QString expiryName = f.expiry->objectName();
        connect(f.box, &QCheckBox::clicked, this, [this, flag] {
            try {
                flagChangedByUser(m_data, flag);
            } catch (const DbError& e) {
                m_talk.error(e.message());
            }
        });
        // The expiry binding commits first so the rule sees the typed date; a failed commit skips
        // the rule. With no binding found, the rule runs anyway.
        auto entered = [this, flag, expiryName] {
            if (FieldBinding* b = m_record->binding().binding(expiryName); b && !b->commit())
                return;
            try {
                expiryEnteredByUser(m_data, flag);
            } catch (const DbError& e) {
                m_talk.error(e.message());
            }
        };
        connect(f.expiry, &DateEdit::datePicked, this, entered);
        // Typed: once the typing is finished, and only when something was typed.
        auto typed = std::make_shared<bool>(false);
        connect(f.expiry->lineEdit(), &QLineEdit::textEdited, this, [typed] { *typed = true; });
        connect(f.expiry->lineEdit(), &QLineEdit::editingFinished, this, [typed, entered] {
            if (std::exchange(*typed, false))
                entered();
        });
    }

    // All four radios share one slot that reads every radio's state.
    for (QRadioButton* r : {m_ui->NameRadio, m_ui->IDRadio, m_ui->SSNRadio, m_ui->PhoneRadio})
        connect(r, &QRadioButton::clicked, this, &TApplicantForm::SearchForClick);
    // Unlike the find dialog, every change of the text, typed or set, refreshes at once while
    // search is on.
    connect(m_ui->SearchTextEdit, &QLineEdit::textChanged, this, &TApplicantForm::SearchTextEditChange);
    connect(m_ui->EnableSearchBox, &QCheckBox::clicked, this, &TApplicantForm::EnableSearchBoxClick);

    connect(m_ui->SaveB, &QPushButton::clicked, this, &TApplicantForm::SaveBClick);
    connect(m_ui->InsertB, &QPushButton::clicked, this, &TApplicantForm::InsertBClick);
    connect(m_ui->DeleteB, &QPushButton::clicked, this, &TApplicantForm::DeleteBClick);
    connect(m_ui->ApplicationB, &QPushButton::clicked, this, &TApplicantForm::ApplicationBClick);
    connect(m_ui->ActivityB, &QPushButton::clicked, this, &TApplicantForm::ActivityBClick);
    connect(m_ui->MoveB, &QPushButton::clicked, this, &TApplicantForm::MoveBClick);
    connect(m_ui->ApplicantGrid, &QAbstractItemView::doubleClicked, this, &TApplicantForm::ActivityBClick);
    connect(m_ui->CloseB, &QPushButton::clicked, this, &TApplicantForm::CloseBClick);

    m_record->attachHelp(m_ui->buttonsLayout, 2110);
    m_record->applyRules(true);
}

TApplicantForm::~TApplicantForm() = default;

void TApplicantForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The rules are applied again each time the window is shown.
    m_record->applyRules(true);
}

void TApplicantForm::FormActivate() { m_record->activate(); }

void TApplicantForm::SaveBClick()
{
    // The form is activated again only after a successful save.
    if (m_record->save())
        FormActivate();
}

void TApplicantForm::InsertBClick()
{
    if (!m_record->post())
        return;
    try {
        // An insert error is reported, and the cursor still goes to the name.
        insertApplicant(m_data);
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    m_ui->NameEdit->setFocus();
}

void TApplicantForm::DeleteBClick()
{
    if (!m_record->post())
        return;
    if (deleteApplicant(m_data, m_talk))
        FormActivate();
}

void TApplicantForm::ApplicationBClick()
{
    if (!m_record->post())
        return;
    m_viewer.ViewApplication(m_ui->ApplicantIDEdit->text());
}

void TApplicantForm::ActivityBClick()
{
    // A record being typed goes first; the activity window works on the stored one.
    if (!m_record->post() || !m_ui->ActivityB->isEnabled())
        return;
    const QString id = m_data.ApplicantTable.value(QStringLiteral("ApplicantID")).toString();
    // An empty identifier means there is no stored applicant to open.
    if (id.isEmpty())
        return;
    TActivityForm form(m_data, m_help, m_talk, id, this);
    form.viewApplication = [this](const QString& applicantId) { m_viewer.ViewApplication(applicantId); };
    form.sendApplication = [this](const QString& reqNumber, const QString& applicantId) {
        SendOperations(m_data, m_talk).SendApplication(reqNumber, applicantId);
    };
    // The find dialog is parented to the activity form. The number shown is ignored, and an empty
    // choice is treated like Cancel.
    form.findRequisition = [this, &form](const QString&) -> std::optional<QString> {
        TReqFindForm find(m_data, m_help, m_talk, &form);
        if (find.exec() != QDialog::Accepted || find.ReqNumber().isEmpty())
            return std::nullopt;
        return find.ReqNumber();
    };
    form.exec();
    // The applicant form is activated again after the activity dialog closes, whatever was done
    // there.
    FormActivate();
}

void TApplicantForm::MoveBClick()
{
    // The same isEnabled test keeps the move to what the rules allow.
    if (!m_record->post() || !m_ui->MoveB->isEnabled())
        return;
    const QString id = m_data.ApplicantTable.value(QStringLiteral("ApplicantID")).toString();
    if (id.isEmpty())
        return;
    TMoveDeleteForm form(m_data, m_data.ApplicantTable.value(QStringLiteral("Name")).toString(), id, m_help, m_talk,
                         this);
    // Only an accepted dialog passes the new identifier on; otherwise the user is told that the
    // move was cancelled.
    if (form.exec() == QDialog::Accepted)
        scannedDocumentMoved(m_data, m_talk, form.newId());
    else
        m_talk.inform(QStringLiteral("Move Operation Cancled"));
    // The rules are reapplied in both cases.
    m_record->applyRules(true);
}

void TApplicantForm::CloseBClick() { close(); }

void TApplicantForm::SearchForClick()
{
    m_data.SearchInName = m_ui->NameRadio->isChecked();
    m_data.SearchInID = m_ui->IDRadio->isChecked();
    m_data.SearchInSSN = m_ui->SSNRadio->isChecked();
    m_data.SearchInPhone = m_ui->PhoneRadio->isChecked();
    if (m_ui->EnableSearchBox->isChecked())
        refreshApplicants();
}

void TApplicantForm::SearchTextEditChange()
{
    m_data.ApplicantSearchText = m_ui->SearchTextEdit->text();
    if (m_ui->EnableSearchBox->isChecked())
        refreshApplicants();
}

void TApplicantForm::EnableSearchBoxClick()
{
    // If the pending edit cannot post, the filter is left as it was.
    if (!m_record->post())
        return;
    TTable& t = m_data.ApplicantTable;
    // Off and then on with the text shown, so the new filter uses that text; an unticked box
    // leaves the table unfiltered.
    t.setFiltered(false);
    if (m_ui->EnableSearchBox->isChecked()) {
        m_data.ApplicantSearchText = m_ui->SearchTextEdit->text();
        t.setFiltered(true);
    }
    refreshApplicants();
}

void TApplicantForm::refreshApplicants()
{
    // The edit posts again here, because the radios and the search text call this without posting
    // first.
    if (!m_record->post())
        return;
    try {
        m_data.ApplicantTable.refresh();
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    // The rules are reapplied even when the refresh failed.
    m_record->applyRules();
}

} // namespace mw
