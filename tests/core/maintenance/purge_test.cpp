// The commands that delete, on both backends, against a real document directory,
// a real mail server and a real FTP server: who and what goes, who and what stays,
// what the user is told, and that a second run finds nothing more to do.

#include "dbfixture.h"
#include "ftpserver.h"
#include "scriptedtalk.h"
#include "smtpserver.h"
#include "tmpdirscope.h"

#include "maintenance/purge.h"
#include "shared/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mw;
using mwtest::ScriptedTalk;

namespace {

const QDate kToday(2026, 6, 15);

// Formats a date as yyyy-MM-dd, the form the checks compare stored dates against, as with the
// purge date of A-RIF-LATER further down.
QString iso(const QDate& d) { return d.toString(Qt::ISODate); }

// A null QVariant that still carries the QString type, so the bound column receives a text-typed
// NULL; the cases use it beside {}, which carries no type at all, to cover both kinds of missing
// value.
const QVariant kNull = QVariant(QMetaType(QMetaType::QString));

// Writes a small fixed body, then sets both the access and the modification time to noon, ageDays
// days before the real current date, so the purge's age check sees a file exactly that old; an
// ASSERT here returns from this helper only, while the fatal failure is still recorded for the
// test.
void writeFile(const QString& path, int ageDays)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("%PDF-1.4 scanned application");
    f.close();
    // For example, ageDays 181 gives noon 181 days back, one day past the PurgeDays of 180 that
    // SetUp stores; 179 gives one day short.
    const time_t when = QDateTime(QDate::currentDate().addDays(-ageDays), QTime(12, 0)).toSecsSinceEpoch();
    const timespec times[2] = {{when, 0}, {when, 0}};
    // AT_SYMLINK_NOFOLLOW makes a link given here get its own times set, not its target's.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

} // namespace

