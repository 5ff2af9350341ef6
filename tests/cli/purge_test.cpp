// `merrowind run purge` and the other deleting commands as a real process: what a
// nightly run prints, that a second run has nothing left to do, that a purge
// without a usable document directory deletes nothing anywhere, and that a copy of
// a database directory purges its own documents, not the original's.

#include "dbfixture.h"
#include "ftpserver.h"
#include "programrun.h"
#include "waitfor.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>

using namespace mw;
using mwtest::Ran;

// Fixture holding requisition R1 and two applicants, each with an application and a scanned
// document 400 days old. 00000001's purge date was yesterday and 00000002's is tomorrow, so a
// purge should remove exactly one record and one file.
class PurgeCommandTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // m_scans tracks the document directory that useScanDirectory() configured. The tests list
        // and age files through it.
        m_scans.setPath(useScanDirectory());
        sql(QStringLiteral("UPDATE settings SET PurgeDays = 180, DeleteInvalid = 1"));
        sql(QStringLiteral("INSERT INTO requisitions (ReqNumber) VALUES ('R1')"));
        const QDate today = QDate::currentDate();
        const struct
        {
            const char* id;
            QDate purgeDate;
        } applicants[] = {{"00000001", today.addDays(-1)}, {"00000002", today.addDays(1)}};
        for (const auto& a : applicants) {
            sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, PurgeDate) VALUES (?, 'Name', ?)"),
                {QLatin1String(a.id), a.purgeDate});
            sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES ('R1', ?)"),
                {QLatin1String(a.id)});
            document(QLatin1String(a.id));
        }
    }
    // Writes a small document named after the applicant. Its access and modification times are set
    // 400 days back, far older than the 180 PurgeDays configured above.
    void document(const QString& id)
    {
        const QString path = m_scans.filePath(id + QStringLiteral(".pdf"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("scan");
        f.close();
        const time_t old = QDateTime::currentDateTime().addDays(-400).toSecsSinceEpoch();
        const timespec times[2] = {{old, 0}, {old, 0}};
        // The path is followed if it is a link (flags 0). A failure to set the times fails the
        // test.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    Ran run(const QString& command)
    {
        // --yes answers the purge's question in advance. The runs in
        // ThePurgeOfAnotherDatabasesDocumentsSaysSoInItsQuestion leave it out and get status 2
        // instead.
        return mwtest::runProgram({QStringLiteral("run"), command, QStringLiteral("--yes"),
                                   QStringLiteral("--database"), mwtest::databaseArgument(m_testDb->location())},
                                  m_testDb->scratchDir(), mwtest::programEnvironment());
    }
    int count(const char* table)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
    }

    QDir m_scans;
};

TEST_P(PurgeCommandTest, PurgePrintsWhatItDeletedAndASecondRunDeletesNothing)
{
    const Ran first = run(QStringLiteral("purge"));
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    // The 1 record is applicant 00000001, whose date has passed, and the 1 file is its document.
    // Its application goes with it, leaving one of each table.
    EXPECT_EQ(first.out, QStringLiteral("Results From Purge of Database:\n\nRecords Deleted: 1\nFiles Deleted: 1\n"));
    EXPECT_EQ(count("applicants"), 1);
    EXPECT_EQ(count("applications"), 1);
    EXPECT_EQ(QDir(m_scans.path()).entryList(QDir::Files), QStringList{QStringLiteral("00000002.pdf")});

    const Ran second = run(QStringLiteral("purge"));
    ASSERT_EQ(second.status, 0) << second.err.toStdString();
    // Once the due applicant and its document are gone, a repeat run finds nothing, and both
    // counts read 0.
    EXPECT_EQ(second.out, QStringLiteral("Results From Purge of Database:\n\nRecords Deleted: 0\nFiles Deleted: 0\n"));

    // The other deleting commands have nothing to do here either.
    for (const char* command : {"delete-invalid-applications", "delete-old-requisitions", "remove-filled-from-web"}) {
        // Each remaining deleting command must also exit 0. The counts after the loop show they
        // left the application and R1 in place.
        SCOPED_TRACE(command);
        const Ran r = run(QLatin1String(command));
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
    }
    EXPECT_EQ(count("applications"), 1);
    EXPECT_EQ(count("requisitions"), 1);
}

TEST_P(PurgeCommandTest, PurgeWithoutADocumentDirectoryDeletesNothingAnywhere)
{
    // An empty FileLocation leaves the purge without a usable document directory.
    sql(QStringLiteral("UPDATE settings SET FileLocation = ''"));
    // The working directory would be the documents' directory: an orphan lies there.
    QFile orphan(m_testDb->scratchDir() + QStringLiteral("/00000009.pdf"));
    ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
    orphan.close();
    const Ran r = run(QStringLiteral("purge"));
    // The purge fails as a whole: neither applicant row, nor the scans, nor the orphan in the
    // working directory is touched.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Nothing was purged or deleted."))) << r.err.toStdString();
    EXPECT_EQ(count("applicants"), 2);
    EXPECT_EQ(QDir(m_scans.path()).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(orphan.exists());
}

// Killed anywhere in its work, the purge leaves consistent data, and the next run
// finishes the job: exactly those whose date has come are gone, with their documents.
TEST_P(PurgeCommandTest, APurgeKilledMidwayIsFinishedByTheNextRun)
{
    // The ids are "1" followed by seven zero-padded digits, so i = 5 gives "10000005". Even i are
    // due yesterday and odd i tomorrow, giving 10000 due applicants.
    constexpr int count = 20000;
    const QDate today = QDate::currentDate();
    {
        Database& db = data->database();
        // All 20000 rows go in one transaction with a cached statement. finish() releases each
        // query before the next one runs.
        Transaction tx(db);
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("1%1").arg(i, 7, 10, QLatin1Char('0'));
            db.execCached(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, PurgeDate) VALUES (?, 'Name', ?)"),
                          {id, today.addDays(i % 2 ? 1 : -1)})
                .finish();
        }
        tx.commit();
    }
    // Only the due (even) applicants get documents, so the killed run and the next one have 10000
    // of them to delete.
    for (int i = 0; i < count; i += 2)
        document(QStringLiteral("1%1").arg(i, 7, 10, QLatin1Char('0')));
    // before is 20002: the fixture's two applicants plus the 20000 added here.
    const int before = this->count("applicants");

    // The program is started directly, rather than through runProgram, so it can be killed while
    // it is still working.
    QProcess p;
    p.setProcessEnvironment(mwtest::programEnvironment());
    p.setWorkingDirectory(m_testDb->scratchDir());
    p.start(QStringLiteral(MW_PROGRAM), {QStringLiteral("run"), QStringLiteral("purge"), QStringLiteral("--yes"),
                                         QStringLiteral("--database"), mwtest::databaseArgument(m_testDb->location())});
    ASSERT_TRUE(p.waitForStarted());
    // Killed once the first applicants or documents are gone (here: the applicants
    // are gone, their documents are not yet).
    const int documentsBefore = int(QDir(m_scans.path()).entryList(QDir::Files).size());
    // The wait ends when the process exits on its own, when an applicant row disappears, or when a
    // document disappears, whichever comes first.
    mwtest::waitFor(
        [&] {
            return p.state() != QProcess::Running || this->count("applicants") < before ||
                   QDir(m_scans.path()).entryList(QDir::Files).size() < documentsBefore;
        },
        "the purge's first deletions");
    ::kill(pid_t(p.processId()), SIGKILL);
    // SIGKILL gives the program no chance to clean up. waitForFinished reaps the process before
    // the next run starts.
    p.waitForFinished();

    const Ran again = run(QStringLiteral("purge"));
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    // 10001 remain: the 10000 applicants due tomorrow plus the fixture's 00000002.
    EXPECT_EQ(this->count("applicants"), count / 2 + 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants WHERE PurgeDate <= ?"), {today}).toInt(), 0);
    // Every due document is gone, 00000001.pdf included. Only the not-yet-due 00000002.pdf is
    // left.
    EXPECT_EQ(QDir(m_scans.path()).entryList(QDir::Files), QStringList{QStringLiteral("00000002.pdf")});
}

// Documents in the directory of another database (a database file lies in it or
// above it): the purge's question says so before anything is deleted.
TEST_P(PurgeCommandTest, ThePurgeOfAnotherDatabasesDocumentsSaysSoInItsQuestion)
{
    // Builds scratch/other containing an empty file named like a SQLite database, with a scans
    // directory beneath it. The purge should treat scans as belonging to that other database.
    QDir other(m_testDb->scratchDir());
    ASSERT_TRUE(other.mkpath(QStringLiteral("other/scans")));
    ASSERT_TRUE(other.cd(QStringLiteral("other")));
    QFile database(other.filePath(QLatin1String(Database::SQLiteFileName)));
    ASSERT_TRUE(database.open(QIODevice::WriteOnly));
    database.close();
    m_scans.setPath(other.filePath(QStringLiteral("scans")));
    sql(QStringLiteral("UPDATE settings SET FileLocation = ?"), {m_scans.path()});
    // No applicant has this document and it is old, so a purge that went ahead would delete it.
    document(QStringLiteral("00000009")); // old, and no applicant has it
    // Without --yes the question is printed to stderr and the command exits with status 2.
    const Ran asked = mwtest::runProgram({QStringLiteral("run"), QStringLiteral("purge"), QStringLiteral("--database"),
                                          mwtest::databaseArgument(m_testDb->location())},
                                         m_testDb->scratchDir(), mwtest::programEnvironment());
    // Nothing was deleted: the document is still there, and even the due applicant row remains.
    EXPECT_EQ(asked.status, 2) << asked.err.toStdString();
    EXPECT_TRUE(asked.err.contains(
        QStringLiteral("belongs to another Merrowind database, in %1").arg(QDir::toNativeSeparators(other.path()))))
        << asked.err.toStdString();
    EXPECT_TRUE(asked.err.contains(QStringLiteral("Are You Sure You Want To Purge Files?")));
    EXPECT_TRUE(m_scans.exists(QStringLiteral("00000009.pdf")));
    EXPECT_EQ(count("applicants"), 2);

    // The documents directory of the database itself asks the plain question.
    sql(QStringLiteral("UPDATE settings SET FileLocation = ?"), {useScanDirectory()});
    // With the fixture's own document directory the question is still asked (status 2), but
    // without the note about another database.
    const Ran plain = mwtest::runProgram({QStringLiteral("run"), QStringLiteral("purge"), QStringLiteral("--database"),
                                          mwtest::databaseArgument(m_testDb->location())},
                                         m_testDb->scratchDir(), mwtest::programEnvironment());
    EXPECT_EQ(plain.status, 2) << plain.err.toStdString();
    EXPECT_FALSE(plain.err.contains(QStringLiteral("another Merrowind database"))) << plain.err.toStdString();
}

// remove-filled-from-web as a nightly run does it: the FTP password comes from a
// file of the user's own (the settings' copy is stale). A file others may read is
// refused, named, never shown, and nothing is removed; once private, the filled
// requisitions leave the web, except a directory another requisition still uses.
TEST_P(PurgeCommandTest, RemovingFilledRequisitionsFromTheWebWithThePasswordInAFile)
{
    // An FTP server with TLS switched off.
    mwtest::FtpServer ftp{{mwtest::FtpServerOptions::Tls::None, true}};
    ASSERT_TRUE(ftp.ok()) << ftp.error().toStdString();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The password file sits in a temporary directory and holds the server's password followed by
    // a newline.
    const QString pwFile = home.filePath(QStringLiteral("ftp.pw"));
    {
        QFile f(pwFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ftp.password().toUtf8() + "\n");
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1/jobs/").arg(ftp.httpPort());
    // The settings carry the password 'stale' but name the file. The successful run below
    // therefore depends on the password in the file.
    sql(QStringLiteral("UPDATE settings SET FTPHost = ?, FTPPort = ?, FTPUserName = ?, FTPPassword = 'stale', "
                       "FTPPasswordFile = ?, FTPUploadDir = '/jobs/', FTPPassive = 1, FTPTimeout = 5"),
        {ftp.host(), ftp.port(), ftp.user(), pwFile});
    // R2 and R3 are filled and published under jobs/. R4 is not filled, and its address differs
    // from R3's in host, leading path and letter case. Even so, the expected output treats it as
    // using R3's web directory.
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, PositionFilled, WebAddress) VALUES ('R2', 1, ?), "
                       "('R3', 1, ?), ('R4', 0, ?)"),
        {base + QStringLiteral("aaaaaaaa/index.htm"), base + QStringLiteral("bbbbbbbb/index.htm"),
         QStringLiteral("http://127.0.0.1/old/BBBBBBBB/index.htm")});
    // Each published requisition gets a directory holding an index.htm page on the FTP server.
    for (const char* dir : {"jobs/aaaaaaaa", "jobs/bbbbbbbb"}) {
        ASSERT_TRUE(QDir(ftp.root()).mkpath(QLatin1String(dir)));
        QFile page(ftp.root() + QLatin1Char('/') + QLatin1String(dir) + QStringLiteral("/index.htm"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("page");
    }
    // Each requisition other than the fixture's R1 becomes one "ReqNumber=WebAddress" string,
    // sorted. This lets the whole state be compared in a single list.
    const QString addresses =
        QStringLiteral("SELECT ReqNumber || '=' || COALESCE(WebAddress, '') FROM requisitions WHERE ReqNumber <> "
                       "'R1' ORDER BY 1");
    const auto column = [this](const QString& select) {
        QStringList out;
        QSqlQuery q = data->database().exec(select);
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    const QStringList before = column(addresses);

    // Mode 0640 lets the group read the file. The run must refuse it, give the path and mode in
    // the message, never print the password, and not log in.
    ASSERT_TRUE(QFile::setPermissions(pwFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const Ran refused = run(QStringLiteral("remove-filled-from-web"));
    EXPECT_TRUE((refused.out + refused.err)
                    .contains(QStringLiteral("Cannot use the password file \"%1\": others than its owner may use it "
                                             "(mode 0640)")
                                  .arg(pwFile)))
        << refused.out.toStdString() << refused.err.toStdString();
    EXPECT_FALSE((refused.out + refused.err).contains(ftp.password()));
    EXPECT_EQ(ftp.logins(), 0);
    EXPECT_EQ(ftp.entries(QStringLiteral("jobs")),
              (QStringList{QStringLiteral("aaaaaaaa"), QStringLiteral("bbbbbbbb")}));
    // After the refusal, both web directories and all three addresses are as they were.
    EXPECT_EQ(column(addresses), before);

    // Mode 0600 is accepted.
    ASSERT_TRUE(QFile::setPermissions(pwFile, QFile::ReadOwner | QFile::WriteOwner));
    const Ran done = run(QStringLiteral("remove-filled-from-web"));
    ASSERT_EQ(done.status, 0) << done.out.toStdString() << done.err.toStdString();
    // "Requestions" is matched exactly as the program prints it.
    EXPECT_TRUE(done.out.contains(QStringLiteral("Requestions Deleted: 1\n")));
    EXPECT_TRUE(done.out.contains(QStringLiteral(
        "Web Directories Kept: 1\nR3: its web directory is also used by requisition R4 and was left on the server")))
        << done.out.toStdString();
    // Only R2's directory was removed. R3's stays because R4 still uses it.
    EXPECT_EQ(ftp.entries(QStringLiteral("jobs")), QStringList{QStringLiteral("bbbbbbbb")});
    // The addresses of R2 and R3 are both cleared, R3's too although its directory was kept. R4's
    // address is left untouched.
    EXPECT_EQ(column(addresses), (QStringList{QStringLiteral("R2="), QStringLiteral("R3="),
                                              QStringLiteral("R4=http://127.0.0.1/old/BBBBBBBB/index.htm")}));
}

MW_INSTANTIATE_BACKENDS(PurgeCommandTest);

namespace {

// Every file under dir, by its path below it.
QStringList filesUnder(const QString& dir)
{
    // Hidden files and files in subdirectories are included. The paths are sorted, so two
    // snapshots of a tree can be compared directly.
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Copies a directory tree recursively and stops with false at the first directory or file that
// cannot be made.
bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString& name : QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QFileInfo f(QDir(from).filePath(name));
        const QString target = QDir(to).filePath(name);
        if (f.isDir() ? !copyTree(f.filePath(), target) : !QFile::copy(f.filePath(), target))
            return false;
    }
    return true;
}

// Makes every document of a directory old enough for the purge.
void ageDocuments(const QString& scans)
{
    // The same 400-day age that the fixture's document() gives, applied to every regular file in
    // the directory but not to subdirectories.
    const time_t old = QDateTime::currentDateTime().addDays(-400).toSecsSinceEpoch();
    const timespec times[2] = {{old, 0}, {old, 0}};
    for (const QString& name : QDir(scans).entryList(QDir::Files))
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(QDir(scans).filePath(name)).constData(), times, 0), 0);
}

} // namespace

// The demonstration names its folders relative to its database directory: a copy
// of the directory works on its own documents, and its purge leaves the
// original's alone. (A PostgreSQL database has no directory to copy.)
TEST(PurgeOfACopy, ACopiedDemonstrationDirectoryPurgesItsOwnDocumentsOnly)
{
    // Not parameterized by backend: only a directory-based database can be copied.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString original = scratch.filePath(QStringLiteral("original"));
    const QString copy = scratch.filePath(QStringLiteral("copy"));
    // --create-database --demo builds the original. The settings read below show its folders as
    // relative paths, for example "scans/".
    const Ran made = mwtest::runProgram({QStringLiteral("--create-database"), original, QStringLiteral("--demo")},
                                        scratch.path(), mwtest::programEnvironment());
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    {
        Database db;
        db.open(DatabaseLocation::parse(original));
        QSqlQuery q = db.exec(QStringLiteral("SELECT FileLocation, ImportFileName, FilesSendFirst, DefaultDirForFiles "
                                             "FROM settings"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("scans/"));
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("hr-export.txt"));
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("forms/first/"));
        EXPECT_EQ(q.value(3).toString(), QStringLiteral("./"));
    }
    // Documents of nobody, old enough to go, in both.
    for (const char* name : {"99999901.pdf", "99999902.PDF"}) {
        // Two documents that no applicant has, one with a lower-case extension and one with an
        // upper-case one.
        QFile f(QDir(original).filePath(QStringLiteral("scans/") + QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Aged before the copy and again inside the copy, so both trees start with old documents
    // whatever times the copying gave the new files.
    ageDocuments(QDir(original).filePath(QStringLiteral("scans")));
    ASSERT_TRUE(copyTree(original, copy));
    ageDocuments(QDir(copy).filePath(QStringLiteral("scans")));
    const QStringList before = filesUnder(original);

    // Run from elsewhere, as a nightly job would.
    const Ran purged =
        mwtest::runProgram({QStringLiteral("run"), QStringLiteral("purge"), QStringLiteral("--yes"),
                            QStringLiteral("--user"), QStringLiteral("SUPERVISOR"), QStringLiteral("--database"), copy},
                           scratch.path(), mwtest::programEnvironment(QStringLiteral("")));
    ASSERT_EQ(purged.status, 0) << purged.err.toStdString();
    EXPECT_FALSE(purged.err.contains(QStringLiteral("another Merrowind database"))) << purged.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(copy).filePath(QStringLiteral("scans/99999901.pdf"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(copy).filePath(QStringLiteral("scans/99999902.PDF"))));
    // The original's tree, old documents included, is file for file what it was before the purge.
    EXPECT_EQ(filesUnder(original), before) << "the original's documents stay";
}
