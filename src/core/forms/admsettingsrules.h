#pragma once
// Which controls of the administrator's user window the administrator may use: the
// refusals of datastore/adminrules.h for the user on screen (as stored) to enabled /
// read-only per control. The window applies the
// states whenever the user on screen changes; the operations check the same rules
// again when they run.

#include "datastore/adminrules.h"
#include "shared/ruletable.h"

namespace mw {

class TMerrowindData;

struct AdmSettingsContext
{
    UserAdminContext me;
    StoredUser user;        // the user on screen as stored; not stored while inserting
    bool hasRecord = false; // a user on screen, or one being inserted
};

const RuleTable<AdmSettingsContext>& admSettingsRules();
// The context as the data module's user table and the administrator give it. Raises
// DbError when the stored user cannot be read.
AdmSettingsContext admSettingsContext(TMerrowindData& data);

} // namespace mw
