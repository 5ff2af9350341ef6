// The review windows' rules: deciding needs CanApprove and an application; a
// not-rehirable applicant may be rejected but approved only where the settings allow
// it; approving a whole group needs CanApproveAll.

#include "forms/reviewrules.h"

#include <gtest/gtest.h>

using namespace mw;

TEST(ReviewFormRules, DecidingFollowsTheRightsTheSettingsAndTheApplicant)
{
    TSecurityData approver;
    approver.CanApprove = true;
    TSecurityData both = approver;
    both.CanApproveAll = true;
    const struct
    {
        const char* what;
        TSecurityData rights;
        bool allow, hasRecord, notRehire;
        bool approve, reject, approveAll;
    } cases[] = {
        {"an approver", approver, false, true, false, true, true, false},
        {"not rehirable", approver, false, true, true, false, true, false},
        {"not rehirable, allowed", approver, true, true, true, true, true, false},
        {"no application left", both, false, false, false, false, false, true},
        {"no right", TSecurityData(), true, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReviewFormContext context{c.rights, c.allow, c.hasRecord, c.notRehire};
        const auto& rules = newAppsFormRules();
        EXPECT_EQ(rules.stateOf(QStringLiteral("ApproveB"), context).enabled, c.approve);
        EXPECT_EQ(rules.stateOf(QStringLiteral("RejectB"), context).enabled, c.reject);
        EXPECT_EQ(rules.stateOf(QStringLiteral("SaveB"), context).enabled, c.reject);
        EXPECT_EQ(rules.stateOf(QStringLiteral("CommentsMemo"), context).readOnly, !c.reject);
        EXPECT_EQ(rules.stateOf(QStringLiteral("ApproveAllB"), context).enabled, c.approveAll);
        // The review window decides the same way.
        const auto& review = reviewNewFormRules();
        EXPECT_EQ(review.stateOf(QStringLiteral("ApproveB"), context).enabled, c.approve);
        EXPECT_EQ(review.stateOf(QStringLiteral("RejectB"), context).enabled, c.reject);
    }
}
