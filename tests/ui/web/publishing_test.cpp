// The web reloads run from the windows against a real FTP server on 127.0.0.1 and
// read back from the server's directory: the upload window follows a reload and its
// close box stops one; the Process menu's two reload commands publish what they
// were asked to, under the upload window.

#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "dbfixture.h"
#include "delivery/websend.h"
#include "demo/demotemplates.h"
#include "findchild.h"
#include "ftpserver.h"
#include "scriptedtalk.h"
#include "shell/mainform.h"
#include "web/ftpform.h"
#include "web/ftppublisher.h"
#include "widgethelpers.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace mw;
using mwtest::child;
using mwtest::strings;

namespace {

// The user, who also looks around when the please-wait window opens.
class WatchingTalk : public mwtest::ScriptedTalk
{
public:
    // Runs after the scripted beginWait has recorded the wait. A test can then inspect the windows
    // at the moment the please-wait window would open.
    std::function<void()> onWait;
    std::function<void()> onQuestion;
    void beginWait(const QString& text, bool cancellable) override
    {
        ScriptedTalk::beginWait(text, cancellable);
        if (onWait)
            onWait();
    }
    bool ask(const QString& question) override
    {
        // Runs before the scripted answer is taken, so a test sees the state the user would see
        // while the question is still open.
        if (onQuestion)
            onQuestion();
        return ScriptedTalk::ask(question);
    }
};

} // namespace

// Three requisitions with their documents: 000001 (Nursing) and 000002 (Information
// Technology) are on the web, 000003 (Information Technology) is filled.
class PublishingTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The FTP server starts in the fixture. If it could not start, the setup fails with the
        // server's own message.
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        // The index page's template is read from the working directory, as in the program.
        const QString work = m_testDb->scratchDir();
        writeDemoTemplates(work);
        // The current directory is remembered only here, after the early returns. TearDown
        // restores it only when it was changed.
        m_oldDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work));
        m_scans = useScanDirectory();
        // The credentials come from the test server and are bound to the two placeholders. The
        // upload directory '/jobs/' is the "jobs" directory that the tests read back from the
        // server.
        sql(QStringLiteral("UPDATE settings SET FTPUserName = ?, FTPPassword = ?, FTPUploadDir = '/jobs/', "
                           "HTTPWebAddress = 'http://web.example.org/jobs/', HTTPIndexName = 'index.htm', "
                           "HTTPAllowSendAsWeb = 1"),
            {server.user(), server.password()});
        // A 10 second timeout is enough for the local server. The close-box test raises it so that
        // a timeout cannot end its wait before the close does.
        useServer(server.host(), server.port(), 10);
        sql(QStringLiteral("INSERT INTO job_postings (JobPostingID, Description) VALUES ('NUR', 'Nursing'), "
                           "('IT', 'Information Technology')"));

        // The last argument marks the position filled. 000003 is filled, and the tests expect only
        // aaaaaaaa and bbbbbbbb on the server, so a filled requisition is not published.
        requisition("000001", "NUR", "6 West", "Staff Nurse", "aaaaaaaa", false);
        requisition("000002", "IT", "Help Desk", "Analyst", "bbbbbbbb", false);
        requisition("000003", "IT", "Help Desk", "Manager", "cccccccc", true);
        // The sizes run from 3 bytes to 70000, so both a document of a few bytes and one of tens
        // of kilobytes are compared byte for byte.
        application("000001", "00000001", 70000);
        application("000001", "00000002", 3);
        application("000002", "00000003", 40000);
        application("000003", "00000004", 100);
    }
    void TearDown() override
    {
        // SetUp may return before saving the directory, for example on a skipped backend. An empty
        // m_oldDir then means there is nothing to restore.
        if (!m_oldDir.isEmpty())
            QDir::setCurrent(m_oldDir);
        StoreTest::TearDown();
    }

    void useServer(const QString& host, quint16 port, int timeout)
    {
        // The settings are re-read after the update, so the data module's copy of the FTP settings
        // matches the table.
        sql(QStringLiteral("UPDATE settings SET FTPHost = ?, FTPPort = ?, FTPTimeout = ?"), {host, port, timeout});
        data->ReadSettings();
    }
    void requisition(const char* number, const char* group, const char* department, const char* title, const char* dir,
                     bool filled)
    {
        sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID, Department, PositionTitle, "
                           "EMailAddress, WebAddress, SendFirstData, SendAsEMail, SendAsHTML, PositionFilled) "
                           "VALUES (?, ?, ?, ?, 'dept@example.com', ?, 1, 0, 1, ?)"),
            {QLatin1String(number), QLatin1String(group), QLatin1String(department), QLatin1String(title),
             QStringLiteral("http://web.example.org/jobs/%1/index.htm").arg(QLatin1String(dir)), filled});
    }
    // An approved and sent application whose document is on disk.
    void application(const char* req, const char* applicant, int size)
    {
        sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Approved, SemtDate) VALUES (?, ?, 1, ?)"),
            {QLatin1String(req), QLatin1String(applicant), QDate(2026, 3, 2)});
        // Byte i is (i*31 + size) % 256, e.g. size 3 gives 3, 34, 65. Because 31 and 256 share no
        // factor, any 256 bytes in a row hold every value once.
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 31 + size) % 256); // line ends and every byte among them
        QFile f(document(applicant));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString document(const char* applicant) const
    {
        return m_scans + QLatin1String(applicant) + QStringLiteral(".pdf");
    }
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, so a missing local document shows up as a
        // mismatch rather than an exception.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The requisition's directory on the server holds its documents, byte for byte, and its index page.
    void expectPublished(const char* dir, std::initializer_list<const char*> applicants)
    {
        SCOPED_TRACE(dir);
        const QString at = QStringLiteral("jobs/") + QLatin1String(dir) + QLatin1Char('/');
        // index.htm is always expected. The sorted names are compared with the directory listing
        // as a whole, so a missing file and an extra file both fail.
        QStringList names{QStringLiteral("index.htm")};
        for (const char* a : applicants) {
            names << QLatin1String(a) + QStringLiteral(".pdf");
            EXPECT_EQ(server.file(at + names.last()), contents(document(a))) << a;
        }
        names.sort();
        EXPECT_EQ(server.entries(at), names);
    }

    mwtest::FtpServer server;
    WatchingTalk talk;
    QString m_oldDir;
    QString m_scans;
};

