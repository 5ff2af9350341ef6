/*
 * Builds one context from the application table, the user's rights and the AllowNotRehireSend
 * setting, and gives each of the two review windows its own rule table over it; both tables share
 * the approve rule, and each table is built on its first call.
 */
#include "forms/reviewrules.h"

#include "datastore/merrowinddata.h"
#include "forms/flagcolours.h"

namespace mw {

namespace {

using C = const ReviewFormContext&;

bool decides(C c) { return c.rights.CanApprove && c.hasRecord; }

// Approving needs decides(c), and a not-rehirable applicant can be approved only when the setting
// allows it: an approver on a record with notRehire true and the setting off gets a disabled
// button.
ControlState approveState(C c) { return enabledIf(decides(c) && (c.allowNotRehireSend || !c.notRehire)); }

} // namespace

const RuleTable<ReviewFormContext>& newAppsFormRules()
{
    static const RuleTable<ReviewFormContext> rules = {
        {"ApproveB", approveState},
        {"RejectB", [](C c) { return enabledIf(decides(c)); }},
        {"SaveB", [](C c) { return enabledIf(decides(c)); }},
        {"CommentsMemo", [](C c) { return writableIf(decides(c)); }},
        {"ApplicationB", [](C c) { return enabledIf(c.hasRecord); }},
        {"ApproveAllB", [](C c) { return enabledIf(c.rights.CanApproveAll); }},
    };
    return rules;
}

const RuleTable<ReviewFormContext>& reviewNewFormRules()
{
    static const RuleTable<ReviewFormContext> rules = {
        {"ApproveB", approveState},
        {"RejectB", [](C c) { return enabledIf(decides(c)); }},
        {"CommentsB", [](C c) { return enabledIf(decides(c)); }},
    };
    return rules;
}

ReviewFormContext reviewFormContext(TMerrowindData& data)
{
    TTable& t = data.ApplicationTable;
    ReviewFormContext c;
    c.rights = data.SecurityData;
    c.allowNotRehireSend = data.SystemInfo.AllowNotRehireSend;
    c.hasRecord = t.active() && t.hasRecord();
    c.notRehire = currentApplicantFlags(t).notRehire;
    return c;
}

} // namespace mw
