#pragma once
// Who may change which user in the administrator's user list: the logged-on
// administrator, the user as stored and the change asked for give a refusal, or
// none. Profile 0 is the top administrator profile; the user "Supervisor" (in any
// letter case) keeps his identifier and profile and is never deleted; nobody changes
// his own identifier or profile or deletes himself; the last holder of profile 0
// stays. Only a holder of profile 0 changes the security profiles, never profile 0
// itself nor anybody's Supervisor flag, and no profile that users still hold is
// deleted. The user and profile tables apply the same rules to every write of a
// logged-on user (datastore/tablerules.cpp), so no window can bypass them.

#include <QString>

namespace mw {

// The administrator at work.
struct UserAdminContext
{
    QString userId;      // his own identifier
    int securityId = -1; // his profile
    bool canAddUsers = false;
};

// The user a change is for, as stored (not as typed).
struct StoredUser
{
    bool stored = false;     // false: a user being inserted
    QString userId;          // the stored identifier
    int securityId = -1;     // the stored profile
    int topProfileUsers = 0; // how many stored users hold profile 0
};

enum class UserAction
{
    Insert,        // a new user
    Edit,          // any field of a stored user
    ChangeId,      // a stored user's identifier
    ChangeProfile, // a stored user's profile, or a new user's, to newProfile
    Delete,
};

// Whether the identifier names the user "Supervisor", in any letter case.
bool isSupervisorId(const QString& userId);

// Why the administrator may not do that to the user; empty when he may. newProfile
// is the profile given (ChangeProfile and Insert; -1 for "some other profile").
QString userActionRefusal(const UserAdminContext& me, const StoredUser& target, UserAction action, int newProfile = -1);

// The fields of his own user record that anybody may change ("User Settings"): his
// contact data and his password.
bool ownerMayChange(const QString& field);

enum class ProfileAction
{
    Insert,
    Edit,             // the name or a right of a stored profile
    ChangeSupervisor, // its Supervisor flag
    Delete,
};

// Why a user of profile myProfile may not do that to the profile profileId (held by
// holders users); empty when he may.
QString profileActionRefusal(int myProfile, int profileId, ProfileAction action, qint64 holders = 0);

} // namespace mw
