#include "shell/mainform.h"

#include "ui_mainform.h"

#include "access/menurules.h"
#include "admin/admsettingsform.h"
#include "admin/generalsettingsform.h"
#include "admin/informationform.h"
#include "admin/securityform.h"
#include "admin/userform.h"
#include "applicants/applicantform.h"
#include "applicants/applicationeditor.h"
#include "applicants/applistform.h"
#include "applicants/jobreqfomr.h"
#include "applicants/newappsform.h"
#include "applicants/reviewnewform.h"
#include "common/appactivityform.h"
#include "common/desktopopener.h"
#include "common/helpsystem.h"
#include "common/requisitionservices.h"
#include "common/scanacctform.h"
#include "datastore/merrowinddata.h"
#include "datastore/schema.h"
#include "delivery/applicationviewer.h"
#include "delivery/exportdata.h"
#include "delivery/fileutils.h"
#include "delivery/websend.h"
#include "import/importform.h"
#include "import/importrun.h"
#include "import/notices.h"
#include "import/scanapps.h"
#include "mail/extrafileform.h"
#include "mail/mailsend.h"
#include "mail/resendgroupform.h"
#include "mail/resendlistform.h"
#include "maintenance/flagprocesses.h"
#include "maintenance/packing.h"
#include "maintenance/puregdeleteform.h"
#include "maintenance/purge.h"
#include "reports/printdialogs.h"
#include "reports/reportpreview.h"
#include "reports/reportset.h"
#include "shared/clock.h"
#include "shared/operation.h"
#include "shared/usertalk.h"
#include "shell/loggedinusersform.h"
#include "web/ftpform.h"
#include "web/getpostingidform.h"
#include "widgets/formbinding.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVersionNumber>

#include <optional>

