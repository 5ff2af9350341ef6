// `merrowind run send` as a real process on a real database: the modes, the
// refusals, and a run killed in the middle of its mail, after which no
// application carries a sent date for a message that did not leave.

#include "datastore/passwords.h"
#include "dbfixture.h"
#include "programrun.h"
#include "smtpserver.h"
#include "waitfor.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mw;

namespace {

using mwtest::Ran;

// A mail server that takes a message and never answers it: it greets, accepts the
// sender and the recipients, and then holds the connection, once it has stallAfter
// bytes of the message (or, with -1, the whole message up to its final dot).
class StallingSmtp
{
public:
    explicit StallingSmtp(qint64 stallAfter)
        : m_stallAfter(stallAfter)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // sin_port stays zero from the value-initialisation, so bind picks a free loopback port
        // and getsockname at the end of the condition writes the chosen port back into a.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // Any failing step returns before m_port is set and before the thread starts, so port()
        // stays 0, which the killed-run test asserts against; the destructor then has no thread to
        // join.
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(m_listen, 4) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        // The thread starts only after m_port is known, and it captures this, which is why copying
        // is deleted below.
        m_thread = std::thread([this] { serve(); });
    }
    // Setting m_stop ends every readable() wait within one 50 ms poll, so join returns even while
    // the client still holds the connection open and silent.
    ~StallingSmtp()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    StallingSmtp(const StallingSmtp&) = delete;
    StallingSmtp& operator=(const StallingSmtp&) = delete;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    // The message (or its part) is in and the client waits for the reply.
    bool stalled() const { return m_stalled; }
    // Counts the bytes buffered since the DATA line, updated on each read until the stall; before
    // DATA it stays 0.
    qint64 received() const { return m_received; }

private:
    // Waits for the descriptor to be readable; false once asked to stop.
    bool readable(int fd)
    {
        // The 50 ms timeout is what lets the stop flag be checked while nothing arrives; a poll
        // error simply loops again, and a hung-up peer reports readable so the following read
        // returns 0 and ends serve.
        pollfd p{fd, POLLIN, 0};
        while (!m_stop)
            if (::poll(&p, 1, 50) > 0)
                return true;
        return false;
    }
    // Accepts exactly one connection, speaks just enough of the command phase to reach DATA, then
    // buffers the message body until the stall condition holds.
    void serve()
    {
        if (!readable(m_listen))
            return;
        const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            return;
        // The write results are ignored by every caller; a closed client shows up in the next read
        // instead.
        auto say = [c](const char* line) { return ::write(c, line, std::strlen(line)) > 0; };
        say("220 stalling test server\r\n");
        QByteArray pending;
        bool inData = false;
        while (readable(c)) {
            char buffer[4096];
            const ssize_t n = ::read(c, buffer, sizeof buffer);
            if (n <= 0)
                break;
            // After the stall, incoming bytes are still read off the socket but dropped, so the
            // client can keep writing and never gets a reply.
            if (m_stalled)
                continue; // read and never answered
            pending.append(buffer, n);
            // In the data phase no line parsing happens; pending just grows with the message body.
            if (inData) {
                m_received = pending.size();
                // With stallAfter 200000 the stall comes once 200000 body bytes are in, end marker
                // or not; with -1 only the CRLF.CRLF terminator counts. The search covers all of
                // pending, so a terminator split across two reads is still found.
                if ((m_stallAfter >= 0 && pending.size() >= m_stallAfter) || pending.contains("\r\n.\r\n"))
                    m_stalled = true;
                continue;
            }
            qsizetype end;
            // The loop stops as soon as DATA is seen, so bytes after the DATA line in the same
            // read stay in pending and are counted as message; a partial line also stays in
            // pending for the next read.
            while (!inData && (end = pending.indexOf("\r\n")) >= 0) {
                // Upper-casing lets lower-case commands match; any command other than the ones
                // listed gets a plain 250.
                const QByteArray line = pending.left(end).toUpper();
                pending.remove(0, end + 2);
                if (line.startsWith("EHLO") || line.startsWith("HELO"))
                    say("250 localhost\r\n");
                else if (line.startsWith("DATA")) {
                    say("354 End data with <CR><LF>.<CR><LF>\r\n");
                    inData = true;
                } else if (line.startsWith("QUIT"))
                    say("221 Bye\r\n");
                else
                    say("250 OK\r\n");
            }
        }
        ::close(c);
    }

