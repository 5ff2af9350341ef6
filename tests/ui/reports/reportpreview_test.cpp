// The report preview and the Reports menu's commands: a long report shows its
// first page without painting the others and paints each page only when it is
// moved to; Save as PDF and Print write every page or say why not; through the main window
// on both backends, which dialogs and which preview each command opens, and Print
// onto the printer chosen in Printer Settings (a PDF file standing in for it).

#include "common/helpsystem.h"
#include "common/scanacctform.h"
#include "datastore/merrowinddata.h"
#include "datedfile.h"
#include "dbfixture.h"
#include "findchild.h"
#include "pdftext.h"
#include "reports/printdialogs.h"
#include "reports/report.h"
#include "reports/reportpageview.h"
#include "reports/reportpreview.h"
#include "scriptedtalk.h"
#include "shared/clock.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <functional>

using namespace mw;
using mwtest::child;

namespace {

// The pages the preview's page view paints, in order, as the user sees them.
class PaintWatch final : public QObject
{
public:
    // The filter sits on the page view alone, and it sees each Paint event before the view paints,
    // so page() is the page being painted.
    explicit PaintWatch(ReportPageView* view)
        : m_view(view)
    {
        view->installEventFilter(this);
    }
    // May hold the same page many times; distinct() reduces it to the pages painted.
    QList<int> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Always returns false, so the view still paints as it would unwatched.
        if (watched == m_view && e->type() == QEvent::Paint)
            painted << m_view->page();
        return false;
    }

private:
    ReportPageView* m_view;
};

// Keeps first appearances in order: {0, 0, 3, 0} gives {0, 3}.
QList<int> distinct(const QList<int>& pages)
{
    QList<int> out;
    for (int p : pages)
        if (!out.contains(p))
            out << p;
    return out;
}

// Lets pending paints happen.
void settle(QWidget* w)
{
    // The first pass delivers queued updates; repaint() forces one immediate paint, so the watch
    // sees at least the current page; the second pass delivers anything that paint set off.
    QCoreApplication::processEvents();
    w->repaint();
    QCoreApplication::processEvents();
}

// A report of 2,000 applicants: dozens of pages.
std::unique_ptr<Report> longReport()
{
    // Two columns, with page numbers on, so each printed page carries a numbered header.
    ReportDefinition d;
    d.subtitle = QStringLiteral("Applicants Of The Test");
    d.jobTitle = QStringLiteral("Merrowind Test Report");
    d.columns = {{QStringLiteral("ID Number"), 1, false}, {QStringLiteral("Name"), 3, false}};
    d.pageNumbers = true;
    // A fixed date and time, so the report's content does not depend on the clock.
    auto report = std::make_unique<Report>(d, QDateTime(QDate(2026, 6, 15), QTime(9, 30)));
    // Both values are padded to four digits: row 7 gives ID0007 and Name 0007, and the last row
    // gives the ID1999|Name 1999 checked after saving.
    for (int i = 0; i < 2000; ++i)
        report->addRow({QStringLiteral("ID%1").arg(i, 4, 10, QLatin1Char('0')),
                        QStringLiteral("Name %1").arg(i, 4, 10, QLatin1Char('0'))});
    return report;
}

} // namespace

