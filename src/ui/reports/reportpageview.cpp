/*
 * Paints one page of a report on a white widget whose fixed size is the page's size in points
 * times a pixels-per-point scale. Changing the report, the page or the scale schedules a repaint.
 */
#include "reports/reportpageview.h"

#include "reports/report.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace mw {

ReportPageView::ReportPageView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setPixelsPerPoint(1);
}

void ReportPageView::setReport(const Report* report)
{
    m_report = report;
    update();
}

void ReportPageView::setPage(int page)
{
    if (page == m_page)
        return;
    m_page = page;
    update();
}

void ReportPageView::setPixelsPerPoint(double scale)
{
    // A zero or negative scale falls back to one pixel per point, so the fixed size never
    // collapses.
    m_scale = scale > 0 ? scale : 1;
    setFixedSize(sizeHint());
    update();
}

QSize ReportPageView::sizeHint() const
{
    return {int(std::lround(Report::kPageWidth * m_scale)), int(std::lround(Report::kPageHeight * m_scale))};
}

void ReportPageView::paintEvent(QPaintEvent* e)
{
    QPainter painter(this);
    painter.fillRect(e->rect(), Qt::white);
    if (!m_report)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(e->rect());
    // The report draws at 72 × scale dots per inch; for example, a scale of 1.5 gives 108.
    m_report->paintPage(painter, m_page, 72.0 * m_scale);
}

} // namespace mw
