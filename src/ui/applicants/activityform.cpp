/*
 * Edits the applications of one applicant in a record form over the application table. An
 * ApplicationEditor made for the applicant identifier carries the operations. The record form
 * holds the editor, while the window keeps a plain pointer to it for the button handlers. Most
 * handlers first commit or post the pending edit, then call the editor, and they stop when that
 * commit fails. The three seams are std::function members; each is tested before it is called.
 */
#include "applicants/activityform.h"

#include "ui_activityform.h"

#include "applicants/applicationeditor.h"
#include "common/recordformservices.h"
#include "datastore/merrowinddata.h"
#include "shared/usertalk.h"

namespace mw {

const BindingTable& TActivityForm::bindings()
{
    static const BindingTable rows = {
        {"ReqNumberEdit", "ReqNumber"},
        {"ReviewedBox", "Reviewed"},
        {"ApprovedBox", "Approved"},
        {"CommentsMemo", "Comments"},
        {"DispDate", "DispDate"},
        {"InterviewDate", "InterviewDate"},
        {"ModifiedByCombo", "ModifiedBy", userNameShown()},
        {"ModifiedDate", "ModifiedDate", readOnly()},
        {"ApprovedByCombo", "ApprovedBy", userNameShown()},
        {"ApprovedDate", "ApprovedDate", readOnly()},
    };
    return rows;
}

TActivityForm::TActivityForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, const QString& applicantId,
                             QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TActivityForm>())
    , m_data(dataModule)
    , m_talk(talk)
{
    m_ui->setupUi(this);
    // The editor exists before the RecordForm, because the rules lambda reads m_activity. Its
    // pointer is taken before hold() takes ownership.
    auto activity = std::make_unique<ApplicationEditor>(dataModule, talk, applicantId);
    m_activity = activity.get();
    m_record = new RecordForm(
        RecordFormSetup(this, dataModule.ApplicationTable, bindings(), SessionEnd::Post)
            .withGrid(m_ui->ActivityGrid,
                      {GridColumn(QStringLiteral("PostingID"), QStringLiteral("ID")),
                       GridColumn(QStringLiteral("ReqNumber"), QStringLiteral("Requisition Number"), 140),
                       GridColumn(QStringLiteral("Reviewed")), GridColumn(QStringLiteral("Approved")),
                       GridColumn(QStringLiteral("SemtDate"), QStringLiteral("Date Sent")),
                       GridColumn(QStringLiteral("DateLoaded"), QStringLiteral("Date Loaded"))})
            .withRules([this] { return activityFormRules().states(m_activity->activityContext()); })
            .withRefresh([this] { m_ui->FindReqB->setVisible(bool(findRequisition)); })
            .withHelp(2120, m_ui->buttonsLayout),
        recordFormServices(dataModule, talk, help, this));
    m_record->hold(std::move(activity));
    // Hidden at first, because the opener fills the seams only after the constructor returns.
    m_ui->FindReqB->setVisible(false);
    // The applicant header is written once, from the editor's applicant, and not from the grid's
    // table.
    showApplicant();

    connect(m_ui->SaveB, &QPushButton::clicked, this, &TActivityForm::SaveBClick);
    connect(m_ui->ApplicationB, &QPushButton::clicked, this, &TActivityForm::ApplicationBClick);
    connect(m_ui->SendB, &QPushButton::clicked, this, &TActivityForm::SendBClick);
    connect(m_ui->DeleteB, &QPushButton::clicked, this, &TActivityForm::DeleteBClick);
    connect(m_ui->InsertB, &QPushButton::clicked, this, &TActivityForm::InsertBClick);
    connect(m_ui->FindReqB, &QToolButton::clicked, this, &TActivityForm::FindReqBClick);
    connect(m_ui->ResetInterviewB, &QPushButton::clicked, this, &TActivityForm::ResetInterviewBClick);
    connect(m_ui->ApprovedBox, &QCheckBox::clicked, this, &TActivityForm::ApprovedBoxClick);
    connect(m_ui->ActivityGrid, &QTableView::doubleClicked, this, &TActivityForm::ApplicationBClick);
    connect(m_ui->CloseB, &QPushButton::clicked, this, &QDialog::close);
    FormActivate();
}

TActivityForm::~TActivityForm() = default;

void TActivityForm::FormActivate() { m_record->activate(); }

void TActivityForm::showApplicant()
{
    const ActivityApplicant& a = m_activity->applicant();
    m_ui->ApplicantIDEdit->setText(a.ApplicantID);
    m_ui->NameEdit->setText(a.Name);
    m_ui->SocEdit->setText(a.Soc);
    m_ui->ScannedBox->setChecked(a.Scanned);
    m_ui->ApplicantModifiedByEdit->setText(a.ModifiedBy);
    m_ui->ApplicantModifiedDateEdit->setText(a.ModifiedDate);
}

// Gives true at once when nothing is being edited. Otherwise it commits the record form and then
// saves the editor, stopping at the first failure.
bool TActivityForm::postFirst() { return !m_record->editing() || (m_record->commit() && m_activity->save()); }

void TActivityForm::SaveBClick()
{
    // The editor saves only what the record form committed; a failed commit leaves both alone.
    if (m_record->commit())
        m_activity->save();
}

void TActivityForm::ApplicationBClick()
{
    if (viewApplication)
        viewApplication(m_activity->applicant().ApplicantID);
}

void TActivityForm::SendBClick()
{
    // Nothing is sent when posting fails or the filtered table has no current application.
    if (!postFirst() || !m_data.ApplicationTable.hasRecord())
        return;
    const QString reqNumber = m_data.ApplicationTable.value(QStringLiteral("ReqNumber")).toString();
    if (sendApplication)
        sendApplication(reqNumber, m_activity->applicant().ApplicantID);
    // The table is read again even when no send seam is set.
    m_data.ApplicationTable.refresh();
}

void TActivityForm::DeleteBClick() { m_activity->deleteApplication(); }

void TActivityForm::InsertBClick()
{
    if (postFirst())
        m_activity->insertApplication();
}

void TActivityForm::FindReqBClick()
{
    if (!findRequisition)
        return;
    const QString shown = m_ui->ReqNumberEdit->text();
    // The lookup runs before the commit, and && stops early. So Cancel, or an empty result, leaves
    // the pending edit uncommitted, while a chosen number commits it and then sets the
    // requisition.
    if (const std::optional<QString> chosen = findRequisition(shown); chosen && m_record->commit())
        m_activity->setRequisition(*chosen);
}

void TActivityForm::ResetInterviewBClick()
{
    // The pending edit is committed first, so the reset does not happen on top of unsaved changes.
    if (m_record->commit())
        m_activity->resetInterviewDate();
}

// The new tick state goes straight to the editor, which decides what follows.
void TActivityForm::ApprovedBoxClick(bool checked) { m_activity->approvedTicked(checked); }

} // namespace mw