namespace mw {

namespace {

// The help topic of every menu command, by object name: F1 on a highlighted
// command opens it. A submenu's topic is that of the command that opens it.
struct MenuTopic
{
    const char* objectName;
    int topic;
};

constexpr MenuTopic kMenuTopics[] = {
    {"PrinterSettings1", 1000},
    {"Export1", 1100},
    {"ApplicantsOnly1", 1100},
    {"ApplicantsOnly2", 1100},
    {"Requisitions1", 1100},
    {"SendNotifyList1", 1114},
    {"ResendNotifyList1", 1113},
    {"ResendNotifyListToGroup1", 1117},
    {"SettingsUser1", 1200},
    {"SettingsGeneral1", 1300},
    {"AdministratorSettings1", 1400},
    {"Security1", 1700},
    {"Information1", 1550},
    {"Exit1", 1600},
    {"PersonalData1", 2100},
    {"New1", 2200},
    {"ReviewNew1", 2300},
    {"JobData1", 3100},
    {"Applicants2", 3200},
    {"PurgeFiles1", 4100},
    {"NotRehirableExpiredDates1", 4651},
    {"ProcessNotRehirable1", 4652},
    {"ProcessRIF1", 4800},
    {"DeleteOldRequestions1", 4200},
    {"ScannForApplications1", 4300},
    {"MarkOldRequisitions1", 4400},
    {"RemoveReqsFromWeb1", 4500},
    {"ReloadWebSite1", 4600},
    {"ReloadWebSiteForPostingID1", 4650},
    {"MarkOldApplicantsAsReviewed1", 4700},
    {"DeleteInvalidApplications1", 4710},
    {"PackDatabase1", 4750},
    {"ScanActivity1", 5100},
    {"WhatMissing1", 5200},
    {"NoApplicants1", 5300},
    {"Reqisition1", 5400},
    {"RIFReport1", 5700},
    {"NotRehirable1", 5950},
    {"ContinousRecruitment1", 5900},
    {"Veteran1", 5800},
    {"DoNotPurge1", 5500},
    {"FilledRequisitions1", 5600},
    {"RequisitionMarkForDeletion1", 5750},
    {"MerrowindHelp1", 6100},
    {"About1", 6100},
};

} // namespace

TMainForm::TMainForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent)
    : QMainWindow(parent)
    , pdfViewerAvailable([] { return QVersionNumber::fromString(AcrobatVersion()) >= QVersionNumber(4, 0); })
    , showModal([](QDialog& dialog) { return dialog.exec(); })
    , setUpPrinter([this](QPrinter& printer) { return choosePrinter(printer, this); })
    , m_ui(std::make_unique<Ui::TMainForm>())
    , m_data(dataModule)
    , m_help(help)
    , m_talk(talk)
    , m_timer(new QTimer(this))
    , m_countTimer(new QTimer(this))
    , m_extraFiles(std::make_unique<ExtraFiles>())
{
    m_ui->setupUi(this);
    m_ui->WarningLabel->hide();

    for (QLabel*& panel : m_panels) {
        panel = new QLabel(this);
        statusBar()->addWidget(panel, 1);
    }
    m_panels[0]->setText(QStringLiteral("Merrowind %1").arg(QStringLiteral(MERROWIND_VERSION)));
    // F1 on the window itself, no command highlighted, opens the help at its contents.
    m_help.attach(this, 0);
    // Without help, the Help menu says where the file was looked for.
    m_ui->HelpMissing1->setText(m_help.missingText());
    m_ui->HelpMissing1->setVisible(!m_help.available());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    for (QMenu* m : {m_ui->File1, m_ui->Export1, m_ui->Applicants1, m_ui->Requesitions1, m_ui->Process1, m_ui->Reports1,
                     m_ui->Help1})
        m->installEventFilter(this);
    // The menu's commands: each action (uic's member, named as in mainform.ui) and
    // its handler.
    using Handler = void (TMainForm::*)();
    static constexpr struct
    {
        QAction* Ui::TMainForm::*action;
        Handler handler;
    } kCommands[] = {
        {&Ui::TMainForm::Exit1, &TMainForm::Exit1Click},
        {&Ui::TMainForm::MerrowindHelp1, &TMainForm::MerrowindHelp1Click},
        {&Ui::TMainForm::About1, &TMainForm::About1Click},
        {&Ui::TMainForm::PrinterSettings1, &TMainForm::PrinterSettings1Click},
        {&Ui::TMainForm::ProcessRIF1, &TMainForm::ProcessRIF1Click},
        {&Ui::TMainForm::NotRehirableExpiredDates1, &TMainForm::NotRehirableExpiredDates1Click},
        {&Ui::TMainForm::ProcessNotRehirable1, &TMainForm::ProcessNotRehirable1Click},
        {&Ui::TMainForm::MarkOldApplicantsAsReviewed1, &TMainForm::MarkOldApplicantsAsReviewed1Click},
        {&Ui::TMainForm::PackDatabase1, &TMainForm::PackDatabase1Click},
        {&Ui::TMainForm::PurgeFiles1, &TMainForm::PurgeFiles1Click},
        {&Ui::TMainForm::DeleteOldRequestions1, &TMainForm::DeleteOldRequestions1Click},
        {&Ui::TMainForm::MarkOldRequisitions1, &TMainForm::MarkOldRequisitions1Click},
        {&Ui::TMainForm::RemoveReqsFromWeb1, &TMainForm::RemoveReqsFromWeb1Click},
        {&Ui::TMainForm::DeleteInvalidApplications1, &TMainForm::DeleteInvalidApplications1Click},
        {&Ui::TMainForm::ResendNotifyList1, &TMainForm::ResendNotifyList1Click},
        {&Ui::TMainForm::SendNotifyList1, &TMainForm::SendNotifyList1Click},
        {&Ui::TMainForm::ResendNotifyListToGroup1, &TMainForm::ResendNotifyListToGroup1Click},
        {&Ui::TMainForm::ReloadWebSite1, &TMainForm::ReloadWebSite1Click},
        {&Ui::TMainForm::ReloadWebSiteForPostingID1, &TMainForm::ReloadWebSiteForPostingID1Click},
        {&Ui::TMainForm::ApplicantsOnly1, &TMainForm::ApplicantsOnly1Click},
        {&Ui::TMainForm::ApplicantsOnly2, &TMainForm::ApplicantsOnly2Click},
        {&Ui::TMainForm::Requisitions1, &TMainForm::Requisitions1Click},
        {&Ui::TMainForm::ScannForApplications1, &TMainForm::ScannForApplications1Click},
        {&Ui::TMainForm::Reqisition1, &TMainForm::Reqisition1Click},
        {&Ui::TMainForm::Applicants2, &TMainForm::Applicants2Click},
        {&Ui::TMainForm::RIFReport1, &TMainForm::RIFReport1Click},
        {&Ui::TMainForm::NotRehirable1, &TMainForm::NotRehirable1Click},
        {&Ui::TMainForm::ContinousRecruitment1, &TMainForm::ContinousRecruitment1Click},
        {&Ui::TMainForm::Veteran1, &TMainForm::Veteran1Click},
        {&Ui::TMainForm::DoNotPurge1, &TMainForm::DoNotPurge1Click},
        {&Ui::TMainForm::FilledRequisitions1, &TMainForm::FilledRequisitions1Click},
        {&Ui::TMainForm::RequisitionMarkForDeletion1, &TMainForm::RequisitionMarkForDeletion1Click},
        {&Ui::TMainForm::ScanActivity1, &TMainForm::ScanActivity1Click},
        {&Ui::TMainForm::WhatMissing1, &TMainForm::WhatMissing1Click},
        {&Ui::TMainForm::NoApplicants1, &TMainForm::NoApplicants1Click},
        {&Ui::TMainForm::PersonalData1, &TMainForm::PersonalData1Click},
        {&Ui::TMainForm::JobData1, &TMainForm::JobData1Click},
        {&Ui::TMainForm::New1, &TMainForm::New1Click},
        {&Ui::TMainForm::ReviewNew1, &TMainForm::ReviewNew1Click},
        {&Ui::TMainForm::AdministratorSettings1, &TMainForm::AdministratorSettings1Click},
        {&Ui::TMainForm::Security1, &TMainForm::Security1Click},
        {&Ui::TMainForm::Information1, &TMainForm::Information1Click},
        {&Ui::TMainForm::SettingsUser1, &TMainForm::SettingsUser1Click},
        {&Ui::TMainForm::SettingsGeneral1, &TMainForm::SettingsGeneral1Click},
    };
    for (const auto& command : kCommands)
        connect(m_ui.get()->*command.action, &QAction::triggered, this, command.handler);

    // The counts follow every change of the applicants and requisitions, whichever
    // window or operation made it (each refreshes or posts through the tables),
    // counted once a burst of changes is over.
    m_countTimer->setSingleShot(true);
    m_countTimer->setInterval(300);
    connect(m_countTimer, &QTimer::timeout, this, &TMainForm::FillStatusBar);
    for (TTable* table : {&m_data.ApplicantTable, &m_data.RequestionTable})
        connect(table, &TTable::dataChanged, m_countTimer, qOverload<>(&QTimer::start));

    connect(&m_data, &TMerrowindData::takenForClosed, this,
            [this] { m_talk.inform(TMerrowindData::takenForClosedText()); });

    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(300000);
    connect(m_timer, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    m_timer->start();
    endProgram = [] {
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    };
}

TMainForm::~TMainForm() = default;

int TMainForm::helpTopic(const QString& objectName)
{
    for (const MenuTopic& t : kMenuTopics)
        if (objectName == QLatin1String(t.objectName))
            return t.topic;
    return 0;
}

QAction* TMainForm::menuCommand(const QString& objectName) const
{
    if (auto* menu = findChild<QMenu*>(objectName))
        return menu->menuAction();
    return findChild<QAction*>(objectName);
}

void TMainForm::FormActivate()
{
    MenuContext context;
    context.rights = m_data.SecurityData;
    context.informUsers = m_data.SystemInfo.InformUsers;
    context.helpAvailable = m_help.available();
    context.pdfViewerAvailable = pdfViewerAvailable && pdfViewerAvailable();
    applyControlStates(this, menuRules().states(context));
    m_panels[3]->setText(loggedOnText(m_data.LoginData));
    if (!watchesLoginDenial(m_data.SecurityData))
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
}

void TMainForm::Timer1Timer()
{
    // Never under a running operation: the settings it works with stay, its windows
    // stay open. The check runs once the operation has ended.
    if (m_checkHeld)
        return;
    m_checkHeld = true;
    QPointer<TMainForm> self(this);
    whenNoOperation([self] {
        if (self)
            self->checkLoginsDenied();
    });
}

void TMainForm::checkLoginsDenied()
{
    m_checkHeld = false;
    try {
        m_data.ReadSettings();
    } catch (const DbError&) {
        return; // the next tick tries again
    }
    if (m_data.SystemInfo.AllowLogin && endProgram) {
        m_timer->stop();
        // The windows close without saving: what is being typed anywhere is
        // dropped, never stored without the user's word.
        try {
            m_data.DiscardEdits();
        } catch (const DbError&) {
            // the locks go with the session when the program ends
        }
        endProgram();
    }
}

void TMainForm::FillStatusBar()
{
    m_countTimer->stop();
    TMerrowindData::StoredCounts counts;
    try {
        counts = m_data.storedCounts();
    } catch (const DbError&) {
        return; // the counts shown stay until the next change
    }
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    m_panels[1]->setText(QStringLiteral("Applicants: ") + english.toString(counts.applicants));
    m_panels[2]->setText(QStringLiteral("Requisitions: ") + english.toString(counts.requisitions));
}

QString TMainForm::statusText(int panel) const { return m_panels[panel]->text(); }

void TMainForm::showWarning(bool loginsDenied) { m_ui->WarningLabel->setVisible(loginsDenied); }

TApplicationViewer& TMainForm::applicationViewer()
{
    if (!m_viewer)
        m_viewer = std::make_unique<TApplicationViewer>(m_data, m_talk, desktopOpener());
    return *m_viewer;
}

ExtraFiles& TMainForm::extraFiles() { return *m_extraFiles; }

RequisitionServices TMainForm::requisitionServices()
{
    RequisitionServices s;
    s.exportData = [this](const QString& group, const QString& reqNumber) {
        TExportData form(m_data, m_help, m_talk, &extraFiles(), this);
        form.Setup(group, group, reqNumber);
        showModal(form);
    };
    s.previewReport = [this](const ReportRequest& request) { previewReport(request); };
    s.pickExtraFiles = [this](const QString& startDirectory) {
        TExtraFileForm form(extraFiles(), m_help, this);
        form.setStartDirectory(startDirectory);
        showModal(form);
    };
    s.extraFiles = &extraFiles();
    s.withUploadWindow = [this](const std::function<void(FtpPublisher*)>& work) {
        TFTPForm form(m_data, m_talk, this);
        form.show();
        work(&form.publisher());
    };
    s.viewer = &applicationViewer();
    return s;
}

QPrinter& TMainForm::reportPrinter()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution); // reports are placed to the printer's dot
    return *m_printer;
}

