// mw_benchreview: the review of new applications on a large database.
//
//   mw_benchreview DIR | postgresql://... | --postgres private [--documents N] [--moves N]
//                  [--approvals N] [--list-approvals N] [--group G] [--explain]
//                  [--applicants N] [--applications N] [--requisitions N] (with --postgres)
//
// Works on the database of mw_benchgen and CHANGES it: the settings' FileLocation and
// FileExt name a documents directory it makes in a temporary directory, and the
// approvals are posted. Run it on a copy. The documents are one small PDF, copied for
// the applicants of the first N rows (3,000) of the unreviewed list, with no group and
// with the group.
//
// Off screen (QT_QPA_PLATFORM=offscreen), as a user works through the program's own
// windows and grid: "New Applicants" and "Review New Applications" opened with no group
// and with a group, timed until the first rows are painted (and the review window's
// document too); in the review window, the row moved down one at a time N times (200),
// each timed until the new row's QPdfDocument is Ready and its page painted; N approvals
// (1,000), each timed until the next application's document is painted; N approvals
// (100) in the review window with the group; N approvals in New Applicants (100), until
// the grid is painted. The statements of a few approvals
// and of each opening are logged (SQLite's trace, PostgreSQL's auto_explain sent to the
// client): a COUNT(*) over the whole list must not be among them. The resident memory
// is sampled along the way, with the peak (VmHWM) at the end.

#include "applicants/newappsform.h"
#include "applicants/reviewnewform.h"
#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "delivery/reviewcopies.h"
#include "yestalk.h"

#ifdef MW_BENCH_PRIVATE_POSTGRES
#include "pgcluster.h"
#endif
#ifdef MW_BENCH_LIBPQ
#include <libpq-fe.h>
#endif

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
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

void verdict(const char* what, double value, double target, const char* unit, const char* extra = "")
{
    const bool ok = value < target;
    if (!ok)
        ++g_missed;
    std::printf("%-52s %9.2f %s   target < %g %s  %s%s\n", what, value, unit, target, unit, ok ? "ok" : "MISSED",
                extra);
}

struct Steps
{
    std::vector<double> ms;
    void report(const char* what, double target) const
    {
        if (ms.empty())
            return;
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        const double worst = v.back();
        const bool ok = worst < target;
        if (!ok)
            ++g_missed;
        std::printf("%-52s %5zu  median %7.2f  95%% %7.2f  worst %7.2f ms   target < %g ms  %s\n", what, v.size(),
                    v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], worst, target,
                    ok ? "ok" : "MISSED");
    }
};

// ---- the statement log

struct StatementLog
{
    bool on = false;
    bool echo = false; // PostgreSQL's plans to standard error
    std::vector<QString> statements;
    QString pending; // PostgreSQL: the notice being read
};
StatementLog g_log;

int sqliteTrace(unsigned type, void*, void* statement, void*)
{
    if (type == SQLITE_TRACE_STMT && g_log.on)
        if (const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement)))
            g_log.statements.push_back(QString::fromUtf8(sql));
    return 0;
}

#ifdef MW_BENCH_LIBPQ
void pgNotice(void*, const PGresult* result)
{
    const QString text = QString::fromUtf8(PQresultErrorMessage(result));
    if (g_log.echo)
        std::fprintf(stderr, "%s", qUtf8Printable(text));
    if (!g_log.on)
        return;
    // auto_explain: "LOG:  duration: ... plan:\nQuery Text: <statement>\n<plan>"
    const qsizetype at = text.indexOf(QLatin1String("Query Text: "));
    if (at < 0)
        return;
    QString statement = text.mid(at + 12);
    // The driver's prepared statements: "PREPARE qpsqlpstmt_1 AS SELECT ..."
    static const QRegularExpression prepared(QStringLiteral("^PREPARE \\S+ AS "));
    statement.remove(prepared);
    static const QRegularExpression planStart(QStringLiteral("\n\\s*(Limit|Aggregate|Sort|Index|Seq|Nested|Hash|"
                                                             "Merge|Update|Insert|Delete|Result|Incremental|"
                                                             "Bitmap|Unique|Subquery|CTE|Gather|Append)"));
    const QRegularExpressionMatch m = planStart.match(statement);
    if (m.hasMatch())
        statement.truncate(m.capturedStart());
    g_log.statements.push_back(statement.simplified());
}
#endif

