/*
 * Checks the twice-typed new password and leaves its hash in the user record for the caller to
 * post, and gives the Yes/No text for flags.
 */
#include "access/usersettings.h"

#include "datastore/passwords.h"
#include "datastore/table.h"
#include "shared/usertalk.h"

namespace mw {

bool setNewPassword(TTable& users, const QString& typed, const QString& verify, UserTalk& talk)
{
    if (typed.isEmpty())
        return true;
    if (typed != verify) {
        talk.error(QLatin1String(PasswordsDoNotMatchText));
        return false;
    }
    users.edit();
    users.setValue(QStringLiteral("UserPassword"), passwords::hash(typed));
    return true;
}

QString yesNo(bool on) { return on ? QStringLiteral("Yes") : QStringLiteral("No"); }

} // namespace mw
