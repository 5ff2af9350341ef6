/*
 * Renders a table-style report onto Letter pages measured in points. fill takes rows from a source
 * and passes each to addRow, which writes it to a temporary spool file as a QDataStream record and
 * notes the file offset where each page's first row begins. paintPageInPoints draws the fixed
 * header, then seeks to the page's offset and reads back only that page's rows. print and writePdf
 * hand pages to a paged device. Reading and appending share one spool file, and its writing flag
 * tells addRow to return to the end after a page was read. All vertical positions come from
 * geometry(), so rowsPerPage and painting agree on where detail lines start.
 */
#include "reports/report.h"

#include "shared/platform.h"
#include "shared/usertalk.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace mw {

namespace {

// The page in points.
constexpr double kMargin = 36;
constexpr double kTitleSize = 18;
constexpr double kSubtitleSize = 12;
constexpr double kSmallSize = 8;
constexpr double kTextSize = 9;
constexpr double kLineHeight = 12;
constexpr double kCaptionRowHeight = 13;
constexpr double kHeadingBoxHeight = 16;

QFont reportFont(double size, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    // Because the painter is scaled to points, the pixel size acts as a point size; int()
    // truncates, so only whole sizes such as 9 or 18 are exact.
    f.setPixelSize(int(size)); // the painter works in points: a pixel is a point
    f.setBold(bold);
    return f;
}

// Tops of the header blocks, measured from the page's top edge; a top stays 0 when its block is
// absent.
struct Geometry
{
    double titleTop = kMargin;
    double subtitleTop = 0;
    double subtitle2Top = 0;
    double captionTop = 0;
    double headingTop = 0;
    double detailTop = 0;
};

// Example: title at 36 gives subtitle at 36+18+8 = 62 and y = 62+12+4 = 78. With subtitle2 it sits
// at 78 and y becomes 93, then 99 for captions. Two caption rows add 26 plus 6, so headings are at
// 131 and details at 131+16+4 = 151.
Geometry geometry(const ReportDefinition& d)
{
    Geometry g;
    g.subtitleTop = g.titleTop + kTitleSize + 8;
    double y = g.subtitleTop + kSubtitleSize + 4;
    if (!d.subtitle2.isEmpty()) {
        g.subtitle2Top = y;
        y += kTextSize + 6;
    }
    y += 6;
    g.captionTop = y;
    y += kCaptionRowHeight * d.captionRows.size();
    if (!d.captionRows.isEmpty())
        y += 6;
    g.headingTop = y;
    g.detailTop = y + kHeadingBoxHeight + 4;
    return g;
}

// Left edges and widths of the columns across the line.
QVector<QPair<double, double>> columnSpans(const ReportDefinition& d)
{
    QVector<QPair<double, double>> spans;
    double total = 0;
    for (const ReportColumn& c : d.columns)
        total += c.width > 0 ? c.width : 1;
    // The usable line is the page width less both margins and 4 points of padding each side;
    // widths 1 and 3 get a quarter and three quarters of it.
    const double line = Report::kPageWidth - 2 * kMargin - 8;
    double x = kMargin + 4;
    for (const ReportColumn& c : d.columns) {
        const double w = line * (c.width > 0 ? c.width : 1) / (total > 0 ? total : 1);
        spans.append({x, w});
        x += w;
    }
    return spans;
}

void drawCell(QPainter& p, const QString& text, double x, double top, double width, double height, bool right)
{
    const QFontMetricsF fm(p.font());
    // Text keeps 6 points of padding and is elided with a trailing ellipsis only when it does not
    // fit; a width of 6 or less leaves no room.
    const double room = std::max(0.0, width - 6);
    const QString shown = fm.horizontalAdvance(text) <= room ? text : fm.elidedText(text, Qt::ElideRight, room);
    p.drawText(QRectF(x, top, room, height),
               int(Qt::TextSingleLine | Qt::AlignVCenter) | int(right ? Qt::AlignRight : Qt::AlignLeft), shown);
}

} // namespace

// The rows in a file of their own, one QDataStream record each, with where each
// page's first row begins.
struct Report::Spool
{
    // pageStarts holds one file offset per page, indexed by page number; writing turns false once
    // painting has read from the file.
    QTemporaryFile file;
    QDataStream stream;
    qint64 rows = 0;
    QVector<qint64> pageStarts;
    bool writing = true;
    bool failed = false;
};

