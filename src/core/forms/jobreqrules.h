#pragma once
// Which controls of the requisition window a user may use: his rights, whether he
// is a supervisor or restricted to his job posting groups, the web delivery
// settings, and facts of the window (is there a requisition, is a group chosen)
// to enabled / visible / read-only per control. The window applies the states at
// every activation and whenever its current record or chosen group changes.

#include "datastore/logindata.h"
#include "shared/ruletable.h"

namespace mw {

class TMerrowindData;

struct JobReqFormContext
{
    TSecurityData rights;        // Supervisor included
    bool restricted = false;     // the user works with his own job posting groups only
    bool allowSendAsWeb = false; // setting HTTPAllowSendAsWeb
    bool allowHtml = false;      // setting HTTPAllowHTTP
    bool hasRecord = false;      // a current requisition, or one being inserted
    bool inserting = false;      // the current requisition is new and not yet saved
    bool groupFilter = false;    // a job posting group is chosen for the list
};

const RuleTable<JobReqFormContext>& jobReqFormRules();
// The context as the data module's requisition table, settings, chosen group and
// the user's rights give it.
JobReqFormContext jobReqFormContext(TMerrowindData& data);

} // namespace mw