void TMainForm::Exit1Click() { close(); }

void TMainForm::MerrowindHelp1Click() { m_help.showTopic(0, this); }

void TMainForm::About1Click()
{
    m_talk.inform(aboutText(QStringLiteral(MERROWIND_VERSION), m_data.database().location(), Schema::Version));
}

// The printer the reports print on, kept until the program ends.
void TMainForm::PrinterSettings1Click() { setUpPrinter(reportPrinter()); }

// The Process menu's bulk changes: the windows show the changed records afterwards.
void TMainForm::runBulkCommand(OperationResult (*command)(TMerrowindData&, UserTalk&))
{
    if (command(m_data, m_talk).changedData())
        m_data.RefreshTables();
}

void TMainForm::ProcessRIF1Click() { runBulkCommand(&ProcessRIFCommand); }
void TMainForm::NotRehirableExpiredDates1Click() { runBulkCommand(&NotRehirableExpiredDatesCommand); }
void TMainForm::ProcessNotRehirable1Click() { runBulkCommand(&ProcessNotRehirableCommand); }
void TMainForm::MarkOldApplicantsAsReviewed1Click() { runBulkCommand(&MarkOldApplicantsAsReviewed); }
void TMainForm::PackDatabase1Click() { runBulkCommand(&PackDatabaseCommand); }
void TMainForm::ScannForApplications1Click() { runBulkCommand(&ScanForApplicationsCommand); }
void TMainForm::MarkOldRequisitions1Click() { runBulkCommand(&MarkOldRequisitionsCommand); }
void TMainForm::RemoveReqsFromWeb1Click() { runBulkCommand(&RemoveFilledReqsFromWebCommand); }

