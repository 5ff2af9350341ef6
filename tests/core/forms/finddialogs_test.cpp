// The pick dialogs' rules: the search switches, the buttons they allow, the groups
// Find Requisitions offers, and the applicant search those dialogs run.

#include "datastore/merrowinddata.h"
#include "dbfixture.h"
#include "forms/finddialogs.h"

#include <gtest/gtest.h>

#include <array>

using namespace mw;

// FindContext holds hasRecord and then restricted, in the order the trace prints them. OK needs a
// record in both dialogs. RestrictBox follows only the restriction, so it is enabled for an
// unrestricted user even with no record.
TEST(FindDialogRules, ButtonsFollowTheRecordAndTheRestriction)
{
    const struct
    {
        FindContext context;
        bool ok;
        bool restrict;
    } cases[] = {
        {{false, false}, false, true},
        {{true, false}, true, true},
        {{true, true}, true, false},
        {{false, true}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.context.hasRecord << c.context.restricted);
        EXPECT_EQ(appFindRules().stateOf(QStringLiteral("OKB"), c.context).enabled, c.ok);
        EXPECT_EQ(reqFindRules().stateOf(QStringLiteral("OKB"), c.context).enabled, c.ok);
        EXPECT_EQ(reqFindRules().stateOf(QStringLiteral("RestrictBox"), c.context).enabled, c.restrict);
    }
    // Move in the move-and-delete dialog follows its single flag.
    EXPECT_FALSE(moveDeleteRules().stateOf(QStringLiteral("MoveB"), {false}).enabled);
    EXPECT_TRUE(moveDeleteRules().stateOf(QStringLiteral("MoveB"), {true}).enabled);
}

// Applicants with names, identifiers, SSNs and phones to search, one of each field empty.
class ApplicantSearchTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Stops when the fixture has skipped or failed, so no rows are inserted after it gave up.
        if (IsSkipped() || HasFatalFailure())
            return;
        const char* rows[][4] = {
            {"00000001", "SMITH, JOHN", "123456789", "555-0101"}, {"00000002", "Goldsmith, Ann", "987654321", ""},
            {"00000003", "Jones, Mia", "", "555-0199"},           {"00000004", "", "111223333", "555-7777"},
            {"00000005", "Baker, Sam", "444556666", "555-0123"},
        };
        for (const auto& r : rows)
            sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, Soc, Phone) VALUES (?, ?, ?, ?)"),
                {QLatin1String(r[0]), QLatin1String(r[1]), QLatin1String(r[2]), QLatin1String(r[3])});
        // The rows go in through SQL, so the table is refreshed to see them before any search.
        data->ApplicantTable.refresh();
    }

    // Selects the field and sets the text, then turns the filter off and on so it is applied
    // afresh with them. The identifiers come back in the table's order. The filter is turned off
    // again so later edits and key lookups see every row.
    QStringList found(ApplicantSearchField field, const QString& text)
    {
        setApplicantSearch(*data, field);
        data->ApplicantSearchText = text;
        TTable& t = data->ApplicantTable;
        t.setFiltered(false);
        t.setFiltered(true);
        QStringList ids;
        for (t.first(); !t.eof(); t.next())
            ids << t.value(QStringLiteral("ApplicantID")).toString();
        t.setFiltered(false);
        return ids;
    }
};

MW_INSTANTIATE_BACKENDS(ApplicantSearchTest);

// Matching is by substring in any letter case: "smi" finds SMITH and Goldsmith. Empty text finds
// nothing, even by identifier. Phone "5" finds four applicants, because 00000002 has no phone.
TEST_P(ApplicantSearchTest, OneFieldMatchesItsTextAnywhereInAnyLetterCase)
{
    using F = ApplicantSearchField;
    const struct
    {
        F field;
        const char* text;
        QStringList ids;
    } cases[] = {
        {F::Name, "smi", {"00000001", "00000002"}},
        {F::Name, "", {}},
        {F::ID, "", {}},
        {F::ID, "0003", {"00000003"}},
        {F::ID, "smi", {}}, // the name is not searched by identifier
        {F::SSN, "5566", {"00000005"}},
        {F::SSN, "33", {"00000004"}},
        {F::Phone, "555-01", {"00000001", "00000003", "00000005"}},
        {F::Phone, "7777", {"00000004"}},
        {F::Phone, "5", {"00000001", "00000003", "00000004", "00000005"}}, // no phone, no match
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.field) << " " << c.text);
        EXPECT_EQ(found(c.field, QLatin1String(c.text)), c.ids);
    }
}

