// The table component: order, navigation across fetch windows, filters, editing.

#include "dbfixture.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

using namespace mw;

class TableTest : public mwtest::StoreTest
{
protected:
    // Applicants 00000001 .. n, inserted in reverse so that order comes from the key.
    void addApplicants(int n)
    {
        // The inserts are committed as one transaction. The table is then refreshed, because rows
        // written by statement are not seen until it is.
        Transaction tx(data->database());
        // Inserting in reverse means the insert order is the opposite of key order, so a correct
        // walk proves the table orders by key.
        for (int i = n; i >= 1; --i)
            sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES (?, ?)"),
                {QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("NAME %1").arg(i)});
        tx.commit();
        data->ApplicantTable.refresh();
    }
    // Zero-pads to eight digits, e.g. 7 gives "00000007", so text order matches numeric order.
    static QString id(int i) { return QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')); }
};

TEST_P(TableTest, WalksEveryRecordInKeyOrderBothWays)
{
    TTable& t = data->ApplicantTable;
    // Sizes around the fetch window's edges.
    for (int n : {0, 1, 99, 100, 101, 200, 250}) {
        // Each size starts from an empty table.
        sql(QStringLiteral("DELETE FROM applicants"));
        addApplicants(n);
        EXPECT_EQ(t.recordCount(), n);
        int seen = 0;
        for (t.first(); !t.eof(); t.next()) {
            ++seen;
            ASSERT_EQ(t.value(QStringLiteral("ApplicantID")).toString(), id(seen)) << n;
        }
        EXPECT_EQ(seen, n);
        seen = 0;
        for (t.last(); !t.bof(); t.prior())
            ASSERT_EQ(t.value(QStringLiteral("applicantid")).toString(), id(n - seen++)) << n;
        EXPECT_EQ(seen, n);
        t.first();
        // isEmpty is true only for the round with no records.
        EXPECT_EQ(t.isEmpty(), n == 0);
    }
    // The loop leaves 250 applicants. Positions are zero-based: position 173 holds the 174th
    // identifier, and 250 is past the end.
    ASSERT_TRUE(t.moveTo(173));
    EXPECT_EQ(t.fieldByName(QStringLiteral("ApplicantID")).asString(), id(174));
    EXPECT_FALSE(t.moveTo(250));
    ASSERT_TRUE(t.findKey({id(201)}));
    // recNo uses the same zero-based positions: id 201 is at 200.
    EXPECT_EQ(t.recNo(), 200);
    t.prior();
    EXPECT_EQ(t.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("NAME 200"));
    const qint64 mark = t.bookmark();
    t.first();
    // The bookmark returns to position 199 after the table moved to the first record.
    ASSERT_TRUE(t.gotoBookmark(mark));
    EXPECT_EQ(t.recNo(), 199);
}

