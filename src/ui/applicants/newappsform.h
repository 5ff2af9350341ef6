#pragma once
// "New Applicants": the applications nobody has reviewed yet, of the job posting
// group chosen below the list (or of every group the user may see), with the
// applicant's flags and the comments beside them; Approve and Reject decide the
// current one and move on to the next, Approve All approves the group's scanned
// applications. Works on the data module's application table inside a ReviewScope
// (applicants/reviewops.h), which the window holds for its life; the rules are
// forms/reviewrules.h. Modal, made by its menu command and released afterwards.

#include "widgets/recordform.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TNewAppsForm;
}

namespace mw {

class HelpSystem;
class ReviewScope;
class TApplicationViewer;
class TMerrowindData;
class TableModel;
class TableViewLink;
class UserTalk;

class TNewAppsForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TNewAppsForm)

public:
    TNewAppsForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, TApplicationViewer* viewer,
                 QWidget* parent = nullptr);
    ~TNewAppsForm() override;

    static const BindingTable& bindings();
    void FormActivate();

private:
    void decide(bool approve);
    void PostingGroupComboClick();
    void SaveBClick();
    void ApplicationBClick();
    void ApproveAllBClick();

    std::unique_ptr<Ui::TNewAppsForm> m_ui;
    TMerrowindData& m_data;
    UserTalk& m_talk;
    TApplicationViewer* m_viewer;
    RecordForm* m_record = nullptr;
    ReviewScope* m_scope = nullptr; // held by the host
};

// The review lists' shared parts: the grid's columns over the unreviewed
// applications, its rows coloured by the applicants' flags and read as the view
// scrolls, and a panel painted in the current application's flag colour (the normal
// colour without a flag).
QVector<GridColumn> reviewColumns();
// The application's applicant as the lists show him, never edited: his name and flags.
BindingTable applicantFlagRows();
void setUpReviewModel(TableModel* model, TMerrowindData& data);
void paintFlagColour(QWidget* panel, TMerrowindData& data);

} // namespace mw
