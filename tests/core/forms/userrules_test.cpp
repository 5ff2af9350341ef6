// "User Settings": a restricted user sees his restrict list, anyone else "No
// Restrictions" in its place.

#include "forms/userrules.h"

#include <gtest/gtest.h>

using namespace mw;

TEST(UserFormRules, TheRestrictListShowsOnlyForARestrictedUser)
{
    for (const bool restricted : {false, true}) {
        SCOPED_TRACE(restricted);
        const UserFormContext context{restricted};
        EXPECT_EQ(userFormRules().stateOf(QStringLiteral("RestrictGrid"), context).visible, restricted);
        EXPECT_EQ(userFormRules().stateOf(QStringLiteral("NoRestrictionsLabel"), context).visible, !restricted);
    }
}
