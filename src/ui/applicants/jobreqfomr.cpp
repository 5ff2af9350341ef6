/*
 * Runs the requisitions window. A RecordForm binds the requisition table to the grid and editors
 * with SessionEnd::Post and applies jobReqFormRules. On refresh it re-filters the job-posting
 * lookup, refreshes the tables and shows the extra-file count. The posting-group combo and the
 * Restrict box set the data module's PostingGroupFilter and re-filter the table. Most buttons post
 * the pending edit first and stop if that fails. Sending goes through send(), which then refreshes
 * and returns to the bookmarked requisition. The applicants list opens modally inside a
 * RequisitionApplicationsScope.
 */
#include "applicants/jobreqfomr.h"

#include "ui_jobreqfomr.h"

#include "applicants/applicationeditor.h"
#include "applicants/applistform.h"
#include "applicants/requisitionops.h"
#include "common/groupcombo.h"
#include "common/helpsystem.h"
#include "common/recordformservices.h"
#include "datastore/merrowinddata.h"
#include "delivery/sendops.h"
#include "forms/jobreqrules.h"
#include "mail/mailsend.h"
#include "maintenance/flagprocesses.h"
#include "shared/usertalk.h"
#include "widgets/tablemodel.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QUrl>

namespace mw {

const BindingTable& TJobReqFomr::bindings()
{
    // JobPostingIDCombo is the only row with a lookup. Every other row binds its widget directly
    // to the requisition field of the same name.
    static const BindingTable rows = {
        {"JobPostingIDCombo", "JobPostingID", withLookup(TableId::JobPosting, "JobPostingID", "Description")},
        {"ReqNumberEdit", "ReqNumber"},
        {"JobCodeEdit", "JobCode"},
        {"PositionTitleEdit", "PositionTitle"},
        {"PositionUnderUFEdit", "PositionUnderUF"},
        {"DateLoaded", "DateLoaded"},
        {"ContactEdit", "Contact"},
        {"ContactPhoneEdit", "ContactPhone"},
        {"FTEEdit", "FTE"},
        {"DatePosted", "DatePosted"},
        {"CloseDate", "CloseDate"},
        {"DepartmentEdit", "Department"},
        {"EMailAddressEdit", "EMailAddress"},
        {"AddressEdit", "Address"},
        {"MaxFilesSpin", "MaxFiles"},
        {"WebAddressEdit", "WebAddress"},
        {"CommentsMemo", "Comments"},
        {"MessageToDeptMemo", "MessageToDept"},
        {"SendAsEMailBox", "SendAsEMail"},
        {"SendAsHTMLBox", "SendAsHTML"},
        {"ContinueBox", "Continue"},
        {"ExemptPositionBox", "ExemptPosition"},
        {"SelectionCriteriaBox", "SelectionCriteria"},
        {"PositionUnderUBox", "PositionUnderU"},
        {"PositionFilledBox", "PositionFilled"},
        {"PurgeReqBox", "PurgeReq"},
        {"SendFirstDataBox", "SendFirstData"},
        {"FinalSentBox", "FinalSent"},
    };
    return rows;
}

TJobReqFomr::TJobReqFomr(TMerrowindData& dataModule, UserTalk& talk, HelpSystem& help, RequisitionServices services,
                         QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::TJobReqFomr>())
    , m_data(dataModule)
    , m_talk(talk)
    , m_help(help)
    , m_services(std::move(services))
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::Window); // its own window beside the main window, not inside it

    TTable& requisitions = m_data.RequestionTable;
    RecordFormServices shared = recordFormServices(dataModule, talk, help, this);
    // The record form's date picker is wrapped so that it calls the public pickDate member at
    // click time. Replacing pickDate later takes effect, and an empty pickDate yields no date.
    pickDate = shared.pickDate;
    shared.pickDate = [this](QDate preset) { return pickDate ? pickDate(preset) : std::nullopt; };
    m_record = new RecordForm(
        RecordFormSetup(this, requisitions, bindings(), SessionEnd::Post)
            .withGrid(m_ui->RequisitionGrid,
                      {GridColumn(QStringLiteral("JobPostingID"), QStringLiteral("ID"), 90),
                       GridColumn(QStringLiteral("ReqNumber"), QStringLiteral("Requisition Number"), 140),
                       GridColumn(QStringLiteral("PositionTitle"), QStringLiteral("Position Title"), 300),
                       GridColumn(QStringLiteral("Contact"), QString(), 180)})
            .withRules([this] { return jobReqFormRules().states(jobReqFormContext(m_data)); },
                       [this] {
                           // After the rules run, a restricted login forces the Restrict box on.
                           if (m_data.LoginData.Restricted)
                               m_ui->RestrictBox->setChecked(true);
                       })
            .withRefresh([this] {
                try {
                    // The groups a restricted user may choose: his own, in both lists.
                    m_data.JobPostingIDTable.setFiltered(m_data.LoginData.Restricted);
                    m_data.RefreshTables();
                } catch (const DbError& e) {
                    m_talk.error(e.message());
                }
                showFileCount();
            }),
        shared);
    openAddress = [](const QString& address) { QDesktopServices::openUrl(QUrl(address.trimmed())); };
    showApplicants = [this](const QString& reqNumber) {
        // The scope is held in an optional so that a failing construction can report its error
        // before any list window is made. The scope is destroyed when the lambda returns, after
        // the list window has closed.
        std::optional<RequisitionApplicationsScope> scope;
        try {
            scope.emplace(m_data, reqNumber);
        } catch (const DbError& e) {
            m_talk.error(e.message());
            return;
        }
        // The list window gets the same services, so it shares the extra files, viewer, report and
        // export hooks.
        TAppListForm form(m_data, m_help, m_talk, m_services, this);
        form.exec();
    };

    // The web address opens with a double-click, also where it may not be changed.
    m_ui->WebAddressEdit->installEventFilter(this);
    m_ui->WebAddressEdit->setCursor(Qt::PointingHandCursor);

    connect(m_ui->PostingGroupCombo, &QComboBox::activated, this, &TJobReqFomr::PostingGroupComboClick);
    connect(m_ui->RestrictBox, &QCheckBox::clicked, this, &TJobReqFomr::RestrictBoxClick);
    connect(m_ui->SendAsEMailBox, &QCheckBox::clicked, this, &TJobReqFomr::SendAsEMailBoxClick);
    connect(m_ui->PurgeReqBox, &QCheckBox::clicked, this,
            [this](bool checked) { IndicatorClick(QStringLiteral("PurgeReq"), checked); });
    connect(m_ui->PositionFilledBox, &QCheckBox::clicked, this,
            [this](bool checked) { IndicatorClick(QStringLiteral("PositionFilled"), checked); });
    connect(m_ui->AllJobsB, &QPushButton::clicked, this, &TJobReqFomr::AllJobsBClick);
    connect(m_ui->AllApplicantsB, &QPushButton::clicked, this, &TJobReqFomr::AllApplicantsBClick);
    connect(m_ui->UnsentB, &QPushButton::clicked, this, &TJobReqFomr::UnsentBClick);
    connect(m_ui->InitialFormsB, &QPushButton::clicked, this, &TJobReqFomr::InitialFormsBClick);
    connect(m_ui->FinalFormsB, &QPushButton::clicked, this, &TJobReqFomr::FinalFormsBClick);
    connect(m_ui->ExtraFilesB, &QPushButton::clicked, this, &TJobReqFomr::ExtraFilesBClick);
    connect(m_ui->ApproveAllB, &QPushButton::clicked, this, &TJobReqFomr::ApproveAllBClick);
    connect(m_ui->DeleteB, &QPushButton::clicked, this, &TJobReqFomr::DeleteBClick);
    connect(m_ui->InsertB, &QPushButton::clicked, this, &TJobReqFomr::InsertBClick);
    connect(m_ui->SaveB, &QPushButton::clicked, this, &TJobReqFomr::SaveBClick);
    connect(m_ui->ApplicantsB, &QPushButton::clicked, this, &TJobReqFomr::ApplicantsBClick);
    connect(m_ui->RequisitionGrid, &QAbstractItemView::doubleClicked, this, &TJobReqFomr::ApplicantsBClick);
    connect(m_ui->ExportB, &QPushButton::clicked, this, &TJobReqFomr::ExportBClick);
    connect(m_ui->CloseB, &QPushButton::clicked, this, &TJobReqFomr::CloseBClick);

    m_record->attachHelp(m_ui->buttonsLayout, 3110);
    // The box starts unticked. The combo is then filled, and only after that are the rules
    // applied.
    m_ui->RestrictBox->setChecked(false);
    fillGroups();
    m_record->applyRules(true);
}

