/*
 * Fills a read-only list of logged-in users, one per line, once at construction; OK closes the
 * dialog.
 */
#include "shell/loggedinusersform.h"

#include "ui_loggedinusersform.h"

#include "access/reqpicker.h"

namespace mw {

TLoggedInUsersForm::TLoggedInUsersForm(TMerrowindData& dataModule, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TLoggedInUsersForm>())
{
    m_ui->setupUi(this);
    m_ui->Memo1->setPlainText(loggedInUserLines(dataModule).join(QLatin1Char('\n')));
    connect(m_ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

TLoggedInUsersForm::~TLoggedInUsersForm() = default;

} // namespace mw
