/*
 * Decides whether a user's security data allows changing a named settings field. settingRight
 * sorts the field into the right it needs, holdsSettingsRight tests that right against the user's
 * flags, and settingChangeRefusal combines the two into either an empty string or a message that
 * names the field.
 */
#include "datastore/settingsrights.h"

#include "datastore/logindata.h"

#include <QSet>

namespace mw {

SettingsRight settingRight(const QString& field)
{
    // The General page, the export message, the not-rehirable defaults.
    static const QSet<QString> general = {
        QStringLiteral("PurgeDays"),
        QStringLiteral("CustomMemo"),
        QStringLiteral("ExemptFiles"),
        QStringLiteral("NonExemptFiles"),
        QStringLiteral("FileExt"),
        QStringLiteral("DefaultDirForFiles"),
        QStringLiteral("MakeAppFlow"),
        QStringLiteral("ExportAsExcel"),
        QStringLiteral("InformUsers"),
        QStringLiteral("DeleteInvalid"),
        QStringLiteral("AllowAutoLogin"),
        QStringLiteral("AllowLogin"),
        QStringLiteral("DefaultContinueMessage"),
        QStringLiteral("NotRehireDays"),
        QStringLiteral("AutoProcessNotHire"),
        QStringLiteral("AllowNotRehireSend"),
    };
    // The lookup is exact and case-sensitive. Any name not in the set, including one with
    // different case, falls to System, the stricter right.
    return general.contains(field) ? SettingsRight::SystemOrGeneral : SettingsRight::System;
}

bool holdsSettingsRight(const TSecurityData& rights, SettingsRight right)
{
    // CanChangeSystem alone passes every field, while CanChangeGeneral passes only SystemOrGeneral
    // ones. For example, a user with only CanChangeGeneral may change "PurgeDays" but is refused
    // "SMTPServer".
    return rights.CanChangeSystem || (right == SettingsRight::SystemOrGeneral && rights.CanChangeGeneral);
}

QString settingChangeRefusal(const TSecurityData& rights, const QString& field)
{
    if (holdsSettingsRight(rights, settingRight(field)))
        return QString();
    return QStringLiteral("Your security profile does not allow you to change the setting %1.").arg(field);
}

} // namespace mw
