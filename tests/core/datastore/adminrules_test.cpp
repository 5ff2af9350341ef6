// Who may change which user: the administrator × the stored user × the change. The
// user Supervisor is protected in any letter case and by his stored identifier;
// nobody changes his own identifier or profile or deletes himself; profile 0 is given
// and touched only by its holders; its last holder stays.

#include "datastore/adminrules.h"

#include <gtest/gtest.h>

using namespace mw;

namespace {

// Checks the two refusal functions and the Supervisor test against tables of cases. Each case
// names who acts, on what and with which action, plus a fragment the refusal text must contain, or
// nullptr where the action must be allowed. userActionRefusal and profileActionRefusal return an
// empty string to allow and a message to refuse, so each case checks only for emptiness or a
// substring. The constants give three actors: one with profile 0, and two with profile 3, one able
// to maintain users and one whose refusals read does not allow.
struct Case
{
    const char* name;
    UserAdminContext me;
    StoredUser target;
    UserAction action;
    // The profile the action would give, or -1 where the action gives none.
    int newProfile;
    const char* refusal; // part of the refusal; nullptr: allowed
};

const UserAdminContext kTop{QStringLiteral("ADMIN"), 0, true};
const UserAdminContext kOther{QStringLiteral("ADMIN2"), 3, true};
const UserAdminContext kNoRight{QStringLiteral("CLERK"), 3, false};

// tops is the number of profile-0 holders the rule sees, 2 by default, so only cases passing 1
// meet the last-holder rule.
StoredUser user(const char* id, int profile, int tops = 2) { return {true, QLatin1String(id), profile, tops}; }
// A default StoredUser stands for the record being inserted.
const StoredUser kNew{};

TEST(AdminRules, WhoMayDoWhatToWhom)
{
    // Identity is compared ignoring letter case, so admin2 is ADMIN2 himself, and Supervisor with
    // a leading space is still protected. Editing oneself or Supervisor is allowed. Renaming the
    // last profile-0 holder is allowed, since he keeps the profile.
    const Case cases[] = {
        {"plain edit", kOther, user("CLERK", 3), UserAction::Edit, -1, nullptr},
        {"no right to maintain users", kNoRight, user("CLERK2", 3), UserAction::Edit, -1, "does not allow"},
        {"no right to insert", kNoRight, kNew, UserAction::Insert, 3, "does not allow"},
        {"insert", kOther, kNew, UserAction::Insert, 3, nullptr},
        {"insert giving profile 0", kOther, kNew, UserAction::Insert, 0, "top administrator"},
        {"top inserts profile 0", kTop, kNew, UserAction::Insert, 0, nullptr},
        {"giving profile 0", kOther, user("CLERK", 3), UserAction::ChangeProfile, 0, "top administrator"},
        {"top gives profile 0", kTop, user("CLERK", 3), UserAction::ChangeProfile, 0, nullptr},
        {"touching a top user", kOther, user("BOSS", 0), UserAction::Edit, -1, "top administrator"},
        {"own profile", kOther, user("admin2", 3), UserAction::ChangeProfile, 4, "your own security profile"},
        {"own identifier", kTop, user("Admin", 0), UserAction::ChangeId, -1, "your own user ID"},
        {"delete himself", kTop, user("ADMIN", 0), UserAction::Delete, -1, "delete yourself"},
        {"edit himself", kTop, user("ADMIN", 0), UserAction::Edit, -1, nullptr},
        {"SUPERVISOR deleted", kTop, user("SUPERVISOR", 0), UserAction::Delete, -1, "Supervisor cannot"},
        {"supervisor renamed", kTop, user("supervisor", 0), UserAction::ChangeId, -1, "Supervisor cannot"},
        {"Supervisor demoted", kTop, user(" Supervisor", 0), UserAction::ChangeProfile, 3, "Supervisor cannot"},
        {"Supervisor edited", kTop, user("SUPERVISOR", 0), UserAction::Edit, -1, nullptr},
        {"Supervisor2 deleted", kTop, user("Supervisor2", 3), UserAction::Delete, -1, nullptr},
        {"last top deleted", kTop, user("BOSS", 0, 1), UserAction::Delete, -1, "last user"},
        {"last top demoted", kTop, user("BOSS", 0, 1), UserAction::ChangeProfile, 3, "last user"},
        {"last top renamed", kTop, user("BOSS", 0, 1), UserAction::ChangeId, -1, nullptr},
        {"one of two tops deleted", kTop, user("BOSS", 0, 2), UserAction::Delete, -1, nullptr},
        {"one of two tops demoted", kTop, user("BOSS", 0, 2), UserAction::ChangeProfile, 3, nullptr},
    };
    for (const Case& c : cases) {
        const QString why = userActionRefusal(c.me, c.target, c.action, c.newProfile);
        if (c.refusal == nullptr)
            EXPECT_TRUE(why.isEmpty()) << c.name << ": " << why.toStdString();
        else
            EXPECT_TRUE(why.contains(QLatin1String(c.refusal))) << c.name << ": \"" << why.toStdString() << '"';
    }
}

TEST(AdminRules, OnlyProfile0ChangesProfilesButNeverProfile0)
{
    // me is the acting profile, profile the one acted on (-1 for an insert) and holders how many
    // users hold it. The refusal states the count in singular or plural: 1 user holds it, 3 users
    // hold it.
    const struct
    {
        const char* name;
        int me, profile;
        ProfileAction action;
        qint64 holders;
        const char* refusal; // part of the refusal; nullptr: allowed
    } cases[] = {
        {"insert", 0, -1, ProfileAction::Insert, 0, nullptr},
        {"insert from below", 3, -1, ProfileAction::Insert, 0, "top administrator"},
        {"edit", 0, 3, ProfileAction::Edit, 4, nullptr},
        {"edit from below", 3, 3, ProfileAction::Edit, 0, "top administrator"},
        {"edit profile 0", 0, 0, ProfileAction::Edit, 0, "Profile 0 cannot be changed"},
        {"Supervisor flag", 0, 3, ProfileAction::ChangeSupervisor, 0, "Supervisor"},
        {"delete unheld", 0, 5, ProfileAction::Delete, 0, nullptr},
        {"delete held by one", 0, 5, ProfileAction::Delete, 1, "1 user holds it"},
        {"delete held by many", 0, 5, ProfileAction::Delete, 3, "3 users hold it"},
        {"delete profile 0", 0, 0, ProfileAction::Delete, 0, "Profile 0 cannot be deleted"},
    };
    for (const auto& c : cases) {
        const QString why = profileActionRefusal(c.me, c.profile, c.action, c.holders);
        if (c.refusal == nullptr)
            EXPECT_TRUE(why.isEmpty()) << c.name << ": " << why.toStdString();
        else
            EXPECT_TRUE(why.contains(QLatin1String(c.refusal))) << c.name << ": \"" << why.toStdString() << '"';
    }
}

TEST(AdminRules, SupervisorIgnoringCase)
{
    // Surrounding spaces and letter case do not matter, but any other difference does, so
    // Supervisor2, Super visor and Supervisors fail, and so does the empty string.
    for (const char* id : {"Supervisor", "SUPERVISOR", "supervisor", " SuperVisor "})
        EXPECT_TRUE(isSupervisorId(QLatin1String(id))) << id;
    for (const char* id : {"", "Supervisor2", "Super visor", "Supervisors"})
        EXPECT_FALSE(isSupervisorId(QLatin1String(id))) << id;
}

} // namespace
