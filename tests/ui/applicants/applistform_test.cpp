// The window "Applicants For a Requisition" over a real database, a real mail server
// and a real FTP server with its HTTP view: what it lists and how it colours it, the
// rules it applies as the user moves through the list, what the user changes with
// keyboard and mouse, the checks of its buttons, a send and a web reload as the
// department receives them, and the main window's Requisition > Applicants around it.

#include "applicants/applicationeditor.h"
#include "applicants/applistform.h"
#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "dbfixture.h"
#include "demo/demotemplates.h"
#include "findchild.h"
#include "ftpserver.h"
#include "reports/reportset.h"
#include "scriptedtalk.h"
#include "shared/clock.h"
#include "shell/mainform.h"
#include "smtpserver.h"
#include "tmpdirscope.h"
#include "widgethelpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>

using namespace mw;
using mwtest::child;

namespace {

const QDate kToday(2026, 11, 20);

// Fixture for each TEST_P case: it adds local mail and FTP servers to the database from StoreTest,
// and a working directory holding the demo templates and form directories. It then fills the store
// with three requisitions and their applications, all before any window is built.
class AppListFormTest : public mwtest::StoreTest
{
protected:
    // Each step after the base set-up needs the store, the servers and both temporary directories,
    // so a skipped or failed base set-up ends here.
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(smtp.ok()) << smtp.error().toStdString();
        ASSERT_TRUE(ftp.ok()) << ftp.error().toStdString();
        ASSERT_TRUE(m_work.isValid() && m_tmp.isValid());
        // The scope is held in a unique_ptr so that TearDown can end it before StoreTest::TearDown
        // runs.
        m_tmpdir = std::make_unique<mwtest::TmpDirScope>(m_tmp.path());
        // The working directory is process-wide, so the old one is kept here and TearDown puts it
        // back; otherwise later tests would run inside a deleted temporary directory.
        m_oldDir = QDir::currentPath();
        writeDemoTemplates(m_work.path()); // the templates are read from the working directory
        QDir::setCurrent(m_work.path());
        useSmtp(smtp, 5);
        m_scans = useScanDirectory();
        // This is the HTTP view of the FTP server's upload directory. WEB1's web address is built
        // on it, so the reload test can fetch an uploaded file back over HTTP.
        m_base = QStringLiteral("http://127.0.0.1:%1/jobs/").arg(ftp.httpPort());
        const QString dir = m_work.path();
        // The colour columns are read in blue-green-red order, as the expectations below show:
        // NotRehireColor 0x0000FF shows as QColor(255, 0, 0). MakeAppFlow and ExportAsExcel are
        // both off, and not-rehirable applicants may not be sent.
        sql(QStringLiteral(
                "UPDATE settings SET FTPHost = ?, FTPPort = ?, FTPUserName = ?, FTPPassword = ?, "
                "FTPUploadDir = '/jobs/', FTPPassive = 1, FTPTimeout = 5, HTTPWebAddress = ?, "
                "HTTPIndexName = 'index.htm', HTTPAllowSendAsWeb = 1, HTTPAllowHTTP = 1, SubjectSend = 'Applications', "
                "FilesSendFirst = ?, FilesSendLast = ?, ExemptFiles = ?, NonExemptFiles = ?, CustomMemo = 'Memo.txt', "
                "MakeAppFlow = 0, ExportAsExcel = 0, VetColor = ?, RIFColor = ?, NotRehireColor = ?, "
                "AllowNotRehireSend = 0"),
            {ftp.host(), ftp.port(), ftp.user(), ftp.password(), m_base,
             demoFormDirectory(dir, QStringLiteral("FilesSendFirst")),
             demoFormDirectory(dir, QStringLiteral("FilesSendLast")),
             demoFormDirectory(dir, QStringLiteral("ExemptFiles")),
             demoFormDirectory(dir, QStringLiteral("NonExemptFiles")), 0xFFFF00, 0x00FF00, 0x0000FF});
        // The UPDATE only changes the table, so the settings are read again to reach the in-memory
        // copy the form uses. The sender address is set afterwards so the reread cannot overwrite
        // it.
        data->ReadSettings();
        data->LoginData.EMailAddress = QStringLiteral("hr@example.com");
        // Save and send stamp this day. The stored DispDate and SemtDate and the grid's sent-date
        // text are compared with it.
        Clock::setToday(kToday);

