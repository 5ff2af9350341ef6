#pragma once
// "Job Requisition": browse and maintain the requisitions (the job, the department
// contact and its delivery options, the indicators the clean-up processes act on),
// and from here send a requisition's applications and forms to the department,
// approve its scanned applications, export its data, open the list of its
// applicants, add one with the next number and delete one. Bound to the data
// module's requisition table; what the buttons do is the core's
// (applicants/requisitionops.h, delivery/sendops.h, maintenance/flagprocesses.h),
// which controls the user may use the core's rules (forms/jobreqrules.h). Every
// button acts on the requisition on screen as saved: a pending edit is posted
// first. Modeless and made once: Close only hides it.
//
// The list shows the requisitions of the job posting group chosen below it while
// "Restrict" is ticked (every group whose identifier begins with it), otherwise all;
// a user restricted to his groups sees only those, whatever is chosen. Windows of
// other areas (export, Extra Files) are reached through the RequisitionServices
// the opener gives.

#include "common/requisitionservices.h"
#include "widgets/recordform.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TJobReqFomr;
}

namespace mw {

class HelpSystem;
class SendOperations;
class TMerrowindData;
class UserTalk;

class TJobReqFomr final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TJobReqFomr)

public:
    TJobReqFomr(TMerrowindData& dataModule, UserTalk& talk, HelpSystem& help, RequisitionServices services,
                QWidget* parent = nullptr);
    ~TJobReqFomr() override;

    static const BindingTable& bindings();

    // Reads the tables again and applies the rules; runs whenever the window is activated.
    void FormActivate();

    // The date buttons' calendar: given the day to start from, the chosen day or
    // nothing (Select Date by default).
    std::function<std::optional<QDate>(QDate preset)> pickDate;
    // Opens a web address the user double-clicked (the desktop's browser by default).
    std::function<void(const QString& address)> openAddress;
    // Shows the applicants of the requisition (the Applicants window by default).
    std::function<void(const QString& reqNumber)> showApplicants;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Sets the list's filter from "Restrict" and the group chosen.
    void applyGroupFilter();
    void fillGroups();
    QString chosenGroup() const;
    QString shownNumber() const;
    // Posts a pending edit; false (told) when the post failed.
    bool postFirst();
    void showFileCount();
    // Runs one of the department sends on the requisition on screen, as saved: the
    // pending edit posted, the user's mail set up and the question, when there is
    // one, answered Yes. Then reads the applications and requisitions again and
    // returns to the requisition.
    void send(const QString& question, const std::function<void(SendOperations&)>& operation);
    void afterSend(qint64 place);

    void PostingGroupComboClick();
    void RestrictBoxClick();
    void SendAsEMailBoxClick(bool checked);
    void IndicatorClick(const QString& field, bool checked);
    void WebAddressEditDblClick();
    void AllJobsBClick();
    void AllApplicantsBClick();
    void UnsentBClick();
    void InitialFormsBClick();
    void FinalFormsBClick();
    void ExtraFilesBClick();
    void ApproveAllBClick();
    void DeleteBClick();
    void InsertBClick();
    void SaveBClick();
    void ApplicantsBClick();
    void ExportBClick();
    void CloseBClick();

    std::unique_ptr<Ui::TJobReqFomr> m_ui;
    TMerrowindData& m_data;
    UserTalk& m_talk;
    HelpSystem& m_help;
    RequisitionServices m_services;
    RecordForm* m_record = nullptr;
};

} // namespace mw
