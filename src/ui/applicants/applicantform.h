#pragma once
// "Applicant Personal Data": browse and search the applicants, edit one applicant's
// personal data and flags, add one with the next identifier, delete one with his
// applications and scanned document, and view his scanned application. Bound to the
// data module's applicant table; what the buttons do is the core's
// (applicants/applicantops.h), which controls the user may use the core's rules
// (forms/applicantrules.h). Modeless and made once: Close only hides it.

#include "widgets/recordform.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TApplicantForm;
}

namespace mw {

class HelpSystem;
class TApplicationViewer;
class TMerrowindData;
class UserTalk;

class TApplicantForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TApplicantForm)

public:
    TApplicantForm(TMerrowindData& dataModule, UserTalk& talk, HelpSystem& help, TApplicationViewer& viewer,
                   QWidget* parent = nullptr);
    ~TApplicantForm() override;

    static const BindingTable& bindings();

    // Reads the tables again and applies the rules; runs whenever the window is activated.
    void FormActivate();

    // The date buttons' calendar: given the day to start from, the chosen day or
    // nothing (Select Date by default).
    std::function<std::optional<QDate>(QDate preset)> pickDate;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void SaveBClick();
    void InsertBClick();
    void DeleteBClick();
    void ApplicationBClick();
    void ActivityBClick();
    void MoveBClick();
    void CloseBClick();
    void SearchForClick();
    void SearchTextEditChange();
    void EnableSearchBoxClick();
    void refreshApplicants();

    std::unique_ptr<Ui::TApplicantForm> m_ui;
    TMerrowindData& m_data;
    UserTalk& m_talk;
    HelpSystem& m_help;
    TApplicationViewer& m_viewer;
    RecordForm* m_record = nullptr;
};

} // namespace mw
