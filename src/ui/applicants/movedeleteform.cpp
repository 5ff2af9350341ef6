/*
 * Runs the Move/Delete Scanned Application dialog. Whether the identifier edit is empty drives
 * which buttons are enabled, and Show looks up whose that identifier is. Move and Delete hand the
 * work to the scanned-document operations and close with Accepted only when those report it done,
 * so newId() is settled before exec() returns.
 */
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
    // The label reads identifier first and then name, two spaces apart.
    m_ui->ApplicationLabel->setText(printableText(applicantId) + QStringLiteral("  ") + printableText(applicantName));

    help.attachWithButton(this, m_ui->buttonsLayout, 7400);

    connect(m_ui->ShowB, &QPushButton::clicked, this, &TMoveDeleteForm::ShowBClick);
    // editingFinished also comes on Return or when focus leaves the edit, so leaving it does the
    // same lookup as Show.
    connect(m_ui->NewIDEdit, &QLineEdit::editingFinished, this, &TMoveDeleteForm::ShowBClick);
    // The rules are applied again on every keystroke; their only input is whether the edit holds
    // any text.
    connect(m_ui->NewIDEdit, &QLineEdit::textChanged, this, &TMoveDeleteForm::applyRules);
    connect(m_ui->MoveB, &QPushButton::clicked, this, &TMoveDeleteForm::MoveBClick);
    connect(m_ui->DeleteB, &QPushButton::clicked, this, &TMoveDeleteForm::DeleteBClick);
    connect(m_ui->CancelB, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the states for the empty edit before the dialog is first shown.
    applyRules();
}

TMoveDeleteForm::~TMoveDeleteForm() = default;

void TMoveDeleteForm::applyRules()
{
    applyControlStates(this, moveDeleteRules().states({!m_ui->NewIDEdit->text().isEmpty()}));
}

void TMoveDeleteForm::ShowBClick()
{
    try {
        // On a database error the message is shown and the label keeps the text it had.
        m_ui->FoundLabel->setText(printableText(applicantShown(m_data, m_ui->NewIDEdit->text())));
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
}

void TMoveDeleteForm::MoveBClick()
{
    const QString target = m_ui->NewIDEdit->text();
    // When the move is refused or declined the dialog stays open and m_newId keeps its old value.
    if (moveScannedDocument(m_data, m_applicantId, target, m_talk).isDone()) {
        // Recorded before accept() so the caller can read newId() as soon as exec() returns.
        m_newId = target;
        accept();
    }
}

void TMoveDeleteForm::DeleteBClick()
{
    if (deleteScannedDocument(m_data, m_applicantId, m_talk).isDone()) {
        // An empty newId() after Accepted is how the caller tells a delete from a move.
        m_newId.clear();
        accept();
    }
}

} // namespace mw