// A read by position starts from the nearest record already known (forwards or
// backwards), from the first or back from the last: whichever it takes, the rows are
// those at the position, also once records moved, went or were filtered out.
TEST_P(TableTest, RowsAtAPositionAreThoseThereWhicheverReadCameBefore)
{
    // Enough records for a long way to be walked over the keys alone.
    constexpr int n = 2523;
    // 2523 records, written through addApplicants and mirrored in order by the records vector.
    addApplicants(n);
    std::vector<std::pair<QString, QString>> records; // id, name: what the table holds, in order
    for (int i = 1; i <= n; ++i)
        records.emplace_back(id(i), QStringLiteral("NAME %1").arg(i));
    TTable& t = data->ApplicantTable;
    // Reads rows at a set of positions and compares each row's first value with the mirror. The
    // same reads run forwards or reversed, so each position is reached from different earlier
    // reads.
    auto expectReads = [&](const std::vector<std::pair<QString, QString>>& shown, bool backwards) {
        const qint64 m = static_cast<qint64>(shown.size());
        std::vector<std::pair<qint64, int>> reads = {{0, 100},   {m / 2, 100},     {m / 4, 100},   {m - 1, 100},
                                                     {m / 3, 7}, {3, 100},         {m - m / 5, 7}, {1, 100},
                                                     {m, 100},   {m / 2 + 1, 100}, {m - 100, 100}, {m / 4 - 7, 7}};
        if (backwards)
            std::reverse(reads.begin(), reads.end());
        for (const auto& [position, limit] : reads) {
            const QVector<Row> rows = t.rows(position, limit);
            // With m = 2523: position m - 1 gives 1 row, position m gives 0, and m / 3 = 841 with
            // limit 7 gives 7.
            const qint64 want = std::clamp<qint64>(m - position, 0, limit);
            ASSERT_EQ(rows.size(), want) << position << " + " << limit;
            for (qint64 i = 0; i < want; ++i)
                ASSERT_EQ(rows[i].values[0].toString().toStdString(), shown[position + i].first.toStdString())
                    << position << " + " << limit << ", row " << i;
        }
        // moveTo must reach the same records the row reads showed.
        ASSERT_TRUE(t.moveTo(m - 2));
        EXPECT_EQ(t.value(QStringLiteral("ApplicantID")).toString(), shown[m - 2].first);
        ASSERT_TRUE(t.moveTo(m / 2));
        EXPECT_EQ(t.value(QStringLiteral("ApplicantID")).toString(), shown[m / 2].first);
    };
    // The refresh drops every known position, so the first pass starts cold.
    t.refresh();
    expectReads(records, false);
    t.refresh();
    EXPECT_EQ(t.recordCount(), n); // the last record's position is known
    expectReads(records, true);

    // A key changed through the table moves its record to the end: the places read
    // before are wrong by one from there on.
    ASSERT_TRUE(t.findKey({id(2)}));
    t.edit();
    t.setValue(QStringLiteral("ApplicantID"), id(9000));
    t.post();
    records.erase(records.begin() + 1);
    records.emplace_back(id(9000), QStringLiteral("NAME 2"));
    expectReads(records, false);
    ASSERT_TRUE(t.findKey({id(100)}));
    t.deleteRecord();
    // With id 2 gone, ids run 1, 3, 4, …, so id 100 sits at index 98.
    records.erase(records.begin() + 98);
    expectReads(records, true);
    // These deletes bypass the table, so it is refreshed before the reads.
    sql(QStringLiteral("DELETE FROM applicants WHERE ApplicantID IN (?, ?)"), {id(7), id(400)});
    std::erase_if(records, [&](const auto& r) { return r.first == id(7) || r.first == id(400); });
    t.refresh();
    expectReads(records, false);

    data->SearchInName = true;
    data->ApplicantSearchText = QStringLiteral("5");
    t.setFiltered(true);
    // The mirror keeps only names containing a 5, matching the name search the filter applies.
    std::erase_if(records, [](const auto& r) { return !r.second.contains(QLatin1Char('5')); });
    ASSERT_EQ(t.recordCount(), static_cast<qint64>(records.size()));
    expectReads(records, true);
    t.setFiltered(false);
}

TEST_P(TableTest, AwkwardValuesAreStoredAndFoundLikeAnyOther)
{
    const QStringList names = {QStringLiteral("O'Brien, Pat"), QStringLiteral("Bob \"The Builder\" Jones"),
                               QStringLiteral("José Núñez"), QStringLiteral("100% _under_ score\\")};
    TTable& t = data->ApplicantTable;
    int n = 0;
    // Each name is posted through the table, not by statement.
    for (const QString& name : names) {
        t.append();
        t.setValue(QStringLiteral("ApplicantID"), id(++n));
        t.setValue(QStringLiteral("Name"), name);
        t.post();
    }
    for (int i = 0; i < names.size(); ++i) {
        // locate on Name must find each name exactly, despite its quotes, accents and wildcards.
        ASSERT_TRUE(t.locate({QStringLiteral("Name")}, {names[i]})) << names[i].toStdString();
        EXPECT_EQ(t.value(QStringLiteral("ApplicantID")).toString(), id(i + 1));
    }
    // Searching: lower case finds capitals and accented letters, wildcards are plain characters.
    data->SearchInName = true;
    // "%", "_" and the backslash each match only the name that contains them, not all four. "e"
    // occurs in all four names, and an empty text matches none.
    const struct
    {
        QString text;
        int expected;
    } searches[] = {{QStringLiteral("núñez"), 1}, {QStringLiteral("o'b"), 1},
                    {QStringLiteral("\"the"), 1}, {QStringLiteral("%"), 1},
                    {QStringLiteral("_"), 1},     {QStringLiteral("\\"), 1},
                    {QStringLiteral("e"), 4},     {QString(), 0}};
    for (const auto& s : searches) {
        data->ApplicantSearchText = s.text;
        // The filter is turned off and on again so that it picks up the new search text.
        t.setFiltered(false);
        t.setFiltered(true);
        EXPECT_EQ(t.recordCount(), s.expected) << s.text.toStdString();
    }
    EXPECT_EQ(data->ApplicantSearchText, QString());
}