// Backend-parameterised fixture over StoreTest, instantiated below for each backend: every test
// gets a temporary directory, a scan directory, settings with PurgeDays 180 and DeleteInvalid off,
// and a ScriptedTalk that answers the commands' questions and records what they say.
class PurgeTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        // The base must be set up first; if it skipped or failed there is no usable store, so
        // nothing below may run.
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_tmp.isValid());
        // The scope is held until TearDown, which releases it before the base is torn down.
        m_tmpdir = std::make_unique<mwtest::TmpDirScope>(m_tmp.path());
        // The file dates are real, so "today" is the real day here.
        Clock::setToday(QDate::currentDate());
        // documents() lists this directory, so every check of what stays or goes on disk looks
        // here.
        m_scans.setPath(useScanDirectory());
        // Settings written in SQL take effect only once ReadSettings reloads them; every test that
        // changes settings calls it again for the same reason.
        sql(QStringLiteral("UPDATE settings SET PurgeDays = 180, DeleteInvalid = 0"));
        data->ReadSettings();
    }
    void TearDown() override
    {
        // The temporary-directory scope goes first, then the store underneath it.
        m_tmpdir.reset();
        StoreTest::TearDown();
    }

    // Binds purgeDate and doNotPurge exactly as given, so {}, kNull, an empty string and booleans
    // each reach the columns as a case needs; an empty QString as the name gives a nameless
    // applicant.
    void applicant(const QString& id, const QVariant& purgeDate, const QVariant& doNotPurge = {},
                   const QString& name = QStringLiteral("Name"))
    {
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, PurgeDate, DoNotPurge) VALUES (?, ?, ?, ?)"),
            {id, name, purgeDate, doNotPurge});
    }
    void application(const QString& req, const QString& id)
    {
        // One application row per call; neither the requisition nor the applicant has to exist,
        // which is how the invalid applications are made.
        sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES (?, ?)"), {req, id});
    }
    // Returns the first column of each row as text, in the query's own order; a query that fails
    // yields an empty list, because next() is then false.
    QStringList column(const QString& select)
    {
        QStringList out;
        QSqlQuery q = data->database().exec(select);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QStringList applicants()
    {
        return column(QStringLiteral("SELECT ApplicantID FROM applicants ORDER BY ApplicantID"));
    }
    QStringList applications()
    {
        // Joins each row as "Req/Applicant", for example "R1/A1", sorted on that joined text.
        return column(QStringLiteral("SELECT ReqNumber || '/' || ApplicantID FROM applications ORDER BY 1"));
    }
    // Hidden and system entries, directories and links are listed too, sorted by name, so entries
    // the purge must leave, such as ".pdf", the directory 00000004.pdf and the link, are seen as
    // well.
    QStringList documents() const
    {
        return QDir(m_scans.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }
    // Relative to the real current date, the same day Clock::setToday was given in SetUp.
    QDate day(int offset) const { return QDate::currentDate().addDays(offset); }

    // Shared by every command run in one test; clear() between runs resets what it recorded, and
    // answer() queues the replies to its questions.
    ScriptedTalk talk;
    QDir m_scans;
    QTemporaryDir m_tmp;
    std::unique_ptr<mwtest::TmpDirScope> m_tmpdir;
};

// Who goes: a purge date that has come, unless he may not be purged; a RIF or not
// rehirable flag holds him until it expires; an empty date has not come.
// Which database a documents directory belongs to: the nearest database file in it
// or above it, followed through links.
TEST(DocumentsOfAnotherDatabase, TheNearestDatabaseFileAboveTheDocumentsDecides)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Canonical path, so that links in the temporary path itself do not make the expected paths
    // differ from those returned, which are found by following links.
    QDir r(QFileInfo(root.path()).canonicalFilePath());
    // Layout: a holds one database file and three document directories, a/nested holds its own
    // file, b holds one, c holds none.
    for (const char* dir : {"a/scans", "a/sub/scans", "a/nested/scans", "b/scans", "c/scans"})
        ASSERT_TRUE(r.mkpath(QLatin1String(dir)));
    for (const char* db : {"a/merrowind.db", "a/nested/merrowind.db", "b/merrowind.db"}) {
        // Only the file's existence matters; it is left empty.
        QFile f(r.filePath(QLatin1String(db)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // a/linked sits under a but is a link to b/scans; following it, b's database file is the
    // nearest one.
    ASSERT_TRUE(QFile::link(r.filePath(QStringLiteral("b/scans")), r.filePath(QStringLiteral("a/linked"))));
    // The own database here is the file in a, so a document directory under a that reaches a's
    // file first belongs to no other database.
    const DatabaseLocation a = DatabaseLocation::parse(r.filePath(QStringLiteral("a")));
    // A server database has no file of its own, so any database file found near the documents
    // counts as another's.
    const DatabaseLocation pg = DatabaseLocation::parse(QStringLiteral("postgresql://u@localhost/x"));
    // other is the directory, relative to the root, whose database file is nearest the documents,
    // or nullptr when none is found or it is the own one; a/sub/scans reaches a's file two levels
    // up, and a/missing does not exist.
    const struct
    {
        const DatabaseLocation& own;
        const char* documents;
        const char* other; // nullptr: none
    } cases[] = {
        {a, "a/scans", nullptr}, {a, "a/sub/scans", nullptr},       {a, "a", nullptr},
        {a, "b/scans", "b"},     {a, "a/nested/scans", "a/nested"}, // the nearest decides
        {a, "a/linked", "b"},    {a, "c/scans", nullptr},           {a, "a/missing", nullptr},
        {pg, "a/scans", "a"},    {pg, "c/scans", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.documents);
        // The expected value is a full path, or an empty string when there is no other database.
        EXPECT_EQ(otherDatabaseOfDocuments(r.filePath(QLatin1String(c.documents)), c.own),
                  c.other ? r.filePath(QLatin1String(c.other)) : QString());
    }
}

TEST_P(PurgeTest, PurgeDeletesExactlyTheApplicantsWhoseDateHasComeAndASecondRunNothing)
{
    // Each row sets the purge date, DoNotPurge, an optional flag with its expiry, and whether the
    // applicant survives. Four go: A-YESTERDAY, A-TODAY, A-TODAY-DNP0 and A-RIF-GONE, whose RIF
    // expired three days ago; A-RIF-LATER's date is seven days past, but its RIF holds it for 30
    // more days.
    const struct
    {
        const char* id;
        QVariant purgeDate;
        QVariant doNotPurge;
        const char* flag; // "", "RIF" or "NotRehire"
        int expiresIn;    // days from today for the flag's expiry
        bool kept;
    } cases[] = {
        {"A-YESTERDAY", day(-1), {}, "", 0, false},       {"A-TODAY", day(0), kNull, "", 0, false},
        {"A-TODAY-DNP0", day(0), false, "", 0, false},    {"A-TOMORROW", day(1), {}, "", 0, true},
        {"A-EMPTY", QStringLiteral(""), {}, "", 0, true}, {"A-NULL", kNull, {}, "", 0, true},
        {"A-DONOTPURGE", day(-30), true, "", 0, true},    {"A-RIF-LATER", day(-7), {}, "RIF", 30, true},
        {"A-RIF-GONE", day(-7), {}, "RIF", -3, false},    {"A-NR-LATER", day(-7), {}, "NotRehire", 30, true},
    };
    for (const auto& c : cases) {
        applicant(QLatin1String(c.id), c.purgeDate, c.doNotPurge);
        // The flag name doubles as a column prefix: "RIF" sets RIF = 1 and RIFExpires.
        if (*c.flag)
            sql(QStringLiteral("UPDATE applicants SET %1 = 1, %1Expires = ? WHERE ApplicantID = ?")
                    .arg(QLatin1String(c.flag)),
                {day(c.expiresIn), QLatin1String(c.id)});
        // Every applicant gets an application on R1, so the second run, with Delete Invalid on,
        // finds exactly the purged applicants' four applications without an applicant.
        application(QStringLiteral("R1"), QLatin1String(c.id));
    }
    // A flag that is off raises nothing.
    sql(QStringLiteral("UPDATE applicants SET NotRehire = 0, NotRehireExpires = ? WHERE ApplicantID = 'A-YESTERDAY'"),
        {day(30)});
    // R1 exists, so the kept applicants' applications stay valid in the second run.
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber) VALUES ('R1')"));

    // Queues a yes for the confirmation question the purge asks before doing anything.
    talk.answer({true});
    const OperationResult r = PurgeFilesCommand(*data, talk);
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    QStringList kept;
    for (const auto& c : cases)
        if (c.kept)
            kept << QLatin1String(c.id);
    // Sorted so it compares with applicants(), which is ordered by ApplicantID.
    kept.sort();
    EXPECT_EQ(applicants(), kept);
    EXPECT_EQ(talk.questions(), QStringList{QStringLiteral("Are You Sure You Want To Purge Files?")});
    EXPECT_EQ(talk.informations(),
              QStringList{QStringLiteral("Results From Purge of Database:\n\nRecords Deleted: 4\nFiles Deleted: 0")});
    // The first two wait messages must come in this order; "Deleting Old Applicants" may come
    // anywhere after them.
    EXPECT_EQ(talk.waits().mid(0, 2), (QStringList{QStringLiteral("Please Wait Purging/Deleting Information"),
                                                   QStringLiteral("Please Wait, Updating Purge Date of Applicants")}));
    EXPECT_TRUE(talk.waits().contains(QStringLiteral("Deleting Old Applicants")));
    // Every wait message the purge opened has been closed again.
    EXPECT_EQ(talk.openWaits(), 0);
    // A held applicant is not deleted; instead its purge date moves to the flag's expiry, 30 days
    // ahead.
    EXPECT_EQ(scalar(QStringLiteral("SELECT PurgeDate FROM applicants WHERE ApplicantID = 'A-RIF-LATER'")).toString(),
              iso(day(30)));
    // Without Delete Invalid the applications of the purged stay.
    EXPECT_EQ(applications().size(), int(std::size(cases)));

    // Again, now with Delete Invalid: no applicant more, their applications go.
    sql(QStringLiteral("UPDATE settings SET DeleteInvalid = 1"));
    // DeleteInvalid is only seen after the settings are read again.
    data->ReadSettings();
    talk.clear();
    talk.answer({true});
    const OperationResult again = PurgeFilesCommand(*data, talk);
    // No applicant is left whose date has come, so the second run deletes no record.
    EXPECT_EQ(again.countOf(QStringLiteral("Records Deleted")), 0);
    // These are the applications of A-YESTERDAY, A-TODAY, A-TODAY-DNP0 and A-RIF-GONE, purged in
    // the first run.
    EXPECT_EQ(again.countOf(QStringLiteral("Applications Deleted")), 4);
    EXPECT_EQ(applicants(), kept);
    // Exactly one application is left per kept applicant, all of them on R1.
    EXPECT_EQ(applications().size(), kept.size());
}

// A document goes only when it is a regular file named after an applicant
// identifier that no applicant has any more, and it is old enough.
TEST_P(PurgeTest, OnlyOldDocumentsOfApplicantsNoLongerThereAreDeleted)
{
    applicant(QStringLiteral("00000001"), day(1));                // stays
    // A nameless applicant still counts as present, so its document stays.
    applicant(QStringLiteral("00000002"), day(1), {}, QString()); // stays, nameless
    applicant(QStringLiteral("00000003"), day(-1));               // purged now
    // The file below is "aB12.pdf" and stays, so an applicant identifier matches a file name
    // whatever its letter case.
    applicant(QStringLiteral("Ab12"), day(1));                    // stays, letters
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // An old file outside the scan directory, the target of the link made below; it must survive
    // too.
    writeFile(elsewhere.filePath(QStringLiteral("target.pdf")), 400);
    const QString s = m_scans.path() + QLatin1Char('/');
    writeFile(s + QStringLiteral("00000001.pdf"), 400);
    writeFile(s + QStringLiteral("00000002.pdf"), 400);
    writeFile(s + QStringLiteral("00000003.pdf"), 400);
    writeFile(s + QStringLiteral("aB12.pdf"), 400);
    // The deleted files are 00000003.pdf, whose applicant is purged in this same run, 00000009.pdf
    // and 00000008.PDF: three, as the results report.
    writeFile(s + QStringLiteral("00000009.pdf"), 400);  // orphan, old: goes
    writeFile(s + QStringLiteral("00000008.PDF"), 181);  // orphan, old, capitals: goes
    writeFile(s + QStringLiteral("00000007.pdf"), 179);  // orphan, too young
    writeFile(s + QStringLiteral("00000006.txt"), 400);  // another extension
    writeFile(s + QStringLiteral("0000.0005.pdf"), 400); // not a document name
    writeFile(s + QStringLiteral(".pdf"), 400);          // no identifier
    // A directory carrying a document name, which must be left alone.
    ASSERT_TRUE(QDir().mkdir(s + QStringLiteral("00000004.pdf")));
    // A link carrying an orphan's name; neither it nor its old target goes.
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("target.pdf")), s + QStringLiteral("00000010.pdf")));

    talk.answer({true});
    const OperationResult r = PurgeFilesCommand(*data, talk);
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    // Nine entries remain: everything except the three deleted files.
    EXPECT_EQ(
        documents(),
        (QStringList{QStringLiteral(".pdf"), QStringLiteral("0000.0005.pdf"), QStringLiteral("00000001.pdf"),
                     QStringLiteral("00000002.pdf"), QStringLiteral("00000004.pdf"), QStringLiteral("00000006.txt"),
                     QStringLiteral("00000007.pdf"), QStringLiteral("00000010.pdf"), QStringLiteral("aB12.pdf")}));
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(QStringLiteral("target.pdf"))));
    // Records Deleted is 1, applicant 00000003; Files Deleted is 3.
    EXPECT_EQ(talk.informations(),
              QStringList{QStringLiteral("Results From Purge of Database:\n\nRecords Deleted: 1\nFiles Deleted: 3")});

    talk.clear();
    talk.answer({true});
    // The second run finds nothing more to delete.
    EXPECT_EQ(PurgeFilesCommand(*data, talk).countOf(QStringLiteral("Files Deleted")), 0);
}

