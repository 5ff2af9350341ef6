#include "forms/admsettingsrules.h"

#include "datastore/merrowinddata.h"

namespace mw {

namespace {

using C = const AdmSettingsContext&;

bool allowed(C c, UserAction action) { return c.hasRecord && userActionRefusal(c.me, c.user, action).isEmpty(); }

// The user's fields: any change of the user on screen.
ControlState userField(C c) { return writableIf(allowed(c, c.user.stored ? UserAction::Edit : UserAction::Insert)); }

ControlState userButton(C c) { return enabledIf(allowed(c, c.user.stored ? UserAction::Edit : UserAction::Insert)); }

// A user's lists belong to a user there is and that may be changed. An entry may be
// added for a user being inserted (he is saved first); the entries shown are
// changed only for a stored user, since until then they are another user's.
ControlState listControl(C c) { return enabledIf(allowed(c, UserAction::Edit)); }
ControlState listEntryControl(C c) { return enabledIf(c.user.stored && allowed(c, UserAction::Edit)); }

} // namespace

const RuleTable<AdmSettingsContext>& admSettingsRules()
{
    static const RuleTable<AdmSettingsContext> rules = {
        {"UserIDEdit",
         [](C c) { return writableIf(allowed(c, c.user.stored ? UserAction::ChangeId : UserAction::Insert)); }},
        {"UserNameEdit", userField},
        {"PasswordEdit", userField},
        {"PasswordClearB", userButton},
        {"SMTPServerEdit", userField},
        {"SMTPPortSpin", userField},
        {"SMTPSecurityGroup", userField},
        {"SMTPUserNameEdit", userField},
        {"SMTPPasswordEdit", userField},
        {"SMTPPasswordClearB", userButton},
        {"EMailAddressEdit", userField},
        {"ForwardJobToEdit", userField},
        {"PhoneEdit", userField},
        {"FAXEdit", userField},
        {"SecurityCombo",
         [](C c) { return writableIf(allowed(c, c.user.stored ? UserAction::ChangeProfile : UserAction::Insert)); }},
        {"JobPostingIDCombo", userField},
        {"RestrictedBox", userField},
        {"NotifyAllBox", userField},
        {"MainUserBox", userField},
        {"SaveB", [](C c) { return enabledIf(allowed(c, c.user.stored ? UserAction::Edit : UserAction::Insert)); }},
        {"InsertB", [](C c) { return enabledIf(c.me.canAddUsers); }},
        {"DeleteB", [](C c) { return enabledIf(c.user.stored && allowed(c, UserAction::Delete)); }},
        {"RestrictJobPostingIDCombo", listEntryControl},
        {"RestrictInsertB", listControl},
        {"RestrictDeleteB", listEntryControl},
        {"RestrictSaveB", listEntryControl},
        {"NotifyJobPostingIDCombo", listEntryControl},
        {"NotifyInsertB", listControl},
        {"NotifyDeleteB", listEntryControl},
        {"NotifySaveB", listEntryControl},
    };
    return rules;
}

AdmSettingsContext admSettingsContext(TMerrowindData& data)
{
    AdmSettingsContext c;
    c.me = userAdminContext(data);
    c.hasRecord = data.UserSettingsTable.hasRecord();
    c.user = storedUser(data);
    return c;
}

} // namespace mw
