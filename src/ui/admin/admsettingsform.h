#pragma once
// "Administrator Settings": maintain the users (identifier, name, contact data, own
// mail server, security profile, own job posting group, the restrict / notify /
// main-user flags) and, for the user selected, his restrict list and notify list.
// Bound to the data module's user, restrict and notify tables; what the buttons do
// is the core's (access/userops.h), which controls the administrator may use the
// core's rules (forms/admsettingsrules.h). The two password fields are write-only
// and bound to nothing: they never show what is stored, empty keeps the stored
// password. Modal; "Logged In" opens the logged-in users window through
// showLoggedIn, which the opener fills.

#include "widgets/recordform.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TAdmSettingsForm;
}

namespace mw {

class HelpSystem;
class TMerrowindData;
class TTable;
class UserTalk;
struct TypedPasswords;

class TAdmSettingsForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAdmSettingsForm)

public:
    TAdmSettingsForm(TMerrowindData& dataModule, UserTalk& talk, HelpSystem& help, QWidget* parent = nullptr);
    ~TAdmSettingsForm() override;

    static const BindingTable& bindings();
    static const BindingTable& restrictBindings();
    static const BindingTable& notifyBindings();

    // Opens the logged-in users window over this one (nothing by default).
    std::function<void(QWidget* owner)> showLoggedIn;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void activate();
    // The lists show the entries of the user on screen.
    void followUser();
    TypedPasswords typed() const;
    // Forgets what was typed and cleared; shows whether the user has passwords.
    void clearPasswords();
    void showPasswordState();
    // Clear beside a password: the user is to have none.
    void clearPassword(bool logon);

    void InsertBClick();
    void SaveBClick();
    void DeleteBClick();
    // A list's Insert: the user is saved first.
    void ListInsert(RecordForm* list);

    std::unique_ptr<Ui::TAdmSettingsForm> m_ui;
    TMerrowindData& m_data;
    UserTalk& m_talk;
    // Cancel, Esc and the close box drop what was not saved.
    RecordForm* m_record = nullptr;
    RecordForm* m_restrict = nullptr;
    RecordForm* m_notify = nullptr;
    bool m_clearLogon = false;
    bool m_clearSmtp = false;
};

} // namespace mw
