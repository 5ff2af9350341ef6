// Moving and deleting an applicant's scanned document: what is refused, what each
// answer does, and that a failing file system leaves the documents where they were.

#include "datastore/merrowinddata.h"
#include "dbfixture.h"
#include "forms/scannedmove.h"
#include "scriptedtalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace mw;

// Fixture for the move and delete tests: each test starts with a scan directory from the base
// class, two applicant rows, and a scripted dialogue. The tests compare the questions and errors
// it records, and its queued answers reply to the questions asked.
class ScannedMoveTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The base SetUp may skip the test or fail fatally; returning then keeps the steps below
        // from running against a store that was not set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // put and content join this path and a file name with nothing between them, so the
        // returned path is expected to end in a separator.
        dir = useScanDirectory();
        // The second applicant gets a null QString as its name; the Show test expects that row to
        // read back as "Record Found, Null Name".
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES (?, ?), (?, ?)"),
            {QStringLiteral("00000001"), QStringLiteral("SMITH, JOHN"), QStringLiteral("00000002"), QString()});
    }

    void put(const QString& name, const QByteArray& content)
    {
        QFile f(dir + name);
        // An ASSERT in a void helper ends only the helper, not the calling test, so a failed open
        // shows up later as failed file checks.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Lists regular files only, sorted by name. A directory such as the one the rename test
    // creates is not listed, and comparisons do not depend on directory order.
    QStringList files() const { return QDir(dir).entryList(QDir::Files, QDir::Name); }
    QByteArray content(const QString& name) const
    {
        QFile f(dir + name);
        // A file that cannot be opened reads as an empty array, so a missing document never equals
        // the nonempty content a test expects.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString dir;
    // Questions and errors pile up across calls until clear(); tests clear it between calls whose
    // messages they compare one by one.
    mwtest::ScriptedTalk talk;
};

// Runs every TEST_P of the fixture once per database backend.
MW_INSTANTIATE_BACKENDS(ScannedMoveTest);

TEST_P(ScannedMoveTest, ShowNamesTheApplicantOfAnIdentifier)
{
    EXPECT_EQ(applicantShown(*data, QStringLiteral("00000001")), QStringLiteral("SMITH, JOHN"));
    // 00000002 has a row but a null name; 00000009 has no row at all.
    EXPECT_EQ(applicantShown(*data, QStringLiteral("00000002")), QStringLiteral("Record Found, Null Name"));
    EXPECT_EQ(applicantShown(*data, QStringLiteral("00000009")), QStringLiteral("ID Not Found"));
}

TEST_P(ScannedMoveTest, AnIdentifierThatCouldNotNameADocumentInTheDirectoryIsRefusedBeforeAnyQuestion)
{
    put(QStringLiteral("00000001.pdf"), "mine");
    // Each case pairs a typed new identifier with a fragment the refusal must contain; nullptr
    // marks the one identifier that passes every check.
    const struct
    {
        const char* newId;
        const char* says;
    } cases[] = {
        {"", "empty"},
        {"  ", "empty"},
        {"../00000009", "path separator"},
        {"..", "\"..\""},
        {"a\\b", "path separator"},
        {"123456789012", "longer than 11"},
        {"1234.pdf", "form of a file name"},
        {"00000001", "own ID"},
        {" 00009005", "blank"}, // a document nothing would find
        {"00009005 ", "blank"},
        {"\t00009005", "blank"},
        {"0000000A", nullptr}, // a usable one, for contrast: answered No below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newId);
        talk.clear();
        const OperationResult r = moveScannedDocument(*data, QStringLiteral("00000001"), QLatin1String(c.newId), talk);
        // With no answer queued, the acceptable identifier is declined with "Operation Aborted"
        // and nothing moves.
        if (!c.says) {
            EXPECT_TRUE(r.isDeclined());
            EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Operation Aborted")});
            continue;
        }
        // Every refused identifier fails before any question is asked and gets exactly one error,
        // which starts with the fixed prefix and names the reason.
        EXPECT_TRUE(r.isFailed());
        EXPECT_TRUE(talk.questions().isEmpty());
        ASSERT_EQ(talk.errors().size(), 1);
        EXPECT_TRUE(talk.errors()[0].startsWith(QStringLiteral("You Entered An Invalid Application ID")));
        EXPECT_TRUE(talk.errors()[0].contains(QLatin1String(c.says))) << talk.errors()[0].toStdString();
    }
    // After all twelve attempts the only file is still 00000001.pdf, with its original bytes.
    EXPECT_EQ(files(), QStringList{QStringLiteral("00000001.pdf")});
    EXPECT_EQ(content(QStringLiteral("00000001.pdf")), "mine");
}

TEST_P(ScannedMoveTest, AMoveRenamesReplacingAnExistingDocumentOnlyAfterASecondYes)
{
    // Missing document: said, nothing asked.
    EXPECT_TRUE(moveScannedDocument(*data, QStringLiteral("00000001"), QStringLiteral("00000002"), talk).isFailed());
    // With no document under 00000001, the move fails with this error before asking anything.
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Error: Application Could Not Be Found")});

    put(QStringLiteral("00000001.pdf"), "first");
    // The target's extension is upper-case, so the check for an existing document under 00000002
    // has to find it whatever the case of the extension.
    put(QStringLiteral("00000002.PDF"), "second");
    // Yes, then No to replacing: both stay.
    talk.clear();
    // Answers are used in order: Yes to the move, then No to replacing, which declines the whole
    // move.
    talk.answer({true, false});
    EXPECT_TRUE(moveScannedDocument(*data, QStringLiteral("00000001"), QStringLiteral("00000002"), talk).isDeclined());
    EXPECT_EQ(talk.questions(), (QStringList{QStringLiteral("Are your Sure You Want To Move This Application"),
                                             QStringLiteral("An Application Already Exists For This ID, Delete "
                                                            "Existing Application")}));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("00000001.pdf"), QStringLiteral("00000002.PDF")}));

    // Yes twice: the document takes the existing one's place.
    talk.clear();
    talk.answer({true, true});
    EXPECT_TRUE(moveScannedDocument(*data, QStringLiteral("00000001"), QStringLiteral("00000002"), talk).isDone());
    EXPECT_TRUE(talk.errors().isEmpty());
    // The content "first" now sits under the existing file's name, 00000002.PDF, and 00000001.pdf
    // is gone.
    EXPECT_EQ(files(), QStringList{QStringLiteral("00000002.PDF")});
    EXPECT_EQ(content(QStringLiteral("00000002.PDF")), "first");

    // Onto an identifier no applicant has: moved all the same, one question.
    talk.clear();
    // Only one answer is queued: with no document under 00000077 the replace question is never
    // asked, and the new file gets the lower-case extension.
    talk.answer({true});
    EXPECT_TRUE(moveScannedDocument(*data, QStringLiteral("00000002"), QStringLiteral("00000077"), talk).isDone());
    EXPECT_EQ(talk.questions().size(), 1);
    EXPECT_EQ(files(), QStringList{QStringLiteral("00000077.pdf")});
}

