// `merrowind run` as a scheduler runs it: a real process, no display, on a real
// database; the exit status, what it prints, and what it changed.

#include "commands/commandline.h"
#include "datastore/passwords.h"
#include "dbfixture.h"
#include "programrun.h"
#include "waitfor.h"

#include "demo/demotemplates.h"
#include "ftpserver.h"
#include "pgcluster.h"
#include "smtpserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstring>

#include <sys/stat.h>

using namespace mw;

namespace {

using mwtest::Ran;

} // namespace

// Runs `merrowind run` and the database options as separate processes against the backend's test
// database. The fixture has an administrator profile, a profile without rights, and two
// applications of different ages for the old-applicant marking.
class RunCommandTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Process gets the three rights the tested commands need. Viewer gets none, so VIEWER is
        // refused for its rights rather than at the logon.
        const int admin =
            profile(QStringLiteral("Process"), {"CanMarkOldApplicants", "CanProcessRIF", "CanPackDatabase"});
        const int none = profile(QStringLiteral("Viewer"), {});
        user(QStringLiteral("ADMIN"), QStringLiteral("admin"), admin);
        user(QStringLiteral("VIEWER"), QStringLiteral("view"), none);
        // OLD, dated 60 days ago, must be marked as reviewed. NEW, dated 3 days ago, must stay
        // unreviewed.
        const QDate today = QDate::currentDate();
        application(QStringLiteral("OLD"), today.addDays(-60));
        application(QStringLiteral("NEW"), today.addDays(-3));
    }

    int profile(const QString& name, std::initializer_list<const char*> rights)
    {
        sql(QStringLiteral("INSERT INTO security_profiles (Security) VALUES (?)"), {name});
        // The new profile's ID is taken as the largest SecurityID, which holds while this fixture
        // inserts profiles one at a time.
        const int id = scalar(QStringLiteral("SELECT MAX(SecurityID) FROM security_profiles")).toInt();
        // Each right is a column name placed into the SQL text, so only the fixed literals written
        // in the tests may go here; each right is set to true.
        for (const char* r : rights)
            sql(QStringLiteral("UPDATE security_profiles SET %1 = ? WHERE SecurityID = ?").arg(QLatin1String(r)),
                {true, id});
        return id;
    }
    void user(const QString& id, const QString& password, int profileId)
    {
        // The stored password is the hash, as the logon checks it.
        sql(QStringLiteral("INSERT INTO users (UserID, UserPassword, SecurityID) VALUES (?, ?, ?)"),
            {id, passwords::hash(password), profileId});
    }
    void application(const QString& applicant, const QDate& dispDate)
    {
        // Every application is on R1, neither reviewed nor approved.
        sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, DispDate, Reviewed, Approved) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {QStringLiteral("R1"), applicant, dispDate, false, false});
    }
    bool reviewed(const QString& applicant)
    {
        // Reads the Reviewed flag of the applicant's application; in this fixture each applicant
        // has only one.
        return scalar(QStringLiteral("SELECT Reviewed FROM applications WHERE ApplicantID = ?"), {applicant}).toBool();
    }

    QString location() const { return mwtest::databaseArgument(m_testDb->location()); }

    // Runs the program without a display, password from the environment.
    Ran run(const QStringList& args, const QString& password = QString())
    {
        // A null password leaves the environment without one. The scratch directory is the working
        // directory.
        return mwtest::runProgram(args, m_testDb->scratchDir(), mwtest::programEnvironment(password));
    }
    QStringList markOld(std::initializer_list<const char*> extra)
    {
        // Builds `run mark-old-reviewed --database LOCATION`, followed by the extra words as
        // given.
        QStringList a{QStringLiteral("run"), QStringLiteral("mark-old-reviewed"), QStringLiteral("--database"),
                      location()};
        for (const char* e : extra)
            a << QLatin1String(e);
        return a;
    }
};

TEST_P(RunCommandTest, DoesWhatTheMenuCommandDoesOnlyWhenConfirmed)
{
    // Without --yes: the question is shown, nothing changes, status 2.
    const Ran asked = run(markOld({"--user", "admin"}), QStringLiteral("admin"));
    // Without --yes the run asks on stderr, exits 2, prints nothing on stdout, and leaves OLD
    // unreviewed.
    EXPECT_EQ(asked.status, 2) << asked.err.toStdString();
    EXPECT_TRUE(asked.err.contains(QStringLiteral("Are You Sure You Want To Mark Old Applicants As Reviewed?")));
    EXPECT_TRUE(asked.out.isEmpty());
    EXPECT_FALSE(reviewed(QStringLiteral("OLD")));

    // The same command with --yes must do the marking and print the counts.
    const Ran done = run(markOld({"--user", "admin", "--yes"}), QStringLiteral("admin"));
    ASSERT_EQ(done.status, 0) << done.err.toStdString();
    EXPECT_EQ(done.out,
              QStringLiteral("Results From mark Old Applicants As Reviewed:\n\nApplicants Marked As Reviewed: 1\n"));
    EXPECT_TRUE(done.err.contains(QStringLiteral("Please Wait, Marking Applicaions As Reviewed")));
    EXPECT_TRUE(reviewed(QStringLiteral("OLD")));
    EXPECT_FALSE(reviewed(QStringLiteral("NEW")));
    // --user was given as "admin" in lower case, yet ApprovedBy holds "ADMIN", the user's stored
    // ID.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT ApprovedBy FROM applications WHERE ApplicantID = ?"), {QStringLiteral("OLD")})
            .toString(),
        QStringLiteral("ADMIN"))
        << "the change carries the user of the run";
    // The run was a registered copy while it ran, and is gone now.
    EXPECT_EQ(data->sessions().otherSessionCount(), 0);
}

