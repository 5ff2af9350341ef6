#pragma once
// "Move/Delete Scanned Application": moves an applicant's scanned application
// document to another applicant identifier, or deletes it (forms/scannedmove.h says
// what is refused and asked). Show, or leaving the "New Applicant ID:" edit, names
// the applicant the typed identifier belongs to.
//
// Contract for the caller: construct it with the applicant's name and identifier;
// exec() gives Accepted once the document was moved or deleted (a delete with no
// document to delete included) and Rejected for Cancel (nothing changed). After
// Accepted, newId() is the identifier the document now belongs to, or empty when it
// was deleted; the caller updates the Scanned flags and says what happened.

#include <QDialog>

#include <memory>

namespace Ui {
class TMoveDeleteForm;
}

namespace mw {

class HelpSystem;
class TMerrowindData;
class UserTalk;

class TMoveDeleteForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMoveDeleteForm)

public:
    TMoveDeleteForm(TMerrowindData& dataModule, const QString& applicantName, const QString& applicantId,
                    HelpSystem& help, UserTalk& talk, QWidget* parent = nullptr);
    ~TMoveDeleteForm() override;

    // The identifier the document was moved to; empty after a delete or before either.
    QString newId() const { return m_newId; }

private:
    void ShowBClick();
    void MoveBClick();
    void DeleteBClick();
    void applyRules();

    std::unique_ptr<Ui::TMoveDeleteForm> m_ui;
    TMerrowindData& m_data;
    UserTalk& m_talk;
    QString m_applicantId;
    QString m_newId;
};

} // namespace mw
