/*
 * Shows the restrict list for a restricted user and the No Restrictions label otherwise; exactly
 * one of the two is visible.
 */
#include "forms/userrules.h"

namespace mw {

const RuleTable<UserFormContext>& userFormRules()
{
    using C = const UserFormContext&;
    static const RuleTable<UserFormContext> rules = {
        {"RestrictGrid", [](C c) { return visibleIf(c.restricted); }},
        {"NoRestrictionsLabel", [](C c) { return visibleIf(!c.restricted); }},
    };
    return rules;
}

} // namespace mw
