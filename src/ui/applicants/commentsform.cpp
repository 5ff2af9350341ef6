/*
 * Binds the memo to the current application's Comments field through a RecordForm with help topic
 * 2320. Close posts the edit and accepts only when posting succeeds; otherwise the dialog stays
 * open.
 */
#include "applicants/commentsform.h"

#include "ui_commentsform.h"

#include "common/recordformservices.h"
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
    m_record = new RecordForm(
        RecordFormSetup(this, dataModule.ApplicationTable, bindings()).withHelp(2320, m_ui->buttonsLayout),
        recordFormServices(dataModule, talk, help, this));
    // Close goes through CloseBClick rather than straight to accept, so a failed post keeps the
    // typed text on screen.
    connect(m_ui->CloseB, &QPushButton::clicked, this, &TCommentsForm::CloseBClick);
}

TCommentsForm::~TCommentsForm() = default;

void TCommentsForm::CloseBClick()
{
    // Posts only an edit the typing began: an unchanged record stays as it is.
    if (m_record->post())
        accept();
}

} // namespace mw
