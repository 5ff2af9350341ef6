// The review of new applications, on both backends: the list holds unreviewed
// applications only, of a group or of every group the user may see; approving and
// rejecting stamp the decision and take the application off the list, refuse a
// not-rehirable applicant's approval where the settings say so, and stay undone under
// another copy's lock; the document copies are made once per document and used again.

#include "applicants/reviewops.h"
#include "delivery/reviewcopies.h"
#include "maintenance/flagprocesses.h"

#include "dbfixture.h"
#include "scriptedtalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace mw;
using mwtest::ScriptedTalk;

namespace {

// Builds a store of four requisitions in three posting groups, with three applications each, on
// each backend. The review operations and the document copies then run against it, and the tests
// check the rows and messages they leave. SetUp fills the tables and refreshes the data module, so
// every test starts from the same twelve applications. listed() reads the application table as the
// user would see it. talk records the errors and questions the operations raise and supplies
// scripted answers. The decision tests choose a review group, then locate a row, because a
// decision acts on the table's current record.
class ReviewTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // A skipped backend or a failed base setup leaves no store to fill, so the inserts are not
        // attempted.
        if (IsSkipped() || HasFatalFailure())
            return;
        // document() builds each file name on this directory as a prefix.
        scans = useScanDirectory();
        // Requisitions 100 and 200 share one group spelled in two letter cases, which exercises
        // the group filter's case handling; 300 and 400 have a group each.
        const struct
        {
            const char* req;
            const char* group;
        } reqs[] = {{"100", "HEALTH"}, {"200", "health"}, {"300", "PARKS"}, {"400", "POLICE"}};
        for (const auto& r : reqs)
            sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID) VALUES (?, ?)"),
                {QLatin1String(r.req), QLatin1String(r.group)});
        // Each requisition: one unreviewed (Reviewed empty), one not reviewed, one reviewed.
        int n = 0;
        // n runs from 1 to 12, three per requisition in order: 100 holds 1 to 3, 200 holds 4 to 6,
        // 300 holds 7 to 9 and 400 holds 10 to 12. The first two of each three are the unreviewed
        // ones.
        for (const auto& r : reqs)
            for (const QVariant& reviewed : {QVariant(), QVariant(false), QVariant(true)}) {
                // The identifier is n as eight zero-padded decimal digits, so n = 7 gives
                // 00000007, the string the tests locate.
                const QString id = QStringLiteral("%1").arg(++n, 8, 10, QLatin1Char('0'));
                // Only applicant 00000002 (n == 2) is marked not rehirable; the rehire check below
                // relies on that.
                sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, NotRehire) VALUES (?, ?, ?)"),
                    {id, QStringLiteral("APPLICANT ") + id, n == 2});
                sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Reviewed) VALUES (?, ?, ?)"),
                    {QLatin1String(r.req), id, reviewed});
            }
        // PAT is the name expected in ApprovedBy after a decision.
        data->LoginData.UserID = QStringLiteral("PAT");
        // Called after the inserts so that the tables the tests read include the rows just written
        // by SQL.
        data->RefreshTables();
    }

    // The applications listed, as requisition/applicant.
    QStringList listed()
    {
        QStringList out;
        TTable& t = data->ApplicationTable;
        // Walks the whole table from its first record, then sorts, so the expected lists can be
        // plain concatenations whatever order the table keeps.
        for (t.first(); !t.eof(); t.next())
            out << t.value(QStringLiteral("ReqNumber")).toString() + QLatin1Char('/') +
                       t.value(QStringLiteral("ApplicantID")).toString();
        out.sort();
        return out;
    }
    QString location() const
    {
        const DatabaseLocation& l = m_testDb->location();
        // The location handed to the helper process: a directory for SQLite, a connection URL for
        // the other backend.
        return l.dialect == Dialect::SQLite ? l.directory : l.url;
    }
    void document(const QString& id, const QByteArray& contents)
    {
        // Writes scans + id + .pdf and replaces any earlier file of that name, so the copies test
        // uses it both to create and to replace a document.
        QFile f(scans + id + QStringLiteral(".pdf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }

    QString scans;
    ScriptedTalk talk;
};

} // namespace

TEST_P(ReviewTest, TheListHoldsUnreviewedApplicationsOfTheGroupOrOfEveryGroupTheUserMaySee)
{
    // Each requisition's unreviewed pair is its first two applicants: the one with Reviewed NULL
    // and the one with Reviewed false.
    const QStringList unreviewedOf100{QStringLiteral("100/00000001"), QStringLiteral("100/00000002")};
    const QStringList unreviewedOf200{QStringLiteral("200/00000004"), QStringLiteral("200/00000005")};
    const QStringList unreviewedOf300{QStringLiteral("300/00000007"), QStringLiteral("300/00000008")};
    const QStringList unreviewedOf400{QStringLiteral("400/00000010"), QStringLiteral("400/00000011")};

    // Health matches both HEALTH and health, so requisitions 100 and 200 are listed.
    chooseReviewGroup(*data, QStringLiteral("Health"));
    EXPECT_EQ(listed(), unreviewedOf100 + unreviewedOf200) << "the group in any letter case";
    chooseReviewGroup(*data, QString());
    EXPECT_EQ(listed(), unreviewedOf100 + unreviewedOf200 + unreviewedOf300 + unreviewedOf400)
        << "no group: every unreviewed application, and never a reviewed one";

    // With the user restricted, no group lists only requisitions 100 and 300, and a group outside
    // PermittedGroups gives an empty list rather than that group's rows.
    data->LoginData.Restricted = true;
    data->PermittedGroups = {QStringLiteral("HEALTH"), QStringLiteral("PARKS")};
    chooseReviewGroup(*data, QString());
    EXPECT_EQ(listed(), unreviewedOf100 + unreviewedOf300) << "a restricted user: his groups only";
    chooseReviewGroup(*data, QStringLiteral("POLICE"));
    EXPECT_TRUE(listed().isEmpty()) << "a group not his lists nothing";

    // The scope gives the review state back as it found it.
    data->LoginData.Restricted = false;
    // The scope takes its group from JobPostingID and reports it upper-cased, so parks becomes
    // PARKS. The other fields set here are the ones it must give back unchanged.
    data->LoginData.JobPostingID = QStringLiteral("parks");
    data->ApplicationTable.setFiltered(false);
    data->UnreviewedOnly = false;
    data->ReviewPostingGroup.clear();
    data->ReqNumberList = {QStringLiteral("kept")};
    {
        ReviewScope scope(*data);
        EXPECT_EQ(scope.group(), QStringLiteral("PARKS"));
        EXPECT_EQ(listed(), unreviewedOf300);
    }
    EXPECT_FALSE(data->ApplicationTable.filtered());
    EXPECT_FALSE(data->UnreviewedOnly);
    EXPECT_TRUE(data->ReviewPostingGroup.isEmpty());
    EXPECT_EQ(data->ReqNumberList, QStringList{QStringLiteral("kept")});
}

// A window passes the applicant it shows: a decision while the current application
// is another's decides nothing.
TEST_P(ReviewTest, ADecisionActsOnlyOnTheApplicationOnScreen)
{
    chooseReviewGroup(*data, QStringLiteral("HEALTH"));
    // Counts reviewed rows across every group, so a stamp on any row shows up as a change.
    const auto reviewed = [this] {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE Reviewed = ?"), {true}).toInt();
    };
    const int before = reviewed();
    // The current record is 00000001, while the call names 00000004, which is also in the HEALTH
    // list; the mismatch must give one error and stamp no row.
    ASSERT_TRUE(data->ApplicationTable.locate({QStringLiteral("ApplicantID")}, {QStringLiteral("00000001")}));
    EXPECT_FALSE(reviewApplication(*data, talk, true, QStringLiteral("00000004")));
    ASSERT_EQ(talk.errors().size(), 1);
    EXPECT_TRUE(talk.errors()[0].contains(QStringLiteral("nothing was decided"))) << talk.errors()[0].toStdString();
    EXPECT_EQ(reviewed(), before);
    talk.clear();
    EXPECT_TRUE(reviewApplication(*data, talk, true, QStringLiteral("00000001")));
    EXPECT_TRUE(talk.errors().isEmpty());
}

TEST_P(ReviewTest, ADecisionIsStampedAndTakesTheApplicationOffTheList)
{
    chooseReviewGroup(*data, QStringLiteral("HEALTH"));
    const struct
    {
        const char* applicant;
        bool approve;
    } cases[] = {{"00000001", true}, {"00000004", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.applicant);
        ASSERT_TRUE(data->ApplicationTable.locate({QStringLiteral("ApplicantID")}, {QLatin1String(c.applicant)}));
        // With no applicant passed, the call decides the current record.
        EXPECT_TRUE(reviewApplication(*data, talk, c.approve));
        QSqlQuery q = data->database().exec(
            QStringLiteral(
                "SELECT Reviewed, Approved, ApprovedBy, ApprovedDate FROM applications WHERE ApplicantID = ?"),
            {QLatin1String(c.applicant)});
        ASSERT_TRUE(q.next());
        // Reviewed, ApprovedBy and ApprovedDate are stamped for a rejection too; only Approved
        // differs between the two cases.
        EXPECT_TRUE(q.value(0).toBool());
        EXPECT_EQ(q.value(1).toBool(), c.approve);
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("PAT"));
        // Read back through fromStorage, so the check does not depend on how the backend holds a
        // date.
        EXPECT_EQ(TTable::fromStorage(q.value(3), FieldKind::Date).toDate(), data->today());
        data->ApplicationTable.refresh();
        EXPECT_FALSE(listed().join(QLatin1Char(' ')).contains(QLatin1String(c.applicant)));
    }
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();

    // A not-rehirable applicant is rejected, never approved, unless the settings allow it.
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        data->SystemInfo.AllowNotRehireSend = allowed;
        // Resets applicant 00000002, the NotRehire one, to unreviewed before each pass, so both
        // settings start from the same row.
        sql(QStringLiteral("UPDATE applications SET Reviewed = NULL, Approved = NULL WHERE ApplicantID = '00000002'"));
        data->ApplicationTable.refresh();
        ASSERT_TRUE(data->ApplicationTable.locate({QStringLiteral("ApplicantID")}, {QStringLiteral("00000002")}));
        talk.clear();
        // With the setting off, the approval returns false, raises one error and leaves Approved
        // not reading true; with it on, the approval goes through with no error.
        EXPECT_EQ(reviewApplication(*data, talk, true), allowed);
        EXPECT_EQ(talk.errors().size(), allowed ? 0 : 1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT Approved FROM applications WHERE ApplicantID = '00000002'")).toBool(),
                  allowed);
    }
}

