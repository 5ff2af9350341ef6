/*
 * Decides whether the logged-on administrator may change a user or a security profile, giving a
 * refusal text or an empty string. userActionRefusal checks in a fixed order. First come the right
 * to maintain users and the giving of profile 0; for stored users it then checks the protection of
 * profile 0 holders, of oneself, of Supervisor, and of the last top administrator.
 * profileActionRefusal does the same for profiles. ownerMayChange names the fields anybody may
 * edit in his own record.
 */
#include "datastore/adminrules.h"

#include <QStringList>

namespace mw {

namespace {
// The top administrator profile.
constexpr int kTopProfile = 0;
}

bool isSupervisorId(const QString& userId)
{
    // The comparison is trimmed and case-insensitive, so " supervisor " matches.
    return userId.trimmed().compare(QLatin1String("Supervisor"), Qt::CaseInsensitive) == 0;
}

QString userActionRefusal(const UserAdminContext& me, const StoredUser& target, UserAction action, int newProfile)
{
    if (!me.canAddUsers)
        return QStringLiteral("Your security profile does not allow you to maintain the users.");
    const bool top = me.securityId == kTopProfile;
    // Only an insert or a profile change gives a profile. The default -1 never equals 0.
    const bool givesTop =
        (action == UserAction::ChangeProfile || action == UserAction::Insert) && newProfile == kTopProfile;
    if (givesTop && !top)
        return QStringLiteral("Only a user with the top administrator profile may give that profile.");
    // Once the giving check has passed, a new user or one not yet stored has nothing more to
    // check.
    if (action == UserAction::Insert || !target.stored)
        return QString();

    // This precedes the Edit exit, so a holder of profile 0 cannot even be edited by someone
    // without profile 0.
    if (target.securityId == kTopProfile && !top)
        return QStringLiteral("Only a user with the top administrator profile may change such a user.");
    if (action == UserAction::Edit)
        return QString();
    // Identifiers are compared trimmed and case-insensitive, so "ADMIN" and "admin " are the same
    // user.
    const bool self = target.userId.trimmed().compare(me.userId.trimmed(), Qt::CaseInsensitive) == 0;
    if (self) {
        switch (action) {
        case UserAction::ChangeId:
            return QStringLiteral("You cannot change your own user ID.");
        case UserAction::ChangeProfile:
            return QStringLiteral("You cannot change your own security profile.");
        case UserAction::Delete:
            return QStringLiteral("You cannot delete yourself.");
        default:
            break;
        }
    }
    if (isSupervisorId(target.userId)) {
        switch (action) {
        case UserAction::ChangeId:
            return QStringLiteral("The user ID of the user Supervisor cannot be changed.");
        case UserAction::ChangeProfile:
            return QStringLiteral("The security profile of the user Supervisor cannot be changed.");
        case UserAction::Delete:
            return QStringLiteral("The user Supervisor cannot be deleted.");
        default:
            break;
        }
    }
    // Deleting a profile 0 holder, or moving him to any other profile, takes him out of profile 0.
    // With topProfileUsers at 1, that is refused.
    const bool leavesTop =
        action == UserAction::Delete || (action == UserAction::ChangeProfile && newProfile != kTopProfile);
    if (target.securityId == kTopProfile && target.topProfileUsers <= 1 && leavesTop)
        return QStringLiteral("This is the last user with the top administrator profile; he must stay.");
    return QString();
}

bool ownerMayChange(const QString& field)
{
    static const QStringList fields = {QStringLiteral("EMailAddress"), QStringLiteral("Phone"), QStringLiteral("FAX"),
                                       QStringLiteral("ForwardJobTo"), QStringLiteral("UserPassword")};
    // The field name is matched ignoring case.
    return fields.contains(field, Qt::CaseInsensitive);
}

QString profileActionRefusal(int myProfile, int profileId, ProfileAction action, qint64 holders)
{
    if (myProfile != kTopProfile)
        return QStringLiteral("Only a user with the top administrator profile may change the security profiles.");
    if (action == ProfileAction::ChangeSupervisor)
        return QStringLiteral("The Supervisor right cannot be changed here.");
    if (action == ProfileAction::Insert)
        return QString();
    // Even a holder of profile 0 may not edit or delete profile 0 itself.
    if (profileId == kTopProfile)
        return action == ProfileAction::Delete ? QStringLiteral("Profile 0 cannot be deleted.")
                                               : QStringLiteral("Profile 0 cannot be changed.");
    // For example, holders 2 gives "This profile cannot be deleted: 2 users hold it."
    if (action == ProfileAction::Delete && holders > 0)
        return QStringLiteral("This profile cannot be deleted: %1 %2 it.")
            .arg(holders)
            .arg(holders == 1 ? QStringLiteral("user holds") : QStringLiteral("users hold"));
    return QString();
}

} // namespace mw
