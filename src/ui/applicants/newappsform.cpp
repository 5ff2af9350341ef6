/*
 * Builds the New Applicants dialog on a RecordForm over the application table, and also provides
 * the grid, model and panel helpers that the other review list shares. The window creates a
 * ReviewScope, gives it to the RecordForm to hold, and binds the grid, detail fields and rules.
 * Group choice, Approve, Reject and Approve All each post or commit the pending edit first and
 * then call the review operations. The rules are then applied again, so the buttons and the flag
 * colour follow the new current application.
 */
#include "applicants/newappsform.h"

#include "ui_newappsform.h"

#include "applicants/reviewops.h"
#include "common/groupcombo.h"
#include "common/recordformservices.h"
#include "datastore/merrowinddata.h"
#include "delivery/applicationviewer.h"
#include "forms/flagcolours.h"
#include "forms/reviewrules.h"
#include "maintenance/flagprocesses.h"
#include "shared/usertalk.h"
#include "widgets/tablemodel.h"
#include "widgets/tableviewlink.h"

namespace mw {

// Gives the name, the three flags and the two expiry dates, all read-only, in the order the
// bindings list them.
BindingTable applicantFlagRows()
{
    return {
        {"NameEdit", "Name", readOnly()},
        {"VeteranBox", "Veteran", readOnly()},
        {"RIFBox", "RIF", readOnly()},
        {"RIFExpires", "RIFExpires", readOnly()},
        {"NotRehireBox", "NotRehire", readOnly()},
        {"NotRehireExpires", "NotRehireExpires", readOnly()},
    };
}

QVector<GridColumn> reviewColumns()
{
    return {GridColumn(QStringLiteral("PostingID"), QStringLiteral("ID"), 80),
            GridColumn(QStringLiteral("ReqNumber"), QStringLiteral("Requisition"), 90),
            GridColumn(QStringLiteral("ApplicantID"), QStringLiteral("Applicant ID"), 100),
            GridColumn(QStringLiteral("Name"), QString(), 220), GridColumn(QStringLiteral("Scanned"))};
}

void setUpReviewModel(TableModel* model, TMerrowindData& data)
{
    // The list is long: the first rows show without counting them all.
    model->setLazyCount(true);
    // The three fields reach the lambda in the listed order (RIF, Veteran, NotRehire) and are
    // passed on in that same order; data is captured by reference, so the data module must outlive
    // the model.
    model->setRowColour(
        {QStringLiteral("RIF"), QStringLiteral("Veteran"), QStringLiteral("NotRehire")},
        [&data](const QVariantList& v) {
            return applicationColour({v.value(0).toBool(), v.value(1).toBool(), v.value(2).toBool()}, data.SystemInfo);
        });
}

void paintFlagColour(QWidget* panel, TMerrowindData& data)
{
    // A fresh default palette is built on each call, so a panel whose application has no flag
    // colour goes back to the normal colour instead of keeping the previous one.
    QPalette palette;
    if (const std::optional<QColor> colour =
            applicationColour(currentApplicantFlags(data.ApplicationTable), data.SystemInfo))
        palette.setColor(QPalette::Window, *colour);
    // Without auto-fill the Window colour of the palette is not painted behind a plain widget.
    panel->setAutoFillBackground(true);
    panel->setPalette(palette);
}

const BindingTable& TNewAppsForm::bindings()
{
    // Built once on the first call: the identifier, then the applicant's flag rows, then Comments,
    // which is the only row not marked read-only.
    static const BindingTable rows = BindingTable{{"ApplicantIDEdit", "ApplicantID", readOnly()}}
                                     << applicantFlagRows() << BindingRow{"CommentsMemo", "Comments"};
    return rows;
}

TNewAppsForm::TNewAppsForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, TApplicationViewer* viewer,
                           QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TNewAppsForm>())
    , m_data(dataModule)
    , m_talk(talk)
    , m_viewer(viewer)
{
    m_ui->setupUi(this);
    // The scope is made before the RecordForm so that its group can preselect the combo; ownership
    // passes to the RecordForm below, and m_scope keeps only a plain pointer.
    auto scope = std::make_unique<ReviewScope>(dataModule);
    m_scope = scope.get();
    m_record = new RecordForm(RecordFormSetup(this, dataModule.ApplicationTable, bindings(), SessionEnd::Post)
                                  .withGrid(m_ui->ApplicationGrid, reviewColumns())
                                  .withRules([this] { return newAppsFormRules().states(reviewFormContext(m_data)); },
                                             [this] { paintFlagColour(m_ui->DetailGroup, m_data); })
                                  .withRefresh([this] {
                                      try {
                                          // A failed re-read is reported here instead of leaving
                                          // the refresh callback as an exception.
                                          m_data.ApplicationTable.refresh();
                                      } catch (const DbError& e) {
                                          m_talk.error(e.message());
                                      }
                                  })
                                  .withHelp(2210, m_ui->buttonsLayout),
                              recordFormServices(dataModule, talk, help, this));
    m_record->hold(std::move(scope));
    setUpReviewModel(m_record->model(), dataModule);
    fillGroupCombo(m_ui->PostingGroupCombo, dataModule, talk, m_scope->group());

    connect(m_ui->PostingGroupCombo, &QComboBox::activated, this, &TNewAppsForm::PostingGroupComboClick);
    connect(m_ui->ApproveB, &QPushButton::clicked, this, [this] { decide(true); });
    connect(m_ui->RejectB, &QPushButton::clicked, this, [this] { decide(false); });
    connect(m_ui->SaveB, &QPushButton::clicked, this, &TNewAppsForm::SaveBClick);
    connect(m_ui->ApplicationB, &QPushButton::clicked, this, &TNewAppsForm::ApplicationBClick);
    connect(m_ui->ApplicationGrid, &QAbstractItemView::doubleClicked, this, &TNewAppsForm::ApplicationBClick);
    connect(m_ui->ApproveAllB, &QPushButton::clicked, this, &TNewAppsForm::ApproveAllBClick);
    connect(m_ui->CloseB, &QPushButton::clicked, this, &QDialog::close);
    m_record->applyRules(true);
}

