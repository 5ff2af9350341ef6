/*
 * Drives the dialog that lists one requisition's applications. Two RecordForms share one set of
 * services. One shows the requisition table's current record read-only. The other binds the
 * filtered application table to the grid and detail controls, applies appListRules from the
 * ApplicationEditor's list context, and paints the Detail group from the applicant's flags. The
 * editor carries out each operation. Most handlers first commit the pending edit, or call
 * postFirst, and stop if that fails. The opener's services gate the reload, viewer, report and
 * export actions.
 */
#include "applicants/applistform.h"

#include "applicants/newappsform.h"
#include "ui_applistform.h"

#include "applicants/appfindform.h"
#include "applicants/applicantviewform.h"
#include "applicants/applicationeditor.h"
#include "common/helpsystem.h"
#include "common/recordformservices.h"
#include "datastore/merrowinddata.h"
#include "delivery/applicationviewer.h"
#include "forms/applistrules.h"
#include "forms/flagcolours.h"
#include "reports/reportset.h"
#include "shared/usertalk.h"

#include <QDesktopServices>
#include <QEvent>
#include <QMouseEvent>
#include <QUrl>

namespace mw {

const BindingTable& TAppListForm::bindings()
{
    // Concatenated once into a function-local static: the applicant ID first, then the shared
    // applicant flag rows, then the application's own fields.
    static const BindingTable rows = BindingTable{{"ApplicantIDEdit", "ApplicantID"}}
                                     << applicantFlagRows()
                                     << BindingTable{
                                            {"DispDate", "DispDate"},
                                            {"InterviewDate", "InterviewDate"},
                                            {"SemtDate", "SemtDate"},
                                            {"ReviewedBox", "Reviewed"},
                                            {"ApprovedBox", "Approved"},
                                            {"CommentsMemo", "Comments"},
                                            {"ApprovedByCombo", "ApprovedBy", userNameShown()},
                                            {"ApprovedDate", "ApprovedDate", readOnly()},
                                            {"ModifiedByCombo", "ModifiedBy", userNameShown()},
                                            {"ModifiedDate", "ModifiedDate", readOnly()},
                                        };
    return rows;
}

const BindingTable& TAppListForm::requisitionBindings()
{
    static const BindingTable rows = {
        {"ReqNumberEdit", "ReqNumber", readOnly()},
        {"PositionTitleEdit", "PositionTitle", readOnly()},
        {"JobPostingIDEdit", "JobPostingID", readOnly()},
        {"DepartmentEdit", "Department", readOnly()},
        {"JobCodeEdit", "JobCode", readOnly()},
        {"CloseDate", "CloseDate", readOnly()},
        {"ReqModifiedByCombo", "ModifiedBy", userNameShown()},
        {"ReqModifiedDate", "ModifiedDate", readOnly()},
    };
    return rows;
}

TAppListForm::TAppListForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk,
                           const RequisitionServices& services, QWidget* parent)
    : QDialog(parent)
    , openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
    , showModal([](QDialog& dialog) { return dialog.exec(); })
    , m_ui(std::make_unique<Ui::TAppListForm>())
    , m_data(dataModule)
    , m_help(help)
    , m_talk(talk)
    , m_services(services)
{
    m_ui->setupUi(this);
    // The editor is made before the record forms so it can take its Extra files from the opener's
    // services. Ownership passes to m_record at hold() below, and m_list keeps a raw pointer into
    // it.
    auto list = std::make_unique<ApplicationEditor>(dataModule, talk);
    m_list = list.get();
    m_list->Extra = services.extraFiles;
    // The list as the Unreviewed box says, whatever the window before it left.
    dataModule.UnreviewedOnly = m_ui->UnreviewedBox->isChecked();
    // The filter is switched off and back on so that it applies the UnreviewedOnly value set just
    // before. UnreviewedBoxClick uses the same order.
    dataModule.ApplicationTable.setFiltered(false);
    dataModule.ApplicationTable.setFiltered(true);

    const RecordFormServices shared = recordFormServices(dataModule, talk, help, this);
    // No member keeps this form. It shows the requisition's current record, with SessionEnd::Post.
    new RecordForm(RecordFormSetup(this, dataModule.RequestionTable, requisitionBindings(), SessionEnd::Post), shared);

    // The rules and the colour follow the current application and the requisition.
    m_record =
        new RecordForm(RecordFormSetup(this, dataModule.ApplicationTable, bindings(), SessionEnd::Post)
                           .withGrid(m_ui->ApplicationGrid,
                                     {GridColumn(QStringLiteral("ApplicantID"), QStringLiteral("Applicant ID")),
                                      GridColumn(QStringLiteral("Name"), QString(), 200),
                                      GridColumn(QStringLiteral("Reviewed")), GridColumn(QStringLiteral("Approved")),
                                      GridColumn(QStringLiteral("SemtDate"), QStringLiteral("Date Sent")),
                                      GridColumn(QStringLiteral("DispDate"), QStringLiteral("Applied")),
                                      GridColumn(QStringLiteral("Scanned"))})
                           .withRules([this] { return appListRules().states(m_list->listContext()); },
                                      [this] { paintFlagColour(m_ui->DetailGroup, m_data); })
                           .withRefresh([this] {
                               // Export and Report are hidden when the opener gave no exportData
                               // or previewReport service. Their handlers check the same services
                               // again.
                               m_ui->ExportB->setVisible(bool(m_services.exportData));
                               m_ui->ReportB->setVisible(bool(m_services.previewReport));
                           })
                           .withHelp(3210, m_ui->buttonsLayout),
                       shared);
    // The record form takes the editor's unique_ptr, so m_list stays valid only as long as
    // m_record holds it.
    m_record->hold(std::move(list));
    // Grid rows are coloured from the RIF, Veteran and NotRehire columns. These are passed in that
    // order as the three flags to applicationColour, together with the system settings. A missing
    // value reads as false through QVariantList::value.
    m_record->model()->setRowColour({QStringLiteral("RIF"), QStringLiteral("Veteran"), QStringLiteral("NotRehire")},
                                    [&dataModule](const QVariantList& v) {
                                        return applicationColour(
                                            {v.value(0).toBool(), v.value(1).toBool(), v.value(2).toBool()},
                                            dataModule.SystemInfo);
                                    });
    m_ui->DetailGroup->setAutoFillBackground(true);
    // Lets a double-click on the applicant ID open Find Applicant; see eventFilter.
    m_ui->ApplicantIDEdit->installEventFilter(this);

    connect(m_ui->UnreviewedBox, &QCheckBox::clicked, this, &TAppListForm::UnreviewedBoxClick);
    connect(m_ui->ApprovedBox, &QCheckBox::clicked, this, &TAppListForm::ApprovedBoxClick);
    connect(m_ui->SaveB, &QPushButton::clicked, this, &TAppListForm::SaveBClick);
    connect(m_ui->InsertB, &QPushButton::clicked, this, &TAppListForm::InsertBClick);
    connect(m_ui->DeleteB, &QPushButton::clicked, this, &TAppListForm::DeleteBClick);
    connect(m_ui->FindApplicantB, &QToolButton::clicked, this, &TAppListForm::FindApplicantBClick);
    connect(m_ui->ApplicantInfoB, &QToolButton::clicked, this, &TAppListForm::ApplicantInfoBClick);
    connect(m_ui->ApplicationB, &QPushButton::clicked, this, &TAppListForm::ApplicationBClick);
    connect(m_ui->ApplicationGrid, &QTableView::doubleClicked, this, &TAppListForm::ApplicationBClick);
    connect(m_ui->ResetInterviewB, &QPushButton::clicked, this, &TAppListForm::ResetInterviewBClick);
    connect(m_ui->AllApplicantsB, &QPushButton::clicked, this,
            [this] { sendClick(int(ApplicationEditor::Send::All)); });
    connect(m_ui->UnsentB, &QPushButton::clicked, this, [this] { sendClick(int(ApplicationEditor::Send::Unsent)); });
    connect(m_ui->ApplicantB, &QPushButton::clicked, this,
            [this] { sendClick(int(ApplicationEditor::Send::Current)); });
    connect(m_ui->ResendB, &QPushButton::clicked, this, [this] { sendClick(int(ApplicationEditor::Send::Resend)); });
    connect(m_ui->ReloadWebB, &QPushButton::clicked, this, &TAppListForm::ReloadWebBClick);
    connect(m_ui->ViewWebB, &QPushButton::clicked, this, &TAppListForm::ViewWebBClick);
    connect(m_ui->ApproveAllB, &QPushButton::clicked, this, &TAppListForm::ApproveAllBClick);
    connect(m_ui->UnapproveB, &QPushButton::clicked, this, &TAppListForm::UnapproveBClick);
    connect(m_ui->ReportB, &QPushButton::clicked, this, &TAppListForm::ReportBClick);
    connect(m_ui->ExportB, &QPushButton::clicked, this, &TAppListForm::ExportBClick);
    connect(m_ui->CloseB, &QPushButton::clicked, this, &QDialog::close);
    // A move in the requisition table re-applies the list's rules, because the rules depend on the
    // requisition as well as the application.
    connect(&dataModule.RequestionTable, &TTable::recordChanged, m_record, [this] { m_record->applyRules(); });
    // Runs the first activation here, so the rules and tables are in place before the opener calls
    // exec.
    FormActivate();
}

