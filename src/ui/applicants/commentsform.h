#pragma once
// "Comments For Applicant": the comments of the data module's current application.
// Close saves them when they were changed, and only then, so that an application
// merely looked at is not stamped; a save that fails keeps the window open with
// what was typed. Modal, made by the review window and released afterwards.

#include "widgets/recordform.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TCommentsForm;
}

namespace mw {

class HelpSystem;
class TMerrowindData;
class UserTalk;

class TCommentsForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCommentsForm)

public:
    TCommentsForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent = nullptr);
    ~TCommentsForm() override;

    static const BindingTable& bindings();

private:
    void CloseBClick();

    std::unique_ptr<Ui::TCommentsForm> m_ui;
    RecordForm* m_record = nullptr;
};

} // namespace mw
