#pragma once
// Who may change which general setting: every field of the settings record needs
// CanChangeSystem, except those of the General page and a few defaults, which
// CanChangeGeneral also allows. The job posting groups and the identifier
// counters need CanChangeSystem; the notify list CanChangeSystem or
// CanChangeGeneral (or CanAddUsers, whose window keeps a user's notify list). The
// General settings window enables its controls by this table, and the settings,
// group, counter and list tables refuse the same writes of a logged-on user.

#include <QString>

namespace mw {

struct TSecurityData;

enum class SettingsRight
{
    System,          // CanChangeSystem
    SystemOrGeneral, // CanChangeSystem or CanChangeGeneral
};

// The right a field of the settings record needs.
SettingsRight settingRight(const QString& field);

bool holdsSettingsRight(const TSecurityData& rights, SettingsRight right);

// Empty when the rights allow changing the setting; else why not, naming it.
QString settingChangeRefusal(const TSecurityData& rights, const QString& field);

} // namespace mw