TEST(ReportPreview, PaintsOnlyThePagesLookedAtAndMovesBetweenThem)
{
    const std::unique_ptr<Report> report = longReport();
    const int pages = report->pageCount();
    // More than 20 pages, so Last, Prior and page 7 land well away from the first page and its
    // neighbours.
    ASSERT_GT(pages, 20);
    mwtest::ScriptedTalk talk;
    QPrinter printer;
    HelpSystem help{QString()};
    TReportPreview preview(*report, printer, help, 5700, talk);
    auto* view = child<ReportPageView>(&preview, "PageView");
    PaintWatch watch(view);
    preview.resize(900, 700);
    preview.show();
    preview.activateWindow();
    // The window must be active before the key clicks below will reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
    settle(view);

    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Merrowind Test Report - Applicants Of The Test"));
    EXPECT_EQ(child<QLabel>(&preview, "PageCountLabel")->text(), QStringLiteral("of %1").arg(pages));
    EXPECT_EQ(distinct(watch.painted), QList<int>{0}) << "the first page, and no other, when the preview opens";

    auto* pageBox = child<QSpinBox>(&preview, "PageBox");
    auto* scroll = child<QScrollArea>(&preview, "ScrollBox");
    QScrollBar* bar = scroll->verticalScrollBar();
    // The page must overflow the viewport, or the PgDn and wheel steps could not start from the
    // foot of a page.
    ASSERT_GT(bar->maximum(), 0) << "at the window's width the page is taller than the window";
    // Each step acts from wherever the one before left off. Traced: 0, Next 1, Ctrl+PgDn 2, Last
    // pages-1, Prior pages-2, typed 7 gives index 6, First 0, PgDn at the foot 1, PgUp at the head
    // 0, wheel at the foot 1.
    const struct
    {
        const char* step;
        std::function<void()> act;
        int page;
    } steps[] = {
        {"Next", [&] { QTest::mouseClick(child<QPushButton>(&preview, "NextBtn"), Qt::LeftButton); }, 1},
        {"Ctrl+PgDn", [&] { QTest::keyClick(&preview, Qt::Key_PageDown, Qt::ControlModifier); }, 2},
        {"Last", [&] { QTest::mouseClick(child<QPushButton>(&preview, "LastBtn"), Qt::LeftButton); }, pages - 1},
        {"Prior", [&] { QTest::mouseClick(child<QPushButton>(&preview, "PriorBtn"), Qt::LeftButton); }, pages - 2},
        {"page 7 typed",
         [&] {
             // The whole value is selected first, so "7" replaces the page shown instead of being
             // appended to it.
             pageBox->selectAll();
             QTest::keyClicks(pageBox, QStringLiteral("7"));
             QTest::keyClick(pageBox, Qt::Key_Return);
         },
         6},
        {"First", [&] { QTest::mouseClick(child<QPushButton>(&preview, "FirstBtn"), Qt::LeftButton); }, 0},
        {"PgDn at the foot of the page",
         [&] {
             // The scroll bar is set to its maximum first, so PgDn is pressed at the foot of the
             // page and turns the page.
             bar->setValue(bar->maximum());
             QTest::keyClick(scroll, Qt::Key_PageDown);
         },
         1},
        {"PgUp at its head", [&] { QTest::keyClick(scroll, Qt::Key_PageUp); }, 0},
        {"the wheel turned down at the foot",
         [&] {
             bar->setValue(bar->maximum());
             // A delta of -120 is one notch of the wheel downward, sent to a point inside the
             // viewport.
             QWheelEvent wheel(QPointF(50, 50), scroll->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                               QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(scroll->viewport(), &wheel);
         },
         1},
    };
    QList<int> visited{0};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // Cleared before each step, so only the paints caused by this step count; the check below
        // fails if any other page was painted along the way.
        watch.painted.clear();
        s.act();
        settle(view);
        EXPECT_EQ(preview.currentPage(), s.page);
        EXPECT_EQ(pageBox->value(), s.page + 1);
        EXPECT_EQ(distinct(watch.painted), QList<int>{s.page});
        // Prior is disabled only on the first page, and Next only on the last.
        EXPECT_EQ(child<QPushButton>(&preview, "PriorBtn")->isEnabled(), s.page > 0);
        EXPECT_EQ(child<QPushButton>(&preview, "NextBtn")->isEnabled(), s.page < pages - 1);
        // Only the step that turns back with PgUp expects the foot (the maximum); every other step
        // expects the head (0).
        EXPECT_EQ(bar->value(), QLatin1String(s.step) == QLatin1String("PgUp at its head") ? bar->maximum() : 0)
            << "a page turned back to shows its foot, any other its head";
    }

    // Whole Page puts all of the page in the window; 100% gives it its size on paper.
    auto* zoom = child<QComboBox>(&preview, "ZoomBox");
    const QWidget* room = scroll->viewport();
    // Whole Page must fit the page inside the viewport both ways.
    zoom->setCurrentText(QStringLiteral("Whole Page"));
    EXPECT_LE(view->height(), room->height());
    EXPECT_LE(view->width(), room->width());
    zoom->setCurrentText(QStringLiteral("100%"));
    // At 100% the width is kPageWidth in points (72 to the inch) at the view's DPI: a 612-point
    // width at 96 dpi would give 816 pixels.
    EXPECT_NEAR(view->width(), Report::kPageWidth * view->logicalDpiX() / 72.0, 1.0);
    // No box of any kind was raised by moving around or zooming.
    EXPECT_TRUE(talk.said().isEmpty());
}