// The purges: each command shows its steps in a purge window of its own, gone
// before the results box and released when the command ends.
void TMainForm::runPurgeCommand(OperationResult (*command)(TMerrowindData&, UserTalk&, const PurgeView&))
{
    OperationResult result;
    {
        TPuregDeleteForm form(this);
        result = command(m_data, m_talk, form.view());
    }
    if (result.changedData())
        m_data.RefreshTables();
}

void TMainForm::PurgeFiles1Click() { runPurgeCommand(&PurgeFilesCommand); }
void TMainForm::DeleteOldRequestions1Click() { runPurgeCommand(&DeleteOldRequisitionsCommand); }
void TMainForm::DeleteInvalidApplications1Click() { runPurgeCommand(&DeleteInvalidApplicationsCommand); }

// The import window of the kind, shown modally and released; the windows show the
// imported records afterwards.
void TMainForm::openImport(int kind)
{
    {
        TImportForm form(m_data, m_help, m_talk, this);
        form.ImportKind = kind;
        showModal(form);
        if (form.Imported())
            m_data.RefreshTables();
    }
    FormActivate();
}

void TMainForm::Information1Click()
{
    TInformationForm form(m_data, m_help, this);
    showModal(form);
}

// The user's own settings; his data and rights are read again afterwards, so that a
// changed e-mail address takes effect at once.
void TMainForm::SettingsUser1Click()
{
    {
        TUserForm form(m_data, m_help, m_talk, this);
        showModal(form);
    }
    reloadUser();
}