TNewAppsForm::~TNewAppsForm() = default;

void TNewAppsForm::FormActivate() { m_record->activate(); }

void TNewAppsForm::decide(bool approve)
{
    // If the pending edit cannot be committed, no decision is recorded.
    if (!m_record->commit())
        return;
    reviewApplication(m_data, m_talk, approve);
    m_record->applyRules();
    // The decision moves the table's current record, so the grid is scrolled to it again before
    // focus returns to the grid.
    m_record->gridLink()->showCurrent();
    m_ui->ApplicationGrid->setFocus();
}

void TNewAppsForm::PostingGroupComboClick()
{
    // If the post fails the list is not reloaded, even though the combo already shows the new
    // choice.
    if (!m_record->post())
        return;
    try {
        // A database error is reported, and the rules are still applied to whatever state the
        // table is in.
        chooseReviewGroup(m_data, chosenGroup(m_ui->PostingGroupCombo));
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    m_record->applyRules();
}

void TNewAppsForm::SaveBClick()
{
    // A successful save re-reads the tables and applies the rules through FormActivate.
    if (m_record->save())
        FormActivate();
}

void TNewAppsForm::ApplicationBClick()
{
    TTable& t = m_data.ApplicationTable;
    // The viewer pointer may be null; in that case, or when there is no current application,
    // nothing opens.
    if (m_viewer && t.hasRecord())
        m_viewer->ViewApplication(t.value(QStringLiteral("ApplicantID")).toString());
}

void TNewAppsForm::ApproveAllBClick()
{
    if (!m_record->post())
        return;
    // Posts first, then approves the chosen group's scanned applications, then re-reads so that
    // the approved ones leave the list.
    ApproveAllScanned(m_data, m_talk, QString(), chosenGroup(m_ui->PostingGroupCombo));
    FormActivate();
}

} // namespace mw
