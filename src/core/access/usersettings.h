#pragma once
// What OK of "User Settings" does with the new password the user typed twice: an
// empty password keeps the stored one; two that differ (letter case counts) are
// refused with "Error: Passwords Do Not Match" and nothing is changed; otherwise the
// user record goes into editing with the password's hash (never the typed text),
// for the caller to post with the rest of the record.

#include <QString>

namespace mw {

class TTable;
class UserTalk;

inline constexpr const char* PasswordsDoNotMatchText = "Error: Passwords Do Not Match";

// False when refused (the error told through talk); true otherwise.
bool setNewPassword(TTable& users, const QString& typed, const QString& verify, UserTalk& talk);

// "Yes" or "No", as the window shows the user's flags.
QString yesNo(bool on);

} // namespace mw
