// The Security window's rules: only a holder of profile 0 changes profiles, never
// profile 0 itself, and nobody the Supervisor flag; every captioned right has its box.
// A profile still held by users is not deleted, and the refusal says by how many.

#include "forms/securityrules.h"

#include "dbfixture.h"

#include <gtest/gtest.h>

using namespace mw;

TEST(SecurityFormRules, OnlyProfile0ChangesProfilesButNeverProfile0)
{
    const struct
    {
        const char* what;
        // Going by the case names: the holder's profile, whether a profile is shown, and the shown
        // profile, which is -1 when there is none.
        SecurityFormContext context;
        bool edit, insert;
    } cases[] = {
        {"profile 0 on profile 3", {0, true, 3}, true, true},   {"profile 0 on profile 0", {0, true, 0}, false, true},
        {"profile 0, no profile", {0, false, -1}, false, true}, {"profile 3 on profile 3", {3, true, 3}, false, false},
        {"profile 3 on profile 5", {3, true, 5}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& rules = securityFormRules();
        // Editing needs a profile-0 holder who is shown a profile other than 0. Inserting needs
        // only that the holder has profile 0, whether or not a profile is shown.
        EXPECT_EQ(rules.stateOf(QStringLiteral("SecurityEdit"), c.context).readOnly, !c.edit);
        EXPECT_EQ(rules.stateOf(QStringLiteral("SaveB"), c.context).enabled, c.edit);
        EXPECT_EQ(rules.stateOf(QStringLiteral("DeleteB"), c.context).enabled, c.edit);
        EXPECT_EQ(rules.stateOf(QStringLiteral("InsertB"), c.context).enabled, c.insert);
        // Every right with a caption must have a control named after its field plus "Box". The
        // Supervisor box stays read-only even where the profile can be edited.
        for (const SecurityRight& r : TSecurityData::rights()) {
            // Rights with an empty caption have no box and are skipped.
            if (!*r.caption)
                continue;
            const QString box = QLatin1String(r.field) + QStringLiteral("Box");
            ASSERT_TRUE(rules.names().contains(box)) << box.toStdString();
            const bool supervisor = r.member == &TSecurityData::Supervisor;
            EXPECT_EQ(rules.stateOf(box, c.context).readOnly, supervisor || !c.edit) << r.field;
        }
    }
}

// An empty subclass that gives the delete test its own name for the per-backend instantiation.
class ProfileDeleteTest : public mwtest::StoreTest
{
};

TEST_P(ProfileDeleteTest, AProfileUsersHoldIsNotDeleted)
{
    // Profile 4 gets two users below and profile 5 gets none, so the message counts 2 and profile
    // 5 can be deleted.
    sql(QStringLiteral("INSERT INTO security_profiles (SecurityID, Security) VALUES (4, 'Clerks'), (5, 'Unused')"));
    for (const char* user : {"CLERK1", "CLERK2"})
        sql(QStringLiteral("INSERT INTO users (UserID, UserName, SecurityID) VALUES (?, ?, 4)"),
            {QLatin1String(user), QLatin1String(user)});
    EXPECT_EQ(profileDeleteFault(data->database(), 4), "This profile cannot be deleted: 2 users hold it.");
    // Profile 0 is refused as well; the test only checks that some message comes back.
    EXPECT_FALSE(profileDeleteFault(data->database(), 0).isEmpty());
    EXPECT_EQ(profileDeleteFault(data->database(), 5), QString());
}

MW_INSTANTIATE_BACKENDS(ProfileDeleteTest);
