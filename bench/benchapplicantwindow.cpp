// mw_benchapplicantwindow: the applicant window on a large database, scrolled.
//
//   mw_benchapplicantwindow DIR | postgresql://... [--steps N] [--keys N]
//
// Opens the data module on the database (made by mw_benchgen), shows the applicant
// window off screen and moves its grid as a user would: the scroll bar dragged from
// the top to the bottom in N steps (200) after a first drop in the middle, page by page near the top and near the
// end, the last row and the first again with Ctrl+End and Ctrl+Home, and N presses
// of Page Down (300) from the top and from a row near the end. Each step is timed up
// to the grid painted; the worst and the median of each kind are printed, with the
// peak memory of the process (VmHWM). The window and the grid are those of the
// program; nothing is edited.

#include "applicants/applicantform.h"
#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "delivery/applicationviewer.h"
#include "yestalk.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A line of /proc/self/status in MB ("VmHWM", "VmRSS").
double statusMb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

int g_missed = 0;

struct Steps
{
    std::vector<double> ms;
    void report(const char* what) const
    {
        if (ms.empty())
            return;
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        const double worst = v.back();
        const bool ok = worst < 100;
        if (!ok)
            ++g_missed;
        std::printf("%-44s %5zu steps  median %8.2f ms  worst %8.2f ms   target < 100 ms  %s\n", what, v.size(),
                    v[v.size() / 2], worst, ok ? "ok" : "MISSED");
    }
};

// Runs one move of the grid and waits until it is painted.
double step(QTableView* grid, const std::function<void()>& move)
{
    const auto t0 = Clock::now();
    move();
    QApplication::processEvents();
    grid->viewport()->repaint();
    return msSince(t0);
}

void key(QTableView* grid, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, modifiers);
    QApplication::sendEvent(grid, &press);
    QKeyEvent release(QEvent::KeyRelease, k, modifiers);
    QApplication::sendEvent(grid, &release);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    QString where;
    int steps = 200;
    int keys = 300;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--steps") && i + 1 < args.size())
            steps = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--keys") && i + 1 < args.size())
            keys = std::max(1, args[++i].toInt());
        else if (!args[i].startsWith(QLatin1String("--")) && where.isEmpty())
            where = args[i];
        else
            where.clear(), i = static_cast<int>(args.size());
    }
    if (where.isEmpty()) {
        std::fprintf(stderr, "usage: mw_benchapplicantwindow DIR | postgresql://... [--steps N] [--keys N]\n");
        return 2;
    }

    try {
        mw::TMerrowindData data;
        data.LoginData.UserID = QStringLiteral("BENCH");
        auto t0 = Clock::now();
        data.open(mw::DatabaseLocation::parse(where));
        data.ReadSettings();
        std::printf("database %s\n\n", qPrintable(data.database().location().describe()));
        std::printf("%-44s %8.2f ms\n", "open the data module", msSince(t0));

        YesTalk talk;
        mw::HelpSystem help{QString()};
        mw::TApplicationViewer viewer(data, talk);
        t0 = Clock::now();
        mw::TApplicantForm form(data, talk, help, viewer);
        form.resize(900, 700);
        form.show();
        form.FormActivate();
        auto* grid = form.findChild<QTableView*>(QStringLiteral("ApplicantGrid"));
        if (!grid) {
            std::fprintf(stderr, "the applicant window has no grid\n");
            return 1;
        }
        QApplication::processEvents();
        grid->viewport()->repaint();
        std::printf("%-44s %8.2f ms   (%d rows in the grid)\n", "window made, shown and painted", msSince(t0),
                    grid->model()->rowCount());
        QScrollBar* bar = grid->verticalScrollBar();
        const int max = bar->maximum();
        const int page = std::max(1, bar->pageStep());
        std::printf("%-44s %8d rows, %d a page\n\n", "scroll bar range", max, page);

        Steps drag, pagesTop, pagesEnd, jumps, keysTop, keysEnd;
        // First of all, with nothing read but the top: the bar dropped in the middle,
        // as far from the first and the last record as there is.
        const double middle = step(grid, [&] { bar->setValue(max / 2); });
        jumps.ms.push_back(middle);
        bar->setValue(0);
        // The scroll bar dragged from the top to the bottom, and back to the top at once.
        for (int i = 1; i <= steps; ++i)
            drag.ms.push_back(
                step(grid, [&] { bar->setValue(static_cast<int>(static_cast<qint64>(max) * i / steps)); }));
        jumps.ms.push_back(step(grid, [&] { bar->setValue(0); }));
        jumps.ms.push_back(step(grid, [&] { bar->setValue(max); }));
        // A page at a time near the end, then near the top (the wheel, the bar's page area).
        for (int i = 0; i < 100; ++i)
            pagesEnd.ms.push_back(step(grid, [&] { bar->setValue(bar->value() - page); }));
        bar->setValue(0);
        for (int i = 0; i < 100; ++i)
            pagesTop.ms.push_back(step(grid, [&] { bar->setValue(bar->value() + page); }));
        // The keyboard moves the current record with the view.
        grid->setFocus();
        jumps.ms.push_back(step(grid, [&] { key(grid, Qt::Key_Home, Qt::ControlModifier); }));
        for (int i = 0; i < keys; ++i)
            keysTop.ms.push_back(step(grid, [&] { key(grid, Qt::Key_PageDown); }));
        jumps.ms.push_back(step(grid, [&] { key(grid, Qt::Key_End, Qt::ControlModifier); }));
        for (int i = 0; i < keys; ++i)
            keysEnd.ms.push_back(step(grid, [&] { key(grid, Qt::Key_PageUp); }));
        jumps.ms.push_back(step(grid, [&] { key(grid, Qt::Key_Home, Qt::ControlModifier); }));
        const qint64 current = data.ApplicantTable.recNo();

        std::printf("%-44s %8.2f ms\n", "the bar dropped in the middle first", middle);
        drag.report("scroll bar, top to bottom");
        pagesEnd.report("scroll bar, a page at a time near the end");
        pagesTop.report("scroll bar, a page at a time near the top");
        keysTop.report("Page Down from the first row");
        keysEnd.report("Page Up from the last row");
        jumps.report("jumps: bar to middle/top/end, Ctrl+Home/End");
        std::printf("%-44s %8lld\n", "current record at the end (0: the first)", static_cast<long long>(current));
        form.close();
        data.close();
    } catch (const mw::DbError& e) {
        std::fprintf(stderr, "mw_benchapplicantwindow: %s\n", qPrintable(e.message()));
        return 1;
    }
    const double peak = statusMb("VmHWM");
    const bool ok = peak < 300;
    if (!ok)
        ++g_missed;
    std::printf("%-44s %8.1f MB   target < 300 MB  %s\n", "peak memory (VmHWM)", peak, ok ? "ok" : "MISSED");
    std::printf("\n%d target(s) missed\n", g_missed);
    return 0;
}
