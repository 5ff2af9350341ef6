/*
 * Asks the user to pick one group from the permitted group choices, each entry keeping its id as
 * item data. Load accepts the dialog and Cancel rejects it; chosenGroup then gives the picked
 * entry's id.
 */
#include "web/getpostingidform.h"

#include "ui_getpostingidform.h"

#include "common/helpsystem.h"
#include "datastore/choices.h"
#include "datastore/merrowinddata.h"

namespace mw {

TGetPostingIDForm::TGetPostingIDForm(TMerrowindData& dataModule, HelpSystem& help, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TGetPostingIDForm>())
{
    m_ui->setupUi(this);

    // A restricted user sees his permitted groups only (none when he has none).
    for (const Choice& c : permittedGroupChoices(dataModule))
        m_ui->PostingCombo->addItem(c.shown, c.id);
    // No entry starts chosen, so Load stays disabled until the user picks one; an empty list
    // leaves it disabled.
    m_ui->PostingCombo->setCurrentIndex(-1);
    m_ui->LoadWebBtn->setEnabled(false);

    help.attachWithButton(this, m_ui->buttonsLayout, 4655);

    connect(m_ui->PostingCombo, &QComboBox::currentIndexChanged, m_ui->LoadWebBtn,
            [this](int index) { m_ui->LoadWebBtn->setEnabled(index >= 0); });
    connect(m_ui->LoadWebBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TGetPostingIDForm::~TGetPostingIDForm() = default;

// With no current entry the data is an invalid QVariant, so the result is an empty string.
QString TGetPostingIDForm::chosenGroup() const { return m_ui->PostingCombo->currentData().toString(); }

} // namespace mw
