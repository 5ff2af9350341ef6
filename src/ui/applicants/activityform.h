#pragma once
// "Applicant Activity": the applications of one applicant, one row per requisition
// applied for, where the user reviews and approves them, sets the applied and
// interview dates, attaches one to another requisition, adds or deletes one, sends
// one to the department and views the scanned application.
//
// Made for one applicant and shown modally:
//     TActivityForm form(dataModule, help, talk, applicantId, this);
//     form.exec();
// The applicant is exactly the one of that identifier. The window works on the data
// module's application table (the table rules stamp what it posts) filtered to the
// applicant, and gives the table back, filter and current record, when it goes; the
// applicant table is not touched (the applicant is read by a query), so the opener's
// current applicant and pending edit stay as they were. The operations and their
// checks are the core's (applicants/applicationeditor.h); the rules of the controls are
// forms/activityrules.h. A change is posted by Save, a move to another application or
// Close; Esc drops it.
//
// Seams the opener fills: sendApplication (the department send, given the
// requisition number and the applicant identifier), viewApplication (the scanned
// application, given the applicant identifier) and findRequisition (the Find
// Requisitions dialog: the chosen number from the one shown, nothing on Cancel).
// Without findRequisition the find button is hidden and the number is typed.

#include "widgets/recordform.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TActivityForm;
}

namespace mw {

class ApplicationEditor;
class HelpSystem;
class TMerrowindData;
class UserTalk;

class TActivityForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TActivityForm)

public:
    TActivityForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, const QString& applicantId,
                  QWidget* parent = nullptr);
    ~TActivityForm() override;

    static const BindingTable& bindings();
    void FormActivate();

    std::function<void(const QString& reqNumber, const QString& applicantId)> sendApplication;
    std::function<void(const QString& applicantId)> viewApplication;
    std::function<std::optional<QString>(const QString& reqNumber)> findRequisition;

private:
    void showApplicant();
    bool postFirst();
    void SaveBClick();
    void ApplicationBClick();
    void SendBClick();
    void DeleteBClick();
    void InsertBClick();
    void FindReqBClick();
    void ResetInterviewBClick();
    void ApprovedBoxClick(bool checked);

    std::unique_ptr<Ui::TActivityForm> m_ui;
    TMerrowindData& m_data;
    UserTalk& m_talk;
    RecordForm* m_record = nullptr;
    ApplicationEditor* m_activity = nullptr; // held by the host
};

} // namespace mw
