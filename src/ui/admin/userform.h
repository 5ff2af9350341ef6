#pragma once
// "User Settings" (File > User Settings): the logged-on user changes his own contact
// data and password and sees his profile, his job posting group, his flags and his
// notify and restrict lists. A record form over the user table, filtered to him while
// the window lives (and the notify and restrict lists to his entries); his
// identifier, name, group and profile are read-only. The password edits are bound
// to nothing and show "*": OK stores only the new password's hash (access/usersettings.h).
// The caller reads the user's data again after the window closes.

#include "widgets/recordform.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TUserForm;
}

namespace mw {

class HelpSystem;
class TMerrowindData;
class UserTalk;

class TUserForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TUserForm)

public:
    TUserForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent = nullptr);
    ~TUserForm() override;

    static const BindingTable& bindings();

private:
    void FormActivate();
    void OKBClick();

    std::unique_ptr<Ui::TUserForm> m_ui;
    TMerrowindData& m_data;
    UserTalk& m_talk;
    RecordForm* m_record = nullptr; // Cancel, Esc and the close box drop the edit
};

} // namespace mw
