/*
 * Fills the group drop-down from groupChoices with each group's id as item data. It starts with
 * nothing chosen, so chosenGroup is empty until the user picks a group, and OK checks that through
 * notifyGroupChoiceError before asking.
 */
#include "mail/resendgroupform.h"

#include "ui_resendgroupform.h"

#include "common/helpsystem.h"
#include "datastore/choices.h"
#include "datastore/merrowinddata.h"
#include "import/notices.h"
#include "shared/usertalk.h"

namespace mw {

TResendGroupForm::TResendGroupForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TResendGroupForm>())
    , m_talk(talk)
{
    m_ui->setupUi(this);

    for (const Choice& c : groupChoices(dataModule))
        m_ui->GroupCombo->addItem(c.shown, c.id);
    // Index -1 leaves no current item, so currentData is an invalid variant and chosenGroup
    // returns an empty string.
    m_ui->GroupCombo->setCurrentIndex(-1);

    help.attachWithButton(this, m_ui->buttonsLayout, 1118);

    connect(m_ui->OKBtn, &QPushButton::clicked, this, &TResendGroupForm::OKBtnClick);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TResendGroupForm::~TResendGroupForm() = default;

QString TResendGroupForm::chosenGroup() const { return m_ui->GroupCombo->currentData().toString(); }

void TResendGroupForm::OKBtnClick()
{
    // On an error the window stays open with the choice unchanged.
    if (const QString error = notifyGroupChoiceError(chosenGroup()); !error.isEmpty()) {
        m_talk.error(error);
        return;
    }
    if (m_talk.ask(notifyQuestion()))
        accept();
}

} // namespace mw