TEST_P(ReviewTest, ADecisionStaysUndoneWhileAnotherCopyHoldsTheApplication)
{
    // PARKS lists applicant 00000007, the row the helper process will hold.
    chooseReviewGroup(*data, QStringLiteral("PARKS"));
    QProcess holder;
    holder.start(QStringLiteral(MW_STOREPROBE), {location(), QStringLiteral("serve")});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("READY"));
    // The helper reads tab-separated commands: this one puts the applications row with ApplicantID
    // 00000007 into edit, and the helper answers OK once it holds the row.
    holder.write("edit\tapplications\tApplicantID\t00000007\n");
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("OK"));

    ASSERT_TRUE(data->ApplicationTable.locate({QStringLiteral("ApplicantID")}, {QStringLiteral("00000007")}));
    // The decision fails with one error, the table is back in browse rather than left in edit, and
    // the row's Reviewed is still NULL.
    EXPECT_FALSE(reviewApplication(*data, talk, true));
    EXPECT_EQ(talk.errors().size(), 1);
    EXPECT_EQ(data->ApplicationTable.state(), DataSetState::Browse);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT Reviewed FROM applications WHERE ApplicantID = '00000007'")).isNull());
    // Closing the helper's input is expected to make it exit, which the bounded wait checks.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
}