Report::Report(ReportDefinition definition, QDateTime printedAt)
    : m_definition(std::move(definition))
    , m_printedAt(std::move(printedAt))
{
}

Report::~Report() = default;

// The rows fitting between the first detail line and the bottom margin at 12 points each; at least
// 1, even when the header fills the page.
int Report::rowsPerPage() const
{
    const double room = kPageHeight - kMargin - geometry(m_definition).detailTop;
    return std::max(1, int(room / kLineHeight));
}

qint64 Report::rowCount() const { return m_spool ? m_spool->rows : 0; }

// An empty report still has one page so that its header prints; 25 rows at 20 per page round up to
// 2 pages.
int Report::pageCount() const
{
    const qint64 rows = rowCount();
    return rows == 0 ? 1 : int((rows + rowsPerPage() - 1) / rowsPerPage());
}

void Report::addRow(const QStringList& row)
{
    // The spool is made on the first row only, so a report without rows has none and rowCount
    // gives 0.
    if (!m_spool) {
        m_spool = std::make_unique<Spool>();
        m_spool->file.setFileTemplate(TempPath() + QStringLiteral("report-XXXXXX"));
        if (!m_spool->file.open())
            throw std::runtime_error(QStringLiteral("The report cannot be kept in %1: %2")
                                         .arg(TempPath(), m_spool->file.errorString())
                                         .toStdString());
        m_spool->stream.setDevice(&m_spool->file);
    }
    Spool& s = *m_spool;
    // Painting a page moved the file position to read; without this seek, new rows would overwrite
    // spooled ones.
    if (!s.writing) {
        s.file.seek(s.file.size());
        s.writing = true;
    }
    // The offset is taken before the page's first row is written; at 20 per page, rows 0, 20 and
    // 40 each start a page.
    if (s.rows % rowsPerPage() == 0)
        s.pageStarts.append(s.file.pos());
    s.stream << row;
    ++s.rows;
    // A failed write throws; fill turns that into a failed result and drops the spool.
    if (s.stream.status() != QDataStream::Ok)
        throw std::runtime_error(QStringLiteral("The report cannot be kept in %1: %2")
                                     .arg(s.file.fileName(), s.file.errorString())
                                     .toStdString());
}

OperationResult Report::fill(const ReportRowSource& source, UserTalk& talk)
{
    // Refilling starts over, so rows from an earlier fill never carry into the new one.
    m_spool.reset();
    QElapsedTimer last;
    last.start();
    try {
        QStringList row;
        qint64 n = 0;
        while (source(row)) {
            addRow(row);
            row.clear();
            // Progress is checked every 256 rows, and shown at most every 100 ms; the total is
            // unknown, hence 0.
            if (++n % 256 == 0 && last.elapsed() >= 100) {
                last.start();
                talk.progress(n, 0);
                if (talk.cancelled()) {
                    m_spool.reset();
                    return OperationResult::cancelled();
                }
            }
        }
        // A write failure still held in the file's buffer surfaces here as a failed result rather
        // than while painting.
        if (m_spool && !m_spool->file.flush())
            throw std::runtime_error(QStringLiteral("The report cannot be kept in %1: %2")
                                         .arg(m_spool->file.fileName(), m_spool->file.errorString())
                                         .toStdString());
    } catch (const std::exception& e) {
        m_spool.reset();
        return OperationResult::failed(QString::fromStdString(e.what()));
    }
    return OperationResult::done().count(QStringLiteral("Lines"), rowCount());
}

