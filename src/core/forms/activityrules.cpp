/*
 * Gives, per window, a table that maps control object names to a function deciding that control's
 * state from an activity or applicant-view context. Each table is a function-local static, built
 * once on the first call and shared afterwards. Shared lambdas group controls that follow the same
 * right, so the requisition, find button and applied date change together, and so do the review
 * boxes and the interview controls.
 */
#include "forms/activityrules.h"

namespace mw {

const RuleTable<ActivityFormContext>& activityFormRules()
{
    using C = const ActivityFormContext&;
    // dating is shared by ReqNumberEdit, FindReqB and DispDate, so those three are always enabled
    // or disabled together.
    auto dating = [](C c) { return (c.rights.CanEditApplication || c.rights.CanInsertApplication) && !c.frozen(); };
    auto interview = [](C c) { return c.rights.CanModifyInterviewDate && !c.frozen(); };
    auto reviewing = [](C c) { return c.rights.CanApprove && !c.frozen(); };
    auto seeModified = [](C c) { return visibleIf(c.rights.CanSeeModifiedBy); };
    // The lambdas are copied into the static table when it is built, and they capture nothing that
    // changes. Later calls return the same table.
    static const RuleTable<ActivityFormContext> rules = {
        {"SaveB",
         [](C c) {
             // Unlike the editing controls below, Save ignores frozen(), so a frozen applicant's
             // application can still be saved by a user with any one of the three rights.
             return enabledIf(c.rights.CanEditApplication || c.rights.CanInsertApplication || c.rights.CanApprove);
         }},
        {"SendB", [](C c) { return enabledIf(!c.frozen()); }},
        {"InsertB", [](C c) { return enabledIf(c.rights.CanInsertApplication && !c.frozen()); }},
        {"DeleteB", [](C c) { return enabledIf(c.rights.CanDeleteApplication); }},
        {"ReqNumberEdit", [dating](C c) { return writableIf(dating(c)); }},
        {"FindReqB", [dating](C c) { return enabledIf(dating(c)); }},
        {"DispDate", [dating](C c) { return writableIf(dating(c)); }},
        {"ReviewedBox", [reviewing](C c) { return writableIf(reviewing(c)); }},
        {"ApprovedBox", [reviewing](C c) { return writableIf(reviewing(c)); }},
        {"InterviewDate", [interview](C c) { return writableIf(interview(c)); }},
        {"ResetInterviewB", [interview](C c) { return enabledIf(interview(c)); }},
        {"ApplicantModifiedByLabel", seeModified},
        {"ApplicantModifiedByEdit", seeModified},
        {"ApplicantModifiedDateEdit", seeModified},
        {"ModifiedByLabel", seeModified},
        {"ModifiedByCombo", seeModified},
        {"ModifiedDate", seeModified},
    };
    return rules;
}

// This window has only the three modified-by controls. Their visibility follows the same right as
// the activity window's.
const RuleTable<ApplicantViewContext>& applicantViewRules()
{
    using C = const ApplicantViewContext&;
    auto seeModified = [](C c) { return visibleIf(c.rights.CanSeeModifiedBy); };
    static const RuleTable<ApplicantViewContext> rules = {
        {"ModifiedByLabel", seeModified},
        {"ModifiedByCombo", seeModified},
        {"ModifiedDate", seeModified},
    };
    return rules;
}

} // namespace mw
