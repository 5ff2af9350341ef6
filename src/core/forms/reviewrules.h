#pragma once
// Which controls of the two review windows ("New Applicants" and "Review New
// Applications") a user may use: his rights, whether the settings allow sending a
// not-rehirable applicant's application, and facts of the application on screen.
// The windows apply the states at activation and on every change of the current
// application.

#include "datastore/logindata.h"
#include "shared/ruletable.h"

namespace mw {

class TMerrowindData;

struct ReviewFormContext
{
    TSecurityData rights;
    bool allowNotRehireSend = false; // setting AllowNotRehireSend
    bool hasRecord = false;          // a current application
    bool notRehire = false;          // its applicant is not rehirable
};

// The context as the data module's application table, settings and the user's rights give it.
ReviewFormContext reviewFormContext(TMerrowindData& data);

// "New Applicants": ApproveB, RejectB, SaveB, CommentsMemo, ApplicationB, ApproveAllB.
const RuleTable<ReviewFormContext>& newAppsFormRules();
// "Review New Applications": ApproveB, RejectB, CommentsB.
const RuleTable<ReviewFormContext>& reviewNewFormRules();

} // namespace mw