// Although the method is const, it moves the spool's read position; that is why it clears writing.
void Report::paintPageInPoints(QPainter& p, int page) const
{
    const ReportDefinition& d = m_definition;
    const Geometry g = geometry(d);
    const double left = kMargin;
    const double width = kPageWidth - 2 * kMargin;
    p.save();
    p.setPen(Qt::black);

    p.setFont(reportFont(kTitleSize, true));
    p.drawText(QRectF(left, g.titleTop, width, kTitleSize + 6), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("Merrowind Report"));
    p.setFont(reportFont(kSubtitleSize, true));
    p.drawText(QRectF(left, g.subtitleTop, width, kSubtitleSize + 4), Qt::AlignHCenter | Qt::AlignVCenter, d.subtitle);
    if (!d.subtitle2.isEmpty()) {
        p.setFont(reportFont(kTextSize + 1));
        p.drawText(QRectF(left, g.subtitle2Top, width, kTextSize + 4), Qt::AlignHCenter | Qt::AlignVCenter,
                   d.subtitle2);
    }

    // The date and time of printing, and the page, at the right.
    p.setFont(reportFont(kSmallSize));
    // A fixed US English locale keeps the month and AM/PM text the same whatever the system locale
    // is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    p.drawText(QRectF(left, g.titleTop, width, kSmallSize + 4), Qt::AlignRight | Qt::AlignVCenter,
               english.toString(m_printedAt, QStringLiteral("MM/dd/yyyy h:mm AP")));
    if (d.pageNumbers)
        p.drawText(QRectF(left, g.titleTop + kSmallSize + 4, width, kSmallSize + 4), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Page %1").arg(page + 1));

    // The caption block: bold captions with their values, three to a row.
    const double third = width / 3;
    // Each caption row shows at most three captions; any more in a row are not drawn.
    for (int r = 0; r < d.captionRows.size(); ++r) {
        const double top = g.captionTop + r * kCaptionRowHeight;
        const QList<ReportCaption>& row = d.captionRows.at(r);
        for (int c = 0; c < row.size() && c < 3; ++c) {
            const double x = left + c * third;
            const QFont bold = reportFont(kTextSize, true);
            p.setFont(bold);
            // The value starts after the bold caption's width plus 4; the caption cell gets 6 more
            // to offset drawCell's padding, so the caption is never elided.
            const double captionWidth = QFontMetricsF(bold).horizontalAdvance(row.at(c).caption) + 4;
            drawCell(p, row.at(c).caption, x, top, captionWidth + 6, kCaptionRowHeight, false);
            p.setFont(reportFont(kTextSize));
            drawCell(p, row.at(c).value, x + captionWidth, top, third - captionWidth, kCaptionRowHeight, false);
        }
    }

    // The column headings in their ruled box.
    const QVector<QPair<double, double>> spans = columnSpans(d);
    p.setPen(QPen(Qt::black, 0.8));
    p.drawRect(QRectF(left, g.headingTop, width, kHeadingBoxHeight));
    p.setFont(reportFont(kTextSize, true));
    for (int c = 0; c < d.columns.size(); ++c)
        drawCell(p, d.columns.at(c).heading, spans.at(c).first, g.headingTop, spans.at(c).second, kHeadingBoxHeight,
                 d.columns.at(c).alignRight);

    // The page's detail lines.
    p.setFont(reportFont(kTextSize));
    // A page with no spooled rows, or one out of range, gets its header only.
    if (m_spool && page >= 0 && page < m_spool->pageStarts.size()) {
        Spool& s = *m_spool;
        s.writing = false;
        s.file.seek(s.pageStarts.at(page));
        const qint64 first = qint64(page) * rowsPerPage();
        // The last page stops at the final row; pages of 20 over 25 rows read rows 20 to 24.
        const qint64 last = std::min(s.rows, first + rowsPerPage());
        QStringList row;
        for (qint64 i = first; i < last; ++i) {
            // Records vary in length, so rows are read in sequence from the page's offset;
            // row.value gives an empty string for a column the row lacks.
            s.stream >> row;
            const double top = g.detailTop + double(i - first) * kLineHeight;
            for (int c = 0; c < d.columns.size(); ++c)
                drawCell(p, row.value(c), spans.at(c).first, top, spans.at(c).second, kLineHeight,
                         d.columns.at(c).alignRight);
        }
    }
    p.restore();
}

void Report::paintPage(QPainter& painter, int page, double dotsPerInch) const
{
    painter.save();
    // Scaling by dpi/72 turns points into device dots; at 1200 dpi a point is about 16.7 dots.
    painter.scale(dotsPerInch / 72.0, dotsPerInch / 72.0);
    paintPageInPoints(painter, page);
    painter.restore();
}

