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

#include "widgets/formbinding.h"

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
class TableViewLink;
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
    void reject() override;

private:
    void activate();
    void applyRules();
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
    void ListInsert(TTable& list, FormBinding* binding);
    void ListDelete(TTable& list, const QString& question);
    void ListSave(FormBinding* binding);

    std::unique_ptr<Ui::TAdmSettingsForm> m_ui;
    TMerrowindData& m_data;
    UserTalk& m_talk;
    FormBinding* m_binding = nullptr;
    FormBinding* m_restrictBinding = nullptr;
    FormBinding* m_notifyBinding = nullptr;
    TableViewLink* m_gridLink = nullptr;
    QList<NamedState> m_appliedStates;
    bool m_clearLogon = false;
    bool m_clearSmtp = false;
};

} // namespace mw
