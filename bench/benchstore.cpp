// mw_benchstore: times the data store on a large database made by mw_benchgen.
//
//   mw_benchstore DIR | postgresql://... [--posts N] [--repeat N] [--explain]
//   mw_benchstore --postgres private [--applicants N] [--applications N] [--requisitions N] ...
//
// Goes through the data module as the windows do (TMerrowindData and its table
// components, rules included) and prints one line per figure with its target.
// --postgres private starts a throwaway PostgreSQL server, fills a database there
// with mw_benchgen (next to this program) and measures that. --explain shows, on
// PostgreSQL, the plan of each statement the searches send, as the server ran it.

#include "datastore/merrowinddata.h"

#ifdef MW_BENCH_PRIVATE_POSTGRES
#include "pgcluster.h"
#endif

#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QString>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed wall time in milliseconds, taken from the steady clock so that changes to the system
// clock during a run cannot make a figure jump or go negative.
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Runs f once and returns how long it took. If f throws, the exception passes through and no time
// is returned.
double timeMs(const std::function<void()>& f)
{
    const auto t0 = Clock::now();
    f();
    return msSince(t0);
}

// Nearest-rank percentile with rounding: index = round(p/100 × (n−1)) into the sorted copy. For 5
// values, p = 95 gives 0.95×4+0.5 = 4.3, so index 4, the largest value; p = 50 gives index 2, the
// middle one. An empty vector gives 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    // v is taken by value, so this sort leaves the caller's vector in its measured order, which is
    // why opens.front() is still the first run.
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
    // The min keeps the index inside the vector should p ever exceed 100.
    return v[std::min(i, v.size() - 1)];
}
// For an even count this picks one element, the upper of the two middle ones, rather than their
// average. With 4 values, 0.5×3+0.5 = 2, so it returns the third sorted value.
double median(const std::vector<double>& v) { return percentile(v, 50); }

// Counts the figures that missed their target, in report and in the memory check at the end of
// main. It is printed last, but the exit status stays 0 whatever its value.
int g_missed = 0;

// One figure: the measured value, the target, and whether it was met.
void report(const char* what, double ms, double targetMs, const char* extra = "")
{
    // The comparison is strict, so a figure exactly equal to its target counts as missed.
    const bool ok = ms < targetMs;
    if (!ok)
        ++g_missed;
    std::printf("%-52s %10.2f ms   target < %6.0f ms  %s%s\n", what, ms, targetMs, ok ? "ok" : "MISSED", extra);
}

// Prints a figure that has no target; it never changes g_missed.
void info(const char* what, double ms, const char* extra = "")
{
    std::printf("%-52s %10.2f ms   %s\n", what, ms, extra);
}

