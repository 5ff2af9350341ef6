#pragma once
// Which controls of the Security window a user may use: only a holder of profile 0
// changes profiles, and never profile 0 itself; the Supervisor flag is never changed
// there. A profile that users still hold is not deleted: profileDeleteFault says why.

#include "datastore/logindata.h"
#include "shared/ruletable.h"

namespace mw {

class TMerrowindData;

class Database;

struct SecurityFormContext
{
    int userProfile = -1;     // the logged-on user's profile
    bool hasRecord = false;   // a profile is selected
    int selectedProfile = -1; // its number
};

// SecurityEdit, SaveB, InsertB, DeleteB and a "<field>Box" per right of
// TSecurityData::rights() that has a caption.
const RuleTable<SecurityFormContext>& securityFormRules();
// The context as the data module's profile table and the user's profile give it.
SecurityFormContext securityFormContext(TMerrowindData& data);

// Empty when the profile may be deleted; else why not, with the number of users
// that hold it.
QString profileDeleteFault(Database& db, int securityId);

} // namespace mw
