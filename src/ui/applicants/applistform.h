#pragma once
// "Applicants For a Requisition": the applications of one requisition, where HR staff
// review and approve them, set the applied, interview and sent dates, attach one to
// another applicant, add or delete one, send them to the department, print the
// requisition's status report and keep its web pages current.
//
// The opener sets the data module's filters around it (RequisitionApplicationsScope,
// applicants/applicationeditor.h) and shows it modally:
//     RequisitionApplicationsScope scope(dataModule, reqNumber);
//     TAppListForm form(dataModule, help, talk, services, this);
//     form.exec();
// The window shows the requisition table's current record and the application table
// as filtered; the operations and their checks are the core's ApplicationEditor, the
// rules of the controls forms/applistrules.h, applied at each activation and whenever
// the current application changes (with the Detail group's colour from the applicant's
// flags). Other areas' windows (export, report preview, upload window, extra files,
// the document viewer) are reached only through the services the opener gives; a
// button whose service is empty does nothing.

#include "common/requisitionservices.h"
#include "widgets/recordform.h"

#include <QDialog>

#include <functional>
#include <memory>

class QUrl;

namespace Ui {
class TAppListForm;
}

namespace mw {

class ApplicationEditor;
class FormBinding;
class HelpSystem;
class TableModel;
class TMerrowindData;
class UserTalk;

class TAppListForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAppListForm)

public:
    TAppListForm(TMerrowindData& data, HelpSystem& help, UserTalk& talk, const RequisitionServices& services,
                 QWidget* parent = nullptr);
    ~TAppListForm() override;

    // The application table's bindings and the requisition table's (all display only).
    static const BindingTable& bindings();
    static const BindingTable& requisitionBindings();
    void FormActivate();

    // Opens an address in the browser (an http or https address only reaches it).
    std::function<void(const QUrl&)> openUrl;
    // The modal dialogs the window opens (Find Applicant, Applicant Data View): shown
    // and their result given; a test answers them.
    std::function<int(QDialog&)> showModal;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The rules and the Detail group's colour for the current application.
    bool postFirst();
    void UnreviewedBoxClick(bool checked);
    void ApprovedBoxClick(bool checked);
    void SaveBClick();
    void InsertBClick();
    void DeleteBClick();
    void FindApplicantBClick();
    void ApplicantInfoBClick();
    void ApplicationBClick();
    void ResetInterviewBClick();
    void sendClick(int which);
    void ReloadWebBClick();
    void ViewWebBClick();
    void ApproveAllBClick();
    void UnapproveBClick();
    void ReportBClick();
    void ExportBClick();

    std::unique_ptr<Ui::TAppListForm> m_ui;
    TMerrowindData& m_data;
    HelpSystem& m_help;
    UserTalk& m_talk;
    RequisitionServices m_services;
    RecordForm* m_record = nullptr;
    ApplicationEditor* m_list = nullptr; // held by the host
};

} // namespace mw
