/*
 * Fills the user drop-down from userChoices with each user's id as item data. It starts with
 * nothing chosen, so chosenUser is empty until a pick, and OK checks that through
 * notifyUserChoiceError before asking.
 */
#include "mail/resendlistform.h"

#include "ui_resendlistform.h"

#include "common/helpsystem.h"
#include "datastore/choices.h"
#include "datastore/merrowinddata.h"
#include "import/notices.h"
#include "shared/usertalk.h"

namespace mw {

TResendListForm::TResendListForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TResendListForm>())
    , m_talk(talk)
{
    m_ui->setupUi(this);

    for (const Choice& c : userChoices(dataModule))
        m_ui->UserCombo->addItem(c.shown, c.id);
    // Index -1 leaves no current item, so currentData is an invalid variant and chosenUser returns
    // an empty string.
    m_ui->UserCombo->setCurrentIndex(-1);

    help.attachWithButton(this, m_ui->buttonsLayout, 1115);

    connect(m_ui->OKBtn, &QPushButton::clicked, this, &TResendListForm::OKBtnClick);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TResendListForm::~TResendListForm() = default;

QString TResendListForm::chosenUser() const { return m_ui->UserCombo->currentData().toString(); }

void TResendListForm::OKBtnClick()
{
    // On an error the window stays open with the choice unchanged.
    if (const QString error = notifyUserChoiceError(chosenUser()); !error.isEmpty()) {
        m_talk.error(error);
        return;
    }
    if (m_talk.ask(notifyQuestion()))
        accept();
}

} // namespace mw
