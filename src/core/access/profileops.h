#pragma once
// What the Security window's buttons do with the profile table's current record,
// each one call: a new profile is stored at once with every right off and no name
// (the table gives it the next number, never one used before); a profile is saved;
// a profile is deleted at once unless users still hold it. The profile table
// refuses the same changes itself (datastore/adminrules.h), so these only tell the
// refusal earlier. Nothing here opens a window; errors go to the user talk.

namespace mw {

class TMerrowindData;
class UserTalk;

// Appends a profile with Supervisor and every right false and posts it. Whether it
// was stored (the table is then on it).
bool insertProfile(TMerrowindData& data, UserTalk& talk);

// Deletes the current profile without a question. Refused (told, nothing deleted)
// for profile 0 and for a profile that users hold. Whether it was deleted.
bool deleteProfile(TMerrowindData& data, UserTalk& talk);

} // namespace mw