        // MAIL1 goes by e-mail; MAIL10 contains its number and is another requisition;
        // WEB1 is published on the web.
        requisition(QStringLiteral("MAIL1"), QStringLiteral("HEALTH"), true, QString());
        // MAIL10 begins with MAIL1, so a prefix or LIKE match would wrongly pull its application
        // into MAIL1's list of 4.
        requisition(QStringLiteral("MAIL10"), QStringLiteral("HEALTH"), true, QString());
        // The address lies under m_base, which is why ReloadWebB's upload later appears at
        // jobs/aaaaaaaa/ on the HTTP view.
        requisition(QStringLiteral("WEB1"), QStringLiteral("PARKS"), false,
                    m_base + QStringLiteral("aaaaaaaa/index.htm"));
        // In name order: plain and approved, veteran and RIF, RIF only, not rehirable.
        application(QStringLiteral("MAIL1"), QStringLiteral("00000001"), "A PLAIN", true, {});
        application(QStringLiteral("MAIL1"), QStringLiteral("00000002"), "B BOTH", false, {"VeteranPreference", "RIF"});
        application(QStringLiteral("MAIL1"), QStringLiteral("00000003"), "C RIF", false, {"RIF"});
        application(QStringLiteral("MAIL1"), QStringLiteral("00000004"), "D NOT REHIRABLE", false, {"NotRehire"});
        // Applicant 00000001 already exists, so application() only adds a second application row
        // here. Any flags passed for it would be ignored.
        application(QStringLiteral("MAIL10"), QStringLiteral("00000001"), "A PLAIN", false, {});
        // After this, exactly two applications are approved, A PLAIN on MAIL1 and E WEB on WEB1.
        // ButtonsRefuse... checks that this count of 2 is unchanged.
        application(QStringLiteral("WEB1"), QStringLiteral("00000005"), "E WEB", true, {});
        // WEB1's application gets a sent date (column SemtDate as named), while every MAIL1
        // application has none.
        sql(QStringLiteral("UPDATE applications SET SemtDate = '2026-11-05' WHERE ReqNumber = 'WEB1'"));
        // The rows were written with raw SQL, so the data object's tables are refreshed to see
        // them.
        data->RefreshTables();
    }
    // The order reverses SetUp: first the directory, then the temporary-directory scope, then the
    // store.
    void TearDown() override
    {
        if (!m_oldDir.isEmpty())
            QDir::setCurrent(m_oldDir);
        m_tmpdir.reset();
        StoreTest::TearDown();
    }
    // The requisition column list puts group into JobPostingID and byMail into SendAsEMail. The
    // department, title, contact address and close date are the same for every requisition.
    // MessageToDept carries the %CONTACT% and %JOBTITLE% placeholders. An empty web argument is
    // stored as a typed NULL, not as an empty string.
    void requisition(const QString& number, const QString& group, bool byMail, const QString& web)
    {
        sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID, Department, PositionTitle, JobCode, "
                           "EMailAddress, WebAddress, SendFirstData, FinalSent, SelectionCriteria, SendAsEMail, "
                           "SendAsHTML, PositionFilled, ExemptPosition, CloseDate, MessageToDept) VALUES (?, ?, "
                           "'Ward 6', 'Nurse', 'N100', 'dept@example.com', ?, 1, 0, 1, ?, 1, 0, 0, '2026-12-31', "
                           "'Dear %CONTACT%,\nhere are the applicants for %JOBTITLE%.')"),
            {number, group, web.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(web), byMail});
    }
    // The applicant row, its flags and its scan file are written only the first time an id is
    // seen. Every call adds one application with Reviewed and Approved both equal to approved, so
    // unapproved rows are also unreviewed.
    void application(const QString& req, const QString& id, const char* name, bool approved,
                     std::initializer_list<const char*> flags)
    {
        if (scalar(QStringLiteral("SELECT COUNT(*) FROM applicants WHERE ApplicantID = ?"), {id}).toInt() == 0) {
            sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, Scanned) VALUES (?, ?, ?)"),
                {id, QLatin1String(name), true});
            for (const char* flag : flags)
                sql(QStringLiteral("UPDATE applicants SET %1 = ? WHERE ApplicantID = ?").arg(QLatin1String(flag)),
                    {true, id});
            // The file begins with "%PDF", which the reload test checks after fetching it back
            // over HTTP.
            QFile f(m_scans + id + QStringLiteral(".pdf"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("%PDF-1.4 application of ") + id.toLatin1());
        }
        sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Reviewed, Approved, DispDate) "
                           "VALUES (?, ?, ?, ?, '2026-11-01')"),
            {req, id, approved, approved});
    }
    // The field name is spliced into the SQL text, so only the constant column names used in these
    // tests go through it.
    QVariant stored(const char* field, const char* id, const char* req = "MAIL1")
    {
        return scalar(QStringLiteral("SELECT %1 FROM applications WHERE ApplicantID = ? AND ReqNumber = ?")
                          .arg(QLatin1String(field)),
                      {QLatin1String(id), QLatin1String(req)});
    }
    // The window over the requisition, as its openers show it.
    struct Shown
    {
        // The members are built in declaration order, so the scope selects the requisition's
        // applications before the form is constructed, and the form is destroyed before the scope.
        // Showing the form, activating it and then calling FormActivate follows the order the
        // openers use.
        Shown(AppListFormTest& t, const char* req, const RequisitionServices& services = {})
            : scope(*t.data, QLatin1String(req))
            , form(*t.data, t.help, t.talk, services)
        {
            form.show();
            QApplication::setActiveWindow(&form);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
            form.FormActivate();
        }
        RequisitionApplicationsScope scope;
        TAppListForm form;
    };
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    // The click lands near the left edge, where the check indicator is drawn, rather than at the
    // widget's centre.
    static void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
    // Down the grid with the keyboard to the row.
    static void moveTo(TAppListForm& form, int row)
    {
        auto* grid = child<QTableView>(&form, "ApplicationGrid");
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(grid, Qt::Key_Down);
    }
    // The flag colour is read from the detail group's palette Window role, the same role that
    // `normal` takes from a default QPalette.
    static QColor detailColour(TAppListForm& form)
    {
        return child<QGroupBox>(&form, "DetailGroup")->palette().color(QPalette::Window);
    }
    static bool enabled(TAppListForm& form, const char* name) { return child<QWidget>(&form, name)->isEnabled(); }

    mwtest::SmtpServer smtp;
    // This server also serves its files over HTTP on httpPort(), which m_base and httpGet use.
    mwtest::FtpServer ftp{{mwtest::FtpServerOptions::Tls::None, true}};
    // This help system is built from an empty path. The help test builds its own from a located
    // help file.
    HelpSystem help{QString()};
    // ScriptedTalk records every error, question, wait and information message, and answers
    // questions from the list given to answer().
    mwtest::ScriptedTalk talk;
    QTemporaryDir m_work;
    QTemporaryDir m_tmp;
    std::unique_ptr<mwtest::TmpDirScope> m_tmpdir;
    QString m_scans;
    QString m_oldDir;
    QString m_base;
};

} // namespace