TEST_P(TableTest, NameSearchFollowsEditsDeletesAndStatements)
{
    addApplicants(3);
    TTable& t = data->ApplicantTable;
    // Reapplies the name filter with the given text, collects the matching identifiers in order,
    // then leaves the table unfiltered.
    auto found = [&](const char* text) {
        data->SearchInName = true;
        data->ApplicantSearchText = QString::fromUtf8(text);
        t.setFiltered(false);
        t.setFiltered(true);
        QStringList ids;
        for (t.first(); !t.eof(); t.next())
            ids << t.value(QStringLiteral("ApplicantID")).toString();
        t.setFiltered(false);
        return ids;
    };
    ASSERT_TRUE(t.findKey({id(2)}));
    t.edit();
    // The search matches a substring inside the name and ignores case on Å.
    t.setValue(QStringLiteral("Name"), QStringLiteral("Vanderpoel, Åsa"));
    t.post();
    EXPECT_EQ(found("derpo"), QStringList{id(2)});
    EXPECT_EQ(found("åsa"), QStringList{id(2)});
    // The old name is no longer found once the edit is posted.
    EXPECT_TRUE(found("name 2").isEmpty());
    // Because found reapplies the filter, the statement update is seen without a RefreshTables
    // call.
    sql(QStringLiteral("UPDATE applicants SET Name = ? WHERE ApplicantID = ?"),
        {QStringLiteral("Vanderpoel, Bo"), id(3)});
    EXPECT_EQ(found("vanderpoel"), (QStringList{id(2), id(3)}));
    ASSERT_TRUE(t.findKey({id(2)}));
    t.deleteRecord();
    // The deleted applicant drops out of the search results.
    EXPECT_EQ(found("vanderpoel"), QStringList{id(3)});
}

TEST_P(TableTest, FailingRuleOrKeyViolationKeepsTheRecordInEditing)
{
    addApplicants(3);
    TTable& t = data->ApplicantTable;
    // A throwing beforePost hook stops the post. The table stays in Edit, and cancel brings back
    // the stored name.
    t.beforePost = [](TTable&) { throw DbError(QStringLiteral("refused")); };
    ASSERT_TRUE(t.findKey({id(2)}));
    t.edit();
    t.setValue(QStringLiteral("Name"), QStringLiteral("CHANGED"));
    EXPECT_THROW(t.post(), DbError);
    EXPECT_EQ(t.state(), DataSetState::Edit);
    t.cancel();
    EXPECT_EQ(t.value(QStringLiteral("Name")).toString(), QStringLiteral("NAME 2"));
    // Cleared so the second half of the test can post.
    t.beforePost = nullptr;

    t.append();
    t.setValue(QStringLiteral("ApplicantID"), id(3));
    try {
        t.post();
        FAIL() << "a second applicant with the same key was posted";
    } catch (const DbError& e) {
        // Said in the user's words, not the engine's.
        EXPECT_EQ(e.message(), QStringLiteral("Another applicant has the identifier %1.").arg(id(3)));
        EXPECT_TRUE(e.isKeyViolation());
    }
    // As with the rule failure, the record stays in Insert and can be corrected or cancelled.
    EXPECT_EQ(t.state(), DataSetState::Insert);
    t.cancel();
    // Nothing was added: the original three applicants remain.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants")).toInt(), 3);
}