OperationResult Report::print(QPagedPaintDevice& device, UserTalk& talk, int firstPage, int lastPage, int copies,
                              bool collate) const
{
    // Page numbers are 1-based, and 0 or less means the start or the end; pages is the exclusive
    // end. With 5 pages, firstPage 2 and lastPage 0 print pages 2 to 5; a lastPage before
    // firstPage prints one page.
    const int from = std::clamp(firstPage > 0 ? firstPage - 1 : 0, 0, pageCount() - 1);
    const int pages = std::clamp(lastPage > 0 ? lastPage : pageCount(), from + 1, pageCount());
    const int times = std::clamp(copies, 1, 999);
    const int sheets = (pages - from) * times;
    QPainter painter;
    if (!painter.begin(&device))
        return OperationResult::failed(QStringLiteral("The report could not be printed: the printer or file cannot be "
                                                      "opened."));
    QElapsedTimer last;
    last.start();
    for (int sheet = 0; sheet < sheets; ++sheet) {
        // With 3 pages and 2 copies, collating gives 1,2,3,1,2,3; otherwise sheet/times gives
        // 1,1,2,2,3,3.
        const int page = from + (collate ? sheet % (pages - from) : sheet / times);
        // The device opens on a blank page, so a new page is asked for only before each later
        // sheet.
        if (sheet > 0 && !device.newPage()) {
            painter.end();
            return OperationResult::failed(
                QStringLiteral("The report could not be printed: page %1 was refused.").arg(page + 1));
        }
        paintPage(painter, page, device.logicalDpiX());
        if (last.elapsed() >= 100) {
            last.start();
            talk.progress(sheet + 1, sheets);
            if (talk.cancelled()) {
                painter.end();
                // The count covers the sheets painted before Cancel.
                return OperationResult::cancelled().count(QStringLiteral("Pages"), sheet + 1);
            }
        }
    }
    if (!painter.end())
        return OperationResult::failed(QStringLiteral("The report could not be printed to the end."));
    return OperationResult::done().count(QStringLiteral("Pages"), sheets);
}

OperationResult Report::writePdf(const QString& fileName, UserTalk& talk) const
{
    const QFileInfo target(fileName);
    const auto refused = [&fileName](const QString& why) {
        return OperationResult::failed(QStringLiteral("The report could not be saved as %1: %2").arg(fileName, why));
    };
    // The path is checked here and again just before the rename, because it may change while the
    // report prints.
    if (const QString why = outputPathFault(target.absoluteFilePath()); !why.isEmpty())
        return refused(why);
    // The PDF goes to a hidden temporary file beside the target, so the target never holds a
    // half-written report and the rename stays within one directory.
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!part.open())
        return OperationResult::failed(
            QStringLiteral("The report could not be saved as %1: %2").arg(fileName, part.errorString()));
    OperationResult result;
    {
        // The writer lives only in this block, so the PDF is finished in part before the flush and
        // size checks.
        QPdfWriter writer(&part);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        // Zero device margins, since painting already keeps kMargin from each edge.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(m_definition.jobTitle.isEmpty() ? QStringLiteral("Merrowind Report") : m_definition.jobTitle);
        writer.setCreator(QStringLiteral("Merrowind"));
        result = print(writer, talk);
    }
    // On failure or Cancel, part removes its temporary file when it goes out of scope.
    if (!result.isDone())
        return result;
    if (!part.flush() || part.error() != QFileDevice::NoError || part.size() == 0)
        return OperationResult::failed(
            QStringLiteral("The report could not be saved as %1: %2").arg(fileName, part.errorString()));
    // The mode of a new file of this user, set on the open file: nothing by path later.
    if (!setNewFileMode(part.handle()))
        return refused(QString::fromLocal8Bit(std::strerror(errno)));
    part.close();
    if (const QString why = outputPathFault(target.absoluteFilePath()); !why.isEmpty())
        return refused(why);
    // The finished file takes the target's name in one step.
    if (std::rename(QFile::encodeName(part.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return OperationResult::failed(QStringLiteral("The report could not be saved as %1: %2")
                                           .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    // The file now carries the report's name, so the temporary file must not remove it when
    // destroyed.
    part.setAutoRemove(false);
    return result;
}

} // namespace mw