TEST_P(RunCommandTest, RefusesWhoeverTheLogonWindowOrTheMenuWouldRefuse)
{
    const struct
    {
        const char* name;
        QStringList extra;
        const char* password;
        const char* says;
    } cases[] = {
        {"no rights",
         {QStringLiteral("--user"), QStringLiteral("VIEWER"), QStringLiteral("--yes")},
         "view",
         "may not use Process > Mark Old Applicants As Reviewed"},
        {"wrong password",
         {QStringLiteral("--user"), QStringLiteral("ADMIN"), QStringLiteral("--yes")},
         "nimda",
         "Access Denied To Merrowind, Invalid Login"},
        {"unknown user",
         {QStringLiteral("--user"), QStringLiteral("NOBODY"), QStringLiteral("--yes")},
         "",
         "Access Denied To Merrowind, Invalid Login"},
        {"no user on a database with users", {QStringLiteral("--yes")}, nullptr, "give one with --user"},
    };
    // Each case must exit 3, say why on stderr, and print nothing on stdout.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args = markOld({});
        args << c.extra;
        // A null char* password means no password in the environment at all, while the
        // unknown-user case passes an empty one.
        const Ran r = run(args, c.password ? QLatin1String(c.password) : QString());
        EXPECT_EQ(r.status, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // None of the refused runs marked OLD.
    EXPECT_FALSE(reviewed(QStringLiteral("OLD")));

    // Logins denied: an ordinary user is refused, one who may change the settings is not.
    sql(QStringLiteral("UPDATE settings SET AllowLogin = ?"), {true});
    const Ran denied = run(markOld({"--user", "ADMIN", "--yes"}), QStringLiteral("admin"));
    // With AllowLogin set, even ADMIN with the right password exits 3 with "Logins Disabled".
    EXPECT_EQ(denied.status, 3);
    EXPECT_TRUE(denied.err.contains(QStringLiteral("Logins Disabled")));
}

TEST_P(RunCommandTest, TheFirstRunSupervisorNeedsNoUserAndPackingNeedsTheDatabaseAlone)
{
    // Only SUPERVISOR is left, so the pack that follows is expected to run without --user.
    sql(QStringLiteral("DELETE FROM users WHERE UserID <> ?"), {QStringLiteral("SUPERVISOR")});
    data->close(); // no other running copy: packing may take the database
    const Ran packed = run({QStringLiteral("run"), QStringLiteral("pack"), QStringLiteral("--yes"),
                            QStringLiteral("--database"), location()});
    EXPECT_EQ(packed.status, 0) << packed.err.toStdString();
    EXPECT_EQ(packed.out, QStringLiteral("Database Packed\n"));
}

// Packing waits for the other running copies; the waiting run is itself a running
// copy, under its user, and Ctrl-C ends its wait as a cancel.
TEST_P(RunCommandTest, PackingWaitsForOtherCopiesAndCtrlCEndsTheWait)
{
    // The password "admin" goes in the environment for the ADMIN run.
    const QProcessEnvironment env = mwtest::programEnvironment(QStringLiteral("admin"));
    const QStringList args{QStringLiteral("run"),
                           QStringLiteral("pack"),
                           QStringLiteral("--user"),
                           QStringLiteral("ADMIN"),
                           QStringLiteral("--yes"),
                           QStringLiteral("--database"),
                           location()};
    // The run shows up among the running copies while it waits for this one.
    const auto waitForRun = [this] {
        return mwtest::waitFor(
            [this] {
                // Polls the session list until a session of ADMIN appears, which shows that the
                // waiting run has registered itself.
                for (const SessionInfo& s : data->sessions().sessions())
                    if (s.userId == QLatin1String("ADMIN"))
                        return true;
                return false;
            },
            "the run among the running copies");
    };

    // The Ctrl-C round comes first, while the test's own connection is still open. The open check
    // reopens the connection whenever an earlier round has closed it.
    for (const bool interrupt : {true, false}) {
        SCOPED_TRACE(interrupt ? "Ctrl-C" : "the other copy closes");
        if (!data->isOpen())
            data->open(m_testDb->location());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MW_PROGRAM), args);
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(waitForRun());
        // The run has found this copy in its way and asks to try again.
        QByteArray said;
        EXPECT_TRUE(mwtest::waitFor(
            [&] {
                p.waitForReadyRead(50);
                said += p.readAllStandardError();
                return said.contains("exclusively - Try again?");
            },
            "the run's question to try again"));
        // SIGINT while the run waits must end it with status 4 and no output. Closing the last
        // other copy instead lets the next try pack, with status 0.
        if (interrupt)
            ::kill(pid_t(p.processId()), SIGINT);
        else
            data->close(); // the last other copy goes: the next try succeeds
        // Sixty seconds leaves room for the retry after the close to finish the pack.
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(said + p.readAllStandardError());
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        EXPECT_TRUE(err.contains(QStringLiteral("Could not open Table1 exclusively - Try again?")))
            << err.toStdString();
        EXPECT_EQ(p.exitCode(), interrupt ? 4 : 0) << err.toStdString();
        EXPECT_EQ(out, interrupt ? QString() : QStringLiteral("Database Packed\n"));
    }
}

TEST_P(RunCommandTest, UpgradingADatabaseOfAnOlderLayout)
{
    // A second database built at layout 1, beside this test's current one.
    mwtest::TestDatabase older(GetParam(), 1);
    ASSERT_TRUE(older.ok()) << older.error().toStdString();
    // A SQLite database is named by its directory, any other by its URL.
    const QString where =
        older.location().dialect == Dialect::SQLite ? older.location().directory : older.location().url;

    const Ran refused = run(
        {QStringLiteral("run"), QStringLiteral("pack"), QStringLiteral("--yes"), QStringLiteral("--database"), where});
    // Pack refuses the old layout with status 1 and names the upgrade option.
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("merrowind --upgrade-database"))) << refused.err.toStdString();

    const Ran asked = run({QStringLiteral("--upgrade-database"), where});
    // Without --yes the upgrade only asks, exiting 2.
    EXPECT_EQ(asked.status, 2) << asked.err.toStdString();
    EXPECT_TRUE(asked.err.contains(QStringLiteral("run again with --yes")));

    const Ran done = run({QStringLiteral("--upgrade-database"), where, QStringLiteral("--yes")});
    EXPECT_EQ(done.status, 0) << done.err.toStdString();
    // Schema::Version is the current layout, so the message names both the old and the new layout.
    EXPECT_TRUE(done.out.contains(QStringLiteral("from layout 1 to layout %1").arg(Schema::Version)))
        << done.out.toStdString();

    // A second upgrade finds nothing to do and still exits 0.
    const Ran again = run({QStringLiteral("--upgrade-database"), where, QStringLiteral("--yes")});
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.out.contains(QStringLiteral("nothing to do")));

    // This test's own database is current; with its data module open the upgrade
    // would be refused, but there is nothing to upgrade.
    const Ran current = run({QStringLiteral("--upgrade-database"), location(), QStringLiteral("--yes")});
    EXPECT_EQ(current.status, 0);
}