TEST_P(TableTest, PostingARecordDeletedMeanwhileIsRefusedAndNothingComesBack)
{
    // Deleted by a bulk statement of another running copy, or on this very connection.
    TMerrowindData other;
    // A second data object on the same database stands in for another running copy.
    other.open(m_testDb->location());
    const struct
    {
        const char* who;
        std::function<void(const QString&)> purge;
    } deleters[] = {
        {"another copy",
         [&](const QString&) {
             // LIKE '%2' matches only NAME 2 among the three names, so the record being edited is
             // the one deleted.
             other.database().exec(QStringLiteral("DELETE FROM applicants WHERE Name LIKE ?"), {QStringLiteral("%2")});
         }},
        {"a statement here",
         [&](const QString& key) { sql(QStringLiteral("DELETE FROM applicants WHERE ApplicantID = ?"), {key}); }},
    };
    TTable& t = data->ApplicantTable;
    for (const auto& d : deleters) {
        SCOPED_TRACE(d.who);
        sql(QStringLiteral("DELETE FROM applicants"));
        addApplicants(3);
        ASSERT_TRUE(t.findKey({id(2)}));
        t.edit();
        t.setValue(QStringLiteral("Name"), QStringLiteral("CHANGED"));
        // The record disappears between edit and post.
        d.purge(id(2));
        try {
            t.post();
            FAIL() << "the change to a deleted record was posted";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Record/Key deleted"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Applican.db"))) << e.message().toStdString();
        }
        // The refusal keeps the table in Edit with the change still in it.
        EXPECT_EQ(t.state(), DataSetState::Edit);
        EXPECT_EQ(t.value(QStringLiteral("Name")).toString(), QStringLiteral("CHANGED")) << "the change is kept";
        t.cancel();
        EXPECT_EQ(t.state(), DataSetState::Browse);
        // The post recreated nothing: the key is absent and so is the changed name.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants WHERE ApplicantID = ?"), {id(2)}).toInt(), 0);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants WHERE Name = ?"), {QStringLiteral("CHANGED")})
                      .toInt(),
                  0);
        // The edit holds a row in mw_locks, and cancel must release it even though the record is
        // gone.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM mw_locks")).toInt(), 0) << "the lock outlived cancel";
        t.refresh();
        // Only the two untouched applicants remain after each deleter.
        EXPECT_EQ(t.recordCount(), 2);
    }
}

TEST_P(TableTest, PostingValuesTheRecordAlreadyHoldsSucceeds)
{
    // The update changes nothing in the row: it still counts as found.
    addApplicants(2);
    TMerrowindData other;
    other.open(m_testDb->location());
    TTable& t = data->ApplicantTable;
    ASSERT_TRUE(t.findKey({id(1)}));
    t.edit();
    t.setValue(QStringLiteral("Name"), QStringLiteral("SAME"));
    t.setValue(QStringLiteral("RIF"), true);
    // The other copy writes the very values being posted, so the post's update changes nothing in
    // the row; it must still count as found.
    other.database().exec(QStringLiteral("UPDATE applicants SET Name = ?, RIF = ? WHERE ApplicantID = ?"),
                          {QStringLiteral("SAME"), 1, id(1)});
    EXPECT_NO_THROW(t.post());
    EXPECT_EQ(t.state(), DataSetState::Browse);
    EXPECT_EQ(t.value(QStringLiteral("Name")).toString(), QStringLiteral("SAME"));
    // Values set back to what was read: nothing to write, still a plain post.
    t.edit();
    t.setValue(QStringLiteral("Name"), QStringLiteral("OTHER"));
    t.setValue(QStringLiteral("Name"), QStringLiteral("SAME"));
    EXPECT_NO_THROW(t.post());
    EXPECT_EQ(t.state(), DataSetState::Browse);
    // Exactly one row holds both values.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT COUNT(*) FROM applicants WHERE Name = ? AND RIF = 1"), {QStringLiteral("SAME")})
            .toInt(),
        1);
}