TJobReqFomr::~TJobReqFomr() = default;

void TJobReqFomr::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The user's own group is chosen each time the window is shown; a restricted
    // user's list is always restricted.
    fillGroupCombo(m_ui->PostingGroupCombo, m_data, m_talk, m_data.LoginData.JobPostingID);
    // After filling, a non-empty chosen group also ticks the box, so the list opens restricted to
    // that group.
    if (m_data.LoginData.Restricted || !chosenGroup().isEmpty())
        m_ui->RestrictBox->setChecked(true);
    // The filter is applied before FormActivate, so the activation sees the filtered table.
    applyGroupFilter();
    FormActivate();
}

void TJobReqFomr::closeEvent(QCloseEvent* e)
{
    QWidget::closeEvent(e);
    // Only a close that stayed accepted clears the shared extra files, so the next requisitions
    // are sent without them.
    if (e->isAccepted() && m_services.extraFiles)
        m_services.extraFiles->files.clear();
}

bool TJobReqFomr::eventFilter(QObject* watched, QEvent* e)
{
    // The double-click is swallowed so that it opens the address instead of reaching the editor.
    if (watched == m_ui->WebAddressEdit && e->type() == QEvent::MouseButtonDblClick) {
        WebAddressEditDblClick();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TJobReqFomr::FormActivate() { m_record->activate(); }

void TJobReqFomr::fillGroups() { fillGroupCombo(m_ui->PostingGroupCombo, m_data, m_talk); }

QString TJobReqFomr::chosenGroup() const { return mw::chosenGroup(m_ui->PostingGroupCombo); }

QString TJobReqFomr::shownNumber() const
{
    TTable& t = m_data.RequestionTable;
    // Empty when the table has no record. The approve, applicants and export handlers treat that
    // as nothing to do.
    return t.hasRecord() ? t.value(QStringLiteral("ReqNumber")).toString() : QString();
}

void TJobReqFomr::applyGroupFilter()
{
    TTable& t = m_data.RequestionTable;
    // With Restrict unticked the filter is empty. Example: Restrict ticked with group G chosen
    // gives filter G and a filtered table; unticked, the table stays filtered only for a
    // restricted login.
    m_data.PostingGroupFilter = m_ui->RestrictBox->isChecked() ? chosenGroup() : QString();
    try {
        // The filter is switched off and on so that the new PostingGroupFilter takes effect.
        t.setFiltered(false);
        // A restricted user's list keeps to his groups with no group chosen too.
        t.setFiltered(!m_data.PostingGroupFilter.isEmpty() || m_data.LoginData.Restricted);
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    // The rules are re-applied even when filtering failed.
    m_record->applyRules(true);
}

// Only the record form's post is used here; there is no separate list editor to post.
bool TJobReqFomr::postFirst() { return m_record->post(); }

void TJobReqFomr::showFileCount()
{
    // Shows zero when there is no extra-files service.
    m_ui->FilesLabel->setText(QString::number(m_services.extraFiles ? m_services.extraFiles->files.size() : 0));
}

void TJobReqFomr::PostingGroupComboClick()
{
    if (!postFirst()) {
        // The list stays as it is while the edit waits.
        const int i = m_ui->PostingGroupCombo->findData(m_data.PostingGroupFilter);
        m_ui->PostingGroupCombo->setCurrentIndex(std::max(0, i));
        return;
    }
    // While Restrict is unticked, choosing a group does not change the list.
    if (m_ui->RestrictBox->isChecked())
        applyGroupFilter();
}

void TJobReqFomr::RestrictBoxClick()
{
    if (!postFirst()) {
        // The tick is undone because the filter was not applied.
        m_ui->RestrictBox->setChecked(!m_ui->RestrictBox->isChecked());
        return;
    }
    applyGroupFilter();
}

void TJobReqFomr::SendAsEMailBoxClick(bool checked)
{
    // Only unticking SendAsEMail does anything. A database error from the clearing is shown.
    if (checked)
        return;
    try {
        sendAsEMailCleared(m_data);
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
}

void TJobReqFomr::IndicatorClick(const QString& field, bool checked)
{
    // The binding has put the record into editing and written the tick already.
    if (checked && m_data.RequestionTable.state() != DataSetState::Browse)
        m_talk.warn(indicatorWarning(field));
}

void TJobReqFomr::WebAddressEditDblClick()
{
    const QString address = m_ui->WebAddressEdit->text();
    // The address as typed is checked here; openAddress trims it before opening.
    if (const QString fault = browserAddressFault(address); !fault.isEmpty()) {
        m_talk.error(fault);
        return;
    }
    if (openAddress)
        openAddress(address);
}

void TJobReqFomr::afterSend(qint64 place)
{
    try {
        m_data.ApplicationTable.refresh();
        m_data.RequestionTable.refresh();
        // Refreshing may move the current record, so the bookmark returns to the requisition that
        // was sent. An error stops before the bookmark is restored.
        m_data.RequestionTable.gotoBookmark(place);
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    showFileCount();
}

void TJobReqFomr::send(const QString& question, const std::function<void(SendOperations&)>& operation)
{
    // Checks run in order: post, mail setup, then the question. An empty question skips asking.
    // Any failure returns before the bookmark is taken.
    if (!postFirst() || !CheckMailSetup(m_data, m_talk) || (!question.isEmpty() && !m_talk.ask(question)))
        return;
    const qint64 place = m_data.RequestionTable.bookmark();
    SendOperations send(m_data, m_talk);
    // The send operations use the shared extra files the user picked.
    send.Extra = m_services.extraFiles;
    operation(send);
    afterSend(place);
}

void TJobReqFomr::AllApplicantsBClick()
{
    // shownNumber is read when the operation runs, which is after the post has succeeded.
    send({}, [this](SendOperations& s) { s.SendAllApplications(shownNumber()); });
}

void TJobReqFomr::UnsentBClick()
{
    send({}, [this](SendOperations& s) { s.SendUnsentApplications(shownNumber()); });
}

void TJobReqFomr::InitialFormsBClick()
{
    send(QStringLiteral("Do You Wish To Send Initial Forms To The Department?"),
         [this](SendOperations& s) { s.SendInitialForms(shownNumber()); });
}

void TJobReqFomr::FinalFormsBClick()
{
    send(QStringLiteral("Do You Wish To Send Final Forms To The Department?"),
         [this](SendOperations& s) { s.SendFinalForms(shownNumber()); });
}

void TJobReqFomr::AllJobsBClick()
{
    const QString group = chosenGroup();
    // With no group chosen the button does nothing, not even post.
    if (group.isEmpty())
        return;
    send(QStringLiteral("Are You Sure You Want To Send All Unsent Applications?"),
         [&group](SendOperations& s) { s.SendNewApplicationsForGroup(group); });
}

void TJobReqFomr::ExtraFilesBClick()
{
    if (m_services.pickExtraFiles) {
        // The current directory is saved and restored around the picker. The count is refreshed
        // even when there is no picker.
        const QString kept = QDir::currentPath();
        m_services.pickExtraFiles(m_data.SystemInfo.DefaultDirForFiles);
        QDir::setCurrent(kept);
    }
    showFileCount();
}

void TJobReqFomr::ApproveAllBClick()
{
    if (!postFirst() || shownNumber().isEmpty())
        return;
    // The place is taken before ApproveAllScanned and FormActivate move the table, and restored
    // after both.
    const qint64 place = m_data.RequestionTable.bookmark();
    ApproveAllScanned(m_data, m_talk, shownNumber(), QString());
    FormActivate();
    m_data.RequestionTable.gotoBookmark(place);
}

void TJobReqFomr::DeleteBClick()
{
    if (!postFirst())
        return;
    // Reactivates only when the result is Deleted.
    if (deleteRequisition(m_data, m_talk) == RequisitionDeletion::Deleted)
        FormActivate();
}

void TJobReqFomr::InsertBClick()
{
    if (!postFirst())
        return;
    try {
        insertRequisition(m_data);
    } catch (const DbError& e) {
        m_talk.error(e.message());
        return;
    }
    // Focus moves to Position Title only when the insert succeeded.
    m_ui->PositionTitleEdit->setFocus();
}

void TJobReqFomr::SaveBClick()
{
    // Uses save rather than post, and reactivates only on success.
    if (m_record->save())
        FormActivate();
}

void TJobReqFomr::ApplicantsBClick()
{
    // The enabled state is checked as well, because a grid double-click reaches this handler
    // whatever state the button is in.
    if (!postFirst() || shownNumber().isEmpty() || !m_ui->ApplicantsB->isEnabled())
        return;
    // The list window's scope gives the tables back as they were, on this requisition.
    if (showApplicants)
        showApplicants(shownNumber());
    // Reactivates after the list window closes, so this window shows what changed there.
    FormActivate();
}

void TJobReqFomr::ExportBClick()
{
    if (!postFirst() || shownNumber().isEmpty() || !m_services.exportData)
        return;
    // The export receives the requisition's JobPostingID and number.
    m_services.exportData(m_data.RequestionTable.value(QStringLiteral("JobPostingID")).toString(), shownNumber());
}

// Goes through closeEvent, which clears the extra files on an accepted close.
void TJobReqFomr::CloseBClick() { close(); }

} // namespace mw
