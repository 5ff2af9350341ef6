/*
 * Runs the Review New Applications dialog: the review list that New Applicants uses, shown beside
 * a PDF view of the current applicant's scanned application. ReviewCopies supplies a copy for each
 * applicant identifier. showCurrent runs whenever the table's record or data changes. It loads
 * that copy into a new QPdfDocument only when the applicant changed or nothing is loaded, then
 * queues preparation of the next row's copy. m_onScreen remembers whose document is on screen, so
 * Approve and Reject act on that applicant.
 */
#include "applicants/reviewnewform.h"

#include "ui_reviewnewform.h"

#include "applicants/commentsform.h"
#include "applicants/newappsform.h"
#include "applicants/reviewops.h"
#include "common/groupcombo.h"
#include "common/helpsystem.h"
#include "common/recordformservices.h"
#include "datastore/merrowinddata.h"
#include "delivery/reviewcopies.h"
#include "forms/flagcolours.h"
#include "forms/reviewrules.h"
#include "shared/usertalk.h"
#include "widgets/tableviewlink.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QTimer>

#include <utility>

namespace mw {

const BindingTable& TReviewNewForm::bindings()
{
    static const BindingTable rows = applicantFlagRows();
    return rows;
}

TReviewNewForm::TReviewNewForm(TMerrowindData& dataModule, HelpSystem& help, UserTalk& talk, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TReviewNewForm>())
    , m_data(dataModule)
    , m_talk(talk)
    , m_help(help)
{
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    m_ui->ReviewSplitter->setStretchFactor(0, 2);
    m_ui->ReviewSplitter->setStretchFactor(1, 3);
    // Splits the width the dialog has at construction 2:3; for example, 1000 pixels gives 400 and
    // 600.
    m_ui->ReviewSplitter->setSizes({width() * 2 / 5, width() * 3 / 5});
    auto scope = std::make_unique<ReviewScope>(dataModule);
    m_scope = scope.get();
    m_copies = std::make_unique<ReviewCopies>(dataModule);
    m_record = new RecordForm(RecordFormSetup(this, dataModule.ApplicationTable, bindings(), SessionEnd::Post)
                                  .withGrid(m_ui->ApplicationGrid, reviewColumns())
                                  .withRules([this] { return reviewNewFormRules().states(reviewFormContext(m_data)); },
                                             [this] {
                                                 for (QWidget* panel : {static_cast<QWidget*>(m_ui->InfoPanel),
                                                                        static_cast<QWidget*>(m_ui->ViewerPanel),
                                                                        static_cast<QWidget*>(m_ui->BottomPanel)})
                                                     paintFlagColour(panel, m_data);
                                             })
                                  .withHelp(2310, m_ui->buttonsLayout),
                              recordFormServices(dataModule, talk, help, this));
    m_record->hold(std::move(scope));
    setUpReviewModel(m_record->model(), dataModule);
    // The grid is for choosing a row only; no cell can be edited in it.
    m_ui->ApplicationGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_document = new QPdfDocument(this);
    m_ui->DocumentView->setDocument(m_document);
    m_ui->DocumentView->setPageMode(QPdfView::PageMode::MultiPage);
    m_ui->DocumentView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // Kept hidden until showCurrent decides whether a document or this label is shown.
    m_ui->NotLoadedLabel->setVisible(false);
    fillGroupCombo(m_ui->PostingGroupCombo, dataModule, talk, m_scope->group());

    // The document follows the current application, never a repaint: whatever
    // moved the table (a row chosen, the list read again for another group).
    connect(&dataModule.ApplicationTable, &TTable::recordChanged, this, &TReviewNewForm::showCurrent);
    connect(&dataModule.ApplicationTable, &TTable::dataChanged, this, &TReviewNewForm::showCurrent);
    connect(m_ui->PostingGroupCombo, &QComboBox::activated, this, &TReviewNewForm::PostingGroupComboClick);
    connect(m_ui->ApproveB, &QPushButton::clicked, this, [this] { decide(true); });
    connect(m_ui->RejectB, &QPushButton::clicked, this, [this] { decide(false); });
    connect(m_ui->CommentsB, &QPushButton::clicked, this, &TReviewNewForm::CommentsBClick);
    connect(m_ui->CloseB, &QPushButton::clicked, this, &QDialog::close);
    showCurrent();
    m_ui->ApplicationGrid->setFocus();
}

TReviewNewForm::~TReviewNewForm()
{
    // Giving the table back moves it: nothing of this window may answer then.
    disconnect(&m_data.ApplicationTable, nullptr, this, nullptr);
    // The view lets go of the document before that document is closed.
    m_ui->DocumentView->setDocument(nullptr);
    m_document->close();
}

QString TReviewNewForm::shownApplicant() const { return m_copies->shownId(); }

void TReviewNewForm::showCurrent()
{
    TTable& t = m_data.ApplicationTable;
    const bool any = t.active() && t.hasRecord();
    const QString id = any ? t.value(QStringLiteral("ApplicantID")).toString() : QString();
    // Reloading is skipped only when the applicant is unchanged and a document is loaded. For
    // example, if applicant A stays current after the list is re-read, nothing reloads; if A's
    // load had failed, m_loadedPath is empty and the load is tried again.
    const bool same = !id.isEmpty() && id == m_copies->shownId() && !m_loadedPath.isEmpty();
    // Left empty when there is no current record, so decide() can tell "no applicant" apart from
    // any identifier.
    m_onScreen = any ? std::optional<QString>(id) : std::nullopt;
    // Whose document this is, said beside it.
    const QString whose =
        any ? QStringLiteral("%1  %2").arg(id, t.value(QStringLiteral("Name")).toString()) : QString();
    if (!same) {
        // This is also reached with an empty id when the table has no current record.
        const ReviewCopies::Copy copy = m_copies->show(id);
        if (copy.path.isEmpty()) {
            m_document->close();
            m_loadedPath.clear();
            // The copy's own error, when it reports one, is added after a blank line.
            m_ui->NotLoadedLabel->setText(copy.error.isEmpty()
                                              ? missingDocumentText()
                                              : missingDocumentText() + QStringLiteral("\n\n") + copy.error);
        } else { // another applicant's, or the same one's not loaded yet
            // A document of its own for each applicant: the view keeps nothing of the
            // one before (its pages drawn ahead, its place).
            auto* document = new QPdfDocument(this);
            // A failed load leaves m_loadedPath empty, which shows the not-loaded label below.
            m_loadedPath = document->load(copy.path) == QPdfDocument::Error::None ? copy.path : QString();
            // The view is given the new document before the old one is closed and deleted, so it
            // never points at a deleted document.
            m_ui->DocumentView->setDocument(document);
            m_document->close();
            delete std::exchange(m_document, document);
            if (m_loadedPath.isEmpty())
                m_ui->NotLoadedLabel->setText(missingDocumentText());
        }
        // Exactly one of the view and the label is visible after this.
        m_ui->DocumentView->setVisible(!m_loadedPath.isEmpty());
        m_ui->NotLoadedLabel->setVisible(m_loadedPath.isEmpty());
        // The next row's copy is made once this one is on screen.
        QTimer::singleShot(0, this, &TReviewNewForm::prepareNext);
    }
    m_ui->DocumentOfLabel->setText(!any                     ? QString()
                                   : m_loadedPath.isEmpty() ? QStringLiteral("No document: %1").arg(whose)
                                                            : QStringLiteral("Document of %1").arg(whose));
    // Applying the rules also repaints the three panels in the flag colour of the new current
    // application.
    m_record->applyRules();
}

void TReviewNewForm::prepareNext()
{
    const TableModel* model = m_record->model();
    const int row = model->currentRow();
    // Nothing is prepared when there is no current row or the current row is the last one; for
    // example, with 5 rows and row 4 current, 4 + 1 >= 5, so the function returns.
    if (row < 0 || row + 1 >= model->rowCount())
        return;
    // Index 2 is the ApplicantID column only because reviewColumns puts it third; reordering those
    // columns breaks this.
    const int column = 2; // Applicant ID
    m_copies->prepare(model->index(row + 1, column).data().toString());
}

void TReviewNewForm::decide(bool approve)
{
    // Unlike New Applicants, nothing is posted or committed first, because every binding of this
    // window is read-only.
    reviewApplication(m_data, m_talk, approve, m_onScreen.value_or(QString()));
    showCurrent();
    m_record->gridLink()->showCurrent();
    m_ui->ApplicationGrid->setFocus();
}

void TReviewNewForm::PostingGroupComboClick()
{
    // Errors are reported, and showCurrent still follows so that the document matches whatever is
    // current afterwards.
    try {
        chooseReviewGroup(m_data, chosenGroup(m_ui->PostingGroupCombo));
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    showCurrent();
}

void TReviewNewForm::CommentsBClick()
{
    // Without a current application the comments window is not opened.
    if (!m_data.ApplicationTable.hasRecord())
        return;
    {
        // Scoped so the comments window is destroyed before the table is re-read below.
        TCommentsForm form(m_data, m_help, m_talk, this);
        form.exec();
    }
    try {
        // Re-reads the table so that changes made in the comments window show in the list.
        m_data.ApplicationTable.refresh();
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
}

} // namespace mw