TEST_P(TableTest, EditPostAndDeleteKeepAUsefulCurrentRecord)
{
    addApplicants(5);
    TTable& t = data->ApplicantTable;
    ASSERT_TRUE(t.findKey({id(2)}));
    t.edit();
    // The key change from 2 to 9 reorders the records to 1, 3, 4, 5, 9, so the record ends at
    // position 4.
    t.setValue(QStringLiteral("ApplicantID"), id(9)); // a key change moves the record in the order
    // Dates are entered as MM/DD/YYYY; 2028 is a leap year, so February 29 is valid.
    t.setValue(QStringLiteral("RIFExpires"), QStringLiteral("02/29/2028"));
    // The text "True" is accepted for a boolean field.
    t.setValue(QStringLiteral("RIF"), QStringLiteral("True"));
    // The 15-character zip is cut to the field's 10 characters on post.
    t.setValue(QStringLiteral("Zip"), QStringLiteral("123456789012345")); // longer than the field
    t.post();
    EXPECT_EQ(t.value(QStringLiteral("ApplicantID")).toString(), id(9));
    EXPECT_EQ(t.fieldByName(QStringLiteral("RIFExpires")).asString(), QStringLiteral("02/29/2028"));
    EXPECT_TRUE(t.fieldByName(QStringLiteral("RIF")).asBoolean());
    EXPECT_EQ(t.fieldByName(QStringLiteral("Zip")).asString(), QStringLiteral("1234567890"));
    EXPECT_EQ(t.recNo(), 4);
    // The date is stored in ISO form.
    EXPECT_EQ(scalar(QStringLiteral("SELECT RIFExpires FROM applicants WHERE ApplicantID = ?"), {id(9)}).toString(),
              QStringLiteral("2028-02-29"));

    // A failed search leaves the current record where it was.
    EXPECT_FALSE(t.findKey({id(7)}));
    EXPECT_EQ(t.value(QStringLiteral("ApplicantID")).toString(), id(9)) << "a failed search does not move";
    ASSERT_TRUE(t.findKey({id(3)}));
    t.deleteRecord();
    // Deleting 3 makes the following record, 4, current.
    EXPECT_EQ(t.value(QStringLiteral("ApplicantID")).toString(), id(4));
    t.last();
    t.deleteRecord();
    // Deleting the last record, 9, makes the new last record, 5, current; 1, 4 and 5 remain.
    EXPECT_EQ(t.value(QStringLiteral("ApplicantID")).toString(), id(5));
    EXPECT_EQ(t.recordCount(), 3);

    // setValue outside Edit or Insert throws.
    EXPECT_THROW(t.setValue(QStringLiteral("Name"), QStringLiteral("x")), DbError) << "not in edit mode";
    t.edit();
    // An impossible month and day are refused when set, not when posted.
    EXPECT_THROW(t.setValue(QStringLiteral("RIFExpires"), QStringLiteral("13/45/2020")), DbError);
    t.cancel();
}

TEST_P(TableTest, LookupsFollowTheirRecordsAndShowEmptyForOrphans)
{
    // Application 000100/2 has no applicant and 000999/1 has no requisition; only 000100/1 has
    // both.
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID) VALUES (?, ?)"),
        {QStringLiteral("000100"), QStringLiteral("IT")});
    sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, VeteranPreference) VALUES (?, ?, ?)"),
        {id(1), QStringLiteral("ANN LEE"), true});
    sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES (?, ?), (?, ?), (?, ?)"),
        {QStringLiteral("000100"), id(1), QStringLiteral("000100"), id(2), QStringLiteral("000999"), id(1)});
    TTable& t = data->ApplicationTable;
    t.refresh();
    t.first();
    EXPECT_EQ(t.value(QStringLiteral("PostingID")).toString(), QStringLiteral("IT"));
    EXPECT_EQ(t.value(QStringLiteral("Name")).toString(), QStringLiteral("ANN LEE"));
    // Name, PostingID and Veteran are looked up from the applicant and the requisition.
    EXPECT_TRUE(t.fieldByName(QStringLiteral("Veteran")).asBoolean());
    t.next();
    EXPECT_TRUE(t.fieldByName(QStringLiteral("Name")).isNull()) << "applicant is gone";
    t.next();
    EXPECT_TRUE(t.fieldByName(QStringLiteral("PostingID")).isNull()) << "requisition is gone";
    // A looked-up field cannot be set.
    EXPECT_THROW(t.fieldByName(QStringLiteral("Name")).setValue(QStringLiteral("x")), DbError);
}

TEST_P(TableTest, StatementChangesShowAfterRefreshTables)
{
    addApplicants(2);
    TTable& t = data->ApplicantTable;
    t.first();
    sql(QStringLiteral("UPDATE applicants SET Name = ?"), {QStringLiteral("RENAMED")});
    // The table keeps showing what it read before the statement.
    EXPECT_EQ(t.value(QStringLiteral("Name")).toString(), QStringLiteral("NAME 1"));
    data->RefreshTables();
    // RefreshTables rereads the data and keeps the same record current.
    EXPECT_EQ(t.value(QStringLiteral("Name")).toString(), QStringLiteral("RENAMED"));
    EXPECT_EQ(t.value(QStringLiteral("ApplicantID")).toString(), id(1));
}

TEST_P(TableTest, TransactionRollsBackUnlessCommitted)
{
    {
        // The transaction leaves scope without commit, so the insert is rolled back.
        Transaction tx(data->database());
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID) VALUES (?)"), {id(1)});
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants")).toInt(), 0);
    {
        Transaction tx(data->database());
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID) VALUES (?)"), {id(1)});
        tx.commit();
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants")).toInt(), 1);
}

// TEST_P cases run only once instantiated; this macro supplies their parameter values.
MW_INSTANTIATE_BACKENDS(TableTest);
