#pragma once
// Which controls of "User Settings" show: the restrict list only for a restricted
// user, "No Restrictions" in its place for everyone else (whatever entries he has).
// The user's own identifier, name, group and profile are never his to change: the
// window's binding makes them read-only.

#include "shared/ruletable.h"

namespace mw {

struct UserFormContext
{
    bool restricted = false; // the logged-on user's Restricted flag
};

// RestrictGrid, NoRestrictionsLabel.
const RuleTable<UserFormContext>& userFormRules();

} // namespace mw
