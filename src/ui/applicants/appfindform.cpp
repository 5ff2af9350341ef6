/*
 * Lets the user pick an applicant from the data module's applicant table. The grid reads it
 * lazily, and a typing pause feeds the search text. The radio buttons choose the search field, and
 * the check box switches the filter. Each change refreshes the table only while search is enabled.
 * The OK rule is recomputed on every model reset and record change. OK copies the current
 * ApplicantID into m_result before accepting. The destructor switches the filter off and reads the
 * table again, swallowing any error.
 */
#include "applicants/appfindform.h"

#include "ui_appfindform.h"

#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "forms/finddialogs.h"
#include "shared/usertalk.h"
#include "widgets/formbinding.h"
#include "widgets/tablemodel.h"
#include "widgets/tableviewlink.h"
#include "widgets/typingpause.h"

namespace mw {

TAppFindForm::TAppFindForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TAppFindForm>())
    , m_data(dataModule)
    , m_talk(talk)
{
    m_ui->setupUi(this);
    setApplicantSearch(m_data, ApplicantSearchField::Name);

    m_model = new TableModel(&m_data.ApplicantTable,
                             {{QStringLiteral("ApplicantID"), QStringLiteral("ID")},
                              {QStringLiteral("Name")},
                              {QStringLiteral("Address1"), QStringLiteral("Address Line 1")},
                              {QStringLiteral("Phone")},
                              {QStringLiteral("Soc"), QStringLiteral("SSN")}},
                             this);
    // The row count is not asked for up front, so a large table opens without reading it all.
    m_model->setLazyCount(true);
    bindTableView(m_ui->ApplicantGrid, m_model, errorSinkFor(m_talk));
    // SearchTextChange runs after the pause rather than on each keystroke.
    m_pause = new TypingPause(m_ui->SearchTextEdit, [this] { SearchTextChange(); });

    help.attachWithButton(this, m_ui->buttonsLayout, 3220);

    const std::pair<QRadioButton*, ApplicantSearchField> choices[] = {{m_ui->NameRadio, ApplicantSearchField::Name},
                                                                      {m_ui->IDRadio, ApplicantSearchField::ID},
                                                                      {m_ui->SSNRadio, ApplicantSearchField::SSN},
                                                                      {m_ui->PhoneRadio, ApplicantSearchField::Phone}};
    for (const auto& [button, field] : choices)
        connect(button, &QRadioButton::clicked, this, [this, f = field] { SearchForClick(f); });
    connect(m_ui->EnableSearchBox, &QCheckBox::clicked, this, &TAppFindForm::EnableSearchClick);
    connect(m_ui->ApplicantGrid, &QTableView::doubleClicked, this, &TAppFindForm::OKBClick);
    connect(m_ui->OKB, &QPushButton::clicked, this, &TAppFindForm::OKBClick);
    connect(m_ui->CancelB, &QPushButton::clicked, this, &QDialog::reject);
    // Both signals lead to applyRules, so OK follows whether the grid has a current applicant.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TAppFindForm::applyRules);
    connect(&m_data.ApplicantTable, &TTable::recordChanged, this, &TAppFindForm::applyRules);
    applyRules();
}

TAppFindForm::~TAppFindForm()
{
    // Errors are swallowed because a destructor must not throw.
    try {
        m_data.ApplicantTable.setFiltered(false);
        if (m_data.ApplicantTable.active())
            m_data.ApplicantTable.refresh();
    } catch (const std::exception&) {
        // The caller reads the table again when it needs it.
    }
}

void TAppFindForm::applyRules()
{
    // The first member is true only for an open table with a current row; it drives OK's state.
    const FindContext context{m_data.ApplicantTable.active() && m_data.ApplicantTable.hasRecord(), false};
    applyControlStates(this, appFindRules().states(context));
}

void TAppFindForm::SearchForClick(ApplicantSearchField field)
{
    setApplicantSearch(m_data, field);
    if (m_ui->EnableSearchBox->isChecked())
        m_data.ApplicantTable.refresh();
}

void TAppFindForm::SearchTextChange()
{
    m_data.ApplicantSearchText = m_ui->SearchTextEdit->text();
    if (m_ui->EnableSearchBox->isChecked())
        m_data.ApplicantTable.refresh();
}

void TAppFindForm::EnableSearchClick()
{
    // Text still waiting on the pause is handled first, before the filter is rebuilt.
    m_pause->flush();
    TTable& t = m_data.ApplicantTable;
    // The filter goes off and, when the box is ticked, back on with the text shown. An unticked
    // box leaves the table unfiltered, and both cases read the table again.
    t.setFiltered(false);
    if (m_ui->EnableSearchBox->isChecked()) {
        m_data.ApplicantSearchText = m_ui->SearchTextEdit->text();
        t.setFiltered(true);
    }
    t.refresh();
}

void TAppFindForm::OKBClick()
{
    // Pending typing is applied first, so the current row belongs to the last search.
    m_pause->flush();
    TTable& t = m_data.ApplicantTable;
    if (!t.active() || !t.hasRecord()) {
        m_talk.error(QStringLiteral("No applicant is chosen: search for one and choose it in the list."));
        return;
    }
    // Kept before accept() so ApplicantID() can return it after exec().
    m_result = t.fieldByName(QStringLiteral("ApplicantID")).asString();
    accept();
}

} // namespace mw