TEST(ReportPreview, SaveAsPdfAndPrintWriteEveryPageOrSayWhyNot)
{
    const std::unique_ptr<Report> report = longReport();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString saved = dir.filePath(QStringLiteral("applicants.pdf"));
    // Run in this order; only the last case writes the file the checks after the loop read back.
    const struct
    {
        const char* why;
        QString answer; // the file dialog's: empty for Cancel
        bool written;
        bool error;
    } cases[] = {
        {"Cancel in the file dialog", QString(), false, false},
        {"a folder that is not there", dir.filePath(QStringLiteral("missing/applicants.pdf")), false, true},
        {"a file", saved, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        mwtest::ScriptedTalk talk;
        QPrinter printer;
        HelpSystem help{QString()};
        TReportPreview preview(*report, printer, help, 5700, talk);
        QString suggested;
        // Replaces the file dialog: it records the path offered and returns the case's answer, an
        // empty answer standing for Cancel.
        preview.askPdfFileName = [&](const QString& offered) {
            suggested = offered;
            return c.answer;
        };
        QTest::mouseClick(child<QPushButton>(&preview, "SaveBtn"), Qt::LeftButton);
        // The offered name is the report's subtitle with .pdf added.
        EXPECT_TRUE(suggested.endsWith(QLatin1String("/Applicants Of The Test.pdf"))) << suggested.toStdString();
        EXPECT_EQ(talk.errors().size(), c.error ? 1 : 0) << talk.errors().join(QLatin1Char('|')).toStdString();
        // For Cancel the answer is empty, which matches no file.
        EXPECT_EQ(QFile::exists(c.answer), c.written);
        // No please-wait box is left open, not even after the error.
        EXPECT_EQ(talk.openWaits(), 0);
    }
    // Read back from the last case's file: one entry per page, and each row's cells joined with
    // '|', as the expected strings show.
    const QList<QStringList> pages = mwtest::pdfPages(saved);
    ASSERT_EQ(pages.size(), report->pageCount());
    EXPECT_TRUE(pages.first().contains(QStringLiteral("ID0000|Name 0000"))) << pages.first().join('\n').toStdString();
    EXPECT_TRUE(pages.last().contains(QStringLiteral("ID1999|Name 1999"))) << pages.last().join('\n').toStdString();
    EXPECT_EQ(mwtest::pdfTitle(saved), QStringLiteral("Merrowind Test Report"));

    // A printer that cannot be opened: the error box, and the preview stays.
    mwtest::ScriptedTalk talk;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The folder does not exist, so the printer's output cannot be opened.
    printer.setOutputFileName(dir.filePath(QStringLiteral("missing/printed.pdf")));
    HelpSystem help{QString()};
    TReportPreview preview(*report, printer, help, 5700, talk);
    // Stands in for the print dialog and accepts, so printing goes ahead on the printer as set
    // above.
    preview.askPrint = [](QPrinter&, int) { return true; };
    preview.show();
    QTest::mouseClick(child<QPushButton>(&preview, "PrintBtn"), Qt::LeftButton);
    EXPECT_EQ(talk.errors(),
              QStringList{QStringLiteral("The report could not be printed: the printer or file cannot be opened.")});
    EXPECT_EQ(talk.openWaits(), 0);
    // After the error the preview is still shown.
    EXPECT_TRUE(preview.isVisible());
}

// Print asks which pages and how many copies, and prints just that; Cancel in the
// print dialog prints nothing.
TEST(ReportPreview, PrintPrintsThePagesAndCopiesAsked)
{
    const std::unique_ptr<Report> report = longReport();
    ASSERT_GT(report->pageCount(), 3);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    mwtest::ScriptedTalk talk;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    HelpSystem help{QString()};
    TReportPreview preview(*report, printer, help, 5700, talk);

    // Returning false is Cancel: no file is written and nothing is said.
    preview.askPrint = [](QPrinter&, int) { return false; };
    QTest::mouseClick(child<QPushButton>(&preview, "PrintBtn"), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(printed));
    EXPECT_TRUE(talk.said().isEmpty());

    int offered = 0;
    // Pages 2 to 3, two copies, collated: report pages 2, 3, 2, 3, hence four pages, with the
    // first equal to the third and different from the second.
    preview.askPrint = [&](QPrinter& on, int pages) {
        offered = pages;
        on.setPrintRange(QPrinter::PageRange);
        on.setFromTo(2, 3);
        on.setCopyCount(2);
        on.setCollateCopies(true);
        return true;
    };
    QTest::mouseClick(child<QPushButton>(&preview, "PrintBtn"), Qt::LeftButton);
    EXPECT_EQ(offered, report->pageCount());
    // The count covers copies: 2 pages times 2 copies gives 4.
    EXPECT_EQ(talk.informations(), QStringList{QStringLiteral("Report Printed: 4 pages written to %1.").arg(printed)});
    const QList<QStringList> pages = mwtest::pdfPages(printed);
    ASSERT_EQ(pages.size(), 4);
    EXPECT_EQ(pages.at(0), pages.at(2));
    EXPECT_NE(pages.at(0), pages.at(1));
    // The first page printed is report page 2, shown by its numbered header.
    EXPECT_TRUE(pages.at(0).contains(QStringLiteral("Merrowind Report|Page 2")))
        << pages.at(0).join('\n').toStdString();

    // A link where the file would go is not printed through.
    talk.clear();
    const QString link = dir.filePath(QStringLiteral("link.pdf"));
    // The link points at a file that does not exist; the check below confirms printing did not
    // create it through the link.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere.pdf")), link));
    printer.setOutputFileName(link);
    preview.askPrint = [](QPrinter&, int) { return true; };
    QTest::mouseClick(child<QPushButton>(&preview, "PrintBtn"), Qt::LeftButton);
    ASSERT_EQ(talk.errors().size(), 1);
    EXPECT_TRUE(talk.errors().first().contains(QLatin1String("symbolic link"))) << talk.errors().first().toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("elsewhere.pdf"))));
}