MW_INSTANTIATE_BACKENDS(PublishingTest);

TEST_P(PublishingTest, TheUploadWindowFollowsAReloadOfTheWholeSite)
{
    // The window is built and shown before the reload starts and reports the connecting status
    // before any transfer.
    TFTPForm form(*data, talk);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Upload Files To Server"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(child<QLabel>(&form, "StatusLabel")->text(), QStringLiteral("Please Wait Connecting To Server"));

    // The single scripted answer confirms the reload question.
    talk.answer({true});
    // The reload gets the window's publisher, which is how the window's labels and progress bar
    // receive the progress of each transfer.
    const OperationResult result = reloadWebSiteCommand(*data, talk, &form.publisher());
    EXPECT_TRUE(result.isDone()) << result.error.toStdString();
    EXPECT_EQ(talk.questions(), QStringList{QStringLiteral("Are You Sure You Want To Reload The Web Site?")});
    ASSERT_EQ(talk.informations().size(), 1);
    EXPECT_TRUE(talk.informations().first().startsWith(QStringLiteral("Web Site Reloaded\nRequisitions Reloaded: ")))
        << talk.informations().first().toStdString();
    EXPECT_TRUE(talk.informations().first().contains(QStringLiteral("\nDocuments: ")));
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('|')).toStdString();

    // Only the two unfilled requisitions get directories, one per requisition, named after their
    // web addresses.
    EXPECT_EQ(server.entries(QStringLiteral("jobs")), strings({"aaaaaaaa", "bbbbbbbb"}));
    expectPublished("aaaaaaaa", {"00000001", "00000002"});
    expectPublished("bbbbbbbb", {"00000003"});

    // The last requisition published, and the end of its last transfer.
    EXPECT_EQ(child<QLabel>(&form, "DeptLabel")->text(), QStringLiteral("Help Desk"));
    EXPECT_EQ(child<QLabel>(&form, "ReqLabel")->text(), QStringLiteral("000002"));
    EXPECT_EQ(child<QLabel>(&form, "TitleLabel")->text(), QStringLiteral("Analyst"));
    EXPECT_EQ(child<QLabel>(&form, "StatusLabel")->text(), QStringLiteral("File Uploaded"));
    const auto* bar = child<QProgressBar>(&form, "ProgressBar1");
    // A positive maximum with the value equal to it shows that the last transfer ran to its end.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(form.isVisible()) << "the caller releases the window";
}

// The server takes the connection and never greets: only the close box ends the
// wait, so the window must pass it on while the transfer runs.
TEST_P(PublishingTest, TheCloseBoxStopsAReload)
{
    // The server listens but never answers. The connection therefore hangs until something stops
    // it.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // A 60 second timeout leaves the close box as the only thing that can end the wait within the
    // test.
    useServer(QStringLiteral("127.0.0.1"), silent.serverPort(), 60);
    TFTPForm form(*data, talk);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    bool openAfterClose = false;
    // Events are heard only while a transfer runs.
    QTimer::singleShot(0, &form, [&] {
        form.close();
        openAfterClose = form.isVisible();
    });

    talk.answer({true});
    const OperationResult result = reloadWebSiteCommand(*data, talk, &form.publisher());
    // Closing during work cancels the reload through the publisher. The result reports a
    // cancellation, not an error.
    EXPECT_TRUE(result.isCancelled()) << result.outcomeName().toStdString();
    EXPECT_TRUE(form.publisher().cancelled());
    EXPECT_TRUE(openAfterClose) << "the close box closed the window during the work";
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(child<QLabel>(&form, "StatusLabel")->text(), QStringLiteral("Cancelled"));

    // With nothing running, the same close box now hides the window, unlike the close during the
    // transfer.
    form.close(); // no work runs: the window closes
    EXPECT_FALSE(form.isVisible());
}