// Starts the log on the data module's connection. False when the statements cannot be
// seen (PostgreSQL without auto_explain or without libpq at build time).
bool installLog(mw::Database& db, bool explain)
{
    const QVariant handle = db.connection().driver()->handle();
    if (db.dialect() == mw::Dialect::SQLite) {
        if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return false;
        sqlite3* h = *static_cast<sqlite3* const*>(handle.data());
        sqlite3_trace_v2(h, SQLITE_TRACE_STMT, sqliteTrace, nullptr);
        return true;
    }
#ifdef MW_BENCH_LIBPQ
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0) {
        std::fprintf(stderr, "statement log: the connection's handle is a %s\n", handle.typeName());
        return false;
    }
    try {
        db.exec(QStringLiteral("LOAD 'auto_explain'")); // a superuser's right
    } catch (const mw::DbError& e) {
        std::fprintf(stderr, "statement log: %s\n", qPrintable(e.message()));
        return false;
    }
    PQsetNoticeReceiver(*static_cast<PGconn* const*>(handle.data()), pgNotice, nullptr);
    g_log.echo = explain;
    db.exec(QStringLiteral("SET auto_explain.log_min_duration = -1"));
    db.exec(QStringLiteral("SET client_min_messages = log"));
    return true;
#else
    Q_UNUSED(explain)
    return false;
#endif
}

void logStatements(mw::Database& db, bool on)
{
    if (db.dialect() == mw::Dialect::PostgreSQL)
        db.exec(on ? QStringLiteral("SET auto_explain.log_min_duration = 0")
                   : QStringLiteral("SET auto_explain.log_min_duration = -1"));
    g_log.on = on;
}

// A COUNT(*) of the whole list: over the filter alone, without an order-key bound.
bool countsWholeList(const QString& statement)
{
    const QString s = statement.simplified().toUpper();
    return s.contains(QLatin1String("COUNT(*)")) && s.contains(QLatin1String("FROM APPLICATIONS")) &&
           !s.contains(QLatin1Char('<')) && !s.contains(QLatin1Char('>'));
}

// Prints the statements logged since `from`, grouped, per `per` runs; returns the whole-list counts.
int reportStatements(const char* what, std::size_t from, int per)
{
    std::map<QString, int> seen;
    int whole = 0;
    for (std::size_t i = from; i < g_log.statements.size(); ++i) {
        QString s = g_log.statements[i].simplified();
        if (countsWholeList(s))
            ++whole;
        // The select list of a read is long: its start and its conditions tell them apart.
        if (s.size() > 160)
            s = s.left(40) + QStringLiteral(" ... ") + s.right(115);
        ++seen[s];
    }
    std::printf("  statements of %s (%d run%s): %zu, whole-list COUNT(*): %d  %s\n", what, per, per == 1 ? "" : "s",
                g_log.statements.size() - from, whole, whole == 0 ? "ok" : "MISSED");
    if (whole)
        ++g_missed;
    for (const auto& [text, n] : seen)
        std::printf("    %4d x %s\n", n, qUtf8Printable(text));
    return whole;
}

// ---- the windows

