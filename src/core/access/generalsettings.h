#pragma once
// What the General settings window's OK does, and what it shows besides the bound
// settings record: the two identifier counters, the three flag colours and the
// two write-only passwords. saveGeneralSettings checks everything first (numbers,
// ports, layout values, the counters as typed, the rights of the logged-on user)
// and then stores the settings record, the colours, a password typed or cleared
// and each counter the user changed, in one transaction: a refusal or a failure
// stores nothing. A counter left as shown is not written, so numbers another
// workstation takes meanwhile are kept. Nothing here opens a window.

#include <QString>

#include <optional>

namespace mw {

class Database;
class TMerrowindData;
class UserTalk;

struct StartNumbers
{
    QString applicant;   // AppStart, as digits
    QString requisition; // ReqStart, as digits
};

// The counters as stored now.
StartNumbers readStartNumbers(Database& db);

// A write-only password: what was typed (empty keeps the stored one) or cleared.
struct PasswordEdit
{
    QString typed;
    bool clear = false;
};

struct GeneralSettingsEdit
{
    StartNumbers shown; // as read when the window opened
    StartNumbers typed; // as the window holds them now
    // A colour only when the user chose one: a swatch left alone is not stored.
    std::optional<int> vetColor, rifColor, notRehireColor;
    PasswordEdit smtpPassword, ftpPassword;
};

// Why the values cannot be stored, naming the first field at fault; empty when
// they can. Reads the settings record's current (edited) values.
QString generalSettingsFault(TMerrowindData& data, const GeneralSettingsEdit& edit);

// Stores the edited settings record (in editing or not) with the edit's colours,
// passwords and changed counters, as one unit. Refused: told, nothing stored, the
// record stays in editing. Failed while storing: told, nothing stored, the record
// shows what is stored. Whether it was stored.
bool saveGeneralSettings(TMerrowindData& data, UserTalk& talk, const GeneralSettingsEdit& edit);

// Whether a password is stored in the field (SMTPPassword, FTPPassword): what the
// window may say about it instead of showing it.
bool passwordStored(TMerrowindData& data, const QString& field);

} // namespace mw