// The four MAIL1 rows follow the name order from SetUp: row 0 is A PLAIN, 1 is B BOTH, 2 is C RIF
// and 3 is D NOT REHIRABLE.
TEST_P(AppListFormTest, ListsExactlyTheRequisitionColouredByFlagsAndLocksTheNotRehirable)
{
    Shown s(*this, "MAIL1");
    TAppListForm& form = s.form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Applicants For a Requisition"));
    EXPECT_EQ(child<QLineEdit>(&form, "ReqNumberEdit")->text(), QStringLiteral("MAIL1"));
    EXPECT_EQ(child<QLineEdit>(&form, "PositionTitleEdit")->text(), QStringLiteral("Nurse"));
    auto* grid = child<QTableView>(&form, "ApplicationGrid");
    ASSERT_EQ(grid->model()->rowCount(), 4) << "MAIL10 contains MAIL1 but is another requisition";

    const QColor normal = QPalette().color(QPalette::Window);
    // For row 1, the veteran value 0xFFFF00 XOR the RIF value 0x00FF00 is 0xFF0000, which reads as
    // blue, hence QColor(0, 0, 255). The last case returns to row 0 to check that the colour is
    // reset, not just left over.
    const struct
    {
        const char* what;
        int row;
        QColor colour;
        bool locked;
    } cases[] = {
        {"no flag", 0, normal, false},
        {"veteran and RIF: aqua xor lime", 1, QColor(0, 0, 255), false},
        {"RIF alone", 2, QColor(0, 255, 0), false},
        {"not rehirable", 3, QColor(255, 0, 0), true},
        {"back to one without flags", 0, normal, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        moveTo(form, c.row);
        EXPECT_EQ(detailColour(form), c.colour);
        // Only flagged rows are checked for a grid background, since an unflagged row may carry
        // none at all.
        if (c.colour != normal) {
            EXPECT_EQ(grid->model()->index(c.row, 0).data(Qt::BackgroundRole).value<QColor>(), c.colour);
        }
        // Only the not-rehirable row disables these editors. SaveB is checked separately because
        // it stays enabled on every row.
        for (const char* name :
             {"ReviewedBox", "ApprovedBox", "DispDate", "InterviewDate", "CommentsMemo", "ResetInterviewB"})
            EXPECT_EQ(enabled(form, name), !c.locked) << name;
        EXPECT_TRUE(enabled(form, "SaveB"));
    }

    // Unreviewed: only the applications not reviewed, then all again.
    tick(child<QCheckBox>(&form, "UnreviewedBox"));
    // Three rows remain because Reviewed follows Approved in SetUp, so only A PLAIN is reviewed.
    EXPECT_EQ(grid->model()->rowCount(), 3);
    tick(child<QCheckBox>(&form, "UnreviewedBox"));
    EXPECT_EQ(grid->model()->rowCount(), 4);
    form.close();
    // The colour is checked after close, while the form object still exists, because row 0 had
    // already restored it before.
    EXPECT_EQ(detailColour(form), normal) << "closing gives the group its normal colour back";
}

TEST_P(AppListFormTest, ApprovingReviewsAndANewApplicationKeepsThePlaceholderWhenSaved)
{
    // An approver without the edit rights approves, and cannot change the applicant.
    data->SecurityData = TSecurityData{};
    data->SecurityData.CanApprove = true;
    {
        Shown s(*this, "MAIL1");
        // Row 2 is C RIF, which was never reviewed or approved.
        moveTo(s.form, 2);
        EXPECT_FALSE(enabled(s.form, "ApplicantIDEdit"));
        EXPECT_FALSE(enabled(s.form, "FindApplicantB"));
        EXPECT_FALSE(enabled(s.form, "InsertB"));
        tick(child<QCheckBox>(&s.form, "ApprovedBox"));
        // Ticking Approved checks Reviewed as well, and both are stored as 1 after the save.
        EXPECT_TRUE(child<QCheckBox>(&s.form, "ReviewedBox")->isChecked());
        click(child<QPushButton>(&s.form, "SaveB"));
        EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(stored("Approved", "00000003").toInt(), 1);
        EXPECT_EQ(stored("Reviewed", "00000003").toInt(), 1);
        EXPECT_EQ(stored("ApprovedBy", "00000003").toString(), QStringLiteral("SUPERVISOR"));
    }

    // The user is logged in again before the second window, so the insert and find controls are
    // open to it.
    ASSERT_TRUE(data->CheckUser(QStringLiteral("supervisor"), QString(), true));
    Shown s(*this, "MAIL1");
    auto* insert = child<QPushButton>(&s.form, "InsertB");
    insert->setFocus();
    QTest::keyClick(insert, Qt::Key_Space); // the keyboard as well as the mouse
    EXPECT_EQ(child<QLineEdit>(&s.form, "ApplicantIDEdit")->text(), ApplicationEditor::placeholderApplicant());
    click(child<QPushButton>(&s.form, "SaveB"));
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    // The new row is looked up under 00000000 and has taken the stamped day as its DispDate. The
    // grid grows from 4 rows to 5.
    EXPECT_EQ(stored("DispDate", "00000000").toString(), QStringLiteral("2026-11-20"));
    EXPECT_EQ(child<QTableView>(&s.form, "ApplicationGrid")->model()->rowCount(), 5);

    // The find button attaches it to the applicant chosen in Find Applicant.
    ASSERT_TRUE(data->ApplicationTable.locate({QStringLiteral("ApplicantID")}, {QStringLiteral("00000000")}));
    QStringList dialogs;
    // The replacement never enters a modal loop. It shows the dialog, positions the applicant
    // table on 00000005 itself, presses OKB and returns the dialog's result.
    s.form.showModal = [&](QDialog& dialog) {
        dialogs << dialog.objectName();
        dialog.show();
        data->ApplicantTable.findKey({QStringLiteral("00000005")});
        click(child<QPushButton>(&dialog, "OKB"));
        return dialog.result();
    };
    click(child<QToolButton>(&s.form, "FindApplicantB"));
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("AppFindForm")});
    EXPECT_EQ(child<QLineEdit>(&s.form, "ApplicantIDEdit")->text(), QStringLiteral("00000005"));
    click(child<QPushButton>(&s.form, "SaveB"));
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(stored("DispDate", "00000005").toString(), QStringLiteral("2026-11-20"));
    // The new row no longer exists under 00000000, so the find moved it to 00000005 and did not
    // add a second application.
    EXPECT_FALSE(stored("DispDate", "00000000").isValid());
}

