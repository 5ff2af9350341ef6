// The user and profile tables refuse, for a logged-on user, what the administrator's
// windows refuse: whoever writes through them. A user changes his own contact data
// and password without the right to maintain users, and nothing else; only profile
// 0 changes profiles, never profile 0 or the Supervisor flag; a held profile stays;
// a profile's number is never given again, on either backend.

#include "datastore/merrowinddata.h"
#include "dbfixture.h"

#include <gtest/gtest.h>

using namespace mw;

namespace {

// Runs the user and profile rules through the data module's tables on each backend, as a logged-on
// user would, and checks both the refusal text and that the stored row did not change. SetUp adds
// profile 3 and three users beside what the base fixture provides. actAs sets the identity the
// checks read. users() and profiles() open their tables unfiltered, so locate can reach any row.
// change() edits one field and posts it; on a DbError it cancels and returns the message, leaving
// the table out of edit for the next case.
class AdminStoreTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Profile 3, held by CLERK and CLERK2, gives the two holders the delete check expects;
        // BOSS holds profile 0.
        sql(QStringLiteral("INSERT INTO security_profiles (SecurityID, Security, Supervisor) VALUES (3, 'Clerks', 0)"));
        sql(QStringLiteral("INSERT INTO users (UserID, UserName, SecurityID) VALUES ('CLERK', 'Clerk', 3), "
                           "('CLERK2', 'Other', 3), ('BOSS', 'Boss', 0)"));
    }
    // The logged-on user, with or without the right to maintain users.
    void actAs(const char* id, int profile, bool canAddUsers)
    {
        data->LoginData.UserID = QLatin1String(id);
        data->LoginData.SecurityID = profile;
        data->SecurityData.CanAddUsers = canAddUsers;
    }
    TTable& users()
    {
        TTable& t = data->UserSettingsTable;
        // The filter is cleared on each call, since an earlier case may have left one that would
        // hide the row to locate.
        t.setFiltered(false);
        if (!t.active())
            t.open();
        return t;
    }
    // Changes one field of the record whose key field has that value and posts it;
    // the refusal, or empty when stored.
    static QString change(TTable& t, const char* keyField, const QVariant& key, const char* field,
                          const QVariant& value)
    {
        // A missing record comes back as a non-empty text, so a wrong key never passes as stored.
        if (!t.locate({QLatin1String(keyField)}, {key}))
            return QStringLiteral("no such record");
        try {
            t.edit();
            t.setValue(QLatin1String(field), value);
            t.post();
        } catch (const DbError& e) {
            // Cancelling drops the value set in edit, so the table holds the stored row again.
            t.cancel();
            return e.message();
        }
        return QString();
    }
    QString change(const char* id, const char* field, const QVariant& value)
    {
        return change(users(), "UserID", QLatin1String(id), field, value);
    }
    QString profileChange(int id, const char* field, const QVariant& value)
    {
        return change(profiles(), "SecurityID", id, field, value);
    }
    TTable& profiles()
    {
        TTable& t = data->SecurityTable;
        t.setFiltered(false);
        if (!t.active())
            t.open();
        return t;
    }
};

