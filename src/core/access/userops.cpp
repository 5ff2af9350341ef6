/*
 * Carries out the administrator's user-list actions on UserSettingsTable's current record.
 * saveUser checks the identifier, the profile and the password choice. It then asks
 * userActionRefusal about each kind of change against the stored copy from storedUser, writes the
 * passwords and posts. deleteUser drops pending edits, checks the rules, asks a stop question and
 * deletes. insertListEntry saves an unsaved user through saveUser, refilters the notify and
 * restrict tables on him through ListUserFilter, and appends an entry carrying his UserID.
 */
#include "access/userops.h"

#include "datastore/merrowinddata.h"
#include "datastore/passwords.h"
#include "datastore/query.h"
#include "shared/identifiers.h"
#include "shared/usertalk.h"

namespace mw {

namespace {

const QString kUserID = QStringLiteral("UserID");
const QString kSecurityID = QStringLiteral("SecurityID");

} // namespace

bool saveUser(TMerrowindData& data, UserTalk& talk, const TypedPasswords& typed)
{
    TTable& t = data.UserSettingsTable;
    if (!t.hasRecord())
        return false;
    // When this fails nothing is checked or written. The refusals below return with the record
    // still in editing, so the administrator can correct the fields and save again.
    if (!editRecord(t, talk))
        return false;
    const UserAdminContext me = userAdminContext(data);
    const StoredUser target = storedUser(data);
    const QString id = t.fieldByName(kUserID).asString();
    const TField profileField = t.fieldByName(kSecurityID);
    // A null profile becomes -1, which the check below refuses; profile 0 passes this check.
    const int profile = profileField.isNull() ? -1 : profileField.asInteger();

    auto refuse = [&](const QString& why) {
        talk.error(why);
        return false;
    };
    if (id.trimmed().isEmpty())
        return refuse(QStringLiteral("A user needs a user ID."));
    if (profile < 0)
        return refuse(QStringLiteral("The user %1 needs a security profile: choose one under \"Security:\".")
                          .arg(printableText(id)));
    // A new user without a password only when the administrator said so.
    if (!target.stored && typed.logon.isEmpty() && !typed.clearLogon)
        return refuse(QStringLiteral("Type a password for the new user %1, or press Clear beside \"Password:\" "
                                     "to let him log on without one.")
                          .arg(printableText(id)));
    // A user not yet stored gets one Insert check with the chosen profile. A stored user gets the
    // Edit check, then a ChangeId or ChangeProfile check only where the record differs from the
    // stored one, so an untouched identifier or profile is never judged.
    if (!target.stored) {
        if (const QString why = userActionRefusal(me, target, UserAction::Insert, profile); !why.isEmpty())
            return refuse(why);
    } else {
        if (const QString why = userActionRefusal(me, target, UserAction::Edit); !why.isEmpty())
            return refuse(why);
        if (id != target.userId)
            if (const QString why = userActionRefusal(me, target, UserAction::ChangeId); !why.isEmpty())
                return refuse(why);
        if (profile != target.securityId)
            if (const QString why = userActionRefusal(me, target, UserAction::ChangeProfile, profile); !why.isEmpty())
                return refuse(why);
    }
    // Typed text wins over Clear and is written only as its hash; Clear writes a null; neither
    // keeps the stored UserPassword.
    if (!typed.logon.isEmpty())
        t.setValue(QStringLiteral("UserPassword"), passwords::hash(typed.logon));
    else if (typed.clearLogon)
        t.setValue(QStringLiteral("UserPassword"), QVariant());
    // The SMTP password follows the same order but is written as typed, not hashed.
    if (!typed.smtp.isEmpty())
        t.setValue(QStringLiteral("SMTPPassword"), typed.smtp);
    else if (typed.clearSmtp)
        t.setValue(QStringLiteral("SMTPPassword"), QVariant());
    // A post error leaves the record in editing with the passwords set. The message names the
    // user, never a password.
    try {
        t.post();
    } catch (const DbError& e) {
        talk.error(QStringLiteral("The user %1 was not saved.\n\n%2").arg(printableText(id), e.message()));
        return false;
    }
    return true;
}

QString deleteUserQuestion() { return QStringLiteral("Are you sure you want to delete this user?"); }

QString deleteRestrictQuestion()
{
    return QStringLiteral("Are you sure you want to delete this user from the restricted List");
}

QString deleteNotifyQuestion()
{
    return QStringLiteral("Are you sure you want to delete this user from the Notify List");
}

UserDeletion deleteUser(TMerrowindData& data, UserTalk& talk)
{
    TTable& t = data.UserSettingsTable;
    // There is nothing to delete on an empty table or an unsaved new record. Declined comes back
    // without a message.
    if (!t.hasRecord() || t.state() == DataSetState::Insert)
        return UserDeletion::Declined;
    // Pending edits are dropped so that the rules and the question concern the stored user.
    if (t.state() == DataSetState::Edit)
        t.cancel();
    const StoredUser target = storedUser(data);
    if (const QString why = userActionRefusal(userAdminContext(data), target, UserAction::Delete); !why.isEmpty()) {
        talk.error(why);
        return UserDeletion::Kept;
    }
    // A No is Declined, not Kept, so the caller can tell the administrator's choice from a
    // refusal.
    if (!talk.askStop(deleteUserQuestion()))
        return UserDeletion::Declined;
    try {
        // The table deletes the user's list entries inside the same transaction,
        // after the record's lock.
        t.deleteRecord();
    } catch (const DbError& e) {
        talk.error(QStringLiteral("The user %1 was not deleted; nothing was changed.\n\n%2")
                       .arg(printableText(target.userId), e.message()));
        return UserDeletion::Kept;
    }
    return UserDeletion::Deleted;
}

bool insertListEntry(TMerrowindData& data, UserTalk& talk, TTable& list, const TypedPasswords& typed)
{
    TTable& t = data.UserSettingsTable;
    if (!t.hasRecord()) {
        talk.error(QStringLiteral("Choose a user first."));
        return false;
    }
    const QString id = t.fieldByName(kUserID).asString();
    // A user in insert or edit state must be stored before an entry can refer to him, so he is
    // saved first with the typed passwords; a refused save appends nothing.
    if (t.state() != DataSetState::Browse) {
        if (!saveUser(data, talk, typed))
            return false;
        // A view of the list may have moved the table meanwhile: back to this user.
        if (t.fieldByName(kUserID).asString() != id && !t.locate({kUserID}, {id})) {
            talk.error(QStringLiteral("The user %1 was saved but is no longer listed.").arg(printableText(id)));
            return false;
        }
    }
    // This check catches a user who was already browsing, whom saveUser never checked.
    if (id.trimmed().isEmpty()) {
        talk.error(QStringLiteral("A user needs a user ID."));
        return false;
    }
    // The lists show the user's entries: the new entry among them.
    if (data.ListUserFilter.compare(id, Qt::CaseInsensitive) != 0) {
        // The comparison ignores letter case, so an ID differing only in case keeps the current
        // filter. Otherwise both tables are unfiltered, given the new user and filtered again, so
        // each reapplies it.
        for (TTable* l : {&data.NotifyTable, &data.RestrictTable})
            l->setFiltered(false);
        data.ListUserFilter = id;
        for (TTable* l : {&data.NotifyTable, &data.RestrictTable})
            l->setFiltered(true);
    }
    // The entry is left in insert state with only UserID set; the caller fills in the group and
    // posts.
    if (!list.active())
        list.open();
    list.append();
    list.setValue(kUserID, id);
    return true;
}

} // namespace mw