    // A negative value means only the end-of-data marker triggers the stall.
    qint64 m_stallAfter;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    // These three are atomic because serve() writes them on its own thread while the test thread
    // reads them.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stalled{false};
    std::atomic<qint64> m_received{0};
};

} // namespace

class SendCommandTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // StoreTest::SetUp may skip the backend or fail fatally; the rest of the setup must not
        // run then.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(smtp.ok()) << smtp.error().toStdString();
        ASSERT_TRUE(m_tmp.isValid());
        // Sender may send all jobs and Clerk may not; the refusal case for --group relies on this
        // difference.
        sql(QStringLiteral(
            "INSERT INTO security_profiles (Security, CanSendAllJobs) VALUES ('Sender', 1), ('Clerk', 0)"));
        // SecurityID is not given in the insert, so the assigned ids are read back to link the
        // users.
        const int sender =
            scalar(QStringLiteral("SELECT SecurityID FROM security_profiles WHERE Security = 'Sender'")).toInt();
        const int clerk =
            scalar(QStringLiteral("SELECT SecurityID FROM security_profiles WHERE Security = 'Clerk'")).toInt();
        // Only hashes are stored; run() later passes the plain words "admin" and "clerk" as
        // passwords.
        sql(QStringLiteral("INSERT INTO users (UserID, UserPassword, UserName, EMailAddress, SecurityID) VALUES "
                           "('ADMIN', ?, 'Ann Admin', 'admin@example.com', ?), ('CLERK', ?, 'Carl Clerk', "
                           "'clerk@example.com', ?)"),
            {passwords::hash(QStringLiteral("admin")), sender, passwords::hash(QStringLiteral("clerk")), clerk});
        useSmtp(smtp);
        // application() writes each applicant's PDF into this directory.
        m_scans.setPath(useScanDirectory());
        sql(QStringLiteral("UPDATE settings SET SubjectSend = 'Applications', HTTPAllowSendAsWeb = 0"));
        // A single requisition R1 with JobPostingID NUR and a close date far in the future; the
        // group test reaches it through that posting id.
        sql(QStringLiteral(
            "INSERT INTO requisitions (ReqNumber, JobPostingID, Department, PositionTitle, EMailAddress, "
            "SendFirstData, SelectionCriteria, SendAsEMail, PositionFilled, CloseDate) VALUES "
            "('R1', 'NUR', 'Ward 6', 'Nurse', 'dept@example.com', 1, 1, 1, 0, '2099-12-31')"));
        // Each applicant gets a 400000-byte scan, which lets the killed-run test stall at 200000
        // bytes.
        for (const char* a : {"00000001", "00000002"})
            application(QLatin1String(a), 400000);
    }

    // Inserts an approved application on R1 and writes the scan filled with one letter chosen by
    // the last digit, e.g. 00000001 gives 'b' and 00000002 gives 'c'. An ASSERT here returns only
    // from this helper.
    void application(const QString& applicant, int size)
    {
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, Scanned) VALUES (?, ?, 1)"),
            {applicant, QStringLiteral("Name of ") + applicant});
        sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Approved) VALUES ('R1', ?, 1)"),
            {applicant});
        QFile f(m_scans.filePath(applicant + QStringLiteral(".pdf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, char('a' + applicant.back().digitValue())));
    }
    // A NULL SemtDate reads back as an empty QString, which is what the tests compare against for
    // "not sent".
    QString sentOn(const QString& applicant)
    {
        return scalar(QStringLiteral("SELECT SemtDate FROM applications WHERE ApplicantID = ?"), {applicant})
            .toString();
    }
    QString location() const { return mwtest::databaseArgument(m_testDb->location()); }
    // Puts the mode arguments between "run send" and the fixed tail, e.g. {"R1","--unsent"}
    // becomes run send R1 --unsent --database <location> --user admin.
    QStringList send(const QStringList& arguments, const QString& user = QStringLiteral("admin")) const
    {
        return QStringList{QStringLiteral("run"), QStringLiteral("send")} + arguments +
               QStringList{QStringLiteral("--database"), location(), QStringLiteral("--user"), user};
    }
    QProcessEnvironment environment(const QString& password) const
    {
        return mwtest::programEnvironment(password, m_tmp.path());
    }
    // Runs the program to completion in the scratch directory with the given password in its
    // environment.
    Ran run(const QStringList& args, const QString& password = QStringLiteral("admin"))
    {
        return mwtest::runProgram(args, m_testDb->scratchDir(), environment(password));
    }

    mwtest::SmtpServer smtp;
    QDir m_scans;
    QTemporaryDir m_tmp;
};

TEST_P(SendCommandTest, SendsTheUnsentApplicationsOnlyWhenConfirmed)
{
    const Ran asked = run(send({QStringLiteral("R1"), QStringLiteral("--unsent")}));
    // Without --yes the program only asks: exit status 2 with the question on stderr, and nothing
    // is dated.
    EXPECT_EQ(asked.status, 2) << asked.err.toStdString();
    EXPECT_TRUE(asked.err.contains(QStringLiteral("Are You Sure You Want To Send All Unsent Applications?")));
    EXPECT_EQ(sentOn(QStringLiteral("00000001")), QString());

    const Ran done = run(send({QStringLiteral("R1"), QStringLiteral("--unsent"), QStringLiteral("--yes")}));
    ASSERT_EQ(done.status, 0) << done.err.toStdString();
    // Both applications go out in one message, which carries both attachments.
    EXPECT_EQ(done.out, QStringLiteral("Applications Sent: 2\nApplications Not Sent: 0\nDocuments Missing: 0\n"
                                       "Messages Sent: 1\n"));
    ASSERT_TRUE(smtp.waitForMessages(1));
    EXPECT_EQ(smtp.message(1).value(QStringLiteral("attachments")).toArray().size(), 2);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_EQ(sentOn(QStringLiteral("00000001")), today);
    EXPECT_EQ(sentOn(QStringLiteral("00000002")), today);

    // Again (the mode may be written as a word): nothing left to send, said as an error.
    const Ran again = run(send({QStringLiteral("R1"), QStringLiteral("unsent"), QStringLiteral("--yes")}));
    // Exit status 1 here is the same code the refusal test uses for input that makes no sense.
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("No Applications Are Available For Sending")))
        << again.err.toStdString();

    // One applicant, and a resend of the day: the dates stay.
    const QString day = QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"));
    // The resend date must be written as MM/dd/yyyy; this run and the single-applicant run make
    // messages 2 and 3.
    EXPECT_EQ(run(send({QStringLiteral("R1"), QStringLiteral("--resend"), day, QStringLiteral("--yes")})).status, 0);
    EXPECT_EQ(run(send({QStringLiteral("R1"), QStringLiteral("--applicant=00000002"), QStringLiteral("--yes")})).status,
              0);
    ASSERT_TRUE(smtp.waitForMessages(3));
    // Message 3 is the single-applicant send, so it carries only that applicant's attachment.
    EXPECT_EQ(smtp.message(3).value(QStringLiteral("attachments")).toArray().size(), 1);
    EXPECT_EQ(sentOn(QStringLiteral("00000001")), today);

    // All Jobs of a group typed in small letters.
    sql(QStringLiteral("UPDATE applications SET SemtDate = NULL"));
    // Without a requisition, --group sends every requisition of the posting group; the output
    // reports one requisition.
    const Ran group = run(send({QStringLiteral("--group"), QStringLiteral("nu"), QStringLiteral("--yes")}));
    ASSERT_EQ(group.status, 0) << group.err.toStdString();
    EXPECT_TRUE(group.out.contains(QStringLiteral("Requisitions Sent: 1"))) << group.out.toStdString();
    EXPECT_EQ(sentOn(QStringLiteral("00000002")), today);
}