// A new database from the command line: made where it is named (its directory
// too), filled with the demonstration when asked, its templates and documents where
// the help says, and never made over a database already there.
TEST_P(RunCommandTest, CreatingADatabase)
{
    const bool sqlite = GetParam() == mwtest::Backend::SQLite;
    const QString scratch = m_testDb->scratchDir();
    // For SQLite the database goes in a directory whose parent does not exist yet. Otherwise the
    // test cluster provides a fresh empty database.
    QString where = scratch + QStringLiteral("/new/db");
    if (!sqlite) {
        where = mwtest::PgCluster::instance().createDatabase();
        ASSERT_FALSE(where.isEmpty()) << mwtest::PgCluster::instance().error().toStdString();
    }
    const struct Drop
    {
        bool pg;
        QString url;
        // The destructor drops the PostgreSQL database on every way out of the test, including a
        // failed ASSERT.
        ~Drop()
        {
            if (pg)
                mwtest::PgCluster::instance().dropDatabase(url);
        }
    } drop{!sqlite, where};

    // With no location the option prints its usage and exits 1.
    const Ran usage = run({QStringLiteral("--create-database")});
    EXPECT_EQ(usage.status, 1);
    EXPECT_TRUE(usage.err.contains(QStringLiteral("usage: merrowind --create-database"))) << usage.err.toStdString();

    const Ran made = run({QStringLiteral("--create-database"), where, QStringLiteral("--demo")});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.startsWith(QStringLiteral("Created a new Merrowind database in "))) << made.out.toStdString();
    EXPECT_TRUE(made.out.contains(QStringLiteral("Demo users"))) << made.out.toStdString();
    // Templates are expected next to a SQLite database and otherwise in the working directory.
    // Scanned documents are expected in "scans" under the SQLite directory, or in
    // "merrowind-scans" in the working directory, and at least one PDF must be there.
    const QString templates = sqlite ? where : scratch;
    const QString scans = sqlite ? where + QStringLiteral("/scans") : scratch + QStringLiteral("/merrowind-scans");
    EXPECT_TRUE(QFileInfo(templates + QStringLiteral("/Flow.txt")).isFile());
    EXPECT_FALSE(QDir(scans).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());

    // The demonstration's users log on to it.
    const QStringList asAdmin{QStringLiteral("run"),
                              QStringLiteral("mark-old-reviewed"),
                              QStringLiteral("--yes"),
                              QStringLiteral("--user"),
                              QStringLiteral("ADMIN"),
                              QStringLiteral("--database"),
                              where};
    // ADMIN from the demonstration logs on with "admin" and runs a command that changes data.
    const Ran admin = run(asAdmin, QStringLiteral("admin"));
    EXPECT_EQ(admin.status, 0) << admin.err.toStdString();

    // A database already there stays as it is.
    const Ran again = run({QStringLiteral("--create-database"), where});
    // Creating over an existing database exits 1 with an error beginning "Merrowind: ". ADMIN can
    // still log on afterwards, so nothing was replaced.
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.startsWith(QStringLiteral("Merrowind: "))) << again.err.toStdString();
    EXPECT_EQ(run(asAdmin, QStringLiteral("admin")).status, 0) << "the demonstration's users are still there";
}

// Notices from the command line reach the followers through a real mail server.
TEST_P(RunCommandTest, NotifySendsEachFollowedGroupItsNotice)
{
    mwtest::SmtpServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    // ADMIN's Process profile gets CanImport for the notify runs.
    sql(QStringLiteral("UPDATE security_profiles SET CanImport = ? WHERE Security = ?"),
        {true, QStringLiteral("Process")});
    sql(QStringLiteral("UPDATE settings SET InformUsers = 1"));
    useSmtp(server);
    sql(QStringLiteral("UPDATE users SET EMailAddress = ? WHERE UserID = ?"),
        {QStringLiteral("admin@example.com"), QStringLiteral("ADMIN")});
    // ANN gets an address, and the next inserts make ANN a follower of both NUR and IT.
    sql(QStringLiteral(
        "INSERT INTO users (UserID, UserName, EMailAddress, SecurityID) VALUES ('ANN', 'Ann', 'ann@example.com', 1)"));
    sql(QStringLiteral(
        "INSERT INTO job_postings (JobPostingID, Description) VALUES ('NUR', 'Nursing'), ('IT', 'Computing')"));
    sql(QStringLiteral("INSERT INTO notify_list (UserID, JobPostingID) VALUES ('ANN', 'NUR'), ('ANN', 'IT')"));
    // R1 in NUR holds the fixture's two unreviewed applications, OLD and NEW. R2 in IT has only a
    // reviewed one, so only NUR has a notice to send.
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID, Department) VALUES ('R1', 'NUR', 'Ward 6'), "
                       "('R2', 'IT', 'Desk')"));
    sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Reviewed) VALUES ('R2', 'X', 1)"));

    const QStringList base{QStringLiteral("run"),    QStringLiteral("notify"), QStringLiteral("--database"), location(),
                           QStringLiteral("--user"), QStringLiteral("admin"),  QStringLiteral("--yes")};
    const Ran one = run(base + QStringList{QStringLiteral("--group"), QStringLiteral("NUR")}, QStringLiteral("admin"));
    ASSERT_EQ(one.status, 0) << one.err.toStdString();
    // One notice goes to ANN, and the summary lines close the output.
    EXPECT_TRUE(one.out.startsWith(QStringLiteral("1 notice was sent, to ann@example.com.\n")))
        << one.out.toStdString();
    EXPECT_TRUE(one.out.endsWith(QStringLiteral("\nNotices Sent: 1\nNotices Not Sent: 0\n"))) << one.out.toStdString();
    // A group that does not exist is a mistake, not a run that had nothing to send.
    const Ran unknown =
        run(base + QStringList{QStringLiteral("--group"), QStringLiteral("NURSE")}, QStringLiteral("admin"));
    // An unknown group exits 1 and prints nothing on stdout.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("There is no job posting group NURSE.")))
        << unknown.err.toStdString();
    EXPECT_TRUE(unknown.out.isEmpty()) << unknown.out.toStdString();
    // Without --group every followed group is tried. The server then holds the first run's message
    // and this run's, both for Nursing, since IT has nothing unreviewed.
    const Ran all = run(base, QStringLiteral("admin"));
    ASSERT_EQ(all.status, 0) << all.err.toStdString();
    ASSERT_TRUE(server.waitForMessages(2));
    EXPECT_EQ(server.messageCount(), 2) << "IT has nothing unreviewed";
    for (int i : {1, 2}) {
        EXPECT_EQ(server.message(i).value(QStringLiteral("subject")).toString(),
                  QStringLiteral("New Applicants Loaded For Nursing"));
        // "Unreviewed = 2" counts OLD and NEW on R1.
        EXPECT_TRUE(server.message(i)
                        .value(QStringLiteral("body_text"))
                        .toString()
                        .contains(QStringLiteral("NUR R1 Ward 6   (Unreviewed = 2)")));
    }
    const Ran wrong =
        run({QStringLiteral("run"), QStringLiteral("pack"), QStringLiteral("--group"), QStringLiteral("NUR")});
    // pack refuses --group with status 1, though no database is named on this command line.
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("pack does not take --group")));
}