// Process > Reload Web Site For Posting ID and Reload Web Site, one after the other
// on the same server.
TEST_P(PublishingTest, TheReloadCommandsPublishWhatTheyWereAskedTo)
{
    HelpSystem help{QString()};
    TMainForm m(*data, help, talk);
    // The main window's check for a PDF viewer is replaced by one that always reports none.
    m.pdfViewerAvailable = [] { return false; };
    // The form is activated before any menu action is triggered, and each action is checked to be
    // enabled before it is used.
    m.FormActivate();

    // The cases run in order on one server, so each one's onServer builds on what earlier cases
    // left there. Case 1 cancels the picker, leaving nothing. Case 2 publishes only the
    // Information Technology group's unfilled requisition. Case 3 answers No and changes nothing.
    // Case 4 publishes everything.
    const struct
    {
        const char* command;
        bool picker;        // the group picker is shown
        const char* choice; // chosen there; null: Cancel
        QStringList questions;
        QStringList onServer; // the requisitions' directories afterwards
        bool yes = true;      // the answer to the question
    } cases[] = {
        {"ReloadWebSiteForPostingID1", true, nullptr, {}, {}},
        {"ReloadWebSiteForPostingID1", true, "Information Technology", {}, strings({"bbbbbbbb"})},
        {"ReloadWebSite1", false, nullptr, strings({"Are You Sure You Want To Reload The Web Site?"}),
         strings({"bbbbbbbb"}), false},
        {"ReloadWebSite1", false, nullptr, strings({"Are You Sure You Want To Reload The Web Site?"}),
         strings({"aaaaaaaa", "bbbbbbbb"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + (c.choice ? c.choice : "-") + (c.yes ? "" : " No"));
        // Recorded questions, informations and errors from the previous case are cleared. An
        // answer is queued only for a case that expects the question.
        talk.clear();
        if (!c.questions.isEmpty())
            talk.answer({c.yes});
        // The upload window must not exist while the confirmation question is open, so saying No
        // never shows it.
        talk.onQuestion = [] {
            EXPECT_EQ(TMainForm::findWindow(QStringLiteral("FTPForm")), nullptr)
                << "no upload window before the question is answered";
        };
        int pickers = 0;
        // The modal run is replaced by a handler that drives the picker directly. It clicks Cancel
        // or chooses the group and clicks Load Web, then returns the dialog's result as the modal
        // call would.
        m.showModal = [&](QDialog& dialog) {
            ++pickers;
            EXPECT_EQ(dialog.objectName(), QStringLiteral("GetPostingIDForm"));
            dialog.show();
            if (!c.choice) {
                QTest::mouseClick(child<QPushButton>(&dialog, "CancelBtn"), Qt::LeftButton);
                return dialog.result();
            }
            auto* box = child<QComboBox>(&dialog, "PostingCombo");
            box->setCurrentIndex(box->findText(QLatin1String(c.choice)));
            QTest::mouseClick(child<QPushButton>(&dialog, "LoadWebBtn"), Qt::LeftButton);
            return dialog.result();
        };
        int waits = 0;
        // At the start of the wait the upload window must already be shown, parented to the main
        // window and centred on it. Centred means within 10 pixels, measured as the Manhattan
        // length of the gap between centres.
        talk.onWait = [&] {
            ++waits;
            const QWidget* upload = TMainForm::findWindow(QStringLiteral("FTPForm"));
            EXPECT_TRUE(upload && upload->isVisible() && upload->parentWidget() == &m)
                << "the upload window is shown over the main window while the reload runs";
            if (upload) {
                EXPECT_LE((upload->geometry().center() - m.geometry().center()).manhattanLength(), 10)
                    << "centred on it";
            }
        };
        auto* command = child<QAction>(&m, c.command);
        ASSERT_TRUE(command->isEnabled());
        command->trigger();

        EXPECT_EQ(pickers, c.picker ? 1 : 0);
        // A reload runs, and so waits once, when a group was chosen or no picker was involved, and
        // the answer was yes. For example, case 1 (picker cancelled) gives 0, case 3 (No) gives 0
        // and case 4 gives 1.
        EXPECT_EQ(waits, (c.choice || !c.picker) && c.yes ? 1 : 0);
        EXPECT_EQ(talk.questions(), c.questions);
        EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('|')).toStdString();
        // Whatever the outcome, the upload window is gone once the command returns.
        EXPECT_EQ(TMainForm::findWindow(QStringLiteral("FTPForm")), nullptr) << "released afterwards";
        EXPECT_EQ(server.entries(QStringLiteral("jobs")), c.onServer);
    }
    // After the full reload both directories hold exactly their documents and index pages.
    expectPublished("aaaaaaaa", {"00000001", "00000002"});
    expectPublished("bbbbbbbb", {"00000003"});
}