// The real dialogs: Printer Settings only chooses (its button is OK, no pages to
// pick); Print offers the report's pages and copies.
TEST(ReportPreview, ThePrinterDialogsOfferWhatTheyAreFor)
{
    const std::unique_ptr<Report> report = longReport();
    QPrinter printer;
    mwtest::ScriptedTalk talk;
    HelpSystem help{QString()};
    TReportPreview preview(*report, printer, help, 5700, talk);
    preview.show();
    struct Seen
    {
        QString title;
        QStringList buttons;
        bool pageRange = false;
        int min = 0, max = 0;
    };
    // Must be called before the call that opens a dialog: the zero timer fires inside that
    // dialog's modal loop, records what the active QPrintDialog shows, then rejects it. seen is
    // taken by reference, so it has to outlive the dialog.
    const auto look = [](Seen& seen) {
        QTimer::singleShot(0, [&seen] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            // With no print dialog active, nothing is recorded, and the empty fields fail the
            // expectations below.
            if (!dialog)
                return;
            seen.title = dialog->windowTitle();
            for (const QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->isVisible())
                    seen.buttons << b->text();
            seen.pageRange = dialog->testOption(QAbstractPrintDialog::PrintPageRange);
            seen.min = dialog->minPage();
            seen.max = dialog->maxPage();
            dialog->reject();
        });
    };
    Seen settings;
    look(settings);
    // The dialog was rejected, so no printer is chosen.
    EXPECT_FALSE(choosePrinter(printer, &preview));
    EXPECT_EQ(settings.title, QStringLiteral("Printer Settings"));
    EXPECT_TRUE(settings.buttons.contains(QStringLiteral("OK"))) << settings.buttons.join('|').toStdString();
    EXPECT_FALSE(settings.buttons.contains(QStringLiteral("&Print"))) << "it prints nothing";
    EXPECT_FALSE(settings.pageRange);

    Seen print;
    look(print);
    QTest::mouseClick(child<QPushButton>(&preview, "PrintBtn"), Qt::LeftButton);
    EXPECT_EQ(print.title, QStringLiteral("Print"));
    EXPECT_TRUE(print.pageRange);
    // Pages are offered one-based, from 1 to the report's page count.
    EXPECT_EQ(print.min, 1);
    EXPECT_EQ(print.max, report->pageCount());
    // The rejected Print dialog prints nothing and raises no box.
    EXPECT_TRUE(talk.said().isEmpty()) << "Cancel prints nothing";
}