// The web site reloaded from the command line to a real FTP server.
TEST_P(RunCommandTest, ReloadWebSitePublishesTheEligibleRequisitions)
{
    mwtest::FtpServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString scans = useScanDirectory();
    QFile doc(scans + QStringLiteral("00000042.pdf"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    // The document is 5000 'x' bytes followed by a PDF end marker, and its upload must match it
    // byte for byte.
    doc.write(QByteArray(5000, 'x') + "\r\n\n%%EOF");
    doc.close();
    sql(QStringLiteral("UPDATE security_profiles SET CanReloadWeb = ? WHERE Security = ?"),
        {true, QStringLiteral("Process")});
    // The FTP settings point at the test server, uploading under /jobs/ in passive mode.
    // HTTPWebAddress is the base under which R9's WebAddress lies.
    sql(QStringLiteral(
            "UPDATE settings SET FTPHost = ?, FTPPort = ?, FTPUserName = ?, FTPPassword = ?, FTPUploadDir = '/jobs/', "
            "FTPPassive = 1, HTTPWebAddress = 'http://web.example.org/jobs/', HTTPIndexName = 'index.htm', "
            "HTTPAllowSendAsWeb = 1, HTTPAllowHTTP = 1"),
        {server.host(), server.port(), server.user(), server.password()});
    sql(QStringLiteral(
        "INSERT INTO job_postings (JobPostingID, Description) VALUES ('NUR', 'Nursing'), ('IT', 'Computing')"));
    // R9 in NUR has a WebAddress under the web address setting, is not sent as e-mail, and is not
    // filled.
    sql(QStringLiteral(
        "INSERT INTO requisitions (ReqNumber, JobPostingID, EMailAddress, WebAddress, SendFirstData, SendAsEMail, "
        "PositionFilled) VALUES ('R9', 'NUR', 'd@example.com', "
        "'http://web.example.org/jobs/qwertyui/index.htm', 1, 0, 0)"));
    // The approved application is for applicant 00000042, matching the document's file name.
    sql(QStringLiteral(
        "INSERT INTO applications (ReqNumber, ApplicantID, Approved, SemtDate) VALUES ('R9', '00000042', 1, "
        "'2026-11-02')"));

    const QStringList base{
        QStringLiteral("run"),    QStringLiteral("reload-web-site"), QStringLiteral("--database"), location(),
        QStringLiteral("--user"), QStringLiteral("admin"),           QStringLiteral("--yes")};
    // IT has no requisition to publish: the run exits 0 with the program's message, and nothing is
    // uploaded.
    const Ran other = run(base + QStringList{QStringLiteral("--group"), QStringLiteral("IT")}, QStringLiteral("admin"));
    EXPECT_EQ(other.status, 0) << other.err.toStdString();
    EXPECT_TRUE(other.out.contains(QStringLiteral("No Requistion Avaliable To Send To The Web Send")))
        << other.out.toStdString();
    EXPECT_FALSE(server.exists(QStringLiteral("jobs")));
    // A group that does not exist is a mistake, not a group with nothing to publish.
    const Ran unknown =
        run(base + QStringList{QStringLiteral("--group"), QStringLiteral("NURSE")}, QStringLiteral("admin"));
    // An unknown group exits 1 without the nothing-to-publish message and uploads nothing.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("There is no job posting group NURSE.")))
        << unknown.err.toStdString();
    EXPECT_FALSE(unknown.out.contains(QStringLiteral("No Requistion"))) << unknown.out.toStdString();
    EXPECT_FALSE(server.exists(QStringLiteral("jobs")));

    // Without the index page's template in the working directory the run fails.
    const Ran noTemplate = run(base, QStringLiteral("admin"));
    // There are no templates in the working directory yet, so the full run fails naming
    // deptindex.htm.
    EXPECT_EQ(noTemplate.status, 1);
    EXPECT_TRUE((noTemplate.out + noTemplate.err).contains(QStringLiteral("no template \"deptindex.htm\"")))
        << noTemplate.out.toStdString() << noTemplate.err.toStdString();
    // Writes the demonstration templates into the working directory that the runs use.
    mw::writeDemoTemplates(m_testDb->scratchDir());
    const Ran all = run(base, QStringLiteral("admin"));
    ASSERT_EQ(all.status, 0) << all.err.toStdString();
    EXPECT_TRUE(all.out.startsWith(QStringLiteral("Web Site Reloaded\nRequisitions Reloaded: 1\nDocuments: ")))
        << all.out.toStdString();
    QFile original(doc.fileName());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The test expects the upload in jobs/qwertyui/, which is the part of R9's WebAddress after
    // the web address setting, put under the upload directory.
    EXPECT_EQ(server.file(QStringLiteral("jobs/qwertyui/00000042.pdf")), original.readAll());
    EXPECT_TRUE(server.exists(QStringLiteral("jobs/qwertyui/index.htm")));
}

TEST_P(RunCommandTest, CommandLinesThatMakeNoSenseFailWithoutTouchingAnything)
{
    const struct
    {
        QStringList args;
        const char* says;
    } cases[] = {
        {{QStringLiteral("run")}, "no command given"},
        {{QStringLiteral("run"), QStringLiteral("launch-rockets")},
         "unknown command launch-rockets\nusage: merrowind run COMMAND [ARGUMENTS]"},
        // Told before the logon, which has no user here and would refuse.
        {{QStringLiteral("run"), QStringLiteral("report"), QStringLiteral("payroll"), QStringLiteral("--pdf"),
          QStringLiteral("x.pdf")},
         "unknown report \"payroll\"\nusage: merrowind run report NAME"},
        {{QStringLiteral("run"), QStringLiteral("pack"), QStringLiteral("extra")}, "pack takes no arguments"},
        // Requisition numbers and applicant identifiers become file names: refused before the logon.
        {{QStringLiteral("run"), QStringLiteral("send"), QStringLiteral("../R1"), QStringLiteral("--unsent")},
         "the requisition number \"../R1\" contains a path separator"},
        {{QStringLiteral("run"), QStringLiteral("send"), QStringLiteral("R1"), QStringLiteral("--applicant"),
          QStringLiteral("..")},
         "the applicant identifier \"..\" contains \"..\""},
        {{QStringLiteral("run"), QStringLiteral("send"), QStringLiteral("R1"), QStringLiteral("applicant"),
          QStringLiteral("a\\b")},
         "the applicant identifier \"a\\\\b\" contains a path separator"},
        {{QStringLiteral("run"), QStringLiteral("export"), QStringLiteral("R\x1b[2J"), QStringLiteral("--send")},
         "the requisition number \"R\\x1b[2J\" contains a control character"},
        {{QStringLiteral("run"), QStringLiteral("report"), QStringLiteral("requisition"), QStringLiteral("R/1"),
          QStringLiteral("--pdf"), QStringLiteral("x.pdf")},
         "the requisition number \"R/1\" contains a path separator"},
        {{QStringLiteral("run"), QStringLiteral("pack"), QStringLiteral("--force")}, "unknown option --force"},
        {{QStringLiteral("run"), QStringLiteral("pack"), QStringLiteral("--user")}, "--user needs a value"},
        {{QStringLiteral("run"), QStringLiteral("pack"), QStringLiteral("--database"),
          QStringLiteral("/nonexistent/db")},
         "/nonexistent/db"},
    };
    // Each command line must exit 1 with its message. None names a user, so the checks that come
    // before the logon must not be replaced by an access refusal. The expected texts show that a
    // backslash is echoed doubled and ESC as \x1b.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const Ran r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
}

MW_INSTANTIATE_BACKENDS(RunCommandTest);

// ---- import

namespace {

// An all-data export in the tab-separated layout importLayout() sets: applicant
// i % applicants applies for requisition i % requisitions.
QByteArray exportFile(int lines, int applicants, int requisitions)
{
    // The header line is there for LinesToSkip = 1 to skip.
    QByteArray out = "header line\n";
    // Reserves about 160 bytes per line.
    out.reserve(lines * 160);
    for (int i = 0; i < lines; ++i) {
        // Line i is for applicant 200000 + i % applicants and requisition i % requisitions. With
        // 12 lines, 6 applicants and 4 requisitions, line i = 7 is applicant 200001 on R3 in group
        // G1.
        const QByteArray a = QByteArray::number(200000 + i % applicants);
        const QByteArray r = QByteArray::number(i % requisitions);
        // Fields are tab-separated in the column order the fixture's settings number 1 to 27. The
        // name carries a double quote and an apostrophe, and the address carries a byte above
        // 0x7F. Dates use 1 + i % 9 after a "0", giving the days or months 01 to 09.
        out += a + "\tName " + a + ", \"Q\" O'Hara\t\t\t1 Caf\xE9 Road\t\t\t\tTown\tST\t12345\t2099-01-0" +
               QByteArray::number(1 + i % 9) + "\tV\t11/0" + QByteArray::number(1 + i % 9) + "/2026\t\t\tR" + r +
               "\tBoss " + r + "\tG" + QByteArray::number(i % 3) + "\tJob " + r + "\t1.0\tJC\tDept\t555\tboss" + r +
               "@example.org\tHall\t2026-10-01\n";
    }
    return out;
}

} // namespace

// The import tests reuse the run fixture's users and profiles, drop its applications, and point
// the import settings at a temporary directory.
class ImportCommandTest : public RunCommandTest
{
protected:
    void SetUp() override
    {
        RunCommandTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(work.isValid());
        sql(QStringLiteral("DELETE FROM applications"));
        sql(QStringLiteral("UPDATE security_profiles SET CanImport = ? WHERE Security = ?"),
            {true, QStringLiteral("Process")});
        // The 27 field names, in the order of exportFile's columns.
        const char* pairs[] = {"AppID",        "AppName",      "AppSoc",        "AppPhone",     "AppAddress1",
                               "AppAddress2",  "AppAddress3",  "AppAddress4",   "AppCity",      "AppState",
                               "AppZip",       "AppPurgeDate", "AppVetPref",    "AppDispDate",  "AppRIF",
                               "AppRIFExpire", "ReqNumber",    "ReqContact",    "ReqPostingID", "ReqPositionTitle",
                               "ReqFTE",       "ReqJobCode",   "ReqDepartment", "ReqPhone",     "ReqEMail",
                               "ReqMail",      "ReqPosted"};
        // Field i takes column i + 1 with Length 0: AppID is column 1, ReqNumber column 17 and
        // ReqPosted column 27.
        for (int i = 0; i < 27; ++i)
            sql(QStringLiteral("UPDATE settings SET %1Start = ?, %1Length = 0").arg(QLatin1String(pairs[i])), {i + 1});
        // LinesToSkip 1 skips exportFile's header line. InformUsers 0 keeps notices off unless a
        // test turns them on. FileLocation ends in '/'.
        sql(QStringLiteral(
                "UPDATE settings SET LinesToSkip = 1, VetCodes = 'V', InformUsers = 0, HTTPAllowSendAsWeb = 0, "
                "FileLocation = ?, FileExt = 'pdf'"),
            {work.path() + QLatin1Char('/')});
    }

    QString writeExport(const QByteArray& content)
    {
        // Each call overwrites the same export.txt.
        const QString name = work.filePath(QStringLiteral("export.txt"));
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The QFile closes on return, so the content is on disk before a run reads it.
        f.write(content);
        return name;
    }
    QStringList importArgs(const QString& file, std::initializer_list<const char*> extra = {})
    {
        // Builds `run import all FILE` as ADMIN, followed by the extras.
        QStringList a{QStringLiteral("run"),        QStringLiteral("import"),
                      QStringLiteral("all"),        file,
                      QStringLiteral("--database"), location(),
                      QStringLiteral("--user"),     QStringLiteral("admin")};
        for (const char* e : extra)
            a << QLatin1String(e);
        return a;
    }
    // Every row an import writes, in key order, without the row numbers.
    QStringList tables()
    {
        // Collects each row as "name=value" fields joined by '|', one table after another, each in
        // key order.
        QStringList rows;
        for (const char* select :
             {"SELECT * FROM applicants ORDER BY ApplicantID", "SELECT * FROM requisitions ORDER BY ReqNumber",
              "SELECT * FROM applications ORDER BY ReqNumber, ApplicantID",
              "SELECT * FROM dept_contacts ORDER BY Contact"}) {
            QSqlQuery q = data->database().exec(QLatin1String(select));
            while (q.next()) {
                QStringList v;
                const QSqlRecord rec = q.record();
                // The rid column is skipped by name in any letter case, so an import resumed after
                // a kill can match an uninterrupted one even if its row numbers differ.
                for (int i = 0; i < rec.count(); ++i)
                    if (rec.fieldName(i).compare(QLatin1String("rid"), Qt::CaseInsensitive) != 0)
                        v << rec.fieldName(i) + QLatin1Char('=') + q.value(i).toString();
                rows << v.join(QLatin1Char('|'));
            }
        }
        return rows;
    }
    void clearImported()
    {
        // Empties the four tables an import writes, so the next import starts from nothing.
        for (const char* t : {"applicants", "requisitions", "applications", "dept_contacts"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }

    // Notices on, through the server, from ADMIN to ANN who follows all jobs.
    void useNoticesMail(const mwtest::SmtpServer& server)
    {
        // Turns notices on, gives ADMIN an address, and adds ANN with NotifyAll as the one
        // follower.
        sql(QStringLiteral("UPDATE settings SET InformUsers = 1"));
        useSmtp(server);
        sql(QStringLiteral("UPDATE users SET EMailAddress = 'admin@example.com' WHERE UserID = 'ADMIN'"));
        sql(QStringLiteral("INSERT INTO users (UserID, EMailAddress, SecurityID, NotifyAll) VALUES ('ANN', "
                           "'ann@example.com', 1, 1)"));
    }

    QTemporaryDir work;
};

TEST_P(ImportCommandTest, ImportsTheFileRunsTheFollowUpStepsAndPrintsTheCounts)
{
    mwtest::SmtpServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    useNoticesMail(server);
    // 12 lines over 6 applicants and 4 requisitions.
    const QString file = writeExport(exportFile(12, 6, 4));

    // A dry run first: it tells, and changes nothing.
    const Ran dry = run(importArgs(file, {"--dry-run"}), QStringLiteral("admin"));
    // The dry run must report 6 applicants and 12 applications to insert, and store none.
    ASSERT_EQ(dry.status, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains(QStringLiteral("insert 6 and update 0 applicants"))) << dry.out.toStdString();
    EXPECT_TRUE(dry.out.contains(QStringLiteral("insert 12 applications"))) << dry.out.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants")).toInt(), 0);

    const Ran asked = run(importArgs(file), QStringLiteral("admin"));
    // Without --yes or --dry-run the import asks and exits 2.
    EXPECT_EQ(asked.status, 2) << "not confirmed";
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants")).toInt(), 0);

    const Ran done = run(importArgs(file, {"--yes"}), QStringLiteral("admin"));
    ASSERT_EQ(done.status, 0) << done.err.toStdString();
    // 12 lines give 6 applicants, 4 requisitions and 12 applications, one application per line.
    EXPECT_TRUE(done.out.startsWith(
        QStringLiteral("Import Complete\nLines Read: 12\nApplicants Inserted: 6\nApplicants Updated: 0\n"
                       "Requisitions Inserted: 4\nRequisitions Updated: 0\n"
                       "Applications Inserted: 12\n")))
        << done.out.toStdString();
    EXPECT_TRUE(done.err.contains(QStringLiteral("Notifing Users Of New Scanned Applications")));
    // The quotes and the apostrophe in the name must be stored unchanged.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM applicants WHERE ApplicantID = '200001'")).toString(),
              QStringLiteral("Name 200001, \"Q\" O'Hara"));
    ASSERT_TRUE(server.waitForMessages(1)) << done.err.toStdString();
    // R1 is on lines i = 1, 5 and 9, hence three unreviewed applications.
    EXPECT_TRUE(server.message(1)
                    .value(QStringLiteral("body_text"))
                    .toString()
                    .contains(QStringLiteral("G0 R1 Dept   (Unreviewed = 3)")))
        << server.message(1).value(QStringLiteral("body_text")).toString().toStdString();

    const Ran wrongKind =
        run({QStringLiteral("run"), QStringLiteral("import"), QStringLiteral("everything"),
             QStringLiteral("--database"), location(), QStringLiteral("--user"), QStringLiteral("admin")},
            QStringLiteral("admin"));
    EXPECT_EQ(wrongKind.status, 1);
    // The only kinds are all, applicants and requisitions.
    EXPECT_TRUE(wrongKind.err.contains(QStringLiteral("the kind is all, applicants or requisitions")));
}

// A run killed at any moment loses its open batch at most: running the file again
// gives the tables one uninterrupted run gives.
TEST_P(ImportCommandTest, AnImportKilledAnywhereCompletesWhenRunAgain)
{
    // 30000 lines over 6001 applicants and 300 requisitions make a reference import whose tables
    // the interrupted imports must reproduce.
    const QString file = writeExport(exportFile(30000, 6001, 300));
    const Ran whole = run(importArgs(file, {"--yes"}), QStringLiteral("admin"));
    ASSERT_EQ(whole.status, 0) << whole.err.toStdString();
    const QStringList expected = tables();
    ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applications")).toInt(), 30000);

    const QProcessEnvironment env = mwtest::programEnvironment(QStringLiteral("admin"));
    // Killed once some applications are in, and again in the next run further on.
    for (const QList<int>& killsAt : {QList<int>{1}, QList<int>{8000, 20000}, QList<int>{29000}}) {
        // Each kill schedule starts from empty tables. In the second schedule two successive runs
        // are killed, the second working on top of what the first left.
        clearImported();
        for (int at : killsAt) {
            SCOPED_TRACE(at);
            QProcess p;
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(m_testDb->scratchDir());
            p.start(QStringLiteral(MW_PROGRAM), importArgs(file, {"--yes"}));
            ASSERT_TRUE(p.waitForStarted());
            int stored = 0;
            // Polls every 5 ms. The count can pass the target before the kill lands, so stored
            // keeps the count actually seen, not the target.
            while (p.state() == QProcess::Running) {
                stored = scalar(QStringLiteral("SELECT COUNT(*) FROM applications")).toInt();
                if (stored >= at)
                    break;
                QThread::msleep(5);
            }
            // If the import finished first, its kill point was never reached and the case would
            // prove nothing.
            ASSERT_EQ(p.state(), QProcess::Running) << "the import ended before it could be killed at " << at;
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished();
            const int left = scalar(QStringLiteral("SELECT COUNT(*) FROM applications")).toInt();
            // SIGKILL gives the program no chance to clean up. The count may still grow from a
            // commit in flight, but it must never shrink.
            EXPECT_GE(left, stored) << "what was committed stays";
        }
        // One complete run after the kills must leave exactly the reference rows.
        const Ran again = run(importArgs(file, {"--yes"}), QStringLiteral("admin"));
        ASSERT_EQ(again.status, 0) << again.err.toStdString();
        const QStringList now = tables();
        EXPECT_EQ(now.size(), expected.size());
        EXPECT_TRUE(now == expected) << "the first difference: " << [&] {
            // On a mismatch, prints the first row that differs, or "(sizes)" when the shared part
            // agrees.
            for (qsizetype i = 0; i < std::min(now.size(), expected.size()); ++i)
                if (now[i] != expected[i])
                    return (now[i] + QStringLiteral("\n   not ") + expected[i]).toStdString();
            return std::string("(sizes)");
        }();
    }
}

// A pipe as the import file is refused at once, naming it, dry run or not: reading
// it would wait for a writer for ever.
TEST_P(ImportCommandTest, APipeIsRefusedBeforeAnythingIsRead)
{
    // Creates a FIFO at the import path, with no writer.
    const QString fifo = work.filePath(QStringLiteral("export.pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const char* extra : {"--dry-run", "--yes"}) {
        SCOPED_TRACE(extra);
        // Both --dry-run and --yes must refuse at once with status 1, rather than block on the
        // pipe.
        const Ran r = run(importArgs(fifo, {extra}), QStringLiteral("admin"));
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("The import file %1 is not a regular file").arg(fifo)))
            << r.err.toStdString();
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants")).toInt(), 0);
}

// A file cut short while the import reads it (a transfer still running, a file
// rewritten): the run fails naming it, and the line the cut ends in is not stored
// as if it were whole.
TEST_P(ImportCommandTest, AFileCutShortWhileItIsImportedFailsWithoutItsCutLine)
{
    // Enough lines that the first batch commits well before the reader is near
    // the cut, however fast the database stores them.
    const int lines = 200000;
    // One applicant per line, so each stored applicant stands for one whole line read.
    const QByteArray content = exportFile(lines, lines, 300);
    const QString file = writeExport(content);
    // In the middle of the name of a line well beyond what the first batches read.
    const qsizetype lineStart = content.indexOf("\n" + QByteArray::number(200000 + lines * 3 / 5) + "\t") + 1;
    // lineStart is the start of the line for applicant 320000, i = 120000, three fifths of the way
    // into the file.
    ASSERT_GT(lineStart, 0);
    // Only the pattern's length counts. Thirteen bytes into "320000\tName 320000" the cut falls
    // just after "Name 3".
    const qsizetype cut = lineStart + qsizetype(strlen("2XXXXX\tName 2"));

    QProcess p;
    p.setProcessEnvironment(mwtest::programEnvironment(QStringLiteral("admin")));
    p.setWorkingDirectory(m_testDb->scratchDir());
    p.start(QStringLiteral(MW_PROGRAM), importArgs(file, {"--yes"}));
    ASSERT_TRUE(p.waitForStarted());
    // Waits for the first stored applicant, which shows that a batch has committed, and then
    // truncates the file.
    while (p.state() == QProcess::Running && scalar(QStringLiteral("SELECT COUNT(*) FROM applicants")).toInt() == 0)
        QThread::msleep(5);
    ASSERT_EQ(p.state(), QProcess::Running) << "the import ended before the file could be cut";
    ASSERT_TRUE(QFile::resize(file, cut));
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // The run must fail with status 1 and name the file that changed.
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("the import file %1 changed while it was read").arg(file)))
        << err.toStdString();
    const int stored = scalar(QStringLiteral("SELECT COUNT(*) FROM applicants")).toInt();
    EXPECT_GT(stored, 0) << "the whole lines read are stored";
    // At most the 120000 lines before the cut one can be stored.
    EXPECT_LE(stored, lines * 3 / 5);
    // Every whole name ends in O'Hara, so a stored name without it would be the cut "Name 3".
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants WHERE Name NOT LIKE '%O''Hara'")).toInt(), 0)
        << "no cut name";
    // No notices line on stdout shows that the follow-up steps did not run.
    EXPECT_FALSE(p.readAllStandardOutput().contains("Notices")) << "no follow-up steps";
}

// A nightly job hears that the notices are owed: the data is stored, the run
// fails saying so, and `merrowind run notify` sends them later.
TEST_P(ImportCommandTest, NoticesTheMailServerRefusesFailTheRunAfterTheDataIsStored)
{
    mwtest::SmtpServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    useNoticesMail(server);
    // The server refuses the sender with 550, so no notice can go out.
    ASSERT_TRUE(server.refuseSender(550));
    const QString file = writeExport(exportFile(12, 6, 4));

    const Ran done = run(importArgs(file, {"--yes"}), QStringLiteral("admin"));
    // The run exits 1 although the data is stored: the output still counts 12 applications, the
    // table holds 12, and no message arrived.
    EXPECT_EQ(done.status, 1) << done.err.toStdString();
    EXPECT_TRUE(done.err.contains(
        QStringLiteral("The import's data was stored, but the new-application notices were not sent: ")))
        << done.err.toStdString();
    EXPECT_TRUE(done.err.contains(QStringLiteral("merrowind run notify"))) << done.err.toStdString();
    EXPECT_TRUE(done.out.contains(QStringLiteral("Applications Inserted: 12"))) << done.out.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applications")).toInt(), 12);
    EXPECT_EQ(server.messageCount(), 0);

    // Once the server accepts mail again, notify sends the notices that were owed.
    ASSERT_TRUE(server.reset());
    const Ran notify = run({QStringLiteral("run"), QStringLiteral("notify"), QStringLiteral("--database"), location(),
                            QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("--yes")},
                           QStringLiteral("admin"));
    EXPECT_EQ(notify.status, 0) << notify.err.toStdString();
    EXPECT_TRUE(server.waitForMessages(1));
}

// What the file holds reaches the terminal escaped, never as control sequences:
// a requisition number with an escape sequence stops the import at its line, and
// the dry run lists it.
TEST_P(ImportCommandTest, ControlCharactersFromTheFileReachTheTerminalEscaped)
{
    QByteArray content = exportFile(4, 4, 2);
    // Every R1 field gets ESC [2J and BEL appended.
    content.replace("\tR1\t", "\tR1\x1b[2J\x07\t");
    const QString file = writeExport(content);
    const Ran dry = run(importArgs(file, {"--dry-run"}), QStringLiteral("admin"));
    const Ran done = run(importArgs(file, {"--yes"}), QStringLiteral("admin"));
    const QString says =
        QStringLiteral("Line 3: the requisition number \"R1\\x1b[2J\\x07\" contains a control character.");
    // The dry run and the real import both stop with status 1 and the same message, with the
    // control bytes written as \x escapes.
    EXPECT_EQ(dry.status, 1);
    EXPECT_TRUE(dry.err.contains(says)) << dry.err.toStdString();
    EXPECT_EQ(done.status, 1);
    EXPECT_TRUE(done.err.contains(says)) << done.err.toStdString();
    // Every character either run printed must be a newline or at least 0x20.
    for (const Ran* r : {&dry, &done})
        for (const QChar c : r->out + r->err)
            ASSERT_TRUE(c == QLatin1Char('\n') || c.unicode() >= 0x20)
                << "a raw control character reached the terminal";
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM requisitions WHERE ReqNumber LIKE 'R1%'")).toInt(), 0);
    // Only the applicant from the line before the bad one is stored.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants")).toInt(), 1) << "the line before it";
}

MW_INSTANTIATE_BACKENDS(ImportCommandTest);

TEST(RunHelp, ListsEveryCommandWithoutADisplay)
{
    const QProcessEnvironment env = mwtest::programEnvironment();
    for (const QStringList& args :
         {QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("run"), QStringLiteral("--help")}}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MW_PROGRAM), args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        for (const char* command :
             {"expire-rif", "expire-not-rehirable", "process-not-rehirable", "mark-old-reviewed", "pack"})
            EXPECT_TRUE(out.contains(QLatin1String(command))) << command;
        EXPECT_TRUE(out.contains(QStringLiteral("Exit status, the same for every command:\n  0  done")));
    }
}