TEST_P(AppListFormTest, ButtonsRefuseWhatTheyCannotDoBeforeAskingAnything)
{
    Shown s(*this, "MAIL1");
    moveTo(s.form, 2); // never approved, never sent
    // The server is saved and restored around this check. ResendB is clicked while the sent date
    // is also missing, so the expected single error shows that the mail set-up is tested before
    // the sent date.
    const QString mailServer = data->LoginData.SMTPServer;
    data->LoginData.SMTPServer.clear();
    click(child<QPushButton>(&s.form, "ResendB"));
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Your E-Mail Server And Port Have Not Been Setup.")})
        << "the mail set-up is checked first";
    data->LoginData.SMTPServer = mailServer;

    const struct
    {
        const char* button;
        QString error;
    } cases[] = {
        {"ResendB", QStringLiteral("This Applicaion Does Not Have A Sent Date.")},
        {"UnapproveB", QStringLiteral("Error, No Review Date Found")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        talk.clear();
        click(child<QPushButton>(&s.form, c.button));
        EXPECT_EQ(talk.errors(), QStringList{c.error});
        // Each refusal comes before any question, so no confirmation is asked for something the
        // button cannot do.
        EXPECT_TRUE(talk.questions().isEmpty());
    }
    EXPECT_EQ(smtp.messageCount(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE Approved = ?"), {true}).toInt(), 2);

    // A restricted user is refused a requisition outside his groups whatever the
    // buttons show.
    data->LoginData.Restricted = true;
    // MAIL1 belongs to HEALTH, which is outside the permitted group PARKS, so the one error names
    // HEALTH.
    data->PermittedGroups = {QStringLiteral("PARKS")};
    for (const char* button : {"AllApplicantsB", "ApproveAllB"}) {
        SCOPED_TRACE(button);
        talk.clear();
        click(child<QPushButton>(&s.form, button));
        EXPECT_TRUE(talk.questions().isEmpty());
        ASSERT_EQ(talk.errors().size(), 1);
        EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("HEALTH"))) << talk.errors().first().toStdString();
    }
    EXPECT_EQ(smtp.messageCount(), 0);
}

TEST_P(AppListFormTest, AnEditThatCannotBeSavedStopsTheButton)
{
    Shown s(*this, "MAIL1");
    auto* id = child<QLineEdit>(&s.form, "ApplicantIDEdit");
    id->setFocus();
    id->selectAll();
    // The typed text replaces the whole identifier because selectAll came first.
    QTest::keyClicks(id, QStringLiteral("../etc"));
    // The pending edit cannot be stored, so AllApplicantsB stops on that single error before any
    // question is asked or any mail is sent.
    click(child<QPushButton>(&s.form, "AllApplicantsB"));
    ASSERT_EQ(talk.errors().size(), 1);
    EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("applicant identifier")))
        << talk.errors().first().toStdString();
    EXPECT_TRUE(talk.questions().isEmpty()) << "nothing is sent";
    EXPECT_EQ(id->text(), QStringLiteral("../etc")) << "what was typed stays";
    EXPECT_EQ(smtp.messageCount(), 0);
}

