// The administrator's user window: the user on screen (as stored) and the
// administrator to which controls he may use, as the operations' refusals say.

#include "forms/admsettingsrules.h"

#include <gtest/gtest.h>

using namespace mw;

namespace {

// ADMIN sits at profile 0 and ADMIN2 at profile 3. Both have the third field true, and the second
// test shows that without it every control is disabled.
const UserAdminContext kTop{QStringLiteral("ADMIN"), 0, true};
const UserAdminContext kLower{QStringLiteral("ADMIN2"), 3, true};

// Builds a context on a stored user with a record. tops defaults to 2, so only a case that passes
// 1 meets the last-top-user rule: BOSS at profile 0 with tops 1 keeps his identifier writable, but
// his profile and Delete are locked.
AdmSettingsContext on(const UserAdminContext& me, const char* id, int profile, int tops = 2)
{
    // The trailing true is hasRecord, the field the second test clears to show a window without a
    // record.
    return {me, {true, QLatin1String(id), profile, tops}, true};
}

// The identifiers are matched whole and in any letter case: "supervisor" is locked like
// "SUPERVISOR", and "admin" is locked as ADMIN himself. "Supervisor2" is not locked.
TEST(AdmSettingsRules, TheUserOnScreenDecidesTheControls)
{
    struct Case
    {
        const char* name;
        AdmSettingsContext context;
        bool idWritable, profileWritable, deletable, fieldsWritable;
    };
    // A default-constructed user is not stored, so Delete is off while the fields stay writable.
    const AdmSettingsContext inserting{kLower, {}, true};
    const Case cases[] = {
        {"a clerk", on(kTop, "CLERK", 3), true, true, true, true},
        {"SUPERVISOR", on(kTop, "SUPERVISOR", 0), false, false, false, true},
        {"supervisor", on(kTop, "supervisor", 0), false, false, false, true},
        {"Supervisor2", on(kTop, "Supervisor2", 3), true, true, true, true},
        {"himself", on(kTop, "admin", 0), false, false, false, true},
        {"the last top user", on(kTop, "BOSS", 0, 1), true, false, false, true},
        {"a top user, seen by a lower profile", on(kLower, "BOSS", 0), false, false, false, false},
        {"a user being inserted", inserting, true, true, false, true},
    };
    for (const Case& c : cases) {
        const auto& r = admSettingsRules();
        EXPECT_EQ(r.stateOf(QStringLiteral("UserIDEdit"), c.context), writableIf(c.idWritable)) << c.name;
        EXPECT_EQ(r.stateOf(QStringLiteral("SecurityCombo"), c.context), writableIf(c.profileWritable)) << c.name;
        EXPECT_EQ(r.stateOf(QStringLiteral("DeleteB"), c.context), enabledIf(c.deletable)) << c.name;
        for (const char* field : {"UserNameEdit", "PasswordEdit", "SMTPPasswordEdit", "RestrictedBox"})
            EXPECT_EQ(r.stateOf(QLatin1String(field), c.context), writableIf(c.fieldsWritable)) << c.name << field;
        // A user being inserted gets list entries too: adding one saves him first.
        EXPECT_EQ(r.stateOf(QStringLiteral("RestrictInsertB"), c.context), enabledIf(c.fieldsWritable)) << c.name;
        // The entries shown while a user is being inserted are the last user's.
        EXPECT_EQ(r.stateOf(QStringLiteral("NotifyDeleteB"), c.context),
                  enabledIf(c.fieldsWritable && c.context.user.stored))
            << c.name;
    }
}

TEST(AdmSettingsRules, WithoutTheRightOrARecordNothingChanges)
{
    // CLERK lacks the right, so every name the rules know must come out disabled, even on a stored
    // user with a record.
    const AdmSettingsContext none{{QStringLiteral("CLERK"), 3, false}, {true, QStringLiteral("X"), 3, 1}, true};
    for (const QString& name : admSettingsRules().names()) {
        EXPECT_FALSE(admSettingsRules().stateOf(name, none).enabled) << name.toStdString();
    }
    // With no record and no user, Insert stays available but Save has nothing to save.
    AdmSettingsContext empty = on(kTop, "", 3);
    empty.hasRecord = false;
    empty.user = {};
    EXPECT_TRUE(admSettingsRules().stateOf(QStringLiteral("InsertB"), empty).enabled);
    EXPECT_FALSE(admSettingsRules().stateOf(QStringLiteral("SaveB"), empty).enabled);
}

} // namespace
