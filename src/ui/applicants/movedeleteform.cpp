#include "applicants/movedeleteform.h"

#include "ui_movedeleteform.h"

#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "forms/finddialogs.h"
#include "forms/scannedmove.h"
#include "shared/identifiers.h"
#include "shared/usertalk.h"
#include "widgets/formbinding.h"

namespace mw {

TMoveDeleteForm::TMoveDeleteForm(TMerrowindData& dataModule, const QString& applicantName, const QString& applicantId,
                                 HelpSystem& help, UserTalk& talk, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TMoveDeleteForm>())
    , m_data(dataModule)
    , m_talk(talk)
    , m_applicantId(applicantId)
{
    m_ui->setupUi(this);
    m_ui->ApplicationLabel->setText(printableText(applicantId) + QStringLiteral("  ") + printableText(applicantName));

    help.attachWithButton(this, m_ui->buttonsLayout, 7400);

    connect(m_ui->ShowBtn, &QPushButton::clicked, this, &TMoveDeleteForm::ShowBtnClick);
    connect(m_ui->NewID, &QLineEdit::editingFinished, this, &TMoveDeleteForm::ShowBtnClick);
    connect(m_ui->NewID, &QLineEdit::textChanged, this, &TMoveDeleteForm::applyRules);
    connect(m_ui->MoveBtn, &QPushButton::clicked, this, &TMoveDeleteForm::MoveBtnClick);
    connect(m_ui->DeleteBtn, &QPushButton::clicked, this, &TMoveDeleteForm::DeleteBtnClick);
    connect(m_ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    applyRules();
}

TMoveDeleteForm::~TMoveDeleteForm() = default;

void TMoveDeleteForm::applyRules()
{
    applyControlStates(this, moveDeleteRules().states({!m_ui->NewID->text().isEmpty()}));
}

void TMoveDeleteForm::ShowBtnClick()
{
    try {
        m_ui->FoundLabel->setText(printableText(applicantShown(m_data, m_ui->NewID->text())));
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
}

void TMoveDeleteForm::MoveBtnClick()
{
    const QString target = m_ui->NewID->text();
    if (moveScannedDocument(m_data, m_applicantId, target, m_talk).isDone()) {
        m_newId = target;
        accept();
    }
}

void TMoveDeleteForm::DeleteBtnClick()
{
    if (deleteScannedDocument(m_data, m_applicantId, m_talk).isDone()) {
        m_newId.clear();
        accept();
    }
}

} // namespace mw