// SUPERVISOR's main window on a day fixed for the test, over applicants,
// requisitions, applications and a directory of scanned documents.
class ReportCommandsTest : public mwtest::StoreTest
{
protected:
    // Three applicants: 0001 RIF with an expiry 30 days on and veteran preference, 0002 RIF with
    // no expiry, 0003 not RIF. R1 is open and the other two are filled, with R3 also marked for
    // purge. Both applications are on R1, and one scanned file for 0003 is dated the day before.
    void SetUp() override
    {
        StoreTest::SetUp();
        // Nothing is laid when the base fixture skipped or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        Clock::setToday(m_today);
        m_scans = useScanDirectory();
        for (const char* table : {"applicants", "requisitions", "applications"})
            sql(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, RIF, RIFExpires, VeteranPreference) VALUES "
                           "('0001', 'Zeller, Ann', 1, ?, 1), ('0002', 'Abbot, Bo', 1, NULL, 0), "
                           "('0003', 'Mills, Cy', 0, NULL, 0)"),
            {m_today.addDays(30)});
        sql(QStringLiteral(
            "INSERT INTO requisitions (ReqNumber, JobPostingID, PositionTitle, PositionFilled, PurgeReq) "
            "VALUES ('R1', 'IT', 'Analyst', 0, 0), ('R2', 'IT', 'Clerk', 1, 0), "
            "('R3', 'HR', 'Typist', 1, 1)"));
        sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES ('R1', '0001'), ('R1', '0003')"));
        mwtest::writeDatedFile(m_scans + QStringLiteral("0003.pdf"), 1500, m_today.addDays(-1));

        // Made after the tables and the scan directory are ready, so FormActivate sees them.
        main = std::make_unique<TMainForm>(*data, help, talk);
        main->pdfViewerAvailable = [] { return false; };
        main->FormActivate();
    }
    void TearDown() override
    {
        // The main window goes first, while the store it was built over still exists.
        main.reset();
        StoreTest::TearDown();
    }

    const QDate m_today{2026, 6, 15};
    QString m_scans;
    HelpSystem help{QString()};
    mwtest::ScriptedTalk talk;
    std::unique_ptr<TMainForm> main;
};