// The README's exit status table says what `run --help` says, status by status.
TEST(RunHelp, TheReadmeTellsTheSameExitStatuses)
{
    QFile readme(QStringLiteral(MW_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // simplified() collapses the README's whitespace, so the table must hold each row as "| status
    // | meaning |" with single spaces.
    const QString table = QString::fromUtf8(readme.readAll()).simplified();
    const QString help = mw::runUsage();
    const qsizetype from = help.indexOf(QStringLiteral("Exit status"));
    // The help's exit status section runs from "Exit status" to the first blank line.
    const QStringList lines =
        help.mid(from, help.indexOf(QStringLiteral("\n\n"), from) - from).split(QLatin1Char('\n'));
    int rows = 0;
    QString row;
    const auto check = [&] {
        if (row.isEmpty())
            return;
        // For the row "0  done" the status is "0", and the meaning, after simplified(), is "done".
        const QString status = row.section(QLatin1Char(' '), 0, 0);
        const QString meaning = row.section(QLatin1Char(' '), 1).simplified();
        EXPECT_TRUE(table.contains(QStringLiteral("| %1 | %2 |").arg(status, meaning))) << meaning.toStdString();
        ++rows;
    };
    // Skips the section's header line. A line whose third character is a digit starts a new row;
    // any other line continues the meaning of the current row.
    for (const QString& line : lines.mid(1)) {
        if (line.size() > 2 && line.at(2).isDigit()) {
            check();
            row = line.trimmed();
        } else {
            row += QLatin1Char(' ') + line.trimmed();
        }
    }
    // The last row has no following row to flush it, so it is checked here.
    check();
    // Five statuses must have been found and checked.
    EXPECT_EQ(rows, 5);
}

// An address the program cannot use is named in the error with its password masked,
// whichever way it was given.
TEST(RunDatabaseAddress, ErrorsNeverShowThePassword)
{
    // The password contains '@', so the masking must not stop at the first '@'. Each address is
    // expected to fail.
    const QString unreachable = QStringLiteral("postgresql://hr:s3@cret@127.0.0.1:1/merrowind");
    const QString unparsable = QStringLiteral("postgresql://hr:s3cret@");
    QTemporaryDir dir;
    // The address is given as a separate value, joined with '=', under a misspelt option, to the
    // upgrade, and to create. Each run must fail, show "hr:***@", and show no "s3".
    const QStringList runs[] = {
        {QStringLiteral("run"), QStringLiteral("pack"), QStringLiteral("--database"), unreachable},
        {QStringLiteral("run"), QStringLiteral("pack"), QStringLiteral("--database=") + unparsable},
        {QStringLiteral("run"), QStringLiteral("pack"), QStringLiteral("--databse=") + unreachable},
        {QStringLiteral("--upgrade-database"), unreachable, QStringLiteral("--yes")},
        {QStringLiteral("--create-database"), unparsable},
    };
    for (const QStringList& args : runs) {
        const mwtest::Ran r = mwtest::runProgram(args, dir.path(), mwtest::programEnvironment());
        EXPECT_NE(r.status, 0) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("hr:***@"))) << r.err.toStdString();
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("s3"))) << r.out.toStdString() << r.err.toStdString();
    }
    // The same address from the environment.
    QProcessEnvironment env = mwtest::programEnvironment();
    // Given through MERROWIND_DATABASE, the address must still fail the run without showing "s3".
    env.insert(QStringLiteral("MERROWIND_DATABASE"), unreachable);
    const mwtest::Ran r = mwtest::runProgram({QStringLiteral("run"), QStringLiteral("pack")}, dir.path(), env);
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("s3"))) << r.err.toStdString();
}
