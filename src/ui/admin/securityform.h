#pragma once
// "Security" (File > Security): the security profiles, each a name and one yes/no
// right per controlled operation. Everyone who may open it sees every profile (the
// profile table's filter is off while it lives); only a holder of profile 0 changes
// them, never profile 0 itself, and nobody the Supervisor flag (forms/securityrules.h).
// Insert stores a profile with every right off at once; Delete removes the profile
// at once unless users hold it (access/profileops.h). Close drops what was not
// saved. Modal.

#include "widgets/recordform.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TSecurityForm;
}

namespace mw {

class HelpSystem;
class TMerrowindData;
class UserTalk;

class TSecurityForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSecurityForm)

public:
    TSecurityForm(TMerrowindData& dataModule, UserTalk& talk, HelpSystem& help, QWidget* parent = nullptr);
    ~TSecurityForm() override;

    // SecurityEdit, SecurityIDEdit and a "<field>Box" per right with a caption.
    static const BindingTable& bindings();

private:
    void SaveBClick();
    void InsertBClick();
    void DeleteBClick();

    std::unique_ptr<Ui::TSecurityForm> m_ui;
    TMerrowindData& m_data;
    UserTalk& m_talk;
    RecordForm* m_record = nullptr; // Close, Esc and the close box drop an edit not saved
    bool m_wasFiltered = false;
};

} // namespace mw