TEST_P(AppListFormTest, ReportExportAndHelpGoToTheirWindowsAndNoTwoControlsShareAnAccessKey)
{
    // A real help file is copied into its own directory so that HelpSystem::locate finds it and
    // HelpBtn can open a viewer.
    QTemporaryDir helpDir;
    ASSERT_TRUE(helpDir.isValid());
    ASSERT_TRUE(mwtest::copyHelpFile(helpDir.path()));
    HelpSystem withHelp(HelpSystem::locate(helpDir.path()));
    QStringList asked;
    RequisitionServices services;
    // The report callback records 1 only for a Requisition report, together with the requisition
    // number. The export callback records the group and the requisition.
    services.previewReport = [&asked](const ReportRequest& r) {
        asked << QStringLiteral("report %1 %2").arg(int(r.kind == ReportKind::Requisition)).arg(r.requisition);
    };
    services.exportData = [&asked](const QString& group, const QString& req) {
        asked << QStringLiteral("export %1 %2").arg(group, req);
    };
    // The form is built here without Shown so that it can use withHelp. FormActivate is not
    // called.
    RequisitionApplicationsScope scope(*data, QStringLiteral("WEB1"));
    TAppListForm form(*data, withHelp, talk, services);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Space on the focused button checks the keyboard path to both callbacks. The export entry
    // names PARKS, WEB1's group.
    for (const char* name : {"ReportB", "ExportB"}) {
        auto* button = child<QPushButton>(&form, name);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
    }
    EXPECT_EQ(asked, (QStringList{QStringLiteral("report 1 WEB1"), QStringLiteral("export PARKS WEB1")}));

    // Each access key, the character after '&' in upper case, is mapped to every button or tab
    // that uses it.
    QMap<QChar, QStringList> keys;
    for (QAbstractButton* b : form.findChildren<QAbstractButton*>())
        if (const qsizetype at = b->text().indexOf(QLatin1Char('&')); at >= 0)
            keys[b->text().at(at + 1).toUpper()] << b->objectName();
    auto* pages = child<QTabWidget>(&form, "DetailPages");
    for (int i = 0; i < pages->count(); ++i)
        if (const qsizetype at = pages->tabText(i).indexOf(QLatin1Char('&')); at >= 0)
            keys[pages->tabText(i).at(at + 1).toUpper()] << pages->tabText(i);
    // Any key listed under two names fails here and prints both names.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        EXPECT_EQ(it.value().size(), 1) << it.value().join(QLatin1Char(' ')).toStdString();
    EXPECT_GE(keys.size(), 16); // the bulk commands (All Applicants, Approve All, Unapprove) have none

    QTest::mouseClick(child<QPushButton>(&form, "HelpBtn"), Qt::LeftButton);
    ASSERT_NE(withHelp.viewer(), nullptr);
    EXPECT_EQ(child<QTextBrowser>(withHelp.viewer(), "Browser")->source().fragment(), QStringLiteral("3210"));
}

