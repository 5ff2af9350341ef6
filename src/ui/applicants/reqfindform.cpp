/*
 * Runs the Find Requisitions dialog over the data module's shared requisition table. The grid
 * shows that table through a lazily counted TableModel. Ticking Restrict or choosing a group
 * stores the group in PostingGroupFilter and switches the table's filter on; the destructor
 * switches it off again because other windows use the same table. The rules run on every model
 * reset and record change, so OK follows whether a current requisition exists.
 */
#include "applicants/reqfindform.h"

#include "ui_reqfindform.h"

#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "forms/finddialogs.h"
#include "shared/usertalk.h"
#include "widgets/formbinding.h"
#include "widgets/tablemodel.h"
#include "widgets/tableviewlink.h"

namespace mw {

TReqFindForm::TReqFindForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TReqFindForm>())
    , m_data(dataModule)
    , m_talk(talk)
{
    m_ui->setupUi(this);

    m_model = new TableModel(&m_data.RequestionTable,
                             {{QStringLiteral("JobPostingID"), QStringLiteral("ID")},
                              {QStringLiteral("ReqNumber"), QStringLiteral("Requisition")},
                              {QStringLiteral("PositionTitle"), QStringLiteral("Position Title")},
                              {QStringLiteral("Department")},
                              {QStringLiteral("PositionFilled"), QStringLiteral("Filled")},
                              {QStringLiteral("CloseDate"), QStringLiteral("Close")}},
                             this);
    m_model->setLazyCount(true);
    bindTableView(m_ui->RequisitionGrid, m_model, errorSinkFor(m_talk));

    for (const Choice& c : findRequisitionGroups(m_data))
        m_ui->JobPostingIDCombo->addItem(c.shown, c.id);
    // findData gives -1 when the user's own group is not among those offered, which leaves the
    // combo with nothing chosen.
    m_ui->JobPostingIDCombo->setCurrentIndex(m_ui->JobPostingIDCombo->findData(m_data.LoginData.JobPostingID));

    help.attachWithButton(this, m_ui->buttonsLayout, 2220);

    connect(m_ui->JobPostingIDCombo, &QComboBox::activated, this, &TReqFindForm::JobPostingIDComboClick);
    connect(m_ui->RestrictBox, &QCheckBox::clicked, this, &TReqFindForm::RestrictBoxClick);
    connect(m_ui->RequisitionGrid, &QTableView::doubleClicked, this, &TReqFindForm::OKBClick);
    connect(m_ui->OKB, &QPushButton::clicked, this, &TReqFindForm::OKBClick);
    connect(m_ui->CancelB, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TReqFindForm::applyRules);
    connect(&m_data.RequestionTable, &TTable::recordChanged, this, &TReqFindForm::applyRules);

    // A restricted user starts with Restrict ticked and the filter already applied; the rules
    // context carries Restricted as well.
    if (m_data.LoginData.Restricted) {
        m_ui->RestrictBox->setChecked(true);
        JobPostingIDComboClick();
    }
    applyRules();
}

TReqFindForm::~TReqFindForm()
{
    // A destructor must not throw, so a failure to clear the filter is swallowed here.
    try {
        m_data.RequestionTable.setFiltered(false);
    } catch (const std::exception&) {
        // The caller reads the table again when it needs it.
    }
}

void TReqFindForm::applyRules()
{
    const FindContext context{m_data.RequestionTable.active() && m_data.RequestionTable.hasRecord(),
                              m_data.LoginData.Restricted};
    applyControlStates(this, reqFindRules().states(context));
}

void TReqFindForm::JobPostingIDComboClick()
{
    // While Restrict is unticked, a choice only stays in the combo; it takes effect when the box
    // is ticked.
    if (!m_ui->RestrictBox->isChecked())
        return;
    TTable& t = m_data.RequestionTable;
    // The filter goes off first so the new PostingGroupFilter is picked up when it is switched on
    // again; a choice with an empty identifier leaves the table unfiltered, showing every
    // requisition.
    t.setFiltered(false);
    m_data.PostingGroupFilter = m_ui->JobPostingIDCombo->currentData().toString();
    if (!m_data.PostingGroupFilter.isEmpty())
        t.setFiltered(true);
}

void TReqFindForm::RestrictBoxClick()
{
    if (m_ui->RestrictBox->isChecked())
        JobPostingIDComboClick();
    else
        m_data.RequestionTable.setFiltered(false);
}

void TReqFindForm::OKBClick()
{
    TTable& t = m_data.RequestionTable;
    // Checked here as well because a double-click reaches this slot whatever state the OK button
    // is in.
    if (!t.active() || !t.hasRecord()) {
        m_talk.error(QStringLiteral("No requisition is chosen: choose one in the list."));
        return;
    }
    // Stored before accept() so ReqNumber() is ready when exec() returns.
    m_result = t.fieldByName(QStringLiteral("ReqNumber")).asString();
    accept();
}

} // namespace mw