// The settings; afterwards they, and the user's own data and rights, are read
// again, so that a change takes effect at once (logins denied, the notices).
void TMainForm::SettingsGeneral1Click()
{
    try {
        // The notify list's user drop-down lists every user.
        m_data.UserIDFilter.clear();
        m_data.UserSettingsTable.setFiltered(false);
        TGeneralSettingsForm form(m_data, m_talk, m_help, this);
        showModal(form);
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    try {
        m_data.ReadSettings();
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    reloadUser();
}

// The logged-on user's data, rights and groups read again, and the menus after them.
void TMainForm::reloadUser()
{
    try {
        m_data.LoadUser(m_data.LoginData.UserID, m_data.LoginData);
        m_data.LoadSecurity(m_data.LoginData.SecurityID);
        m_data.LoadPermittedGroups(m_data.LoginData);
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    FormActivate();
}

void TMainForm::ApplicantsOnly1Click() { openImport(ImportAllData); }
void TMainForm::ApplicantsOnly2Click() { openImport(ImportApplicants); }
void TMainForm::Requisitions1Click() { openImport(ImportRequisitions); }

// The new-application notices change no records: the tables stay as they are.
void TMainForm::ResendNotifyList1Click() { notifyAll(m_data, m_talk); }

void TMainForm::SendNotifyList1Click()
{
    TResendListForm form(m_data, m_help, m_talk, this);
    if (showModal(form) == QDialog::Accepted)
        notifyOneUser(m_data, m_talk, form.chosenUser());
}

void TMainForm::ResendNotifyListToGroup1Click()
{
    TResendGroupForm form(m_data, m_help, m_talk, this);
    if (showModal(form) == QDialog::Accepted)
        notifyGroup(m_data, m_talk, form.chosenGroup(), false); // the dialog has asked
}

// The reloads change no records: the tables stay as they are.
void TMainForm::publishToWeb(const std::function<OperationResult(FtpPublisher&)>& command)
{
    TFTPForm form(m_data, m_talk, this);
    form.adjustSize();
    form.move(geometry().center() - form.rect().center()); // over the main window
    form.show();
    command(form.publisher());
}

void TMainForm::ReloadWebSite1Click()
{
    // The upload window shows only once the question is answered Yes.
    if (!m_talk.ask(reloadWebSiteQuestion()))
        return;
    publishToWeb([this](FtpPublisher& ftp) { return reloadWebSiteCommand(m_data, m_talk, &ftp, true); });
}

void TMainForm::ReloadWebSiteForPostingID1Click()
{
    TGetPostingIDForm picker(m_data, m_help, this);
    if (showModal(picker) != QDialog::Accepted)
        return;
    const QString group = picker.chosenGroup();
    publishToWeb(
        [this, &group](FtpPublisher& ftp) { return reloadWebSiteForGroupCommand(m_data, m_talk, group, &ftp); });
}

// The reports: made whole by the core under the please-wait window (Cancel stops
// the reading), then shown in a preview until it is closed. A failure shows its
// error; nothing to report on (declined) shows nothing.
void TMainForm::previewReport(const ReportRequest& request)
{
    std::unique_ptr<Report> report;
    OperationSteps steps;
    steps.waitText = QStringLiteral("Please Wait, Preparing The Report");
    steps.cancellable = true;
    steps.work = [this, &request, &report](UserTalk& talk) {
        return makeReport(m_data, talk, request, Clock::now(), report);
    };
    if (!runOperation(m_talk, steps).isDone() || !report)
        return;
    TReportPreview preview(*report, reportPrinter(), m_help, helpTopic(reportMenuObject(request.kind)), m_talk, this);
    showModal(preview);
}

void TMainForm::Reqisition1Click()
{
    TAppActivityForm picker(m_data, m_talk, this);
    if (showModal(picker) != QDialog::Accepted || !picker.Found())
        return; // the picker has said when the number was not found
    ReportRequest request;
    request.kind = ReportKind::Requisition;
    request.requisition = picker.typedNumber();
    previewReport(request);
}

// The applications of the requisition picked: the list window over exactly that
// requisition, the filters given back afterwards.
void TMainForm::Applicants2Click()
{
    QString reqNumber;
    {
        TAppActivityForm picker(m_data, m_talk, this);
        if (showModal(picker) != QDialog::Accepted || !picker.Found())
            return; // the picker has said when the number was not found
        reqNumber = picker.typedNumber();
    }
    std::optional<RequisitionApplicationsScope> scope;
    try {
        scope.emplace(m_data, reqNumber); // posts what another window left in editing
    } catch (const DbError& e) {
        m_talk.error(e.message());
        return;
    }
    TAppListForm form(m_data, m_help, m_talk, requisitionServices(), this);
    showModal(form);
}

void TMainForm::RIFReport1Click() { previewReport({ReportKind::RIF, {}, {}}); }
void TMainForm::NotRehirable1Click() { previewReport({ReportKind::NotRehirable, {}, {}}); }
void TMainForm::ContinousRecruitment1Click() { previewReport({ReportKind::Continuous, {}, {}}); }
void TMainForm::Veteran1Click() { previewReport({ReportKind::Veteran, {}, {}}); }
void TMainForm::DoNotPurge1Click() { previewReport({ReportKind::DoNotPurge, {}, {}}); }
void TMainForm::FilledRequisitions1Click() { previewReport({ReportKind::Filled, {}, {}}); }
void TMainForm::RequisitionMarkForDeletion1Click() { previewReport({ReportKind::MarkedForDeletion, {}, {}}); }
void TMainForm::WhatMissing1Click() { previewReport({ReportKind::NoApplications, {}, {}}); }
void TMainForm::NoApplicants1Click() { previewReport({ReportKind::NoApplicants, {}, {}}); }

void TMainForm::PersonalData1Click()
{
    // Made once, then shown again: Close only hides it.
    auto* form = findChild<TApplicantForm*>(QStringLiteral("ApplicantForm"), Qt::FindDirectChildrenOnly);
    if (!form)
        form = new TApplicantForm(m_data, m_talk, m_help, applicationViewer(), this);
    form->show();
    form->raise();
    form->activateWindow();
}

// The review lists: made for the command, over the unreviewed applications of the
// user's own group, released when closed (their scope gives the table back).
void TMainForm::New1Click()
{
    try {
        TNewAppsForm form(m_data, m_help, m_talk, &applicationViewer(), this);
        showModal(form);
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
}

void TMainForm::ReviewNew1Click()
{
    try {
        TReviewNewForm form(m_data, m_help, m_talk, this);
        showModal(form);
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
}

void TMainForm::JobData1Click()
{
    // Made once, then shown again: Close only hides it. On first use the lists start
    // unfiltered.
    auto* form = findChild<TJobReqFomr*>(QStringLiteral("JobReqFomr"), Qt::FindDirectChildrenOnly);
    if (!form) {
        try {
            m_data.JobPostingIDTable.setFiltered(false);
            m_data.ApplicationTable.setFiltered(false);
            m_data.RequestionTable.setFiltered(false);
        } catch (const DbError& e) {
            m_talk.error(e.message());
        }
        m_data.ReviewPostingGroup.clear();
        m_data.UnreviewedOnly = false;
        form = new TJobReqFomr(m_data, m_talk, m_help, requisitionServices(), this);
    }
    form->show();
    form->raise();
    form->activateWindow();
}

void TMainForm::AdministratorSettings1Click()
{
    {
        TAdmSettingsForm form(m_data, m_talk, m_help, this);
        form.showLoggedIn = [this](QWidget* owner) {
            TLoggedInUsersForm users(m_data, owner);
            showModal(users);
        };
        showModal(form);
    }
    try {
        m_data.NotifyTable.setFiltered(false);
        m_data.RestrictTable.setFiltered(false);
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
}

// The profiles; a changed profile takes effect at its users' next logon.
void TMainForm::Security1Click()
{
    TSecurityForm form(m_data, m_talk, m_help, this);
    showModal(form);
}

void TMainForm::ScanActivity1Click()
{
    if (!m_dateDialog) {
        m_ownDateDialog = std::make_unique<TScanAcctForm>(this);
        m_dateDialog = m_ownDateDialog.get();
    }
    m_dateDialog->setDate(Clock::today());
    if (showModal(*m_dateDialog) != QDialog::Accepted)
        return;
    previewReport({ReportKind::ScanActivity, {}, m_dateDialog->date()});
}

QWidget* TMainForm::findWindow(const QString& objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName)
            return w;
    return nullptr;
}

void TMainForm::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    FormActivate();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e)
{
    // F1 on a highlighted menu item opens its help topic.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1) {
        if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->activeAction() && m_help.available()) {
            const QAction* active = menu->activeAction();
            m_help.showTopic(helpTopic(active->menu() ? active->menu()->objectName() : active->objectName()), this);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

} // namespace mw