// SplitMix64: a fixed sequence of applicants to edit.
std::uint64_t g_seed = 77;
// Each call adds a fixed increment to g_seed and mixes the result. From the start value 77, the
// applicants picked for editing are therefore the same on every run.
std::uint64_t nextRandom()
{
    std::uint64_t z = (g_seed += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

struct SearchResult
{
    // Together with the member below, these are the three timings of one pass of search.
    double sequenceMs = 0; // setFiltered(true), first(), 99 x next()
    double firstMs = 0;    // first() alone, filter already on
    double lazyMs = 0;     // setFiltered(true) and the first page by position
    // The number of rows read in the timed sequence: at most 100, and fewer when fewer applicants
    // match.
    int rows = 0;
};

// Selects the column searched; search sets the matching SearchIn flag and clears the other three.
enum class Field
{
    Name,
    ID,
    SSN,
    Phone
};

// A search of the applicant window and Find Applicant: filter on, then the first 100 rows.
SearchResult search(mw::TMerrowindData& data, Field field, const QString& text)
{
    // The applicant table component here is the one the applicant window uses, so its rules and
    // its filter apply.
    mw::TTable& t = data.ApplicantTable;
    // The filter goes off before the criteria change, so that the timed setFiltered(true) below
    // starts from an unfiltered table on every repeat.
    t.setFiltered(false);
    data.SearchInName = field == Field::Name;
    data.SearchInID = field == Field::ID;
    data.SearchInSSN = field == Field::SSN;
    data.SearchInPhone = field == Field::Phone;
    data.ApplicantSearchText = text;
    SearchResult r;
    // Sums the lengths of the strings read, so the field reads have a result that is used. It is
    // checked only at the end of search.
    qint64 checksum = 0;
    r.sequenceMs = timeMs([&] {
        t.setFiltered(true);
        t.first();
        // After first() the current row is read directly; next() runs only from the second pass
        // on. eof is checked again after each next(), so a filter with 3 matches ends with rows =
        // 3.
        for (int i = 0; i < 100 && !t.eof(); ++i) {
            if (i > 0)
                t.next();
            if (t.eof())
                break;
            checksum += t.fieldByName(QStringLiteral("ApplicantID")).asString().size();
            checksum += t.fieldByName(QStringLiteral("Name")).asString().size();
            ++r.rows;
        }
    });
    // Timed with the filter already on, so this measures repositioning alone, without applying the
    // filter.
    r.firstMs = timeMs([&] { t.first(); });
    // Find Applicant's grid counts lazily: the rows of its first page, not every match.
    t.setFiltered(false);
    // Times switching the filter on and fetching rows 0 to 99 by position, with no full count of
    // the matches.
    r.lazyMs = timeMs([&] {
        t.setFiltered(true);
        checksum += t.rows(0, 100).size();
    });
    // Prints a note only when rows were read but every ApplicantID and Name came back empty.
    if (checksum == 0 && r.rows > 0)
        std::printf("(nothing read)\n");
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QString dir;
    QString postgres;
    // Kept as flag/value pairs in the order given and passed on unchanged after the database
    // location.
    QStringList genCounts; // handed to mw_benchgen with --postgres private
    int posts = 200;
    int repeat = 5;
    bool explain = false;
    const char* const usageText = "usage: mw_benchstore DIR | postgresql://... | --postgres private [--posts N] "
                                  "[--repeat N] [--explain]\n"
                                  "         [--applicants N] [--applications N] [--requisitions N] (with --postgres)\n";
    // An option that takes a value is matched only when a value follows it; otherwise the argument
    // falls through to the usage error. A value that is not a number reads as 0, which std::max
    // raises to 1.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--posts") && i + 1 < args.size())
            posts = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--repeat") && i + 1 < args.size())
            repeat = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--postgres") && i + 1 < args.size())
            postgres = args[++i];
        else if ((a == QLatin1String("--applicants") || a == QLatin1String("--applications") ||
                  a == QLatin1String("--requisitions")) &&
                 i + 1 < args.size())
            genCounts << a << args[++i];
        else if (a == QLatin1String("--explain"))
            explain = true;
        else if (!a.startsWith(QLatin1String("--")) && dir.isEmpty())
            dir = a;
        else {
            std::fprintf(stderr, "%s", usageText);
            return 2;
        }
    }
    // Exactly one of DIR and --postgres must be given, and the count options need --postgres. For
    // example, with neither given both sides are empty, the comparison is true, and the usage text
    // is printed.
    if (dir.isEmpty() == postgres.isEmpty() || (!genCounts.isEmpty() && postgres.isEmpty())) {
        std::fprintf(stderr, "%s", usageText);
        return 2;
    }
    if (!postgres.isEmpty()) {
        // The only accepted value is "private"; a server address is given as DIR instead.
        if (postgres != QLatin1String("private")) {
            std::fprintf(stderr, "--postgres takes only \"private\"; give an address as the database\n");
            return 2;
        }
#ifdef MW_BENCH_PRIVATE_POSTGRES
        mwtest::PgCluster& pg = mwtest::PgCluster::instance();
        // dir now holds the location string of the new database. It is the argument handed to
        // mw_benchgen and is parsed further below.
        dir = pg.available() ? pg.createDatabase() : QString();
        if (dir.isEmpty()) {
            std::fprintf(stderr, "PostgreSQL could not be started: %s\n", qPrintable(pg.error()));
            return 1;
        }
        // The same data as on SQLite, made by the same program.
        QProcess gen;
        // ForwardedChannels sends mw_benchgen's output straight to this program's standard output
        // and error.
        gen.setProcessChannelMode(QProcess::ForwardedChannels);
        const auto t0 = Clock::now();
        gen.start(QCoreApplication::applicationDirPath() + QStringLiteral("/mw_benchgen"),
                  QStringList{dir} + genCounts);
        // waitForFinished(-1) waits with no time limit. A crash or a non-zero exit code counts as
        // failure.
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
    // dir is either a directory or a PostgreSQL address; parse decides the dialect, and pg records
    // whether --explain can work.
    const mw::DatabaseLocation loc = mw::DatabaseLocation::parse(dir);
    const bool pg = loc.dialect == mw::Dialect::PostgreSQL;

    try {
        mw::TMerrowindData data;
        data.LoginData.UserID = QStringLiteral("BENCH");

        // ---- opening the data module
        std::vector<double> opens;
        // Closing before each open makes every repeat time a complete open. The first open carries
        // the process's own warm-up, which is why it is also printed separately.
        for (int i = 0; i < repeat; ++i) {
            data.close();
            opens.push_back(timeMs([&] { data.open(loc); }));
        }
        std::printf("database %s, %d repeats, median unless stated\n\n", qPrintable(loc.describe()), repeat);
        report("open the data module (TMerrowindData::open)", median(opens), 1000);
        info("  first open of this process", opens.front());

        // ---- counting
        mw::TTable& applicants = data.ApplicantTable;
        mw::TTable& applications = data.ApplicationTable;
        std::vector<double> countApplicants, countApplications;
        qint64 nApplicants = 0, nApplications = 0;
        // Each count is timed right after a refresh of its table, and the refresh itself stays
        // outside the timer.
        for (int i = 0; i < repeat; ++i) {
            applicants.refresh();
            countApplicants.push_back(timeMs([&] { nApplicants = applicants.recordCount(); }));
            applications.refresh();
            countApplications.push_back(timeMs([&] { nApplications = applications.recordCount(); }));
        }
        char extra[128];
        std::snprintf(extra, sizeof extra, "  (%lld records)", static_cast<long long>(nApplicants));
        report("recordCount, applicants, unfiltered", median(countApplicants), 50, extra);
        info("  first count of this process", countApplicants.front());
        std::snprintf(extra, sizeof extra, "  (%lld records)", static_cast<long long>(nApplications));
        report("recordCount, applications, unfiltered", median(countApplications), 50, extra);
        info("  first count of this process", countApplications.front());

        // ---- the searches: names, and a rare identifier, SSN and phone (those of
        // applicants in the middle of the table, so that a scan in key order meets
        // them late)
        auto valueOf = [&](const char* column, const char* id) {
            QSqlQuery q = data.database().exec(
                QStringLiteral("SELECT %1 FROM applicants WHERE ApplicantID = ?").arg(QLatin1String(column)),
                {QLatin1String(id)});
            return q.next() ? q.value(0).toString() : QString();
        };
        const QString rareSsn = valueOf("Soc", "00777777");
        const QString rarePhone = valueOf("Phone", "00500000");
        // Each entry is searched `repeat` times below. A label names the case; text is what the
        // user would type.
        const struct
        {
            Field field;
            QString text;
            const char* label;
        } searches[] = {
            {Field::Name, QStringLiteral("smith"), "name, common"},
            {Field::Name, QStringLiteral("ann"), "name, part of many names"},
            {Field::Name, QStringLiteral("vanderpoel"), "name, rare"},
            {Field::ID, QStringLiteral("0999999"), "identifier, rare"},
            {Field::SSN, rareSsn, "SSN, rare"},
            {Field::Phone, rarePhone, "phone, rare"},
            {Field::Phone, rarePhone.right(4), "phone, last four digits"},
        };
        if (explain && pg) {
            // Every statement the searches send, with the plan the server ran it by,
            // comes back as a notice (on standard error). Its cost stays out of the
            // timed runs below.
            try {
                // If the module cannot be loaded, the program stops with exit status 1 before any
                // timing starts.
                data.database().exec(QStringLiteral("LOAD 'auto_explain'")); // a superuser's right
            } catch (const mw::DbError& e) {
                std::fprintf(stderr, "--explain: %s\n", qPrintable(e.message()));
                return 1;
            }
            // A minimum duration of 0 logs every statement, with the rows and buffers each plan
            // step actually used. Setting client_min_messages to log sends those log entries to
            // this client as notices.
            data.database().exec(QStringLiteral("SET auto_explain.log_min_duration = 0"));
            data.database().exec(QStringLiteral("SET auto_explain.log_analyze = on"));
            data.database().exec(QStringLiteral("SET auto_explain.log_buffers = on"));
            data.database().exec(QStringLiteral("SET client_min_messages = log"));
            // One untimed pass per search, followed by a refreshed recordCount, so that the
            // counting statement's plan is shown as well.
            for (const auto& s : searches) {
                std::fprintf(stderr, "\n==== search \"%s\" (%s)\n", qUtf8Printable(s.text), s.label);
                std::fflush(stderr);
                search(data, s.field, s.text);
                applicants.refresh();
                applicants.recordCount();
            }
            // Lowers the message level again, and a minimum duration of -1 switches the logging
            // off, so the timed runs below are not traced.
            data.database().exec(QStringLiteral("SET client_min_messages = notice"));
            data.database().exec(QStringLiteral("SET auto_explain.log_min_duration = -1"));
        } else if (explain) {
            std::fprintf(stderr, "--explain shows PostgreSQL's plans only\n");
        }
        // The row count printed is the one from the last repeat.
        for (const auto& s : searches) {
            std::vector<double> seq, first, lazy;
            int rows = 0;
            for (int i = 0; i < repeat; ++i) {
                const SearchResult r = search(data, s.field, s.text);
                seq.push_back(r.sequenceMs);
                first.push_back(r.firstMs);
                lazy.push_back(r.lazyMs);
                rows = r.rows;
            }
            char what[128];
            std::snprintf(what, sizeof what, "search \"%s\" (%s): first %d rows", qUtf8Printable(s.text), s.label,
                          rows);
            // The 100 ms target applies to the median of the whole sequence; the two lines after
            // it are breakdowns without targets.
            report(what, median(seq), 100, "  (setFiltered + first + next x99)");
            info("  of which one first() with the filter on", median(first));
            info("  lazy count: filter on + the first page of 100", median(lazy));
            std::vector<double> counts;
            qint64 n = 0;
            // The filter from the last search call is still on here, so this counts only the
            // matches.
            for (int i = 0; i < repeat; ++i) {
                applicants.refresh();
                counts.push_back(timeMs([&] { n = applicants.recordCount(); }));
            }
            std::snprintf(extra, sizeof extra, "(%lld records match)", static_cast<long long>(n));
            info("  recordCount with the filter on", median(counts), extra);
        }
        // The filter goes off so that the findKey calls below search the whole applicant table.
        applicants.setFiltered(false);

        // ---- what one commit costs on this disk: a post is made of commits
        std::vector<double> commits;
        // Fifty one-row changes that alternate between two user names, so each call writes a value
        // different from the one before.
        for (int i = 0; i < 50; ++i)
            commits.push_back(
                timeMs([&] { data.sessions().setUser(i % 2 ? QStringLiteral("BENCH") : QStringLiteral("BENCH2")); }));
        // Puts back the user this program logged in as.
        data.sessions().setUser(data.LoginData.UserID);
        char commitLine[96];
        std::snprintf(commitLine, sizeof commitLine, "(95th pct %.2f ms)", percentile(commits, 95));
        info("one commit of a one-row change, for reference", median(commits), commitLine);

        // ---- edit and post through the table, its rules included
        std::vector<QString> ids;
        for (int i = 0; i < posts; ++i) {
            // Picks a rid from 1 to nApplicants; with 1000 applicants, the random value modulo
            // 1000 plus 1 gives 1 to 1000. A rid with no row is skipped, so ids can hold fewer
            // than `posts` entries.
            const qint64 rid = 1 + static_cast<qint64>(nextRandom() % static_cast<std::uint64_t>(nApplicants));
            QSqlQuery q =
                data.database().exec(QStringLiteral("SELECT ApplicantID FROM applicants WHERE rid = ?"), {rid});
            if (q.next())
                ids.push_back(q.value(0).toString());
        }
        std::vector<double> locates, edits, postsMs, totals;
        int n = 0;
        for (const QString& id : ids) {
            // t0 spans findKey, edit, setting the value and post, so the total also covers the
            // setValue call, which is not timed on its own.
            const auto t0 = Clock::now();
            bool found = false;
            locates.push_back(timeMs([&] { found = applicants.findKey({id}); }));
            // A chosen applicant that findKey cannot locate ends the run with exit status 1.
            if (!found) {
                std::fprintf(stderr, "applicant %s not found\n", qPrintable(id));
                return 1;
            }
            edits.push_back(timeMs([&] { applicants.edit(); }));
            applicants.fieldByName(QStringLiteral("Phone"))
                .setValue(QStringLiteral("(555) 010-%1").arg(n++ % 10000, 4, 10, QLatin1Char('0')));
            postsMs.push_back(timeMs([&] { applicants.post(); }));
            totals.push_back(msSince(t0));
        }
        std::snprintf(extra, sizeof extra, "  (%zu applicants)", totals.size());
        // The same 5 ms target is checked against both the median and the 95th percentile of the
        // totals.
        report("findKey + edit + change Phone + post, median", median(totals), 5, extra);
        report("findKey + edit + change Phone + post, 95th pct", percentile(totals, 95), 5);
        info("  findKey, median", median(locates));
        info("  edit, median", median(edits));
        info("  post, median", median(postsMs));
        info("  post, 95th percentile", percentile(postsMs, 95));

        // Closing inside the try means a database error on close is still reported with exit
        // status 1.
        data.close();
    } catch (const mw::DbError& e) {
        std::fprintf(stderr, "mw_benchstore: %s\n", qPrintable(e.message()));
        return 1;
    }

    // ru_maxrss is the peak resident size of the whole process, everything loaded included,
    // checked against a 300 MB target.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0; // kilobytes on Linux
    const bool ok = peakMb < 300;
    if (!ok)
        ++g_missed;
    std::printf("%-52s %10.1f MB   target < %6d MB  %s\n", "peak memory (ru_maxrss)", peakMb, 300,
                ok ? "ok" : "MISSED");
    std::printf("\n%d target(s) missed\n", g_missed);
    // The exit status is 0 even when targets were missed; only the printed count shows them.
    return 0;
}