// Without a usable document directory nothing is purged and no file anywhere goes.
TEST_P(PurgeTest, WithoutAUsableDocumentDirectoryThePurgeRefuses)
{
    // An applicant whose date has come and an old orphan document, both of which must outlast
    // every refused case below.
    applicant(QStringLiteral("00000003"), day(-1));
    writeFile(m_scans.filePath(QStringLiteral("00000009.pdf")), 400);
    // An empty location would mean the working directory: put an orphan there too.
    const QString oldDir = QDir::currentPath();
    // The working directory becomes the scan directory, so an empty location that fell back to it
    // would reach the orphan.
    QDir::setCurrent(m_scans.path());
    // location is the FileLocation setting and says the expected start of the error; "@" stands
    // for the real scan directory, used to test a missing extension on its own.
    const struct
    {
        const char* location;
        const char* ext;
        const char* says;
    } cases[] = {
        {"", "pdf", "The directory of the scanned applications is not set"},
        {"/nonexistent/scans/", "pdf",
         "The directory of the scanned applications, /nonexistent/scans/, does not exist."},
        {"@", "", "The extension of the scanned applications is not set"},
        {"/", "pdf", "The directory of the scanned applications is not set, or is the root directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const QString location = QLatin1String(c.location) == QLatin1String("@") ? m_scans.path() + QLatin1Char('/')
                                                                                 : QLatin1String(c.location);
        // Both settings are rewritten on every pass, so each case starts from its own pair.
        sql(QStringLiteral("UPDATE settings SET FileLocation = ?, FileExt = ?"), {location, QLatin1String(c.ext)});
        data->ReadSettings();
        talk.clear();
        talk.answer({true});
        const OperationResult r = PurgeFilesCommand(*data, talk);
        // Each refusal fails with exactly one error that ends with "Nothing was purged or
        // deleted.", and comes before the confirmation, so no question is asked.
        EXPECT_TRUE(r.isFailed());
        ASSERT_EQ(talk.errors().size(), 1);
        EXPECT_TRUE(talk.errors().first().startsWith(QLatin1String(c.says))) << talk.errors().first().toStdString();
        EXPECT_TRUE(talk.errors().first().endsWith(QLatin1String("Nothing was purged or deleted.")));
        EXPECT_TRUE(talk.questions().isEmpty());
    }
    // The working directory is restored before the final checks.
    QDir::setCurrent(oldDir);
    // The due applicant and the orphan document are both still there after all four refusals.
    EXPECT_EQ(applicants(), QStringList{QStringLiteral("00000003")});
    EXPECT_EQ(documents(), QStringList{QStringLiteral("00000009.pdf")});
}

// A document the file system will not let go is named, and not counted.
TEST_P(PurgeTest, ADocumentThatCannotBeDeletedIsNamedNotCounted)
{
    const QByteArray dir = QFile::encodeName(m_scans.path());
    // Mounting a tmpfs over the scan directory needs mount rights; without them the test is
    // skipped, not failed.
    if (::mount("tmpfs", dir.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a read-only file system needs mount rights";
    // The file is written while the mount is still writable.
    writeFile(m_scans.filePath(QStringLiteral("00000009.pdf")), 400);
    // Remounted read-only, so deleting the file fails with EROFS.
    ASSERT_EQ(::mount(nullptr, dir.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    talk.answer({true});
    const OperationResult r = PurgeFilesCommand(*data, talk);
    // Unmounted before any ASSERT can return early; MNT_DETACH lets the unmount go through even
    // while the path is busy, and the tmpfs file leaves with it.
    EXPECT_EQ(::umount2(dir.constData(), MNT_DETACH), 0);
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    EXPECT_EQ(r.countOf(QStringLiteral("Files Deleted")), 0);
    // A file that fails is listed by name with the system's error text, and adds nothing to Files
    // Deleted.
    EXPECT_EQ(talk.informations(),
              QStringList{QStringLiteral("Results From Purge of Database:\n\nRecords Deleted: 0\nFiles Deleted: 0\n\n"
                                         "Files Not Deleted: 1\n00000009.pdf: Read-only file system")});
}

// Applications without a requisition or without an applicant go, the others stay;
// no results box, the count is for the command line.
TEST_P(PurgeTest, InvalidApplicationsAreThoseWithoutRequisitionOrApplicant)
{
    // Only R1 exists, so every other requisition number on an application has no requisition.
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber) VALUES ('R1')"));
    applicant(QStringLiteral("A1"), day(30));
    application(QStringLiteral("R1"), QStringLiteral("A1")); // valid
    application(QStringLiteral("R9"), QStringLiteral("A1")); // no requisition
    application(QStringLiteral("R1"), QStringLiteral("A9")); // no applicant
    application(QStringLiteral(""), QStringLiteral("A1"));   // no requisition at all
    // "r1" is not taken as R1, so it counts as invalid: with R9/A1, R1/A9 and the empty number,
    // four go.
    application(QStringLiteral("r1"), QStringLiteral("A1")); // another requisition's letter case
    talk.answer({true});
    const OperationResult r = DeleteInvalidApplicationsCommand(*data, talk);
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    EXPECT_EQ(r.countOf(QStringLiteral("Applications Deleted")), 4);
    EXPECT_EQ(applications(), QStringList{QStringLiteral("R1/A1")});
    EXPECT_EQ(talk.questions(), QStringList{QStringLiteral("Are You Sure You Want To Delete Invalid Applications?")});
    // This command shows no results box; its count is only in the result.
    EXPECT_TRUE(talk.informations().isEmpty());
    EXPECT_TRUE(talk.waits().contains(QStringLiteral("Deleting Applications With No Valid Applicants")));
}

// Cancel in the purge window stops before the next slice: what is done stays, the
// rest is left for the next run, and the results say how far it came.
TEST_P(PurgeTest, CancelInThePurgeWindowStopsAndTheNextRunFinishes)
{
    applicant(QStringLiteral("00000003"), day(-1));
    writeFile(m_scans.filePath(QStringLiteral("00000009.pdf")), 400);
    // cancelled reports true from the start, so the purge stops before its first slice, and step
    // ignores the text it gets.
    PurgeView view;
    view.step = [](const QString&) {};
    view.cancelled = [] { return true; };
    talk.answer({true});
    const OperationResult r = PurgeFilesCommand(*data, talk, view);
    EXPECT_TRUE(r.isCancelled());
    EXPECT_EQ(applicants(), QStringList{QStringLiteral("00000003")});
    EXPECT_EQ(documents(), QStringList{QStringLiteral("00000009.pdf")});
    // The results box is still shown, with the counts reached so far, both zero here.
    EXPECT_EQ(talk.informations(),
              QStringList{QStringLiteral("Results From Purge of Database:\n\nRecords Deleted: 0\nFiles Deleted: 0")});

    talk.clear();
    talk.answer({true});
    // Run without a view, nothing cancels, and the applicant and the file left by the cancelled
    // run now go.
    EXPECT_TRUE(PurgeFilesCommand(*data, talk).isDone());
    EXPECT_TRUE(applicants().isEmpty());
    EXPECT_TRUE(documents().isEmpty());
}

// A record another copy is editing when the purge deletes it: that copy's save
// fails with "Record/Key deleted", it does not vanish.
TEST_P(PurgeTest, AnotherCopysEditOfAPurgedApplicantFailsAtItsSave)
{
    applicant(QStringLiteral("00000003"), day(-1));
    // SQLite is reached through its directory, a server backend through its URL; the probe is
    // started with whichever applies.
    const DatabaseLocation& l = m_testDb->location();
    QProcess probe;
    // A separate process, whose path comes from MW_STOREPROBE, that reads tab-separated commands
    // line by line and answers each with one line, standing for another copy working on the same
    // database.
    probe.start(QStringLiteral(MW_STOREPROBE),
                {l.dialect == Dialect::SQLite ? l.directory : l.url, QStringLiteral("serve")});
    ASSERT_TRUE(probe.waitForStarted());
    // Writes one line, waits up to 20 seconds for a first answer, then keeps waiting 5 seconds at
    // a time until a whole line is there; returns it trimmed, or "<no answer>" when nothing came.
    const auto say = [&probe](const QString& line) {
        probe.write(line.toUtf8() + '\n');
        if (!probe.waitForReadyRead(20000))
            return QStringLiteral("<no answer>");
        while (!probe.canReadLine() && probe.waitForReadyRead(5000)) {
        }
        return QString::fromUtf8(probe.readLine()).trimmed();
    };
    ASSERT_TRUE(probe.waitForReadyRead(20000));
    // The probe announces READY before it takes any command.
    EXPECT_EQ(QString::fromUtf8(probe.readLine()).trimmed(), QStringLiteral("READY"));
    // The other copy opens applicant 00000003 for editing and changes its Name without saving it
    // yet.
    EXPECT_EQ(say(QStringLiteral("edit\tapplicants\tApplicantID\t00000003")), QStringLiteral("OK"));
    EXPECT_EQ(say(QStringLiteral("set\tName\tChanged Meanwhile")), QStringLiteral("OK"));

    talk.answer({true});
    // The purge deletes the very row the other copy is editing.
    ASSERT_TRUE(PurgeFilesCommand(*data, talk).isDone());
    EXPECT_TRUE(applicants().isEmpty());

    // The other copy's save must fail with this error, and must not write the row back.
    EXPECT_TRUE(say(QStringLiteral("post")).startsWith(QLatin1String("ERROR: Record/Key deleted.")));
    EXPECT_TRUE(applicants().isEmpty());
    // Closing the probe's input lets it finish; it must exit within 20 seconds.
    probe.closeWriteChannel();
    EXPECT_TRUE(probe.waitForFinished(20000));
}

MW_INSTANTIATE_BACKENDS(PurgeTest);

// ---------------------------------------------------------------- requisitions

class RequisitionCleanUpTest : public PurgeTest
{
protected:
    void SetUp() override
    {
        PurgeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Both local servers must have started; their error text is shown when they did not.
        ASSERT_TRUE(smtp.ok()) << smtp.error().toStdString();
        ASSERT_TRUE(ftp.ok()) << ftp.error().toStdString();
        // The HTTP address under which the FTP server's jobs directory is served; every
        // requisition web address in these tests is built on it.
        m_base = QStringLiteral("http://127.0.0.1:%1/jobs/").arg(ftp.httpPort());
        useSmtp(smtp, 5);
        // Uploads go to /jobs/ over passive FTP, and HTTPWebAddress is m_base, so an address under
        // m_base names a directory under /jobs/ on the FTP server.
        sql(QStringLiteral("UPDATE settings SET FTPHost = ?, FTPPort = ?, FTPUserName = ?, FTPPassword = ?, "
                           "FTPUploadDir = '/jobs/', FTPPassive = 1, FTPTimeout = 5, HTTPWebAddress = ?"),
            {ftp.host(), ftp.port(), ftp.user(), ftp.password(), m_base});
        data->ReadSettings();
        // The logged-in user: the marking stores this ID as ModifiedBy and sends the notices from
        // this address, and one test clears the address to see the command refuse.
        data->LoginData.UserID = QStringLiteral("PAT");
        data->LoginData.EMailAddress = QStringLiteral("hr@example.com");
    }

    // Department becomes "Dept of <number>" and filled and marked become PositionFilled and
    // PurgeReq; an empty webDir stores a null address, otherwise m_base + webDir + "/index.htm".
    void requisition(const QString& number, const QString& group, const QVariant& posted, bool filled, bool marked,
                     const QString& webDir = QString())
    {
        sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID, Department, PositionTitle, DatePosted, "
                           "PositionFilled, PurgeReq, WebAddress) VALUES (?, ?, ?, 'Clerk', ?, ?, ?, ?)"),
            {number, group, QStringLiteral("Dept of ") + number, posted, filled, marked,
             webDir.isEmpty() ? QVariant(QString()) : QVariant(m_base + webDir + QStringLiteral("/index.htm"))});
    }
    // A requisition's directory on the web server, with its pages.
    void published(const QString& dir)
    {
        // Two files go into the directory, so removing it means removing a non-empty directory.
        const QString path = ftp.root() + QStringLiteral("/jobs/") + dir;
        ASSERT_TRUE(QDir().mkpath(path));
        for (const char* f : {"index.htm", "00000001.pdf"}) {
            QFile file(path + QLatin1Char('/') + QLatin1String(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("page");
        }
    }
    void user(const QString& id, const QString& group, bool mainUser, const QString& email, const QString& forward = {})
    {
        sql(QStringLiteral("INSERT INTO users (UserID, JobPostingID, MainUser, EMailAddress, ForwardJobTo) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {id, group, mainUser, email, forward});
    }
    QStringList requisitions()
    {
        // Each row reads number, PurgeReq, PositionFilled, with null taken as 0: "R4:01" is
        // unmarked but filled, "R1:11" is marked and filled.
        return column(QStringLiteral("SELECT ReqNumber || ':' || COALESCE(PurgeReq, 0) || COALESCE(PositionFilled, 0) "
                                     "FROM requisitions ORDER BY ReqNumber"));
    }

    mwtest::SmtpServer smtp;
    mwtest::FtpServer ftp{{mwtest::FtpServerOptions::Tls::None, true}};
    QString m_base;
};

// Marked: every filled requisition and every one posted PurgeDays or more days ago;
// each group's main user is told of his group's, none of another's.
TEST_P(RequisitionCleanUpTest, MarkingMarksOldAndFilledRequisitionsAndTellsEachGroupOnce)
{
    // Traced against PurgeDays 180: R1, R3, R5 and R6 are marked, four in all, R6 again though it
    // was marked before; R2 is a day short and R4 has neither a date nor is it filled.
    requisition(QStringLiteral("R1"), QStringLiteral("NUR"), day(-180), false, false);   // exactly PurgeDays: marked
    requisition(QStringLiteral("R2"), QStringLiteral("NUR"), day(-179), false, false);   // a day later: not
    requisition(QStringLiteral("R3"), QStringLiteral("PARKS"), day(-2), true, false);    // filled
    requisition(QStringLiteral("R4"), QStringLiteral("PARKS"), QString(), false, false); // no date: not
    requisition(QStringLiteral("R5"), QString(), day(-400), false, false);               // no group: in no notice
    requisition(QStringLiteral("R6"), QStringLiteral("IT"), day(-1), true, true);        // marked before: again
    user(QStringLiteral("NURMAIN"), QStringLiteral("NUR"), true, QStringLiteral("nur@example.com"));
    user(QStringLiteral("NUROTHER"), QStringLiteral("NUR"), false, QStringLiteral("other@example.com"));
    user(QStringLiteral("PARKSMAIN"), QStringLiteral("PARKS"), true, QStringLiteral("parks@example.com"),
         QStringLiteral("parks-desk@example.com"));
    // Without an address IT's main user gets no notice of R6, and R5 has no group, so only NUR and
    // PARKS are mailed: two messages.
    user(QStringLiteral("ITMAIN"), QStringLiteral("IT"), true, QString()); // no address: not told

    talk.answer({true});
    const OperationResult r = MarkOldRequisitionsCommand(*data, talk);
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    EXPECT_EQ(requisitions(), (QStringList{QStringLiteral("R1:11"), QStringLiteral("R2:00"), QStringLiteral("R3:11"),
                                           QStringLiteral("R4:00"), QStringLiteral("R5:11"), QStringLiteral("R6:11")}));
    // All four marked rows carry the user's ID and today's date.
    EXPECT_EQ(column(QStringLiteral("SELECT ModifiedBy || ' ' || ModifiedDate FROM requisitions WHERE PurgeReq = 1 "
                                    "ORDER BY ReqNumber")),
              QStringList(4, QStringLiteral("PAT ") + iso(day(0))));
    EXPECT_EQ(talk.informations(),
              QStringList{QStringLiteral("Results From Mark Old Requisitions:\n\nRecords Marked For Deletions: 4")});
    EXPECT_EQ(talk.waits().first(), QStringLiteral("Please Wait, Marking Old Requisitions"));

    // Waits for two messages, then checks no third came.
    ASSERT_TRUE(smtp.waitForMessages(2));
    EXPECT_EQ(smtp.messageCount(), 2);
    // The notice's fixed opening text, compared word for word as the command writes it.
    const QString head = QStringLiteral(
        "The Following Requisition Have Been Marked To Be Delete.\nTo Keep The Requisition From Being Delete, Go To "
        "The.\nJob Requisition and Uncheck The Delete Req Box\nThe Requisition Will Be Deleted In 10 Days If you "
        "Do Not\nTake Any Action.\n\n");
    // Groups in order: NUR, PARKS.
    const QJsonObject nur = smtp.message(1);
    const QJsonObject parks = smtp.message(2);
    EXPECT_EQ(nur.value(QStringLiteral("rcpt_tos")).toArray().toVariantList(),
              QVariantList{QStringLiteral("nur@example.com")});
    // PARKS's main user has a forward address, and the notice goes only to that, not to his own.
    EXPECT_EQ(parks.value(QStringLiteral("rcpt_tos")).toArray().toVariantList(),
              QVariantList{QStringLiteral("parks-desk@example.com")});
    EXPECT_EQ(nur.value(QStringLiteral("subject")).toString(), QStringLiteral("Requisition(s) Marked For Deletion"));
    EXPECT_EQ(nur.value(QStringLiteral("from")).toString(), QStringLiteral("Merrowind <hr@example.com>"));
    EXPECT_TRUE(nur.value(QStringLiteral("body_text")).toString().startsWith(head))
        << nur.value(QStringLiteral("body_text")).toString().toStdString();
    EXPECT_TRUE(nur.value(QStringLiteral("body_text"))
                    .toString()
                    .contains(QStringLiteral("Requisition: R1 Department: Dept of R1")));
    EXPECT_FALSE(nur.value(QStringLiteral("body_text")).toString().contains(QStringLiteral("R3")));
    EXPECT_TRUE(parks.value(QStringLiteral("body_text"))
                    .toString()
                    .contains(QStringLiteral("Requisition: R3 Department: Dept of R3")));
    // PARKS's notice must not name NUR's requisition.
    EXPECT_FALSE(parks.value(QStringLiteral("body_text")).toString().contains(QStringLiteral("R1 ")));
}

// The mail server down: the requisitions stay marked, the command says which groups
// were not told; without his own address the user marks nothing.
TEST_P(RequisitionCleanUpTest, MarkingWithoutMailStillMarksAndSaysWhoWasNotTold)
{
    requisition(QStringLiteral("R1"), QStringLiteral("NUR"), day(-200), false, false);
    requisition(QStringLiteral("R3"), QStringLiteral("PARKS"), day(-2), true, false);
    user(QStringLiteral("NURMAIN"), QStringLiteral("NUR"), true, QStringLiteral("nur@example.com"));
    user(QStringLiteral("PARKSMAIN"), QStringLiteral("PARKS"), true, QStringLiteral("parks@example.com"));

    // Without the user's own address the command fails before marking: R1 stays 00 and R3 stays
    // 01.
    data->LoginData.EMailAddress.clear();
    talk.answer({true});
    EXPECT_TRUE(MarkOldRequisitionsCommand(*data, talk).isFailed());
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Your E-Mail Address Has Not Been Setup")});
    EXPECT_EQ(requisitions(), (QStringList{QStringLiteral("R1:00"), QStringLiteral("R3:01")}));

    data->LoginData.EMailAddress = QStringLiteral("hr@example.com");
    // The mail server now refuses connections, so every notice fails.
    ASSERT_TRUE(smtp.refuseConnections());
    talk.clear();
    talk.answer({true});
    const OperationResult r = MarkOldRequisitionsCommand(*data, talk);
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    // The marking does not depend on the mail: both rows are marked even though no notice went
    // out.
    EXPECT_EQ(requisitions(), (QStringList{QStringLiteral("R1:11"), QStringLiteral("R3:11")}));
    EXPECT_EQ(r.countOf(QStringLiteral("Groups Not Told")), 2);
    ASSERT_EQ(talk.informations().size(), 1);
    const QString results = talk.informations().first();
    // The NUR line ends with a reason the check leaves open; the PARKS reason is checked in full
    // below.
    EXPECT_TRUE(results.startsWith(QStringLiteral(
        "Results From Mark Old Requisitions:\n\nRecords Marked For Deletions: 2\n\nGroups Not Told: 2\nNUR: ")))
        << results.toStdString();
    EXPECT_TRUE(results.contains(QStringLiteral("\nPARKS: the mail server could not be reached")))
        << results.toStdString();
    // The mail failure was shown once, not once per group.
    EXPECT_EQ(talk.errors().size(), 1);
}

// Cancel between two slices of the marking: what was marked stays marked and its
// group is told all the same; the result says cancelled, with the counts, and the
// next run marks the rest.
TEST_P(RequisitionCleanUpTest, MarkingCancelledBetweenSlicesStillTellsOfWhatWasMarked)
{
    // Two old requisitions in two groups, so each slice's notice goes to a different user.
    requisition(QStringLiteral("R1"), QStringLiteral("NUR"), day(-200), false, false);
    requisition(QStringLiteral("R2"), QStringLiteral("PARKS"), day(-200), false, false);
    // Far enough along the row ids to lie in a later slice than R1.
    sql(QStringLiteral("UPDATE requisitions SET rid = 500000 WHERE ReqNumber = 'R2'"));
    user(QStringLiteral("NURMAIN"), QStringLiteral("NUR"), true, QStringLiteral("nur@example.com"));
    user(QStringLiteral("PARKSMAIN"), QStringLiteral("PARKS"), true, QStringLiteral("parks@example.com"));

    talk.answer({true});
    // The talk reports Cancel once one slice is done.
    talk.cancelAfter(1); // Cancel pressed once the first slice is done
    const OperationResult r = MarkOldRequisitionsCommand(*data, talk);
    EXPECT_TRUE(r.isCancelled());
    // R1, from the first slice, is marked and its group told; R2, in a later slice, is left
    // untouched.
    EXPECT_EQ(requisitions(), (QStringList{QStringLiteral("R1:11"), QStringLiteral("R2:00")}));
    EXPECT_EQ(r.countOf(QStringLiteral("Records Marked For Deletions")), 1);
    EXPECT_EQ(r.countOf(QStringLiteral("Notices Sent")), 1);
    EXPECT_EQ(talk.informations(),
              QStringList{QStringLiteral("Results From Mark Old Requisitions:\n\nRecords Marked For Deletions: 1\n\n"
                                         "Cancelled: the requisitions marked so far stay marked and their groups "
                                         "were told; run it again to mark the rest.")});
    ASSERT_TRUE(smtp.waitForMessages(1));
    EXPECT_EQ(smtp.messageCount(), 1);
    const QJsonObject told = smtp.message(1);
    EXPECT_EQ(told.value(QStringLiteral("rcpt_tos")).toArray().toVariantList(),
              QVariantList{QStringLiteral("nur@example.com")});
    EXPECT_TRUE(told.value(QStringLiteral("body_text"))
                    .toString()
                    .contains(QStringLiteral("Requisition: R1 Department: Dept of R1")));

    // A fresh talk, so no cancel is pending in the second run.
    ScriptedTalk again;
    again.answer({true});
    EXPECT_TRUE(MarkOldRequisitionsCommand(*data, again).isDone());
    EXPECT_EQ(requisitions(), (QStringList{QStringLiteral("R1:11"), QStringLiteral("R2:11")}));
    // The third message overall is the notice for R2, to PARKS.
    ASSERT_TRUE(smtp.waitForMessages(3));
    EXPECT_EQ(smtp.message(3).value(QStringLiteral("rcpt_tos")).toArray().toVariantList(),
              QVariantList{QStringLiteral("parks@example.com")});
}

// Deleted: a marked requisition with its applications, once its web directory is
// gone; kept with its applications when the directory stays, its address is not
// safe, or it was unmarked meanwhile. Contacts not updated for a year go.
TEST_P(RequisitionCleanUpTest, DeletingTakesARequisitionWithItsApplicationsOnlyOnceItsWebPagesAreGone)
{
    // R1 has no web address and goes straight away; R2 goes once its published directory is
    // removed.
    requisition(QStringLiteral("R1"), QStringLiteral("NUR"), day(-200), true, true); // no web
    requisition(QStringLiteral("R2"), QStringLiteral("NUR"), day(-200), true, true, QStringLiteral("aaaaaaaa"));
    // ".." is refused as an address: R3 stays marked with its application, and one error is shown.
    requisition(QStringLiteral("R3"), QStringLiteral("NUR"), day(-200), true, true, QStringLiteral("..")); // unsafe
    // R4 is not marked and stays, with its directory and application.
    requisition(QStringLiteral("R4"), QStringLiteral("NUR"), day(-200), true, false, QStringLiteral("bbbbbbbb"));
    // R5 is unmarked by the step callback below while the command is on it, and so must survive.
    requisition(QStringLiteral("R5"), QStringLiteral("NUR"), day(-200), true, true); // unmarked meanwhile
    published(QStringLiteral("aaaaaaaa"));
    published(QStringLiteral("bbbbbbbb"));
    // cccccccc belongs to no requisition and must stay on the server.
    published(QStringLiteral("cccccccc"));
    for (const char* req : {"R1", "R2", "R3", "R4", "R5"})
        application(QLatin1String(req), QStringLiteral("A1"));
    application(QStringLiteral("R9"), QStringLiteral("A1")); // no requisition: stays without Delete Invalid
    // Old was updated 365 days ago and goes; Recent, at 364, and Undated, with an empty date,
    // stay.
    sql(QStringLiteral(
            "INSERT INTO dept_contacts (Contact, EMailAddress, Updated) VALUES "
            "('Old', 'old@example.com', ?), ('Recent', 'r@example.com', ?), ('Undated', 'u@example.com', '')"),
        {day(-365), day(-364)});

    // A view that records every step and tracks whether the purge window is shown.
    PurgeView view;
    QStringList steps;
    bool shown = false;
    view.show = [&] { shown = true; };
    view.hide = [&] { shown = false; };
    view.step = [&](const QString& text) {
        steps << text;
        // Unmarks R5 just as its applications are about to be deleted, so the command has to see
        // the change before deleting them.
        if (text == QLatin1String("Deleting All Applications For Requisition: R5"))
            sql(QStringLiteral("UPDATE requisitions SET PurgeReq = 0 WHERE ReqNumber = 'R5'"));
    };
    talk.answer({true});
    const OperationResult r = DeleteOldRequisitionsCommand(*data, talk, view);
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    // The window is hidden again at the end.
    EXPECT_FALSE(shown);
    // R1 and R2 are gone with their applications: Records Deleted is 2.
    EXPECT_EQ(requisitions(), (QStringList{QStringLiteral("R3:11"), QStringLiteral("R4:01"), QStringLiteral("R5:01")}));
    EXPECT_EQ(applications(), (QStringList{QStringLiteral("R3/A1"), QStringLiteral("R4/A1"), QStringLiteral("R5/A1"),
                                           QStringLiteral("R9/A1")}));
    EXPECT_EQ(ftp.entries(QStringLiteral("jobs")),
              (QStringList{QStringLiteral("bbbbbbbb"), QStringLiteral("cccccccc")}));
    EXPECT_EQ(column(QStringLiteral("SELECT Contact FROM dept_contacts ORDER BY Contact")),
              (QStringList{QStringLiteral("Recent"), QStringLiteral("Undated")}));
    EXPECT_EQ(talk.informations(),
              QStringList{QStringLiteral("Results From Delete Requistions:\n\nRecords Deleted: 2\n\n"
                                         "Requisitions Kept: 1\nR3: its web directory could not be removed")});
    EXPECT_EQ(talk.errors().size(), 1); // the unsafe address, told by the web removal
    EXPECT_EQ(steps.first(), QStringLiteral("Preparing Records to be deleted"));
    EXPECT_TRUE(steps.contains(QStringLiteral("Removing Web Site Data For Requisition: R2")));
    EXPECT_EQ(steps.last(), QStringLiteral("Deleting Old E-Mail Address"));
    // With a view the steps go to the window, so the talk gets no wait message at all.
    EXPECT_TRUE(talk.waits().isEmpty()) << "the purge window shows the steps";
}

// The web server down: every web requisition stays with its applications, tried
// once; the others go.
TEST_P(RequisitionCleanUpTest, DeletingWithTheWebServerDownKeepsTheWebRequisitions)
{
    requisition(QStringLiteral("R1"), QStringLiteral("NUR"), day(-200), true, true);
    requisition(QStringLiteral("R2"), QStringLiteral("NUR"), day(-200), true, true, QStringLiteral("aaaaaaaa"));
    requisition(QStringLiteral("R3"), QStringLiteral("NUR"), day(-200), true, true, QStringLiteral("bbbbbbbb"));
    for (const char* req : {"R1", "R2", "R3"})
        application(QLatin1String(req), QStringLiteral("A1"));
    applicant(QStringLiteral("A1"), day(30));
    // Delete Invalid is on, yet the kept requisitions' applications still stay, since their
    // requisitions stay.
    sql(QStringLiteral("UPDATE settings SET DeleteInvalid = 1"));
    data->ReadSettings();
    // The FTP server refuses connections, so no web directory can be removed.
    ASSERT_TRUE(ftp.refuseConnections());
    talk.answer({true});
    const OperationResult r = DeleteOldRequisitionsCommand(*data, talk);
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    // R1 has no web address and goes; R2 and R3 are kept marked.
    EXPECT_EQ(requisitions(), (QStringList{QStringLiteral("R2:11"), QStringLiteral("R3:11")}));
    EXPECT_EQ(applications(), (QStringList{QStringLiteral("R2/A1"), QStringLiteral("R3/A1")}));
    EXPECT_EQ(r.countOf(QStringLiteral("Requisitions Kept")), 2);
    // The reasons differ: only R2 shows its removal failing, while R3 is kept as not reached.
    EXPECT_TRUE(talk.informations().value(0).endsWith(
        QStringLiteral("R2: its web directory could not be removed\nR3: the web server could not be reached")))
        << talk.informations().value(0).toStdString();

    // Back up: the next run finishes the job.
    ASSERT_TRUE(ftp.reset());
    talk.clear();
    talk.answer({true});
    EXPECT_EQ(DeleteOldRequisitionsCommand(*data, talk).countOf(QStringLiteral("Records Deleted")), 2);
    EXPECT_TRUE(requisitions().isEmpty());
    EXPECT_TRUE(applications().isEmpty());
}

// An address refused before connecting keeps its own requisition only, first in the
// list too: the later ones still leave the web, on both commands that remove them.
TEST_P(RequisitionCleanUpTest, AnUnsafeWebAddressKeepsOnlyItsOwnRequisition)
{
    // Each case puts a refused address on R1, first in the list. Delete Old Requisitions leaves
    // only R1; Remove Filled Reqs keeps all three rows, since it only takes them off the web.
    const struct
    {
        const char* unsafe;
        std::function<OperationResult(TMerrowindData&, UserTalk&)> command;
        const char* counted;
        QStringList left; // the requisitions afterwards
    } cases[] = {
        {"..",
         [](TMerrowindData& d, UserTalk& t) { return DeleteOldRequisitionsCommand(d, t); },
         "Records Deleted",
         {QStringLiteral("R1:11")}},
        {"bad dir",
         RemoveFilledReqsFromWebCommand,
         "Requestions Deleted",
         {QStringLiteral("R1:11"), QStringLiteral("R2:11"), QStringLiteral("R3:11")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counted);
        // Each pass starts from an empty table and freshly published directories.
        sql(QStringLiteral("DELETE FROM requisitions"));
        requisition(QStringLiteral("R1"), QStringLiteral("NUR"), day(-200), true, true, QLatin1String(c.unsafe));
        requisition(QStringLiteral("R2"), QStringLiteral("NUR"), day(-200), true, true, QStringLiteral("aaaaaaaa"));
        requisition(QStringLiteral("R3"), QStringLiteral("NUR"), day(-200), true, true, QStringLiteral("bbbbbbbb"));
        published(QStringLiteral("aaaaaaaa"));
        published(QStringLiteral("bbbbbbbb"));
        talk.clear();
        talk.answer({true});
        const OperationResult r = c.command(*data, talk);
        ASSERT_TRUE(r.isDone()) << r.error.toStdString();
        // R2 and R3 are counted: the refused first address does not stop the later ones.
        EXPECT_EQ(r.countOf(QLatin1String(c.counted)), 2);
        // Both published directories are gone from the server.
        EXPECT_EQ(ftp.entries(QStringLiteral("jobs")), QStringList());
        EXPECT_EQ(requisitions(), c.left);
        EXPECT_TRUE(talk.informations().value(0).contains(
            QStringLiteral("Requisitions Kept: 1\nR1: its web directory could not be removed")))
            << talk.informations().value(0).toStdString();
    }
}

// Two requisitions whose addresses name one directory on the server, written
// otherwise (stored before the rule, or by hand): the one leaving the web goes, or
// loses its address, and never takes the other's pages along; the result says so.
TEST_P(RequisitionCleanUpTest, ADirectoryAnotherRequisitionUsesStaysOnTheServer)
{
    // Deleting counts R1 as one record; removing from the web counts 0, because clearing R1's
    // address removes no directory, yet R1 still loses it.
    const struct
    {
        const char* name;
        std::function<OperationResult(TMerrowindData&, UserTalk&)> command;
        const char* counted;
        int count;        // R1 deleted; its address cleared is not a directory removed
        QStringList left; // the requisitions and their addresses afterwards
    } cases[] = {
        {"delete old requisitions",
         [](TMerrowindData& d, UserTalk& t) { return DeleteOldRequisitionsCommand(d, t); },
         "Records Deleted",
         1,
         {QStringLiteral("R2=other")}},
        {"remove filled requisitions",
         RemoveFilledReqsFromWebCommand,
         "Requestions Deleted",
         0,
         {QStringLiteral("R1="), QStringLiteral("R2=other")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sql(QStringLiteral("DELETE FROM requisitions"));
        requisition(QStringLiteral("R1"), QStringLiteral("NUR"), day(-200), true, true, QStringLiteral("aaaaaaaa"));
        // R2 is recent, unfilled and unmarked, so neither command touches it itself.
        requisition(QStringLiteral("R2"), QStringLiteral("NUR"), day(-10), false, false);
        // R2's address, stored straight in SQL and spelled unlike R1's, is one the command must
        // take as naming the same directory as R1's.
        const QString other = QStringLiteral("http://127.0.0.1:%1/old/AAAAAAAA/default.htm").arg(ftp.httpPort());
        sql(QStringLiteral("UPDATE requisitions SET WebAddress = ? WHERE ReqNumber = 'R2'"), {other});
        published(QStringLiteral("aaaaaaaa"));
        talk.clear();
        talk.answer({true});
        const OperationResult r = c.command(*data, talk);
        ASSERT_TRUE(r.isDone()) << r.error.toStdString();
        EXPECT_EQ(r.countOf(QLatin1String(c.counted)), c.count);
        EXPECT_EQ(r.countOf(QStringLiteral("Web Directories Kept")), 1);
        EXPECT_TRUE(talk.informations().value(0).contains(
            QStringLiteral("Web Directories Kept: 1\nR1: its web directory is also used by requisition R2 and was "
                           "left on the server")))
            << talk.informations().value(0).toStdString();
        // The shared directory and both of its pages stay on the server.
        EXPECT_EQ(ftp.entries(QStringLiteral("jobs/aaaaaaaa")),
                  (QStringList{QStringLiteral("00000001.pdf"), QStringLiteral("index.htm")}));
        QStringList left =
            column(QStringLiteral("SELECT ReqNumber || '=' || COALESCE(WebAddress, '') FROM requisitions ORDER BY 1"));
        // The long address is shortened to "other" so the expected rows stay readable.
        left.replaceInStrings(other, QStringLiteral("other"));
        EXPECT_EQ(left, c.left);
    }
}

// Filled requisitions leave the web: the directory goes, then the address, stored
// with blanks around it too; one whose directory stays keeps its address; none
// filled changes nothing, and a second run removes nothing more.
TEST_P(RequisitionCleanUpTest, FilledRequisitionsLeaveTheWebAndKeepTheirAddressWhenTheyCannot)
{
    // With no requisition at all the command removes nothing, but still shows its results box.
    talk.answer({true});
    EXPECT_EQ(RemoveFilledReqsFromWebCommand(*data, talk).countOf(QStringLiteral("Requestions Deleted")), 0);
    EXPECT_EQ(talk.informations(),
              QStringList{QStringLiteral("Results From Remove Old Requistions From Web:\n\nRequestions Deleted: 0")});

    // R1 and R5 leave the web: Requestions Deleted is 2. R2 is not filled; R3's address is
    // refused, so it keeps it; R4 has no address to remove.
    requisition(QStringLiteral("R1"), QStringLiteral("NUR"), day(-10), true, false, QStringLiteral("aaaaaaaa"));
    requisition(QStringLiteral("R2"), QStringLiteral("NUR"), day(-10), false, false, QStringLiteral("bbbbbbbb"));
    requisition(QStringLiteral("R3"), QStringLiteral("NUR"), day(-10), true, false, QStringLiteral("bad dir"));
    requisition(QStringLiteral("R4"), QStringLiteral("NUR"), day(-10), true, false);
    requisition(QStringLiteral("R5"), QStringLiteral("NUR"), day(-10), true, false);
    // R5's address is stored with blanks around it; it still names cccccccc, which is removed, and
    // the address is cleared.
    sql(QStringLiteral("UPDATE requisitions SET WebAddress = ? WHERE ReqNumber = 'R5'"),
        {QStringLiteral("  ") + m_base + QStringLiteral("cccccccc/index.htm ")});
    published(QStringLiteral("aaaaaaaa"));
    published(QStringLiteral("bbbbbbbb"));
    published(QStringLiteral("cccccccc"));
    talk.clear();
    talk.answer({true});
    const OperationResult r = RemoveFilledReqsFromWebCommand(*data, talk);
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    EXPECT_EQ(r.countOf(QStringLiteral("Requestions Deleted")), 2);
    // Only the unfilled R2's directory is left.
    EXPECT_EQ(ftp.entries(QStringLiteral("jobs")), QStringList{QStringLiteral("bbbbbbbb")});
    const QStringList addresses{QStringLiteral("R1="),
                                QStringLiteral("R2=") + m_base + QStringLiteral("bbbbbbbb/index.htm"),
                                QStringLiteral("R3=") + m_base + QStringLiteral("bad dir/index.htm"),
                                QStringLiteral("R4="), QStringLiteral("R5=")};
    const QString byNumber =
        QStringLiteral("SELECT ReqNumber || '=' || COALESCE(WebAddress, '') FROM requisitions ORDER BY 1");
    EXPECT_EQ(column(byNumber), addresses);
    EXPECT_EQ(talk.questions(),
              QStringList{QStringLiteral("Are You Sure You Want To Removed Fill Requistions From The Web?")});
    EXPECT_EQ(talk.waits().value(0), QStringLiteral("Please Wait, Removing Fill Requistions From Web"));

    talk.clear();
    talk.answer({true});
    // The second run removes nothing more and changes no address.
    EXPECT_EQ(RemoveFilledReqsFromWebCommand(*data, talk).countOf(QStringLiteral("Requestions Deleted")), 0);
    EXPECT_EQ(column(byNumber), addresses);
}

MW_INSTANTIATE_BACKENDS(RequisitionCleanUpTest);