TEST_P(AppListFormTest, AllApplicantsSendsTheApprovedApplicationsThroughTheMailServer)
{
    Shown s(*this, "MAIL1");
    // Two yes answers are scripted for the questions the send asks.
    talk.answer({true, true});
    click(child<QPushButton>(&s.form, "AllApplicantsB"));
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    // Only approved applications are attached. B BOTH is on the same requisition but unapproved,
    // so its scan must be missing.
    ASSERT_TRUE(smtp.waitForMessages(1));
    QStringList names;
    for (const QJsonValue& a : smtp.message(1).value(QStringLiteral("attachments")).toArray())
        names << a.toObject().value(QStringLiteral("filename")).toString();
    EXPECT_TRUE(names.contains(QStringLiteral("00000001.pdf"))) << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("00000002.pdf"))) << "not approved";
    EXPECT_EQ(stored("SemtDate", "00000001").toString(), QStringLiteral("2026-11-20"));
    // Column 4 of row 0 shows the stamped day as month/day/year once the send has stored it.
    EXPECT_EQ(child<QTableView>(&s.form, "ApplicationGrid")->model()->index(0, 4).data().toString(),
              QStringLiteral("11/20/2026"))
        << "the list shows the sent date";
}

TEST_P(AppListFormTest, ReloadWebUploadsTheRequisitionAndSaysReloadedOnlyWhenItWorked)
{
    // Off for a requisition by e-mail, or without the setting.
    {
        Shown s(*this, "MAIL1");
        EXPECT_FALSE(enabled(s.form, "ReloadWebB"));
        EXPECT_FALSE(enabled(s.form, "ViewWebB"));
    }
    // With web sending switched off, WEB1 can still be viewed but not reloaded.
    sql(QStringLiteral("UPDATE settings SET HTTPAllowSendAsWeb = 0"));
    data->ReadSettings();
    {
        Shown s(*this, "WEB1");
        EXPECT_FALSE(enabled(s.form, "ReloadWebB"));
        EXPECT_TRUE(enabled(s.form, "ViewWebB"));
    }
    sql(QStringLiteral("UPDATE settings SET HTTPAllowSendAsWeb = 1"));
    data->ReadSettings();

    int uploadWindows = 0;
    RequisitionServices services;
    // The upload window is replaced by a call that runs the work at once with nullptr and counts
    // how many times it is asked for.
    services.withUploadWindow = [&uploadWindows](const std::function<void(FtpPublisher*)>& work) {
        ++uploadWindows;
        work(nullptr);
    };
    Shown s(*this, "WEB1", services);
    ASSERT_TRUE(enabled(s.form, "ReloadWebB"));
    talk.answer({true});
    click(child<QPushButton>(&s.form, "ReloadWebB"));
    // The question, the wait text and the success message are compared exactly, each one once.
    EXPECT_EQ(talk.questions(), QStringList{QStringLiteral("Are You Sure You Want To Reload The Web Site?")});
    EXPECT_EQ(talk.waits(), QStringList{QStringLiteral("Please Wait, Reloading Web Site")});
    EXPECT_EQ(talk.informations(), QStringList{QStringLiteral("Web Site Reloaded")})
        << talk.errors().join(QLatin1Char('\n')).toStdString();
    int status = 0;
    // The scan of WEB1's applicant is fetched over HTTP from the requisition's upload directory
    // and must start with "%PDF" with status 200.
    EXPECT_TRUE(ftp.httpGet(QStringLiteral("jobs/aaaaaaaa/00000005.pdf"), &status).startsWith("%PDF"));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(uploadWindows, 1);

    // The server refuses every file: no "Web Site Reloaded", but what failed.
    ASSERT_TRUE(ftp.refuseStor(-1));
    // The first upload is removed so that the file left on the server comes from nothing but the
    // second attempt.
    QFile::remove(ftp.root() + QStringLiteral("/jobs/aaaaaaaa/00000005.pdf"));
    talk.clear();
    talk.answer({true});
    click(child<QPushButton>(&s.form, "ReloadWebB"));
    EXPECT_FALSE(talk.informations().contains(QStringLiteral("Web Site Reloaded")));
    EXPECT_FALSE(talk.errors().isEmpty());
    // With every STOR refused, the last error names the requisition, and "Web Site Reloaded" must
    // not appear.
    EXPECT_TRUE(talk.errors().last().contains(QStringLiteral("WEB1"))) << talk.errors().last().toStdString();
}

