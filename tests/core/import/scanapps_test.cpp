// The scanned flags against a real directory of documents (both backends).

#include "dbfixture.h"
#include "import/scanapps.h"
#include "scriptedtalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace mw;
using mwtest::ScriptedTalk;

// Fixture that seeds five applicants and a directory of documents, covering matching IDs to file
// names, a missing document, a wrong extension and a directory posing as a document.
class ScanTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        mwtest::StoreTest::SetUp();
        // Stop when the base fixture skipped this backend or failed, since there is then no
        // database to seed.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        // Each row gives an applicant's Scanned flag before any scan; the trailing comments say
        // what the directory holds for that ID.
        const struct
        {
            const char* id;
            bool scanned;
        } applicants[] = {
            {"000123", false}, // its document is "000123.PDF"
            {"123", false},    // no document: "000123.PDF" is not its
            {"555", true},     // its document is gone
            {"777", true},     // its document is there
            {"888", false},    // a directory named like a document is none
        };
        for (const auto& a : applicants)
            sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Scanned) VALUES (?, ?)"),
                {QLatin1String(a.id), a.scanned});
        // "999.pdf" has no applicant and "777.txt" has the wrong extension, so neither may set a
        // flag; the upper-case "000123.PDF" must still count for the six-digit ID.
        for (const char* name : {"000123.PDF", "777.pdf", "999.pdf", "777.txt"})
            touch(QLatin1String(name));
        // The 888 case is a directory named like a document, and the expectations keep 888
        // unflagged.
        QDir(dir.path()).mkdir(QStringLiteral("888.pdf"));
        // Every location in these tests ends with a separator.
        setLocation(dir.path() + QLatin1Char('/'));
    }

    void touch(const QString& name)
    {
        QFile f(dir.filePath(name));
        // Opening for writing creates an empty file; only the name matters to the scan.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void setLocation(const QString& location)
    {
        sql(QStringLiteral("UPDATE settings SET FileLocation = ?, FileExt = 'pdf'"), {location});
        // Settings are read again after the UPDATE so the command uses the new location and
        // extension, not values read earlier.
        data->ReadSettings();
    }
    // Flagged IDs are sorted as text, so "000123" comes before "777" in every comparison.
    QStringList scanned()
    {
        QStringList ids;
        QSqlQuery q = data->database().exec(
            QStringLiteral("SELECT ApplicantID FROM applicants WHERE Scanned = 1 ORDER BY ApplicantID"));
        while (q.next())
            ids << q.value(0).toString();
        return ids;
    }

    QTemporaryDir dir;
    ScriptedTalk talk;
};

TEST_P(ScanTest, TheFlagsFollowTheDocumentsInTheDirectory)
{
    // One Yes for the single confirmation question the command asks.
    talk.answer({true});
    const OperationResult r = ScanForApplicationsCommand(*data, talk);
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    EXPECT_EQ(talk.questions(), QStringList{QStringLiteral("Are You Sure You Want To Scan For Applications?")});
    // 000123 goes from false to true, 555 from true to false because its document is gone, 777
    // stays true, and 123 and 888 stay false, so each count in the summary is 1.
    EXPECT_EQ(scanned(), (QStringList{QStringLiteral("000123"), QStringLiteral("777")}));
    EXPECT_EQ(talk.informations(), QStringList{QStringLiteral("Results From Scan For Applicaions:\n\n"
                                                              "Records Set To True That Where False: 1\n"
                                                              "Records Set To False That Where True: 1")});

    // Nothing to change: both counts 0.
    talk.clear();
    talk.answer({true});
    const OperationResult again = ScanForApplicationsCommand(*data, talk);
    // A second scan of the same directory finds every flag already right, so both counts are 0.
    EXPECT_EQ(again.countOf(QStringLiteral("Records Set To True")), 0);
    EXPECT_EQ(again.countOf(QStringLiteral("Records Set To False")), 0);

    // No changes without Yes.
    QFile::remove(dir.filePath(QStringLiteral("777.pdf")));
    talk.clear();
    // With no answer scripted the question gets no Yes, so the command must decline and 777 keeps
    // its flag although 777.pdf was just removed.
    EXPECT_TRUE(ScanForApplicationsCommand(*data, talk).isDeclined());
    EXPECT_EQ(scanned(), (QStringList{QStringLiteral("000123"), QStringLiteral("777")}));
}

// A directory that cannot be listed tells nothing: no flag changes. Only an
// existing, empty one clears them.
TEST_P(ScanTest, ADirectoryThatCannotBeListedChangesNoFlag)
{
    const QStringList before = scanned();
    touch(QStringLiteral("plainfile"));
    // A path that does not exist and a path naming a plain file both must fail as unlistable and
    // leave every flag as it was.
    for (const QString& location : {dir.filePath(QStringLiteral("gone")) + QLatin1Char('/'),
                                    dir.filePath(QStringLiteral("plainfile")) + QLatin1Char('/')}) {
        SCOPED_TRACE(location.toStdString());
        setLocation(location);
        talk.clear();
        talk.answer({true});
        const OperationResult r = ScanForApplicationsCommand(*data, talk);
        ASSERT_TRUE(r.isFailed());
        EXPECT_TRUE(r.error.contains(QStringLiteral("cannot be listed"))) << r.error.toStdString();
        EXPECT_EQ(scanned(), before);
    }
    // Not set: not the working directory, nor the root.
    setLocation(QString());
    talk.clear();
    talk.answer({true});
    const OperationResult unset = ScanForApplicationsCommand(*data, talk);
    ASSERT_TRUE(unset.isFailed());
    EXPECT_TRUE(unset.error.startsWith(QStringLiteral("The directory of the scanned applications is not set")));
    EXPECT_EQ(scanned(), before);
    // An existing empty directory can be listed, so the scan clears every flag, including 555 and
    // 777.
    QDir(dir.path()).mkdir(QStringLiteral("empty"));
    setLocation(dir.filePath(QStringLiteral("empty")) + QLatin1Char('/'));
    talk.answer({true});
    ASSERT_TRUE(ScanForApplicationsCommand(*data, talk).isDone());
    EXPECT_TRUE(scanned().isEmpty());
}

// Runs every ScanTest case once for each database backend.
MW_INSTANTIATE_BACKENDS(ScanTest);