TEST_P(ScannedMoveTest, AFailedRenameIsReportedAndLeavesTheDocumentsAsTheyWere)
{
    put(QStringLiteral("00000001.pdf"), "first");
    put(QStringLiteral("00000002.pdf"), "second");
    // A directory in the way of the new name: not a document, and no rename onto it.
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("00000003.pdf/inside")));
    talk.answer({true});
    EXPECT_TRUE(moveScannedDocument(*data, QStringLiteral("00000001"), QStringLiteral("00000003"), talk).isFailed());
    ASSERT_EQ(talk.errors().size(), 1);
    EXPECT_TRUE(talk.errors()[0].startsWith(QStringLiteral("The application of 00000001 could not be moved to "
                                                           "00000003")))
        << talk.errors()[0].toStdString();
    // The failed rename leaves the source document and its content where they were.
    EXPECT_EQ(content(QStringLiteral("00000001.pdf")), "first");

    // root can write into a directory without write permission, so the permission checks below
    // could not fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only directory";
    // Read and search only: no entry in the directory can be renamed, replaced or removed.
    ASSERT_TRUE(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // 00000002 has a document, so both queued Yes answers are used, for the move and the replace;
    // 00000004 has none. Both moves must fail with one error each.
    for (const char* target : {"00000002", "00000004"}) {
        SCOPED_TRACE(target);
        talk.clear();
        talk.answer({true, true});
        EXPECT_TRUE(moveScannedDocument(*data, QStringLiteral("00000001"), QLatin1String(target), talk).isFailed());
        ASSERT_EQ(talk.errors().size(), 1);
        EXPECT_TRUE(talk.errors()[0].startsWith(QStringLiteral("The application of 00000001 could not be moved")));
    }
    talk.clear();
    talk.answer({true});
    EXPECT_TRUE(deleteScannedDocument(*data, QStringLiteral("00000001"), talk).isFailed());
    EXPECT_EQ(talk.errors().size(), 1);
    // Write permission is restored before the last checks, so the directory is writable again
    // whatever those checks find.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(content(QStringLiteral("00000001.pdf")), "first");
    // Neither the failed moves nor the failed delete touched either document.
    EXPECT_EQ(content(QStringLiteral("00000002.pdf")), "second");
}

TEST_P(ScannedMoveTest, DeleteAsksAndRemovesTheDocumentIfThereIsOne)
{
    put(QStringLiteral("00000001.pdf"), "first");
    // No to the delete question: the run is declined and the file is kept.
    talk.answer({false});
    EXPECT_TRUE(deleteScannedDocument(*data, QStringLiteral("00000001"), talk).isDeclined());
    EXPECT_EQ(files(), QStringList{QStringLiteral("00000001.pdf")});
    // Two Yes answers are queued. The second call asks once and uses one. The third call finds no
    // document left, still asks and uses the other, which makes three questions in all.
    talk.answer({true, true});
    EXPECT_TRUE(deleteScannedDocument(*data, QStringLiteral("00000001"), talk).isDone());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(deleteScannedDocument(*data, QStringLiteral("00000001"), talk).isDone()); // none: not an error
    EXPECT_EQ(talk.questions().size(), 3);
    EXPECT_TRUE(talk.errors().isEmpty());
}