TEST_P(AppListFormTest, ViewWebOpensOnlyHttpAddresses)
{
    // Only the https address is opened. The file and javascript addresses each give one error and
    // open nothing.
    const struct
    {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://jobs.example.com/aaaaaaaa/index.htm", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // The address is changed before a new window is opened for each case, so every form reads
        // the current value when it opens.
        sql(QStringLiteral("UPDATE requisitions SET WebAddress = ? WHERE ReqNumber = 'WEB1'"),
            {QLatin1String(c.address)});
        talk.clear();
        Shown s(*this, "WEB1");
        QList<QUrl> opened;
        // openUrl is replaced to capture the address instead of launching anything.
        s.form.openUrl = [&opened](const QUrl& url) { opened << url; };
        click(child<QPushButton>(&s.form, "ViewWebB"));
        EXPECT_EQ(opened.size(), c.opened ? 1 : 0);
        EXPECT_EQ(talk.errors().size(), c.opened ? 0 : 1);
        // The guard keeps first() from running on an empty list after the size check has already
        // failed.
        if (c.opened && !opened.isEmpty()) {
            EXPECT_EQ(opened.first(), QUrl(QLatin1String(c.address)));
        }
    }
}

TEST_P(AppListFormTest, TheMainWindowOpensTheListOfThePickedRequisitionAndGivesTheFiltersBack)
{
    TMainForm main(*data, help, talk);
    // The requisition table is unfiltered and positioned on WEB1, so the last check can show that
    // the table's position is restored afterwards.
    data->RequestionTable.setFiltered(false);
    ASSERT_TRUE(data->RequestionTable.findKey({QStringLiteral("WEB1")}));
    QStringList dialogs;
    int rows = -1;
    QString shownReq;
    // The first dialog picks MAIL1 by typing into the activity form's combo and pressing OK. The
    // second is the list itself: its row count and requisition are read, and it is rejected.
    main.showModal = [&](QDialog& dialog) {
        dialogs << dialog.objectName();
        if (dialog.objectName() == QLatin1String("AppActivityForm")) {
            dialog.show();
            QTest::keyClicks(child<QComboBox>(&dialog, "ComboBox1")->lineEdit(), QStringLiteral("MAIL1"));
            QTest::mouseClick(child<QPushButton>(&dialog, "OKBtn"), Qt::LeftButton);
            return dialog.result();
        }
        rows = child<QTableView>(&dialog, "ApplicationGrid")->model()->rowCount();
        shownReq = child<QLineEdit>(&dialog, "ReqNumberEdit")->text();
        return int(QDialog::Rejected);
    };
    // Applicants2 is the Requisition > Applicants action. The list it opens must hold MAIL1's 4
    // rows, not WEB1's.
    child<QAction>(&main, "Applicants2")->trigger();
    EXPECT_EQ(dialogs, (QStringList{QStringLiteral("AppActivityForm"), QStringLiteral("AppListForm")}));
    EXPECT_EQ(shownReq, QStringLiteral("MAIL1"));
    EXPECT_EQ(rows, 4);
    // After the list closes, the number filter is empty, both tables are unfiltered and the
    // current requisition is WEB1 again.
    EXPECT_TRUE(data->ReqNumberFilter.isEmpty());
    EXPECT_FALSE(data->RequestionTable.filtered());
    EXPECT_FALSE(data->ApplicationTable.filtered());
    EXPECT_EQ(data->RequestionTable.value(QStringLiteral("ReqNumber")).toString(), QStringLiteral("WEB1"));
}

// This instantiates the TEST_P cases above. Google Test does not run parameterised tests that have
// no instantiation.
MW_INSTANTIATE_BACKENDS(AppListFormTest);