// Each case must fail before any mail goes out; the single message checked at the end proves it.
TEST_P(SendCommandTest, CommandLinesThatMakeNoSenseOrAreNotPermittedSendNothing)
{
    const struct
    {
        QStringList args;
        const char* user;
        const char* says;
    } cases[] = {
        {{QStringLiteral("R1")}, "admin", "give what to send\nusage: merrowind run send REQ --unsent|--all|--resend"},
        {{QStringLiteral("R1"), QStringLiteral("--unsent"), QStringLiteral("--all")},
         "admin",
         "give one thing to send"},
        {{QStringLiteral("R1"), QStringLiteral("--later")}, "admin", "unknown option --later"},
        {{QStringLiteral("R1"), QStringLiteral("later")}, "admin", "unknown mode \"later\""},
        {{QStringLiteral("R1"), QStringLiteral("--resend")}, "admin", "--resend needs a value"},
        {{QStringLiteral("R1"), QStringLiteral("all"), QStringLiteral("x")}, "admin", "--all takes no value"},
        {{QStringLiteral("R1"), QStringLiteral("--resend"), QStringLiteral("2026-11-05")},
         "admin",
         "\"2026-11-05\" Is Not A Date (mm/dd/yyyy)."},
        {{QStringLiteral("NOPE"), QStringLiteral("--unsent")}, "admin", "Requisition NOPE Was Not Found."},
        {{QStringLiteral("--group"), QStringLiteral("NUR"), QStringLiteral("R1")},
         "admin",
         "--group takes no requisition or mode"},
        {{QStringLiteral("--group"), QStringLiteral("NUR")},
         "clerk",
         "CLERK may not use Requisition > Job Data > All Jobs (the profile Clerk does not allow it)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // --yes is added to every case, so no refusal comes from the confirmation question; user
        // and password are the same word.
        const Ran r =
            run(send(c.args + QStringList{QStringLiteral("--yes")}, QLatin1String(c.user)), QLatin1String(c.user));
        // What the profile does not allow is not permitted; the rest makes no sense.
        EXPECT_EQ(r.status, QLatin1String(c.user) == QLatin1String("clerk") ? 3 : 1);
        // Each case checks only a fragment of stderr, so the surrounding wording may differ.
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
    // Anyone who may open the requisition window may send its requisition.
    const Ran clerk =
        run(send({QStringLiteral("R1"), QStringLiteral("all"), QStringLiteral("--yes")}, QStringLiteral("clerk")),
            QStringLiteral("clerk"));
    EXPECT_EQ(clerk.status, 0) << clerk.err.toStdString();
    ASSERT_TRUE(smtp.waitForMessages(1));
    EXPECT_EQ(smtp.messageCount(), 1);
    EXPECT_EQ(smtp.message(1).value(QStringLiteral("from")).toString(),
              QStringLiteral("Carl Clerk <clerk@example.com>"));
}

// Killed while its message is on the way, or complete at the server that has not
// answered yet: the message did not leave, and no application says it did. The
// same command afterwards sends them and dates them.
TEST_P(SendCommandTest, ARunKilledInTheMiddleOfItsMailLeavesNoSentDate)
{
    // 200000 stalls partway through the message; -1 stalls after the whole message, while the
    // client waits for the reply to its final dot.
    for (const qint64 stallAfter : {qint64(200000), qint64(-1)}) {
        SCOPED_TRACE(stallAfter);
        // A fresh server for each pass; it is destroyed at the end of the pass, which stops and
        // joins its thread.
        StallingSmtp stalling(stallAfter);
        ASSERT_NE(stalling.port(), 0);
        useSmtp(stalling);
        QProcess p;
        p.setProcessEnvironment(environment(QStringLiteral("admin")));
        p.setWorkingDirectory(m_testDb->scratchDir());
        // QProcess is used directly rather than run() because the test must kill the program while
        // it is still waiting.
        p.start(QStringLiteral(MW_PROGRAM),
                send({QStringLiteral("R1"), QStringLiteral("all"), QStringLiteral("--yes")}));
        ASSERT_TRUE(p.waitForStarted());
        // The wait also ends if the program exits early; the next two assertions tell the two
        // outcomes apart.
        mwtest::waitFor([&] { return stalling.stalled() || p.state() != QProcess::Running; },
                        "the message to reach the server");
        ASSERT_TRUE(stalling.stalled()) << "the message never reached the server: "
                                        << QString::fromLocal8Bit(p.readAllStandardError()).toStdString();
        ASSERT_EQ(p.state(), QProcess::Running);
        EXPECT_GT(stalling.received(), 0);
        ::kill(pid_t(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished());
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(sentOn(QStringLiteral("00000001")), QString());
        EXPECT_EQ(sentOn(QStringLiteral("00000002")), QString());
    }

    // Back on the answering server, the same command sends the message and dates the applications.
    useSmtp(smtp);
    const Ran again = run(send({QStringLiteral("R1"), QStringLiteral("all"), QStringLiteral("--yes")}));
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    ASSERT_TRUE(smtp.waitForMessages(1));
    EXPECT_EQ(sentOn(QStringLiteral("00000001")), QDate::currentDate().toString(Qt::ISODate));
}

// Runs every test above once for each database backend.
MW_INSTANTIATE_BACKENDS(SendCommandTest);