TEST_P(ReviewTest, EachDocumentIsCopiedOnceAndUsedAgainUntilItChanges)
{
    // Each document's content ends with its own identifier, so a copy's bytes show which applicant
    // it came from.
    for (const char* id : {"00000001", "00000002", "00000003", "00000004", "00000005"})
        document(QLatin1String(id), QByteArray("%PDF-1.4 ") + id);
    QString firstPath;
    {
        ReviewCopies copies(*data);
        const ReviewCopies::Copy first = copies.show(QStringLiteral("00000001"));
        ASSERT_FALSE(first.path.isEmpty()) << first.error.toStdString();
        firstPath = first.path;
        // copiesMade counts the copies actually written, which is how the test detects reuse.
        EXPECT_EQ(copies.copiesMade(), 1);
        EXPECT_EQ(copies.show(QStringLiteral("00000001")).path, first.path) << "the same applicant: no new copy";
        EXPECT_EQ(copies.copiesMade(), 1);

        const auto content = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // prepare copies ahead of a show, so the later show of the same applicant adds no copy.
        copies.prepare(QStringLiteral("00000002")); // the next row, ahead
        EXPECT_EQ(copies.copiesMade(), 2);
        EXPECT_EQ(content(copies.show(QStringLiteral("00000002")).path), QByteArray("%PDF-1.4 00000002"));
        EXPECT_EQ(copies.copiesMade(), 2) << "shown from the copy made ahead";
        // Each copy at hand is its own applicant's, in whatever order they were used.
        copies.prepare(QStringLiteral("00000003"));
        // Applicants 1, 2 and 3 are all at hand after the prepares, so five shows in mixed order
        // add no copy and the count stays at 3.
        for (const char* id : {"00000001", "00000002", "00000003", "00000002", "00000001"})
            EXPECT_EQ(content(copies.show(QLatin1String(id)).path), QByteArray("%PDF-1.4 ") + id) << id;
        EXPECT_EQ(copies.copiesMade(), 3) << "going back and forth uses the copies at hand";

        // A document replaced since (here: of another length) is copied again.
        document(QStringLiteral("00000001"), "%PDF-1.4 replaced, longer");
        const QString again = copies.show(QStringLiteral("00000001")).path;
        EXPECT_EQ(copies.copiesMade(), 4);
        QFile copy(again);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray("%PDF-1.4 replaced, longer"));
        copy.close();

        // Only a few copies are kept; the one shown always.
        for (const char* id : {"00000003", "00000004", "00000005"})
            copies.prepare(QLatin1String(id));
        // Whichever copies the three further prepares push out, the file of the one shown must
        // remain, and shownId still names 00000001.
        EXPECT_TRUE(QFileInfo::exists(again));
        EXPECT_EQ(copies.shownId(), QStringLiteral("00000001"));

        // No document, or an identifier that could name another file: nothing to show.
        for (const char* id : {"00000009", "../00000001", ""}) {
            // A missing document (00000009 has none), a relative path leading out of the scan
            // directory and an empty identifier all give neither path nor error, and leave nothing
            // shown.
            const ReviewCopies::Copy none = copies.show(QLatin1String(id));
            EXPECT_TRUE(none.path.isEmpty()) << id;
            EXPECT_TRUE(none.error.isEmpty()) << id;
        }
        EXPECT_TRUE(copies.shownId().isEmpty());
        firstPath = again;
    }
    // Leaving the block destroys copies, and the last copy shown is expected to go with it.
    EXPECT_FALSE(QFileInfo::exists(firstPath)) << "no longer shown: deleted with the window";
}