void key(QWidget* w, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Waits for the document view to paint the current document's page: its renderer
// works in a thread of its own, asked by the paint.
struct DocumentPaint
{
    QPdfView* view = nullptr;
    QPdfPageRenderer* renderer = nullptr;
    int rendered = 0;
    int timeouts = 0;

    explicit DocumentPaint(QWidget* form)
    {
        view = form->findChild<QPdfView*>(QStringLiteral("DocumentView"));
        renderer = view ? view->findChild<QPdfPageRenderer*>() : nullptr;
        if (renderer)
            QObject::connect(renderer, &QPdfPageRenderer::pageRendered, renderer, [this] { ++rendered; });
    }
    // True when a document was shown and painted.
    bool wait(QPdfDocument* document)
    {
        if (!view || !view->isVisible() || !document || document->status() != QPdfDocument::Status::Ready)
            return false;
        const int before = rendered;
        view->viewport()->repaint();
        if (renderer) {
            QElapsedTimer t;
            t.start();
            while (rendered == before && t.elapsed() < 5000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (rendered == before)
                ++timeouts;
        }
        QApplication::processEvents();
        view->viewport()->repaint();
        return true;
    }
};

// Shows a window made by `make` and times it up to its grid painted (and its document).
template <class Form>
double openTimed(std::unique_ptr<Form>& form, const std::function<Form*()>& make, int* rows, bool* documentShown)
{
    const auto t0 = Clock::now();
    form.reset(make());
    form->resize(1200, 800);
    form->show();
    QApplication::processEvents();
    auto* grid = form->template findChild<QTableView*>(QStringLiteral("ApplicationGrid"));
    grid->viewport()->repaint();
    if constexpr (std::is_same_v<Form, mw::TReviewNewForm>) {
        DocumentPaint paint(form.get());
        *documentShown = paint.wait(form->document());
    }
    const double ms = msSince(t0);
    *rows = grid->model()->rowCount();
    return ms;
}

struct Memory
{
    std::vector<double> rss;
    void sample() { rss.push_back(statusMb("VmRSS")); }
};

} // namespace

// The offscreen platform says so for each window shown: not worth a line each.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (!text.contains(QLatin1String("propagateSizeHints")))
        std::fprintf(stderr, "%s%s\n", type == QtWarningMsg ? "warning: " : "", qUtf8Printable(text));
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    QString where, postgres, group;
    QStringList genCounts;
    int documents = 3000, moves = 200, approvals = 1000, groupApprovals = 100, listApprovals = 100;
    bool explain = false;
    const char* const usageText =
        "usage: mw_benchreview DIR | postgresql://... | --postgres private [--documents N] [--moves N]\n"
        "                      [--approvals N] [--group-approvals N] [--list-approvals N]\n"
        "                      [--group G] [--explain]\n"
        "                      [--applicants N] [--applications N] [--requisitions N] (with --postgres)\n";
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool value = i + 1 < args.size();
        if (a == QLatin1String("--documents") && value)
            documents = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--moves") && value)
            moves = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--approvals") && value)
            approvals = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--group-approvals") && value)
            groupApprovals = std::max(0, args[++i].toInt());
        else if (a == QLatin1String("--list-approvals") && value)
            listApprovals = std::max(0, args[++i].toInt());
        else if (a == QLatin1String("--group") && value)
            group = args[++i].trimmed().toUpper();
        else if (a == QLatin1String("--postgres") && value)
            postgres = args[++i];
        else if ((a == QLatin1String("--applicants") || a == QLatin1String("--applications") ||
                  a == QLatin1String("--requisitions")) &&
                 value)
            genCounts << a << args[++i];
        else if (a == QLatin1String("--explain"))
            explain = true;
        else if (!a.startsWith(QLatin1String("--")) && where.isEmpty())
            where = a;
        else {
            std::fprintf(stderr, "%s", usageText);
            return 2;
        }
    }
    if (where.isEmpty() == postgres.isEmpty() || (!genCounts.isEmpty() && postgres.isEmpty())) {
        std::fprintf(stderr, "%s", usageText);
        return 2;
    }
    if (!postgres.isEmpty()) {
        if (postgres != QLatin1String("private")) {
            std::fprintf(stderr, "--postgres takes only \"private\"; give an address as the database\n");
            return 2;
        }
#ifdef MW_BENCH_PRIVATE_POSTGRES
        mwtest::PgCluster& pg = mwtest::PgCluster::instance();
        where = pg.available() ? pg.createDatabase() : QString();
        if (where.isEmpty()) {
            std::fprintf(stderr, "PostgreSQL could not be started: %s\n", qPrintable(pg.error()));
            return 1;
        }
        QProcess gen;
        gen.setProcessChannelMode(QProcess::ForwardedChannels);
        const auto t0 = Clock::now();
        gen.start(QCoreApplication::applicationDirPath() + QStringLiteral("/mw_benchgen"),
                  QStringList{where} + genCounts);
        if (!gen.waitForFinished(-1) || gen.exitStatus() != QProcess::NormalExit || gen.exitCode() != 0) {
            std::fprintf(stderr, "mw_benchgen failed: %s\n", qPrintable(gen.errorString()));
            return 1;
        }
        std::printf("filled by mw_benchgen in %.1f s\n\n", msSince(t0) / 1000.0);
#else
        std::fprintf(stderr, "built without the test support: give a postgresql:// address\n");
        return 2;
#endif
    }

    // The documents, and the review copies, in a directory of the run's own.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/mw_benchreview-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary directory: %s\n", qPrintable(work.errorString()));
        return 1;
    }
    const QString docDir = work.filePath(QStringLiteral("documents"));
    QDir().mkpath(docDir);
    QDir().mkpath(work.filePath(QStringLiteral("tmp")));
    qputenv("TMPDIR", QFile::encodeName(work.filePath(QStringLiteral("tmp"))));

    Memory memory;
    try {
        const mw::DatabaseLocation loc = mw::DatabaseLocation::parse(where);
        mw::TMerrowindData data;
        data.LoginData.UserID = QStringLiteral("BENCH");
        data.open(loc);
        mw::Database& db = data.database();
        std::printf("database %s\n", qPrintable(loc.describe()));
        if (group.isEmpty()) {
            QSqlQuery q = db.exec(QStringLiteral("SELECT MIN(JobPostingID) FROM requisitions"));
            group = q.next() ? q.value(0).toString().trimmed().toUpper() : QString();
        }
        {
            QSqlQuery q = db.exec(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN Reviewed IS NULL OR Reviewed = 0 "
                                                 "THEN 1 ELSE 0 END) FROM applications"));
            q.next();
            std::printf("applications %lld, unreviewed %lld; the group: %s\n", q.value(0).toLongLong(),
                        q.value(1).toLongLong(), qPrintable(group));
        }

        // One small PDF, copied for the applicants at the top of both lists.
        const auto t0 = Clock::now();
        const QString pdf = work.filePath(QStringLiteral("application.pdf"));
        {
            QPdfWriter writer(pdf);
            writer.setPageSize(QPageSize(QPageSize::Letter));
            writer.setResolution(150);
            QPainter painter(&writer);
            painter.setFont(QFont(QStringLiteral("Sans"), 14));
            painter.drawText(QRect(100, 100, 1000, 200), QStringLiteral("Application for employment"));
            for (int line = 0; line < 30; ++line)
                painter.drawText(
                    QRect(100, 300 + line * 40, 1000, 40),
                    QStringLiteral("Line %1 of the scanned application, name, address, history").arg(line + 1));
            painter.drawRect(QRect(80, 80, 1100, 1500));
        }
        QStringList ids;
        const QString top =
            QStringLiteral("SELECT a.ApplicantID FROM applications a WHERE (a.Reviewed IS NULL OR a.Reviewed = 0)%1 "
                           "ORDER BY a.ReqNumber, a.ApplicantID LIMIT %2");
        for (const QString& inGroup :
             {QString(), QStringLiteral(" AND a.ReqNumber IN (SELECT ReqNumber FROM requisitions WHERE "
                                        "UPPER(JobPostingID) = ?)")}) {
            QSqlQuery q =
                db.exec(top.arg(inGroup).arg(documents), inGroup.isEmpty() ? QVariantList{} : QVariantList{group});
            while (q.next())
                ids << q.value(0).toString();
        }
        ids.removeDuplicates();
        for (const QString& id : std::as_const(ids))
            QFile::copy(pdf, docDir + QLatin1Char('/') + id + QStringLiteral(".pdf"));
        db.exec(QStringLiteral("UPDATE settings SET FileLocation = ?, FileExt = ?"),
                {docDir + QLatin1Char('/'), QStringLiteral("pdf")});
        data.ReadSettings();
        std::printf("documents: %lld (%lld bytes each) in %s, %.0f ms\n\n", static_cast<long long>(ids.size()),
                    static_cast<long long>(QFileInfo(pdf).size()), qPrintable(docDir), msSince(t0));

        // A reviewer who may approve, not restricted; a not-rehirable applicant may be approved too.
        data.SecurityData.CanApprove = true;
        data.SystemInfo.AllowNotRehireSend = true;
        const bool logged = installLog(db, explain);
        if (!logged)
            std::printf("(no statement log on this database)\n");

        YesTalk talk;
        mw::HelpSystem help{QString()};
        memory.sample();

        // ---- opening, no group and with a group: each window three times (the first of
        // the process first of all), then once more with the statements logged
        std::printf("opening (window shown, first rows painted; the review window's document painted)\n");
        for (const QString& chosen : {QString(), group}) {
            data.LoginData.JobPostingID = chosen;
            const QString label = chosen.isEmpty() ? QStringLiteral("no group") : QStringLiteral("group ") + chosen;
            int rows = 0;
            bool shown = true;
            const auto opens = [&](const char* window, const std::function<double()>& open) {
                std::vector<double> ms;
                bool allShown = true;
                for (int i = 0; i < 3; ++i) {
                    ms.push_back(open());
                    allShown = allShown && shown;
                }
                char extra[128];
                std::snprintf(extra, sizeof extra, "  (first %.2f, then %.2f, %.2f ms; %d rows in the grid%s)", ms[0],
                              ms[1], ms[2], rows,
                              std::string(window).starts_with("Review")
                                  ? (allShown ? ", document painted" : ", document NOT shown")
                                  : "");
                verdict(qPrintable(QStringLiteral("%1, %2: worst of 3").arg(QLatin1String(window), label)),
                        *std::max_element(ms.begin(), ms.end()), 1000, "ms", extra);
            };
            opens("New Applicants", [&] {
                std::unique_ptr<mw::TNewAppsForm> list;
                return openTimed<mw::TNewAppsForm>(
                    list, [&] { return new mw::TNewAppsForm(data, help, talk, nullptr); }, &rows, &shown);
            });
            opens("Review New Applications", [&] {
                std::unique_ptr<mw::TReviewNewForm> review;
                return openTimed<mw::TReviewNewForm>(
                    review, [&] { return new mw::TReviewNewForm(data, help, talk); }, &rows, &shown);
            });
            if (logged) {
                const std::size_t from = g_log.statements.size();
                logStatements(db, true);
                std::unique_ptr<mw::TReviewNewForm> review;
                openTimed<mw::TReviewNewForm>(
                    review, [&] { return new mw::TReviewNewForm(data, help, talk); }, &rows, &shown);
                logStatements(db, false);
                reportStatements(qPrintable(QStringLiteral("opening the review window, ") + label), from, 1);
            }
        }
        memory.sample();
        std::printf("\n");

        // ---- the review window: down a row at a time, then approving
        const auto review = [&](const QString& chosen, int nMoves, int nApprovals) {
            data.LoginData.JobPostingID = chosen;
            const QString in = chosen.isEmpty() ? QStringLiteral("no group") : QStringLiteral("group ") + chosen;
            auto form = std::make_unique<mw::TReviewNewForm>(data, help, talk);
            form->resize(1200, 800);
            form->show();
            QApplication::processEvents();
            auto* grid = form->findChild<QTableView*>(QStringLiteral("ApplicationGrid"));
            auto* approve = form->findChild<QPushButton*>(QStringLiteral("ApproveB"));
            DocumentPaint paint(form.get());
            paint.wait(form->document());
            if (!paint.renderer)
                std::printf("(the document view's renderer was not found: painted is the view's repaint)\n");
            grid->setFocus();
            if (nMoves > 0) {
                int notShown = 0;
                Steps down;
                for (int i = 0; i < nMoves; ++i) {
                    const auto t = Clock::now();
                    key(grid, Qt::Key_Down);
                    QApplication::processEvents();
                    grid->viewport()->repaint();
                    if (!paint.wait(form->document()))
                        ++notShown;
                    down.ms.push_back(msSince(t));
                    if ((i + 1) % 100 == 0)
                        memory.sample();
                }
                const qint64 row = data.ApplicationTable.recNo();
                down.report(qPrintable(QStringLiteral("review, %1: a row down, document painted").arg(in)), 300);
                std::printf("  at row %lld after %d moves; documents not shown: %d; render waits timed out: %d; "
                            "copies made: %d\n",
                            static_cast<long long>(row), nMoves, notShown, paint.timeouts, form->copies().copiesMade());
            }

            const auto approveOnce = [&] {
                const QString before = data.ApplicationTable.value(QStringLiteral("ApplicantID")).toString() +
                                       data.ApplicationTable.value(QStringLiteral("ReqNumber")).toString();
                approve->click();
                QApplication::processEvents();
                grid->viewport()->repaint();
                const bool shown = paint.wait(form->document());
                const QString after = data.ApplicationTable.value(QStringLiteral("ApplicantID")).toString() +
                                      data.ApplicationTable.value(QStringLiteral("ReqNumber")).toString();
                return shown && after != before;
            };
            // The statements of a few approvals, logged apart from the timed ones.
            int failed = 0;
            const int loggedRuns = logged ? std::min(10, nApprovals) : 0;
            if (loggedRuns) {
                const std::size_t from = g_log.statements.size();
                logStatements(db, true);
                for (int i = 0; i < loggedRuns; ++i)
                    failed += approveOnce() ? 0 : 1;
                logStatements(db, false);
                reportStatements(qPrintable(QStringLiteral("approve and show the next (review, %1)").arg(in)), from,
                                 loggedRuns);
            }
            Steps approved;
            const int made = form->copies().copiesMade();
            const int timeouts = paint.timeouts;
            for (int i = loggedRuns; i < nApprovals; ++i) {
                const auto t = Clock::now();
                failed += approveOnce() ? 0 : 1;
                approved.ms.push_back(msSince(t));
                if ((i + 1) % 100 == 0)
                    memory.sample();
            }
            approved.report(qPrintable(QStringLiteral("review, %1: approve, next document painted").arg(in)), 300);
            std::printf("  approvals that did not move on or show a document: %d; render waits timed out: %d; "
                        "copies made: %d; told: \"%s\"\n",
                        failed, paint.timeouts - timeouts, form->copies().copiesMade() - made, qPrintable(talk.last));
        };
        review(QString(), moves, approvals);
        memory.sample();
        if (groupApprovals > 0)
            review(group, 0, groupApprovals);
        memory.sample();
        data.LoginData.JobPostingID.clear();

        // ---- New Applicants, no group: approving
        if (listApprovals > 0) {
            auto form = std::make_unique<mw::TNewAppsForm>(data, help, talk, nullptr);
            form->resize(1200, 800);
            form->show();
            QApplication::processEvents();
            auto* grid = form->findChild<QTableView*>(QStringLiteral("ApplicationGrid"));
            auto* approve = form->findChild<QPushButton*>(QStringLiteral("ApproveB"));
            const auto approveOnce = [&] {
                approve->click();
                QApplication::processEvents();
                grid->viewport()->repaint();
            };
            if (logged) {
                const std::size_t from = g_log.statements.size();
                logStatements(db, true);
                for (int i = 0; i < 5; ++i)
                    approveOnce();
                logStatements(db, false);
                reportStatements("approve and show the next (New Applicants)", from, 5);
            }
            Steps approved;
            for (int i = 0; i < listApprovals; ++i) {
                const auto t = Clock::now();
                approveOnce();
                approved.ms.push_back(msSince(t));
                if ((i + 1) % 100 == 0)
                    memory.sample();
            }
            approved.report("New Applicants: approve, next row painted", 300);
        }
        memory.sample();
        data.close();
    } catch (const mw::DbError& e) {
        std::fprintf(stderr, "mw_benchreview: %s\n", qPrintable(e.message()));
        return 1;
    }

    const double peak = statusMb("VmHWM");
    std::printf("\n");
    verdict("peak memory (VmHWM)", peak, 300, "MB");
    // Sampled at the start, after the openings, every 100 moves or approvals, and at the end.
    std::printf("resident memory along the way (VmRSS, MB):");
    for (const double mb : memory.rss)
        std::printf(" %.0f", mb);
    std::printf("\n");
    if (memory.rss.size() > 4) {
        // From the first hundred moves on: the window and its caches are made by then.
        const double from = memory.rss[2];
        const double to = memory.rss.back();
        std::printf("%-52s %+9.1f MB (%.0f -> %.0f)\n", "growth from 100 moves to the end", to - from, from, to);
    }
    std::printf("\n%d target(s) missed\n", g_missed);
    return 0;
}
