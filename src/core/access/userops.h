#pragma once
// What the administrator's user list does with the user table's current record,
// each one call: saving a user (the passwords typed are write-only: empty keeps the
// stored one, a typed logon password is stored only as its hash), deleting one with
// his restrict and notify entries, and adding an entry to his restrict or notify
// list (a user still being inserted is saved first). Each checks the rules of
// datastore/adminrules.h against the stored record, so no window can bypass them.
// Nothing here opens a window; the user is spoken to through the user talk, and no
// message ever carries a password or its hash.

#include "datastore/adminrules.h"
#include "datastore/tablerules.h" // userAdminContext, storedUser

#include <QString>

namespace mw {

class TMerrowindData;
class TTable;
class UserTalk;

// What the administrator typed in the two write-only password fields.
struct TypedPasswords
{
    QString logon; // "Password:"; empty keeps the stored one
    QString smtp;  // the SMTP password; empty keeps the stored one
    // Clear was chosen: the user has no password (the logon one: he logs on with
    // an empty one). A typed password wins over it.
    bool clearLogon = false;
    bool clearSmtp = false;
};

// Puts the current user into editing (when it is not already) and posts it with the
// typed passwords. Refused (told, nothing written, the record stays in editing)
// when the rules refuse the change or the user has no identifier; a table error is
// told. Whether it was saved.
bool saveUser(TMerrowindData& data, UserTalk& talk, const TypedPasswords& typed = {});

QString deleteUserQuestion();
QString deleteRestrictQuestion();
QString deleteNotifyQuestion();

enum class UserDeletion
{
    Deleted,  // the user and his list entries are gone
    Declined, // the user said No, or there was no stored user
    Kept,     // refused or failed: nothing was deleted (told)
};

// Deletes the current user after the administrator said Yes (a stop question): the
// user record is locked and it and his restrict and notify entries go in one
// transaction; another copy's lock or a failure leaves everything as it was.
UserDeletion deleteUser(TMerrowindData& data, UserTalk& talk);

// Appends an entry to the list (RestrictTable or NotifyTable) for the current user
// and leaves it in insert state for the group to be chosen. A user being inserted
// or edited is saved first (with the typed passwords); when that is refused, or the
// user has no identifier, nothing is appended. Whether it was.
bool insertListEntry(TMerrowindData& data, UserTalk& talk, TTable& list, const TypedPasswords& typed = {});

} // namespace mw
