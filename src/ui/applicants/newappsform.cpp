#include "applicants/newappsform.h"

#include "ui_newappsform.h"

#include "applicants/reviewops.h"
#include "common/groupcombo.h"
#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "delivery/applicationviewer.h"
#include "forms/flagcolours.h"
#include "forms/reviewrules.h"
#include "maintenance/flagprocesses.h"
#include "shared/usertalk.h"
#include "widgets/tablemodel.h"
#include "widgets/tableviewlink.h"

#include <QEvent>

namespace mw {

TableModel* makeReviewModel(TMerrowindData& data, QObject* parent)
{
    auto* model =
        new TableModel(&data.ApplicationTable,
                       {GridColumn(QStringLiteral("PostingID"), QStringLiteral("ID"), 80),
                        GridColumn(QStringLiteral("ReqNumber"), QStringLiteral("Requisition"), 90),
                        GridColumn(QStringLiteral("ApplicantID"), QStringLiteral("Applicant ID"), 100),
                        GridColumn(QStringLiteral("Name"), QString(), 220), GridColumn(QStringLiteral("Scanned"))},
                       parent);
    // The list is long: the first rows show without counting them all.
    model->setLazyCount(true);
    model->setRowColour(
        {QStringLiteral("RIF"), QStringLiteral("Veteran"), QStringLiteral("NotRehire")},
        [&data](const QVariantList& v) {
            return applicationColour({v.value(0).toBool(), v.value(1).toBool(), v.value(2).toBool()}, data.SystemInfo);
        });
    return model;
}

void paintFlagColour(QWidget* panel, TMerrowindData& data)
{
    QPalette palette;
    if (const std::optional<QColor> colour =
            applicationColour(currentApplicantFlags(data.ApplicationTable), data.SystemInfo))
        palette.setColor(QPalette::Window, *colour);
    panel->setAutoFillBackground(true);
    panel->setPalette(palette);
}

const BindingTable& TNewAppsForm::bindings()
{
    static const BindingTable rows = {
        {"ApplicantIDEdit", "ApplicantID", readOnly()},
        {"NameEdit", "Name", readOnly()},
        {"VeteranBox", "Veteran", readOnly()},
        {"RIFBox", "RIF", readOnly()},
        {"RIFExpires", "RIFExpires", readOnly()},
        {"NotRehireBox", "NotRehire", readOnly()},
        {"NotRehireExpires", "NotRehireExpires", readOnly()},
        {"CommentsMemo", "Comments"},
    };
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
    m_scope = std::make_unique<ReviewScope>(dataModule);
    m_binding = new FormBinding(this, dataModule.ApplicationTable, bindings(), errorSinkFor(talk), &dataModule);
    m_model = makeReviewModel(dataModule, this);
    m_gridLink = bindTableView(m_ui->ApplicationGrid, m_model, errorSinkFor(talk));
    fillGroupCombo(m_ui->PostingGroupCombo, dataModule, talk, m_scope->group());

    connect(&dataModule.ApplicationTable, &TTable::recordChanged, this, &TNewAppsForm::applyRules);
    connect(m_ui->PostingGroupCombo, &QComboBox::activated, this, &TNewAppsForm::PostingGroupComboClick);
    connect(m_ui->ApproveB, &QPushButton::clicked, this, [this] { decide(true); });
    connect(m_ui->RejectB, &QPushButton::clicked, this, [this] { decide(false); });
    connect(m_ui->SaveB, &QPushButton::clicked, this, &TNewAppsForm::SaveBClick);
    connect(m_ui->ApplicationB, &QPushButton::clicked, this, &TNewAppsForm::ApplicationBClick);
    connect(m_ui->ApplicationGrid, &QAbstractItemView::doubleClicked, this, &TNewAppsForm::ApplicationBClick);
    connect(m_ui->ApproveAllB, &QPushButton::clicked, this, &TNewAppsForm::ApproveAllBClick);
    connect(m_ui->CloseB, &QPushButton::clicked, this, &QDialog::reject);
    help.attachWithButton(this, m_ui->buttonsLayout, 2210);
    applyRules();
}

TNewAppsForm::~TNewAppsForm()
{
    // Giving the table back moves it: nothing of this window may answer then.
    disconnect(&m_data.ApplicationTable, nullptr, this, nullptr);
    // The binding and the grid go before the scope gives the table back.
    delete m_binding;
    delete m_model;
    m_scope.reset();
}

bool TNewAppsForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(e);
}

void TNewAppsForm::FormActivate()
{
    if (m_binding->editing())
        return; // reading the table again would drop what is being typed
    try {
        m_data.ApplicationTable.refresh();
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    applyRules();
}

void TNewAppsForm::applyRules()
{
    TTable& t = m_data.ApplicationTable;
    ReviewFormContext context;
    context.rights = m_data.SecurityData;
    context.allowNotRehireSend = m_data.SystemInfo.AllowNotRehireSend;
    context.hasRecord = t.active() && t.hasRecord();
    context.notRehire = currentApplicantFlags(t).notRehire;
    if (!m_binding->editing())
        applyControlStates(this, newAppsFormRules().states(context));
    paintFlagColour(m_ui->DetailGroup, m_data);
}

void TNewAppsForm::decide(bool approve)
{
    if (!m_binding->commit())
        return;
    reviewApplication(m_data, m_talk, approve);
    applyRules();
    m_gridLink->showCurrent();
    m_ui->ApplicationGrid->setFocus();
}

void TNewAppsForm::PostingGroupComboClick()
{
    if (!m_binding->post())
        return;
    try {
        chooseReviewGroup(m_data, chosenGroup(m_ui->PostingGroupCombo));
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    applyRules();
}

void TNewAppsForm::SaveBClick()
{
    if (m_binding->post())
        FormActivate();
}

void TNewAppsForm::ApplicationBClick()
{
    TTable& t = m_data.ApplicationTable;
    if (m_viewer && t.hasRecord())
        m_viewer->ViewApplication(t.value(QStringLiteral("ApplicantID")).toString());
}

void TNewAppsForm::ApproveAllBClick()
{
    if (!m_binding->post())
        return;
    ApproveAllScanned(m_data, m_talk, QString(), chosenGroup(m_ui->PostingGroupCombo));
    FormActivate();
}

} // namespace mw