TEST_P(ReportCommandsTest, EachCommandAsksWhatItNeedsAndPreviewsItsReport)
{
    // Formatted as the Scan Activity caption shows it: 06/14/2026 for the fixed day.
    const QString dayBefore = m_today.addDays(-1).toString(QStringLiteral("MM/dd/yyyy"));
    struct Case
    {
        const char* command;
        const char* typed;   // the requisition picker's number; null presses Cancel
        bool dayChosen;      // Select Date: OK on the day before, else Cancel
        QStringList dialogs; // the windows shown, in order
        QString caption;     // the preview's; empty when none opened
        qint64 rows;
        QStringList errors;
        bool print = false; // the preview's Print pressed
    };
    const QString preview = QStringLiteral("ReportPreview");
    const Case cases[] = {
        {"RIFReport1", nullptr, false, {preview}, QStringLiteral("Merrowind RIF Report"), 2, {}, true},
        {"FilledRequisitions1",
         nullptr,
         false,
         {preview},
         QStringLiteral("Merrowind Report - Filled Requisitions"),
         1,
         {}},
        {"Reqisition1",
         "R1",
         false,
         {QStringLiteral("AppActivityForm"), preview},
         QStringLiteral("Merrowind Report - Job Requisition Status"),
         2,
         {}},
        {"Reqisition1",
         "R9",
         false,
         {QStringLiteral("AppActivityForm")},
         {},
         0,
         {QStringLiteral("Job Requistion Number Not Found")}},
        {"Reqisition1", nullptr, false, {QStringLiteral("AppActivityForm")}, {}, 0, {}},
        {"ScanActivity1",
         nullptr,
         true,
         {QStringLiteral("ScanAcctForm"), preview},
         QStringLiteral("Merrowind Scan Activity ") + dayBefore,
         1,
         {}},
        {"ScanActivity1", nullptr, false, {QStringLiteral("ScanAcctForm")}, {}, 0, {}},
        {"NoApplicants1",
         nullptr,
         false,
         {preview},
         QStringLiteral("Merrowind Report - Applications Without Applicants"),
         1,
         {}}, // "Nothing To Report"
        {"WhatMissing1",
         nullptr,
         false,
         {preview},
         QStringLiteral("Merrowind Report - Applicants With No Application Scanned"),
         2,
         {}},
    };
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString printed = out.filePath(QStringLiteral("printed.pdf"));
    // Printer Settings keeps the printer chosen for the reports.
    main->setUpPrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    };
    // Runs before the cases, so the RIF case's Print writes into the printed file.
    child<QAction>(main.get(), "PrinterSettings1")->trigger();
    // Set only by the RIF case, the one case that prints.
    int printDialogPages = 0;

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + (c.typed ? c.typed : "-") + (c.dayChosen ? " day" : ""));
        talk.clear();
        QStringList dialogs;
        QString caption;
        qint64 rows = 0;
        QDate presetDay;
        // Replaces exec for every modal dialog a command opens: it records the dialog's name and
        // drives the kinds it knows. Any other dialog is rejected, which closes the preview after
        // it has been read.
        main->showModal = [&](QDialog& dialog) {
            dialogs << dialog.objectName();
            if (dialog.objectName() == QLatin1String("AppActivityForm")) {
                dialog.show();
                // Even with no number in the case, R1 is typed and then Cancel pressed, which
                // shows a typed number is dropped on Cancel.
                QTest::keyClicks(child<QComboBox>(&dialog, "ComboBox1")->lineEdit(),
                                 QLatin1String(c.typed ? c.typed : "R1"));
                QTest::mouseClick(child<QPushButton>(&dialog, c.typed ? "OKBtn" : "CancelBtn"), Qt::LeftButton);
                // Accepted or rejected, according to the button clicked just above.
                return dialog.result();
            }
            // The dialog is never shown: the day it opened on is kept, the day before is set, and
            // the answer is returned directly.
            if (auto* dates = qobject_cast<TScanAcctForm*>(&dialog)) {
                presetDay = dates->date();
                dates->setDate(m_today.addDays(-1));
                return int(c.dayChosen ? QDialog::Accepted : QDialog::Rejected);
            }
            if (auto* shown = qobject_cast<TReportPreview*>(&dialog)) {
                caption = shown->windowTitle();
                // Counted from the report object, not from what the preview painted.
                rows = shown->report().rowCount();
                if (c.print) {
                    // Print asks first, on the printer kept.
                    shown->askPrint = [&](QPrinter& on, int pages) {
                        EXPECT_EQ(on.outputFileName(), printed);
                        printDialogPages = pages;
                        return true;
                    };
                    QTest::mouseClick(child<QPushButton>(shown, "PrintBtn"), Qt::LeftButton);
                }
            }
            return int(QDialog::Rejected);
        };
        child<QAction>(main.get(), c.command)->trigger();

        EXPECT_EQ(dialogs, c.dialogs);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(talk.errors(), c.errors);
        // Only the RIF case prints, and its one page gives the singular "1 page".
        EXPECT_EQ(talk.informations(),
                  c.print ? QStringList{QStringLiteral("Report Printed: 1 page written to %1.").arg(printed)}
                          : QStringList{});
        EXPECT_EQ(talk.openWaits(), 0);
        // presetDay is only set when Select Date was shown.
        if (c.dialogs.contains(QLatin1String("ScanAcctForm"))) {
            EXPECT_EQ(presetDay, m_today) << "Select Date opens on today";
        }
    }

    // The RIF report went to the chosen printer: by name, full Letter pages, titled.
    EXPECT_EQ(printDialogPages, 1);
    const QList<QStringList> pages = mwtest::pdfPages(printed);
    ASSERT_EQ(pages.size(), 1);
    // Only the two RIF applicants' rows, in name order (Abbot before Zeller). Only 0001, whose
    // RIFExpires was set, shows a date, and the last cell follows VeteranPreference.
    EXPECT_EQ(pages.first().filter(QRegularExpression(QStringLiteral("^000[12]\\|"))),
              (QStringList{QStringLiteral("0002|Abbot, Bo|False"),
                           QStringLiteral("0001|Zeller, Ann|") +
                               m_today.addDays(30).toString(QStringLiteral("MM/dd/yyyy")) + QStringLiteral("|True")}));
    EXPECT_EQ(mwtest::pdfTitle(printed), QStringLiteral("Merrowind RIF Report"));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(printed), QPdfDocument::Error::None);
    // 612 by 792 points is a US Letter page, upright.
    EXPECT_EQ(pdf.pagePointSize(0).toSize(), QSize(612, 792));
}

