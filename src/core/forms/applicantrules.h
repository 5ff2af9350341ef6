#pragma once
// Which controls of the applicant window a user may use: his rights, whether he is
// a supervisor, and facts of the applicant on screen (is there one, is it being
// inserted, is its document scanned) to enabled / visible / read-only per control.
// The window applies the states whenever it is activated and whenever its current
// record changes.

#include "datastore/logindata.h"
#include "shared/ruletable.h"

namespace mw {

class TMerrowindData;

struct ApplicantFormContext
{
    TSecurityData rights;   // Supervisor included
    bool hasRecord = false; // a current applicant, or one being inserted
    bool inserting = false; // the current applicant is new and not yet saved
    bool scanned = false;   // the current applicant's Scanned flag
};

const RuleTable<ApplicantFormContext>& applicantFormRules();
// The context as the data module's applicant table and the user's rights give it.
ApplicantFormContext applicantFormContext(TMerrowindData& data);

} // namespace mw