TAppListForm::~TAppListForm() = default;

bool TAppListForm::event(QEvent* e)
{
    // On hide, the Detail group goes back to the default palette, dropping the flag colour the
    // rules painted.
    if (e->type() == QEvent::Hide)
        m_ui->DetailGroup->setPalette(QPalette()); // back to the button face
    return QDialog::event(e);
}

bool TAppListForm::eventFilter(QObject* watched, QEvent* e)
{
    // The double-click is consumed only while Find Applicant is enabled. Otherwise it reaches the
    // editor as usual.
    if (watched == m_ui->ApplicantIDEdit && e->type() == QEvent::MouseButtonDblClick &&
        m_ui->FindApplicantB->isEnabled()) {
        FindApplicantBClick();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TAppListForm::FormActivate() { m_record->activate(); }

// Short-circuits: the editor's pending changes are posted only after the record form commits. If
// the commit fails, nothing more is posted and the caller stops.
bool TAppListForm::postFirst() { return m_record->commit() && m_list->postPending(); }

void TAppListForm::UnreviewedBoxClick(bool checked)
{
    if (!postFirst()) {
        // The tick is undone because the filter was left unchanged while the edit is pending.
        m_ui->UnreviewedBox->setChecked(!checked);
        return;
    }
    TTable& apps = m_data.ApplicationTable;
    // The flag is set between switching the filter off and on, so the reapplied filter reads the
    // new value.
    apps.setFiltered(false);
    m_data.UnreviewedOnly = checked;
    apps.setFiltered(true);
}

void TAppListForm::ApprovedBoxClick(bool checked) { m_list->approvedTicked(checked); }

void TAppListForm::SaveBClick()
{
    // Save commits the record form's edit and then lets the editor save. It does not use
    // postFirst.
    if (m_record->commit())
        m_list->save();
}

void TAppListForm::InsertBClick()
{
    if (postFirst())
        m_list->insertApplication();
}

// Delete goes straight to the editor, with no commit first.
void TAppListForm::DeleteBClick() { m_list->deleteApplication(); }

void TAppListForm::FindApplicantBClick()
{
    if (!m_record->commit())
        return;
    TTable& applicants = m_data.ApplicantTable;
    // The applicant table's position is remembered because findKey and the Find dialog move it. A
    // zero bookmark is treated as no position and is not restored.
    const qint64 mark = applicants.bookmark();
    QString chosen;
    {
        // The inner scope destroys the dialog before the bookmark is restored.
        TAppFindForm dialog(m_data, m_help, m_talk, this);
        // Places the applicant table on the current applicant ID, so the dialog starts from that
        // applicant.
        applicants.findKey({m_ui->ApplicantIDEdit->text()});
        if (showModal(dialog) == QDialog::Accepted)
            chosen = dialog.ApplicantID();
    }
    if (mark != 0)
        applicants.gotoBookmark(mark);
    // An empty choice (cancelled, or nothing picked) changes nothing. A false return from
    // setApplicant also skips re-applying the rules.
    if (!chosen.isEmpty() && m_list->setApplicant(chosen))
        m_record->applyRules(); // another applicant: his flags colour and lock the application
}

void TAppListForm::ApplicantInfoBClick()
{
    TTable& applicants = m_data.ApplicantTable;
    const qint64 mark = applicants.bookmark();
    {
        // The view only shows the applicant table's current record, so the table is positioned
        // before the view is made.
        applicants.findKey({m_ui->ApplicantIDEdit->text()});
        TApplicantViewForm view(m_data, m_help, m_talk, this);
        showModal(view);
    }
    if (mark != 0)
        applicants.gotoBookmark(mark);
}

void TAppListForm::ApplicationBClick()
{
    // Does nothing without a viewer service or when the application list has no record.
    if (m_services.viewer && m_data.ApplicationTable.hasRecord())
        m_services.viewer->ViewApplication(m_ui->ApplicantIDEdit->text());
}

void TAppListForm::ResetInterviewBClick()
{
    if (m_record->commit())
        m_list->resetInterviewDate();
}

// The int is cast back to ApplicationEditor::Send; each of the four send buttons passes one of its
// values.
void TAppListForm::sendClick(int which)
{
    if (m_record->commit())
        m_list->send(ApplicationEditor::Send(which));
}

void TAppListForm::ReloadWebBClick()
{
    if (!postFirst())
        return;
    // With an upload-window service, the reload runs inside it using the FtpPublisher it supplies.
    // Without one, the editor reloads with a null publisher.
    if (m_services.withUploadWindow)
        m_services.withUploadWindow([this](FtpPublisher* ftp) { m_list->reloadWeb(ftp); });
    else
        m_list->reloadWeb(nullptr);
}

void TAppListForm::ViewWebBClick()
{
    // With no requisition record the address is empty, and webViewFault decides what error that
    // gives.
    const QString address = m_data.RequestionTable.hasRecord()
                                ? m_data.RequestionTable.value(QStringLiteral("WebAddress")).toString()
                                : QString();
    if (const QString fault = webViewFault(address); !fault.isEmpty()) {
        m_talk.error(fault);
        return;
    }
    // The address is trimmed before opening. openUrl defaults to QDesktopServices but can be
    // replaced.
    openUrl(QUrl(address.trimmed()));
}

void TAppListForm::ApproveAllBClick()
{
    if (m_record->commit())
        m_list->approveAll();
}

void TAppListForm::UnapproveBClick()
{
    if (m_record->commit())
        m_list->unapprove();
}

void TAppListForm::ReportBClick()
{
    // The service is checked before postFirst, so with no report service nothing is posted.
    if (!m_services.previewReport || !postFirst())
        return;
    ReportRequest request;
    request.kind = ReportKind::Requisition;
    request.requisition = m_list->reqNumber();
    m_services.previewReport(request);
}

void TAppListForm::ExportBClick()
{
    // The export receives the requisition's JobPostingID and the editor's requisition number.
    if (!m_services.exportData || !postFirst() || !m_data.RequestionTable.hasRecord())
        return;
    m_services.exportData(m_data.RequestionTable.value(QStringLiteral("JobPostingID")).toString(), m_list->reqNumber());
}

} // namespace mw
