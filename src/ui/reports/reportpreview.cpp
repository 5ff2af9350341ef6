/*
 * Shows a report one page at a time in a scroll area. The page can be turned by buttons, the page
 * box, Ctrl shortcuts, or the wheel and PgUp/PgDn past a page's end. showPage is the single place
 * that moves the page: it clamps the request, updates the view and the page box, and enables the
 * buttons. fitZoom turns the zoom choice and the viewport's room into a scale, and runs again on
 * resizes. Print and Save ask through the replaceable askPrint and askPdfFileName, then run the
 * report's printer or PDF writer as a cancellable operation.
 */
#include "reports/reportpreview.h"

#include "ui_reportpreview.h"

#include "common/helpsystem.h"
#include "reports/printdialogs.h"
#include "reports/report.h"
#include "shared/identifiers.h"
#include "shared/operation.h"
#include "shared/platform.h"
#include "shared/usertalk.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace mw {

namespace {

// These values are compared with ZoomBox's current index, so their order follows the combo box's
// items.
enum Zoom
{
    FitWidth = 0,
    WholePage = 1,
    ActualSize = 2
};

constexpr int kPageMargin = 8; // pixels of grey around the page

// Shared by the caption, the printed document name and the suggested PDF name, so all three fall
// back the same way when the definition has no job title.
QString jobTitleOf(const Report& report)
{
    const QString title = report.definition().jobTitle;
    return title.isEmpty() ? QStringLiteral("Merrowind Report") : title;
}

} // namespace

// For example, title "Jobs", subtitle "Open" and second subtitle "May" give "Jobs - Open May". A
// title already containing "Open" gives "Jobs May", because subtitle2 is appended without that
// check.
QString TReportPreview::captionOf(const Report& report)
{
    const ReportDefinition& d = report.definition();
    QString caption = jobTitleOf(report);
    if (!d.subtitle.isEmpty() && !caption.contains(d.subtitle))
        caption += QStringLiteral(" - ") + d.subtitle;
    if (!d.subtitle2.isEmpty())
        caption += QLatin1Char(' ') + d.subtitle2;
    return caption;
}