// With the only scanned file removed, a readable folder holds no documents at all. The unreadable
// cases point FileLocation at a folder that does not exist.
TEST_P(ReportCommandsTest, NothingToReportOnOrAnUnreadableDirectoryOpensNoPreview)
{
    ASSERT_TRUE(QFile::remove(m_scans + QStringLiteral("0003.pdf")));
    const struct
    {
        const char* command;
        bool readable;
        const char* error; // a part of the error shown; null for none
    } cases[] = {
        {"NoApplicants1", true, nullptr}, // no documents at all: no report, nothing said
        {"NoApplicants1", false, "cannot be listed"},
        {"WhatMissing1", false, "cannot be listed"},
        {"ScanActivity1", false, "cannot be listed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.readable ? "" : " unreadable"));
        // The settings row is changed first and then read again, so the command sees the new
        // location.
        sql(QStringLiteral("UPDATE settings SET FileLocation = ?"),
            {c.readable ? m_scans : m_scans + QStringLiteral("missing/")});
        data->ReadSettings();
        talk.clear();
        QStringList shown;
        main->showModal = [&](QDialog& dialog) {
            shown << dialog.objectName();
            // Select Date is accepted, so Scan Activity goes on to list the folder; every other
            // dialog is rejected.
            return int(qobject_cast<TScanAcctForm*>(&dialog) ? QDialog::Accepted : QDialog::Rejected);
        };
        child<QAction>(main.get(), c.command)->trigger();
        EXPECT_FALSE(shown.contains(QStringLiteral("ReportPreview")));
        EXPECT_TRUE(talk.informations().isEmpty());
        EXPECT_EQ(talk.openWaits(), 0);
        if (!c.error) {
            EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('|')).toStdString();
            continue;
        }
        ASSERT_EQ(talk.errors().size(), 1);
        EXPECT_TRUE(talk.errors().first().contains(QLatin1String(c.error))) << talk.errors().first().toStdString();
    }
}

// Each TEST_P of this fixture runs once for every backend this macro instantiates.
MW_INSTANTIATE_BACKENDS(ReportCommandsTest);
