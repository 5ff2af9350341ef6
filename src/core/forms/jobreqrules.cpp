/*
 * Turns the requisition window's facts into a state per control. jobReqFormContext copies the
 * user's rights, his Restricted flag, two web settings and the requisition table's state out of
 * the data module; jobReqFormRules maps each control's object name to a function of that context.
 * The table is built on the first call and shared after. Most data fields follow the
 * edit-or-insert right, the per-requisition buttons need a stored requisition, and a few controls
 * each hang on one right or setting.
 */
#include "forms/jobreqrules.h"

#include "datastore/merrowinddata.h"

namespace mw {

namespace {

using C = const JobReqFormContext&;

// Either right opens the data fields; CanApprove alone does not.
bool mayChangeReqData(C c) { return c.rights.CanEditReqData || c.rights.CanInsertReqData; }

// A stored requisition: one there is, and not one being inserted.
bool stored(C c) { return c.hasRecord && !c.inserting; }

// Used for AllJobsB: shown decides whether it is visible, enabled whether it acts, and it is never
// read-only.
ControlState hiddenUnless(bool shown, bool enabled) { return {enabled, shown, false}; }

} // namespace

const RuleTable<JobReqFormContext>& jobReqFormRules()
{
    static const RuleTable<JobReqFormContext> rules = {
        {"JobPostingIDCombo", [](C c) { return writableIf(mayChangeReqData(c)); }},
        {"ReqNumberEdit", [](C c) { return writableIf(c.rights.Supervisor); }},
        {"JobCodeEdit", [](C c) { return writableIf(mayChangeReqData(c)); }},
        {"PositionTitleEdit", [](C c) { return writableIf(mayChangeReqData(c)); }},
        {"DateLoaded", [](C c) { return writableIf(mayChangeReqData(c)); }},
        {"ContactEdit", [](C c) { return writableIf(mayChangeReqData(c)); }},
        {"ContactPhoneEdit", [](C c) { return writableIf(mayChangeReqData(c)); }},
        {"FTEEdit", [](C c) { return writableIf(mayChangeReqData(c)); }},
        {"DatePosted", [](C c) { return writableIf(mayChangeReqData(c)); }},
        {"DepartmentEdit", [](C c) { return writableIf(mayChangeReqData(c)); }},
        {"WebAddressEdit", [](C c) { return writableIf(c.rights.CanEditWebAddress); }},
        {"SendAsEMailBox", [](C c) { return writableIf(c.allowSendAsWeb); }},
        {"SendAsHTMLBox", [](C c) { return writableIf(c.allowHtml); }},
        {"SelectionCriteriaBox", [](C c) { return writableIf(c.rights.CanApprove); }},
        {"AllJobsB", [](C c) { return hiddenUnless(c.rights.CanSendAllJobs, c.groupFilter); }},
        {"AllApplicantsB", [](C c) { return enabledIf(stored(c)); }},
        {"UnsentB", [](C c) { return enabledIf(stored(c)); }},
        {"InitialFormsB", [](C c) { return enabledIf(stored(c)); }},
        {"FinalFormsB", [](C c) { return enabledIf(stored(c)); }},
        {"RestrictBox", [](C c) { return enabledIf(!c.restricted); }},
        {"ApproveAllB", [](C c) { return enabledIf(c.rights.CanApproveAll && stored(c)); }},
        {"DeleteB", [](C c) { return enabledIf(c.rights.CanDeleteReqData && stored(c)); }},
        {"InsertB", [](C c) { return enabledIf(c.rights.CanInsertReqData); }},
        {"SaveB",
         [](C c) {
             // Unlike the buttons that use stored(c), Save also works on a requisition being
             // inserted, since hasRecord covers it, and CanApprove alone is enough.
             return enabledIf(c.hasRecord &&
                              (c.rights.CanApprove || c.rights.CanEditReqData || c.rights.CanInsertReqData));
         }},
        {"ApplicantsB", [](C c) { return enabledIf(stored(c)); }},
        {"ExportB", [](C c) { return enabledIf(stored(c)); }},
    };
    return rules;
}

JobReqFormContext jobReqFormContext(TMerrowindData& data)
{
    TTable& t = data.RequestionTable;
    JobReqFormContext c;
    c.rights = data.SecurityData;
    c.restricted = data.LoginData.Restricted;
    c.allowSendAsWeb = data.SystemInfo.HTTPAllowSendAsWeb;
    c.allowHtml = data.SystemInfo.HTTPAllowHTTP;
    // A closed table counts as no requisition, so every button that uses stored(c) is disabled.
    c.hasRecord = t.active() && t.hasRecord();
    c.inserting = t.state() == DataSetState::Insert;
    // An empty PostingGroupFilter means no group is chosen, which keeps AllJobsB disabled.
    c.groupFilter = !data.PostingGroupFilter.isEmpty();
    return c;
}

} // namespace mw