TEST_P(ReviewTest, ApproveAllKeepsARestrictedUserWithinHisGroups)
{
    // Every applicant is marked scanned, so approving all has rows to act on in any requisition.
    sql(QStringLiteral("UPDATE applicants SET Scanned = ?"), {true});
    data->LoginData.Restricted = true;
    data->PermittedGroups = {QStringLiteral("HEALTH")};
    // Two ways outside his groups: a group he lacks with no requisition, and requisition 400
    // (POLICE) with no group. Each must be refused for rights before any question is asked.
    for (const auto& [req, group] : {std::pair{"", "POLICE"}, std::pair{"400", ""}}) {
        SCOPED_TRACE(req);
        talk.clear();
        const OperationResult r = ApproveAllScanned(*data, talk, QLatin1String(req), QLatin1String(group));
        EXPECT_TRUE(r.refusedRights);
        EXPECT_TRUE(talk.questions().isEmpty()) << "refused before the question";
    }
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ReqNumber = '400' AND Approved = ?"), {true})
            .toInt(),
        0);
    // The scripted yes answers the confirmation, and health in lower case is accepted as his
    // HEALTH group.
    talk.answer({true});
    EXPECT_TRUE(ApproveAllScanned(*data, talk, QString(), QStringLiteral("health")).isDone());
}

MW_INSTANTIATE_BACKENDS(ReviewTest);