TReportPreview::TReportPreview(const Report& report, QPrinter& printer, HelpSystem& help, int helpTopic, UserTalk& talk,
                               QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TReportPreview>())
    , m_report(report)
    , m_printer(printer)
    , m_help(help)
    , m_talk(talk)
{
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setWindowTitle(captionOf(report));

    // Most of the screen's height, a little wider than that for the page.
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        const int height = room.height() * 9 / 10;
        const int widest = std::max(room.width() * 9 / 10, 1);
        // The width is the height clamped to at least 860 and at most 90% of the screen's width.
        // Taking min(860, widest) keeps the low bound under the high one, as std::clamp needs. For
        // example, a 1920×1040 room gives 936×936.
        resize(std::clamp(height, std::min(860, widest), widest), height);
    }
    m_ui->ScrollBox->setBackgroundRole(QPalette::Dark);
    // The viewport's filter sees resizes and wheel turns; the scroll area's filter sees key
    // presses. Both arrive in eventFilter.
    m_ui->ScrollBox->viewport()->installEventFilter(this);
    m_ui->ScrollBox->installEventFilter(this);
    m_ui->PageView->setReport(&m_report);
    // The box is 1-based, so its maximum is the page count itself.
    m_ui->PageBox->setMaximum(m_report.pageCount());
    m_ui->PageCountLabel->setText(QStringLiteral("of %1").arg(m_report.pageCount()));

    m_help.attachWithButton(this, m_ui->buttonsLayout, helpTopic, m_ui->CloseBtn);

    // Either function may be replaced after construction; PrintBtnClick and SaveBtnClick call
    // whatever is set at click time.
    askPrint = [this](QPrinter& on, int pageCount) { return askPrintJob(on, pageCount, this); };
    askPdfFileName = [this](const QString& suggested) {
        QFileDialog dialog(this, QStringLiteral("Save as PDF"), suggested, QStringLiteral("PDF Files (*.pdf)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };

    connect(m_ui->PrintBtn, &QPushButton::clicked, this, &TReportPreview::PrintBtnClick);
    connect(m_ui->SaveBtn, &QPushButton::clicked, this, &TReportPreview::SaveBtnClick);
    connect(m_ui->CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->FirstBtn, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(m_ui->PriorBtn, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(m_ui->NextBtn, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(m_ui->LastBtn, &QPushButton::clicked, this, [this] { showPage(m_report.pageCount() - 1); });
    // The box shows 1-based numbers, while showPage takes 0-based ones.
    connect(m_ui->PageBox, &QSpinBox::valueChanged, this, [this](int shown) { showPage(shown - 1); });
    connect(m_ui->ZoomBox, &QComboBox::currentIndexChanged, this, &TReportPreview::ZoomBoxChange);

    // Ctrl with Home, PgUp, PgDn and End moves as the buttons do (their letters stay theirs).
    const auto key = [this](QKeyCombination keys, QPushButton* button) {
        // The shortcut clicks the button, so every move has one path. A disabled button ignores
        // click(), so Ctrl+End on the last page does nothing.
        connect(new QShortcut(QKeySequence(keys), this), &QShortcut::activated, button, &QPushButton::click);
    };
    key(Qt::CTRL | Qt::Key_Home, m_ui->FirstBtn);
    key(Qt::CTRL | Qt::Key_PageUp, m_ui->PriorBtn);
    key(Qt::CTRL | Qt::Key_PageDown, m_ui->NextBtn);
    key(Qt::CTRL | Qt::Key_End, m_ui->LastBtn);

    // The viewport may not have its final size yet; the Resize filter fits the page again when the
    // size changes, unless the zoom is 100%.
    showPage(0);
    fitZoom();
    m_ui->ScrollBox->setFocus(); // the keys scroll the page
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::showPage(int page)
{
    // Requests past either end, such as Prior on the first page, land on the first or last page.
    page = std::clamp(page, 0, m_report.pageCount() - 1);
    m_page = page;
    m_ui->PageView->setPage(page);
    {
        // Blocking signals keeps setValue from firing valueChanged, which would call showPage
        // again.
        const QSignalBlocker quiet(m_ui->PageBox);
        m_ui->PageBox->setValue(page + 1);
    }
    const bool last = page == m_report.pageCount() - 1;
    m_ui->FirstBtn->setEnabled(page > 0);
    m_ui->PriorBtn->setEnabled(page > 0);
    m_ui->NextBtn->setEnabled(!last);
    m_ui->LastBtn->setEnabled(!last);
    // Every page opens at its head; turnPage moves the bar to the foot afterwards when going
    // backward.
    m_ui->ScrollBox->verticalScrollBar()->setValue(0);
}

void TReportPreview::ZoomBoxChange() { fitZoom(); }

// The page's scale for the zoom chosen and the room the window gives it.
void TReportPreview::fitZoom()
{
    const QSize room = m_ui->ScrollBox->viewport()->size() - QSize(2 * kPageMargin, 2 * kPageMargin);
    // Pixels per point across the room. For example, 900 pixels of room over a page 600 points
    // wide gives 1.5.
    const double across = room.width() / Report::kPageWidth;
    // The scale for ActualSize is the screen's logical DPI over 72 points per inch; for example,
    // 96 DPI gives about 1.333.
    double scale = logicalDpiX() / 72.0;
    switch (m_ui->ZoomBox->currentIndex()) {
    case FitWidth:
        scale = across;
        break;
    case WholePage:
        // The smaller of the two fits makes both the width and the height fit.
        scale = std::min(across, room.height() / Report::kPageHeight);
        break;
    default:
        break;
    }
    // The 0.2 floor keeps a viewport narrower than its margins from giving a zero or negative
    // scale.
    m_ui->PageView->setPixelsPerPoint(std::max(scale, 0.2));
}

// Scrolling on past the end of a page turns it: at the foot the next page shows
// from its head, at the head the prior page from its foot. False when the page is
// not scrolled to that end or there is no page to turn to.
bool TReportPreview::turnPage(int direction)
{
    QScrollBar* bar = m_ui->ScrollBox->verticalScrollBar();
    // A direction of +1 means forward, which needs the bar at its maximum; -1 needs it at its
    // minimum.
    const bool atEnd = direction > 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
    const int target = m_page + direction;
    if (!atEnd || target < 0 || target >= m_report.pageCount())
        return false;
    showPage(target);
    if (direction < 0)
        bar->setValue(bar->maximum());
    return true;
}

bool TReportPreview::eventFilter(QObject* watched, QEvent* e)
{
    QWidget* viewport = m_ui->ScrollBox->viewport();
    // ActualSize depends only on DPI, so a resize leaves its scale alone.
    if (watched == viewport && e->type() == QEvent::Resize && m_ui->ZoomBox->currentIndex() != ActualSize)
        fitZoom();
    if (watched == viewport && e->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent*>(e)->angleDelta().y();
        const QScrollBar* bar = m_ui->ScrollBox->verticalScrollBar();
        // A negative delta is a turn toward the user, scrolling down, so forward is blocked only
        // at the bar's maximum.
        const bool atEnd = delta < 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
        if (delta == 0 || !atEnd) {
            // Any scroll within the page clears the gathered turn, so turning a page needs a fresh
            // full notch once the end is reached.
            m_wheel = 0; // the page scrolls
            return QDialog::eventFilter(watched, e);
        }
        // A whole notch of the wheel (or a touchpad's worth) past the end turns the page.
        if ((m_wheel < 0) != (delta < 0))
            m_wheel = 0;
        // A change of direction restarts the sum. For example, three touchpad deltas of -40 reach
        // -120 and turn forward.
        m_wheel += delta;
        // 120 eighths of a degree is one 15-degree notch of a common mouse wheel.
        if (std::abs(m_wheel) >= 120) {
            turnPage(m_wheel < 0 ? 1 : -1);
            m_wheel = 0;
        }
        // At a page's end the event is consumed even when no page turns (the last or first page),
        // so it never reaches the scroll area.
        return true;
    }
    if (watched == m_ui->ScrollBox && e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        // Only unmodified PgUp and PgDn turn pages, since the Ctrl versions are the shortcuts.
        // When turnPage returns false, the key goes on and scrolls within the page.
        if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp) &&
            turnPage(key->key() == Qt::Key_PageDown ? 1 : -1))
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TReportPreview::PrintBtnClick()
{
    // The print dialog on the printer chosen in Printer Settings: the pages, the copies.
    if (!askPrint(m_printer, m_report.pageCount()))
        return;
    // These are set after the dialog, so they override any paper or orientation chosen in it.
    m_printer.setDocName(jobTitleOf(m_report));
    m_printer.setFullPage(true);
    m_printer.setPageOrientation(QPageLayout::Portrait);
    m_printer.setPageSize(QPageSize(QPageSize::Letter));
    // Printed to a file: only where a file may be written.
    const QString file = m_printer.outputFileName();
    // An empty output name means a real printer. A name means printing to a file, and that path is
    // checked before any work starts.
    if (!file.isEmpty()) {
        if (const QString why = outputPathFault(QFileInfo(file).absoluteFilePath()); !why.isEmpty()) {
            m_talk.error(QStringLiteral("The report could not be printed to %1: %2").arg(printableText(file), why));
            return;
        }
    }
    OperationSteps steps;
    steps.waitText = QStringLiteral("Please Wait, Printing The Report");
    steps.cancellable = true;
    steps.work = [this, &file](UserTalk& talk) {
        const bool range = m_printer.printRange() == QPrinter::PageRange;
        // A printer that makes copies itself is given them; otherwise each is printed.
        const int copies = m_printer.supportsMultipleCopies() ? 1 : m_printer.copyCount();
        // fromPage and toPage are the dialog's 1-based bounds, which askPrintJob limits to
        // 1..pageCount.
        OperationResult r = m_report.print(m_printer, talk, range ? m_printer.fromPage() : 0,
                                           range ? m_printer.toPage() : 0, copies, m_printer.collateCopies());
        if (r.isDone()) {
            // The page total comes from the result's "Pages" count; the message names the file, or
            // the printer when none was set.
            r.text =
                QStringLiteral("Report Printed: %1 %2 %3.")
                    .arg(counted(r.countOf(QStringLiteral("Pages")), QStringLiteral("page"), QStringLiteral("pages")),
                         file.isEmpty() ? QStringLiteral("sent to") : QStringLiteral("written to"),
                         printableText(file.isEmpty() ? m_printer.printerName() : file));
        }
        return r;
    };
    runOperation(m_talk, steps);
}

void TReportPreview::SaveBtnClick()
{
    // The suggested file goes in the Documents folder, named after the subtitle or, without one,
    // the job title; for example, subtitle "Open Jobs" gives "Open Jobs.pdf".
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(
                (m_report.definition().subtitle.isEmpty() ? jobTitleOf(m_report) : m_report.definition().subtitle) +
                QStringLiteral(".pdf"));
    // An unset askPdfFileName is treated like Cancel.
    const QString file = askPdfFileName ? askPdfFileName(suggested) : QString();
    if (file.isEmpty())
        return;
    OperationSteps steps;
    steps.waitText = QStringLiteral("Please Wait, Writing The Report");
    steps.cancellable = true;
    steps.work = [this, &file](UserTalk& talk) { return m_report.writePdf(file, talk); };
    runOperation(m_talk, steps);
}

} // namespace mw
