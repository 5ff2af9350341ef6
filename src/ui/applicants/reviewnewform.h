#pragma once
// "Review New Applications": the applications nobody has reviewed yet beside the
// current applicant's scanned document, so that the reviewer reads and decides
// without leaving the window. Approve (Alt+A) and Reject (Alt+R) decide the current
// application and move on to the next; the list keeps the keyboard focus. The
// document is shown from a copy made once per document when the current
// application changes (delivery/reviewcopies.h), never on a repaint, and the next
// row's copy is made ahead. Works on the data module's application table inside a
// ReviewScope (applicants/reviewops.h); the rules are forms/reviewrules.h. Modal,
// made by its menu command and released afterwards.

#include "widgets/recordform.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class TReviewNewForm;
}

class QPdfDocument;

namespace mw {

class HelpSystem;
class ReviewCopies;
class ReviewScope;
class TMerrowindData;
class TableModel;
class TableViewLink;
class UserTalk;

class TReviewNewForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TReviewNewForm)

public:
    TReviewNewForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent = nullptr);
    ~TReviewNewForm() override;

    static const BindingTable& bindings();

    // The identifier whose document is shown (empty: none), and the copies made.
    QString shownApplicant() const;
    const ReviewCopies& copies() const { return *m_copies; }
    QPdfDocument* document() const { return m_document; }

private:
    // The current application changed: its document, its colours, its rules.
    void showCurrent();
    void prepareNext();
    void decide(bool approve);
    void PostingGroupComboClick();
    void CommentsBClick();

    std::unique_ptr<Ui::TReviewNewForm> m_ui;
    TMerrowindData& m_data;
    UserTalk& m_talk;
    HelpSystem& m_help;
    std::unique_ptr<ReviewCopies> m_copies;
    RecordForm* m_record = nullptr;
    ReviewScope* m_scope = nullptr; // held by the host
    QPdfDocument* m_document = nullptr;
    QString m_loadedPath;
    // The applicant whose application and document are on screen; none without one.
    std::optional<QString> m_onScreen;
};

} // namespace mw