TEST_P(ApplicantSearchTest, AChoiceSetsExactlyItsSwitch)
{
    // Every switch starts on, so each case proves that the choice also clears the other three.
    data->SearchInName = data->SearchInID = data->SearchInSSN = data->SearchInPhone = true;
    const struct
    {
        ApplicantSearchField field;
        bool name, id, ssn, phone;
    } cases[] = {
        {ApplicantSearchField::Phone, false, false, false, true},
        {ApplicantSearchField::Name, true, false, false, false},
        {ApplicantSearchField::ID, false, true, false, false},
        {ApplicantSearchField::SSN, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.field));
        setApplicantSearch(*data, c.field);
        EXPECT_EQ((std::array{data->SearchInName, data->SearchInID, data->SearchInSSN, data->SearchInPhone}),
                  (std::array{c.name, c.id, c.ssn, c.phone}));
    }
}

TEST_P(ApplicantSearchTest, FindRequisitionsOffersEveryGroupUnlessTheUserIsRestricted)
{
    sql(QStringLiteral("INSERT INTO job_postings (JobPostingID, Description) VALUES (?, ?), (?, ?), (?, ?)"),
        {QStringLiteral("PARKS"), QStringLiteral("Parks"), QStringLiteral("NUR"), QStringLiteral("Nursing"),
         QStringLiteral("IT"), QStringLiteral("Information Technology")});
    // The identifiers are sorted, so the order in which findRequisitionGroups returns them does
    // not matter.
    auto ids = [&] {
        QStringList out;
        for (const Choice& c : findRequisitionGroups(*data))
            out << c.id;
        out.sort();
        return out;
    };
    data->LoginData.Restricted = false;
    data->PermittedGroups.clear(); // an unrestricted user has no list of his own
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("IT"), QStringLiteral("NUR"), QStringLiteral("PARKS")}));
    // A restricted user sees only the groups in PermittedGroups; with an empty list he sees none.
    data->LoginData.Restricted = true;
    data->PermittedGroups = QStringList{QStringLiteral("NUR")};
    EXPECT_EQ(ids(), QStringList{QStringLiteral("NUR")});
    data->PermittedGroups.clear();
    EXPECT_TRUE(ids().isEmpty());
}

// Changes go first through the table, then by SQL update and delete. The test refreshes nothing
// between them, so the searches must see each change on their own.
TEST_P(ApplicantSearchTest, NumberSearchesFollowEditsDeletesAndStatements)
{
    using F = ApplicantSearchField;
    TTable& t = data->ApplicantTable;
    ASSERT_TRUE(t.findKey({QStringLiteral("00000003")}));
    t.edit();
    t.setValue(QStringLiteral("Phone"), QStringLiteral("555-4242"));
    t.post();
    EXPECT_EQ(found(F::Phone, QStringLiteral("4242")), QStringList{QStringLiteral("00000003")});
    // The old phone 555-0199 no longer matches once the edit is posted.
    EXPECT_TRUE(found(F::Phone, QStringLiteral("0199")).isEmpty());
    sql(QStringLiteral("UPDATE applicants SET Soc = ?, ApplicantID = ? WHERE ApplicantID = ?"),
        {QStringLiteral("121212121"), QStringLiteral("00000033"), QStringLiteral("00000003")});
    EXPECT_EQ(found(F::SSN, QStringLiteral("21212")), QStringList{QStringLiteral("00000033")});
    EXPECT_EQ(found(F::ID, QStringLiteral("0033")), QStringList{QStringLiteral("00000033")});
    // The old identifier no longer matches after the update changed the key.
    EXPECT_TRUE(found(F::ID, QStringLiteral("00000003")).isEmpty());
    sql(QStringLiteral("DELETE FROM applicants WHERE ApplicantID = ?"), {QStringLiteral("00000033")});
    EXPECT_TRUE(found(F::SSN, QStringLiteral("21212")).isEmpty());
}
