#pragma once
// "Find Requisitions": picks a requisition from the requisition table, optionally
// only those of one job posting group. The drop-down offers the groups the user may
// see (every group, or a restricted user's own, forms/finddialogs.h) with his own
// group chosen; a restricted user has "Restrict" ticked for him and cannot clear it.
// OK (or a double-click) is there only while the grid has a current requisition;
// exec() gives Accepted with its number in ReqNumber(), or Rejected. The
// requisition filter is switched off when the dialog goes.

#include <QDialog>

#include <memory>

namespace Ui {
class TReqFindForm;
}

namespace mw {

class HelpSystem;
class TMerrowindData;
class TableModel;
class UserTalk;

class TReqFindForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TReqFindForm)

public:
    TReqFindForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent = nullptr);
    ~TReqFindForm() override;

    // The chosen requisition's number after OK; empty before.
    QString ReqNumber() const { return m_result; }

private:
    void JobPostingIDComboClick();
    void RestrictBoxClick();
    void OKBClick();
    void applyRules();

    std::unique_ptr<Ui::TReqFindForm> m_ui;
    TMerrowindData& m_data;
    UserTalk& m_talk;
    TableModel* m_model = nullptr;
    QString m_result;
};

} // namespace mw