TEST_P(AdminStoreTest, UserWritesFollowTheAdministratorsRules)
{
    // Own identity matches in any letter case, so clerk may write CLERK's password. Without the
    // right, only one's own Phone and UserPassword pass. With it, one's own profile is still
    // refused.
    const struct
    {
        const char* what;
        const char* me;
        int myProfile;
        bool canAddUsers;
        const char* user;
        const char* field;
        QVariant value;
        const char* refusal; // nullptr: stored
    } cases[] = {
        {"own phone, no right", "CLERK", 3, false, "CLERK", "Phone", QStringLiteral("555-0100"), nullptr},
        {"own password, no right", "clerk", 3, false, "CLERK", "UserPassword", QStringLiteral("x"), nullptr},
        {"own profile, no right", "CLERK", 3, false, "CLERK", "SecurityID", 0, "does not allow"},
        {"own restriction, no right", "CLERK", 3, false, "CLERK", "Restricted", false, "does not allow"},
        {"another's phone, no right", "CLERK", 3, false, "CLERK2", "Phone", QStringLiteral("1"), "does not allow"},
        {"own profile, with the right", "CLERK", 3, true, "CLERK", "SecurityID", 4, "your own"},
        {"own identifier", "BOSS", 0, true, "BOSS", "UserID", QStringLiteral("BOSS2"), "your own user ID"},
        {"profile 0 given from below", "CLERK", 3, true, "CLERK2", "SecurityID", 0, "top administrator"},
        {"a top user from below", "CLERK", 3, true, "BOSS", "UserName", QStringLiteral("B"), "top administrator"},
        {"Supervisor renamed", "BOSS", 0, true, "SUPERVISOR", "UserID", QStringLiteral("S2"), "Supervisor cannot"},
        {"a clerk's profile", "BOSS", 0, true, "CLERK2", "SecurityID", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        actAs(c.me, c.myProfile, c.canAddUsers);
        // The column name goes into the query text because it varies per case; only the key goes
        // through a parameter.
        const QString before =
            scalar(QStringLiteral("SELECT %1 FROM users WHERE UserID = ?").arg(QLatin1String(c.field)),
                   {QLatin1String(c.user)})
                .toString();
        const QString why = change(c.user, c.field, c.value);
        if (!c.refusal) {
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
            continue;
        }
        EXPECT_TRUE(why.contains(QLatin1String(c.refusal))) << why.toStdString();
        // For a refused case, the column read by SQL afterwards must equal the value read before
        // the change.
        EXPECT_EQ(scalar(QStringLiteral("SELECT %1 FROM users WHERE UserID = ?").arg(QLatin1String(c.field)),
                         {QLatin1String(c.user)})
                      .toString(),
                  before);
    }
}

TEST_P(AdminStoreTest, TheLastTopUserAndTheAdministratorHimselfStay)
{
    actAs("BOSS", 0, true);
    TTable& t = users();
    ASSERT_TRUE(t.locate({QStringLiteral("UserID")}, {QStringLiteral("BOSS")}));
    EXPECT_THROW(t.deleteRecord(), DbError) << "himself";
    // Moving SUPERVISOR to profile 3 by SQL leaves BOSS as the only profile-0 user, as the count
    // below confirms, so deleting or demoting him meets the last-holder rule.
    sql(QStringLiteral("UPDATE users SET SecurityID = 3 WHERE UserID = 'SUPERVISOR'"));
    actAs("CLERK", 3, true);
    ASSERT_TRUE(t.locate({QStringLiteral("UserID")}, {QStringLiteral("BOSS")}));
    EXPECT_THROW(t.deleteRecord(), DbError) << "a top user from below";
    // ADMIN acts with profile 0 and is not BOSS, so only the last-holder rule refuses him.
    actAs("ADMIN", 0, true);
    ASSERT_TRUE(t.locate({QStringLiteral("UserID")}, {QStringLiteral("BOSS")}));
    EXPECT_THROW(t.deleteRecord(), DbError) << "the last top user";
    EXPECT_TRUE(change("BOSS", "SecurityID", 3).contains(QLatin1String("last user")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE SecurityID = 0")).toInt(), 1);
    ASSERT_TRUE(t.locate({QStringLiteral("UserID")}, {QStringLiteral("CLERK2")}));
    // CLERK2 is neither the actor nor a top user, so this delete goes through.
    t.deleteRecord();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE UserID = 'CLERK2'")).toInt(), 0);
}

TEST_P(AdminStoreTest, ProfileWritesFollowTheSecurityRules)
{
    actAs("CLERK", 3, true);
    // Even a profile-3 user with the right to maintain users may not change a profile.
    EXPECT_TRUE(profileChange(3, "CanImport", true).contains(QLatin1String("top administrator")));
    actAs("BOSS", 0, true);
    // Any refusal counts here; the check that follows is that profile 0 keeps its Security text.
    EXPECT_FALSE(profileChange(0, "Security", QStringLiteral("Boss")).isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT Security FROM security_profiles WHERE SecurityID = 0")).toString(),
              QStringLiteral("Supervisor"));
    EXPECT_TRUE(profileChange(3, "Supervisor", true).contains(QLatin1String("Supervisor")));
    // Editing a profile's number is refused.
    const QString renumbered = profileChange(3, "SecurityID", 9);
    EXPECT_TRUE(renumbered.contains(QLatin1String("keeps its number"))) << renumbered.toStdString();
    EXPECT_EQ(profileChange(3, "CanImport", true), QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT CanImport FROM security_profiles WHERE SecurityID = 3")).toInt(), 1);

    TTable& t = profiles();
    ASSERT_TRUE(t.locate({QStringLiteral("SecurityID")}, {3}));
    try {
        t.deleteRecord();
        ADD_FAILURE() << "a held profile was deleted";
    } catch (const DbError& e) {
        // The message must name the two holders of profile 3, CLERK and CLERK2.
        EXPECT_TRUE(e.message().contains(QLatin1String("2 users hold it"))) << e.message().toStdString();
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM security_profiles WHERE SecurityID = 3")).toInt(), 1);
}

TEST_P(AdminStoreTest, AProfileNumberIsNeverGivenAgain)
{
    actAs("BOSS", 0, true);
    TTable& t = profiles();
    auto insert = [&] {
        t.append();
        t.setValue(QStringLiteral("Security"), QStringLiteral("Temporary"));
        t.post();
        // Only Security is set, so SecurityID is given by the store and read back after posting.
        return t.fieldByName(QStringLiteral("SecurityID")).asInteger();
    };
    const int first = insert();
    // Profiles 0 and 3 exist beforehand, so the first new number is above 3.
    EXPECT_GT(first, 3) << "after the numbers stored before";
    // Deletes the profile just posted, which is the current record.
    t.deleteRecord();
    const int second = insert();
    // The second insert must get a higher number than the first, not the one freed by the delete.
    EXPECT_GT(second, first) << "the deleted profile's number is not given again";
}

MW_INSTANTIATE_BACKENDS(AdminStoreTest);

} // namespace
