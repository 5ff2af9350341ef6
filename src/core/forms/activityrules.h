#pragma once
// Which controls of the applicant activity window ("Applicant Activity") and the
// applicant data view ("Applicant Data View") a user may use: one rule table per
// window, keyed by the windows' object names, over a context of the user's rights,
// the setting that lets not-rehirable applicants be sent, and the applicant shown.
//
// The activity window: Save with the right to edit, insert or approve applications
// (approving alone must be savable); Reviewed and Approved with the approve right;
// the requisition and the applied date with the edit or insert right; the interview
// date and its reset with CanModifyInterviewDate; Delete and Insert with their
// rights; the modified-by controls shown with CanSeeModifiedBy. A not-rehirable
// applicant, unless the settings allow sending those, can only be viewed, commented
// and deleted: Insert, Send, the requisition, the dates and the review boxes are off.

#include "datastore/logindata.h"
#include "shared/ruletable.h"

namespace mw {

struct ActivityFormContext
{
    TSecurityData rights;
    bool allowNotRehireSend = false; // the general setting AllowNotRehireSend
    bool notRehire = false;          // the applicant shown is not rehirable

    // The applicant's applications may not be sent, reviewed or re-dated.
    bool frozen() const { return notRehire && !allowNotRehireSend; }
};

const RuleTable<ActivityFormContext>& activityFormRules();

struct ApplicantViewContext
{
    TSecurityData rights;
};

const RuleTable<ApplicantViewContext>& applicantViewRules();

} // namespace mw
