#include "applicants/commentsform.h"

#include "ui_commentsform.h"

#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"

namespace mw {

const BindingTable& TCommentsForm::bindings()
{
    static const BindingTable rows = {{"CommentsMemo", "Comments"}};
    return rows;
}

TCommentsForm::TCommentsForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TCommentsForm>())
{
    m_ui->setupUi(this);
    m_binding = new FormBinding(this, dataModule.ApplicationTable, bindings(), errorSinkFor(talk), &dataModule);
    connect(m_ui->CloseB, &QPushButton::clicked, this, &TCommentsForm::CloseBClick);
    help.attachWithButton(this, m_ui->buttonsLayout, 2320);
}

TCommentsForm::~TCommentsForm() { delete m_binding; }

void TCommentsForm::CloseBClick()
{
    // Posts only an edit the typing began: an unchanged record stays as it is.
    if (m_binding->post())
        accept();
}

} // namespace mw
