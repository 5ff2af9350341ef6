// mw_benchimportrun: the import of a large HR export, end to end, against the
// database's own floor.
//
//   mw_benchimportrun WORKDIR [--lines N] [--applicants N] [--requisitions N]
//                     [--scan-applicants N] [--documents N] [--no-sqlite]
//                     [--postgres URL | --postgres private] [--merrowind PATH]
//
// 1. Writes an all-data export (tab-separated, one header line, the 27 columns of
//    the demonstration's layout) into WORKDIR, or reuses the one there of the same
//    counts. Each applicant is on about lines/applicants lines with the same
//    values, each requisition on about lines/requisitions, every pair of the two
//    at most once; the lines are in a shuffled order.
// 2. Makes an empty database with the demonstration's import layout, no mail, no
//    web delivery and a documents directory of its own, and one user (BENCH,
//    password "bench", the every-right profile 0).
// 3. Times `merrowind run import all FILE --yes` as a child process (wall time,
//    the child's peak memory), then the same file again (every record an update).
// 4. The floor, on a fresh copy of the same empty database: the database's own
//    shell (sqlite3, or psql) loads the file into a raw table and stores it with
//    three set-based upserts; then the same again on the filled tables.
// 5. Scan: extra applicants are added with one statement up to --scan-applicants,
//    empty documents are made for --documents of them, and `merrowind run scan
//    --yes` is timed (twice: the second finds nothing to change).
//
// With --postgres the import, the floor and the scan also run on PostgreSQL: the
// URL names a server and a database to connect to, next to which two databases
// (mwbench_import, mwbench_floor) are made and dropped afterwards; "private"
// starts a throw-away server as the tests do.

#include "datastore/createdatabase.h"
#include "datastore/database.h"
#include "datastore/passwords.h"
#include "datastore/schema.h"

#ifdef MW_BENCH_PRIVATE_POSTGRES
#include "pgcluster.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The process environment, copied by runTimed into each child's environment.
extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point t0)
{
    return std::chrono::duration<double>(SteadyClock::now() - t0).count();
}

// Every unrecoverable setup or run error ends here with exit status 1, after one message on
// stderr.
[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "mw_benchimportrun: %s\n", qPrintable(why));
    std::exit(1);
}

// The user makeDatabase creates. merrowind runs log in as this user, and the floor writes it into
// ModifiedBy.
const char* const kUser = "BENCH";
// Stored only as a hash in the users row; children get it in MERROWIND_PASSWORD.
const char* const kPassword = "bench";

// ---------------------------------------------------------------------------
// The export file

// A small generator whose sequence is the same on every platform.
class Rng
{
public:
    // The seed is the whole state, so two generators with the same start give the same sequence.
    // That is what makes the export file the same on every run.
    explicit Rng(std::uint64_t start)
        : m_s(start)
    {
    }
    // Each call advances the state by a fixed step and mixes the result with shifts and
    // multiplications.
    std::uint64_t next()
    {
        std::uint64_t z = (m_s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // n must be positive. For example, below(12) gives 0 to 11.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // chance(30) is true for 30 of the 100 values below(100) can give.
    bool chance(int percent) { return below(100) < percent; }
    // N is deduced from the array, so every entry can be picked.
    template <typename T, std::size_t N> const T& pick(const T (&items)[N])
    {
        return items[below(static_cast<int>(N))];
    }

private:
    std::uint64_t m_s;
};

// The texts are Windows-1252 bytes, as the HR system writes them.
const char* const kLast[] = {"Smith",
                             "Johnson",
                             "Williams",
                             "Brown",
                             "Jones",
                             "Garcia",
                             "Miller",
                             "Davis",
                             "Wilson",
                             "Anderson",
                             "Taylor",
                             "Moore",
                             "Jackson",
                             "Martin",
                             "Lee",
                             "Thompson",
                             "White",
                             "Harris",
                             "Clark",
                             "Lewis",
                             "Walker",
                             "Young",
                             "Allen",
                             "King",
                             "Wright",
                             "Scott",
                             "Nguyen",
                             "Hill",
                             "Green",
                             "Adams",
                             "Nelson",
                             "Baker",
                             "Kowalski",
                             "Okafor",
                             "Petrov",
                             "Chen",
                             "Patel",
                             "O'Connor",
                             "D'Angelo",
                             "O'Brien",
                             "M\xFCller",
                             "Pe\xF1"
                             "a",
                             "Lef\xE8vre",
                             "S\xF8rensen",
                             "Ib\xE1\xF1"
                             "ez",
                             "Van der Berg",
                             "Lindqvist"};
// Literals such as "Ren\xE9" "e" are split because a hex escape would otherwise take a following
// hex letter into the escape.
const char* const kFirst[] = {"James",
                              "Mary",
                              "Robert",
                              "Patricia",
                              "Michael",
                              "Linda",
                              "David",
                              "Barbara",
                              "William",
                              "Susan",
                              "Joseph",
                              "Maria",
                              "Thomas",
                              "Karen",
                              "Daniel",
                              "Lisa",
                              "Mark",
                              "Nancy",
                              "Kevin",
                              "Laura",
                              "Wei",
                              "Aisha",
                              "Carlos",
                              "Fatima",
                              "Seamus",
                              "Jos\xE9",
                              "Zo\xEB",
                              "Ren\xE9"
                              "e",
                              "Andr\xE9",
                              "Luc\xED"
                              "a",
                              "Bj\xF6rn"};
const char* const kStreets[] = {"Main St",   "Oak Ave",        "Maple Dr",   "Lakeview Rd", "Park Pl",
                                "Cedar Ln",  "Washington Ave", "Elm St",     "River Rd",    "Hillcrest Dr",
                                "Church St", "King's Ct",      "Willow Way", "Mill Pond Rd"};
const char* const kUnits[] = {"Apt 1", "Apt 2B", "Apt 3C", "Unit 12", "Apt 204", "Suite 5", "Lower", "Upper"};
struct City
{
    const char* name;
    const char* state;
    const char* zip;
};
// zip is a three-digit prefix; applicantValues adds two zero-padded digits.
const City kCities[] = {{"Madison", "WI", "537"}, {"Middleton", "WI", "535"},    {"Sun Prairie", "WI", "535"},
                        {"Verona", "WI", "535"},  {"Milwaukee", "WI", "532"},    {"Rockford", "IL", "611"},
                        {"Dubuque", "IA", "520"}, {"Coeur d'Alene", "ID", "838"}};
const char* const kTitles[] = {"Accountant II",      "Payroll Specialist", "Budget Analyst", "Clerk Typist III",
                               "Electrician",        "HVAC Technician",    "Custodian",      "Public Health Nurse",
                               "Epidemiologist",     "Systems Analyst",    "Web Developer",  "Police Officer",
                               "Records Clerk",      "Park Ranger",        "Groundskeeper",  "Recreation Leader",
                               "Caf\xE9 Supervisor", "Nutritionist (WIC)", "Crime Analyst",  "Help Desk Technician"};
const char* const kDepartments[] = {"Finance",
                                    "Human Resources",
                                    "Facilities Management",
                                    "Building Services",
                                    "Public Health",
                                    "Environmental Health",
                                    "Information Technology",
                                    "Police",
                                    "Emergency Communications",
                                    "Parks",
                                    "Recreation"};
// "1.0" is listed three times, so it comes up in about three picks of five.
const char* const kFte[] = {"1.0", "1.0", "1.0", "0.75", "0.5"};

// Pads on the left with zeros and never cuts: num(2, 7) is "07", num(2, 123) is "123".
QByteArray num(int width, long long value) { return QByteArray::number(value).rightJustified(width, '0'); }

// A day as the HR system writes it: yyyy-mm-dd or mm/dd/yyyy.
QByteArray day(Rng& rng, int fromYear, int years)
{
    // The year is in fromYear to fromYear + years - 1, and the day stops at 28 so every month is
    // valid. For example, day(rng, 2027, 3) gives 2027 to 2029, half in each format.
    const int y = fromYear + rng.below(years);
    const int m = 1 + rng.below(12);
    const int d = 1 + rng.below(28);
    if (rng.chance(50))
        return num(4, y) + '-' + num(2, m) + '-' + num(2, d);
    return num(2, m) + '/' + num(2, d) + '/' + num(4, y);
}

// applicantId(1) is "00000001". addApplicants and makeDocuments use the same eight-digit form, so
// documents match database IDs.
QByteArray applicantId(long long n) { return num(8, n); }
// reqNumber(1) is "R000001".
QByteArray reqNumber(int n) { return 'R' + num(6, n); }

// Columns 1-13 and 15-16 of applicant a (0-based): the same on every line of his.
QByteArrayList applicantValues(int a)
{
    // Seeding from a alone gives the applicant the same values however often, and in whatever
    // order, he is generated. The 15 values are columns 1-13 and 15-16; column 14 is filled per
    // line.
    Rng rng(0xA11CE000ULL + std::uint64_t(a));
    QByteArrayList v;
    v << applicantId(a + 1);
    v << QByteArray(rng.pick(kLast)) + ", " + rng.pick(kFirst) + ' ' + char('A' + rng.below(26)) + '.';
    // below(899999999) gives 0 to 899999998, so the number has nine digits, from 100000000 to
    // 999999998.
    v << num(9, 100000000LL + rng.below(899999999));
    v << "(608) 555-" + num(4, rng.below(10000));
    v << QByteArray::number(1 + rng.below(9999)) + ' ' + rng.pick(kStreets);
    v << (rng.chance(30) ? QByteArray(rng.pick(kUnits)) : QByteArray());
    v << (rng.chance(2) ? QByteArray("c/o ") + rng.pick(kLast) : QByteArray());
    // Address 4 is always empty.
    v << QByteArray();
    const City& c = rng.pick(kCities);
    v << c.name << c.state << QByteArray(c.zip) + num(2, rng.below(100));
    const int purge = rng.below(100); // mostly none, some later, a few past
    // 0-69 give no purge date, 70-89 a date in 2027-2029, and 90-99 one in 2019-2022.
    v << (purge < 70 ? QByteArray() : purge < 90 ? day(rng, 2027, 3) : day(rng, 2019, 4));
    const int vet = rng.below(100);
    // 8 in 100 get V, 2 VET, 5 N, and the rest nothing.
    v << (vet < 8 ? "V" : vet < 10 ? "VET" : vet < 15 ? "N" : "");
    const int rif = rng.below(100);
    v << (rif < 3 ? "R" : rif < 4 ? "RIF" : "");
    // Only the R code (3 in 100) gets an expiry day; RIF lines and the rest get an empty column
    // 16.
    v << (rif < 3 ? day(rng, 2027, 2) : QByteArray());
    return v;
}

// Columns 17-27 of requisition r (0-based).
QByteArrayList requisitionValues(int r)
{
    Rng rng(0x5EC000ULL + std::uint64_t(r));
    Rng contactRng(0xC0C0ULL + std::uint64_t(rng.below(300)));
    const QByteArray last = contactRng.pick(kLast);
    const QByteArray first = contactRng.pick(kFirst);
    QByteArray mail = QByteArray(first).toLower().left(1) +
                      QByteArray(last).toLower().replace('\'', "").replace(' ', "") + "@example.org";
    if (contactRng.chance(20))
        mail += ";hiring@example.org";
    QByteArrayList v;
    v << reqNumber(r + 1);
    v << first + ' ' + last;
    // The Posting column holds a pay grade cycling through 40 values with r.
    v << "PG" + num(2, r % 40);
    v << rng.pick(kTitles);
    v << rng.pick(kFte);
    v << "JC" + num(4, rng.below(700));
    v << rng.pick(kDepartments);
    v << "(608) 555-01" + num(2, contactRng.below(100));
    v << mail;
    v << "City Hall, Room " + QByteArray::number(100 + contactRng.below(400));
    v << day(rng, 2025, 2);
    return v;
}

// The file of the counts in dir: made when missing, through a temporary name so
// that an interrupted run leaves nothing to reuse.
QString exportFile(const QString& dir, int lines, int applicants, int requisitions)
{
    // The name holds all three counts, so a different size never reuses this file.
    const QString path = QStringLiteral("%1/export-%2-%3-%4.txt").arg(dir).arg(lines).arg(applicants).arg(requisitions);
    // A missing or empty file is regenerated. An interrupted run leaves only the .tmp file, which
    // the next run truncates and rewrites.
    if (QFileInfo(path).size() > 0)
        return path;
    const auto t0 = SteadyClock::now();
    std::printf("writing %s ...\n", qPrintable(path));
    std::fflush(stdout);

    // Line i is the k-th line of applicant a; his requisitions are k places apart,
    // so the pairs differ. The order of the lines is shuffled.
    std::vector<int> order(static_cast<std::size_t>(lines));
    // A Fisher-Yates shuffle with a fixed seed. For i from the size down to 2, it swaps element
    // i-1 with one of the first i. The shuffled order is the same on every run.
    for (int i = 0; i < lines; ++i)
        order[std::size_t(i)] = i;
    Rng shuffle(20260301);
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[std::size_t(shuffle.below(static_cast<int>(i)))]);

    // Each applicant's and requisition's text is joined once, so writing a line only copies bytes.
    std::vector<QByteArray> applicantText(static_cast<std::size_t>(applicants));
    for (int a = 0; a < applicants; ++a)
        applicantText[std::size_t(a)] = applicantValues(a).join('\t');
    std::vector<QByteArray> reqText(static_cast<std::size_t>(requisitions));
    for (int r = 0; r < requisitions; ++r)
        reqText[std::size_t(r)] = requisitionValues(r).join('\t');

    QFile f(path + QStringLiteral(".tmp"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write %1: %2").arg(f.fileName(), f.errorString()));
    QByteArray block = "ID\tName\tSSN\tPhone\tAddress 1\tAddress 2\tAddress 3\tAddress 4\tCity\tState\tZip\t"
                       "Purge\tVet\tApplied\tRIF\tRIF Expires\tReq\tContact\tPosting\tTitle\tFTE\tJob Code\t"
                       "Department\tContact Phone\tE-Mail\tMail\tPosted\r\n";
    for (int i : order) {
        const int a = i % applicants;
        const int k = i / applicants;
        const int r = int((std::uint64_t(a) * 2654435761ULL + std::uint64_t(k)) % std::uint64_t(requisitions));
        // Seeded by the line number, so the applied day does not depend on the shuffled order.
        Rng lineRng(0x11E000ULL + std::uint64_t(i));
        const QByteArray& app = applicantText[std::size_t(a)];
        // The applied day goes between column 13 and column 15.
        qsizetype tab = -1;
        // The applicant text has 15 fields and 14 tabs. The 13th tab ends column 13, and the
        // applied day goes right after it.
        for (int n = 0; n < 13; ++n)
            tab = app.indexOf('\t', tab + 1);
        block += QByteArrayView(app).first(tab + 1);
        block += day(lineRng, 2024, 2);
        block += '\t';
        block += QByteArrayView(app).sliced(tab + 1);
        block += '\t';
        block += reqText[std::size_t(r)];
        block += "\r\n";
        if (block.size() > (1 << 22)) {
            f.write(block);
            block.clear();
        }
    }
    f.write(block);
    // flush reports a failed write of the buffered data; the writes above are not checked on their
    // own.
    if (!f.flush())
        fail(QStringLiteral("cannot write %1: %2").arg(f.fileName(), f.errorString()));
    f.close();
    // QFile::rename does not replace an existing file, so an old empty file of that name is
    // removed first.
    QFile::remove(path);
    if (!QFile::rename(f.fileName(), path))
        fail(QStringLiteral("cannot rename %1").arg(f.fileName()));
    std::printf("written in %.1f s (%.1f MB)\n", secondsSince(t0), double(QFileInfo(path).size()) / 1e6);
    return path;
}

// ---------------------------------------------------------------------------
// Child processes

struct Timed
{
    int status = -1;    // the exit status, -1 when it did not end normally
    double seconds = 0; // wall time
    double peakMb = 0;  // the child's peak resident memory
};

// PATH comes first, then extraDirs. The first executable regular file wins, and an empty string
// means none was found.
QString findProgram(const QString& name, const QStringList& extraDirs = {})
{
    QStringList dirs = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    dirs += extraDirs;
    for (const QString& d : dirs) {
        const QFileInfo f(d + QLatin1Char('/') + name);
        if (f.isFile() && f.isExecutable())
            return f.absoluteFilePath();
    }
    return {};
}

QString timeProgram()
{
    if (!QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable())
        fail(QStringLiteral("GNU time is not installed (Debian package time)"));
    return QStringLiteral("/usr/bin/time");
}

// Runs argv with stdin from inPath (or /dev/null), stdout and stderr to logBase.out
// and logBase.err, and the extra environment; times it. The peak memory comes from
// GNU time, which starts the program from its own small process: a child started
// straight from this one would count this process's memory as its own.
Timed runTimed(QStringList argv, const QString& logBase, const QStringList& env = {}, const QString& inPath = QString())
{
    // GNU time writes the child's peak resident size, in kilobytes, to this file (-f %M -o).
    const QString memory = logBase + QStringLiteral(".maxrss");
    argv = QStringList{timeProgram(), QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), memory} + argv;
    // The QByteArrays in args own the bytes cargs points to, so args must live until the spawn.
    // posix_spawn needs the lists to end in a null pointer.
    std::vector<QByteArray> args;
    for (const QString& a : argv)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> cargs;
    for (QByteArray& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);

    std::vector<QByteArray> envs;
    // Parent variables starting with MERROWIND_, and any variable whose name env also sets, are
    // left out, so each name appears once. For example, QT_QPA_PLATFORM=offscreen replaces the
    // parent's QT_QPA_PLATFORM.
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        bool replaced = entry.startsWith("MERROWIND_");
        for (const QString& mine : env)
            if (entry.startsWith(mine.section(QLatin1Char('='), 0, 0).toLocal8Bit() + '='))
                replaced = true;
        if (!replaced)
            envs.push_back(entry);
    }
    for (const QString& mine : env)
        envs.push_back(mine.toLocal8Bit());
    std::vector<char*> cenv;
    for (QByteArray& e : envs)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);

    // sqlite3 reads its script from stdin through inPath; the other programs get /dev/null.
    const QByteArray in = inPath.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(inPath);
    const QByteArray out = QFile::encodeName(logBase + QStringLiteral(".out"));
    const QByteArray err = QFile::encodeName(logBase + QStringLiteral(".err"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    Timed t;
    const auto t0 = SteadyClock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so cargs[0] must be a full path, here /usr/bin/time. The
    // time includes the small cost of starting time itself.
    const int rc = posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        fail(QStringLiteral("cannot run %1").arg(argv.first()));
    int status = 0;
    // Waiting is retried when a signal interrupts it; any other error ends the program.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            fail(QStringLiteral("waitpid failed"));
    t.seconds = secondsSince(t0);
    // A child killed by a signal gets -1, which mustSucceed treats as failure like any non-zero
    // status.
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Without the file, peakMb stays 0. The figure is kilobytes, so 204800 gives 200 MB.
    QFile m(memory);
    if (m.open(QIODevice::ReadOnly)) {
        // The last line is the figure; a line before it tells of a signal.
        const QList<QByteArray> lines = m.readAll().trimmed().split('\n');
        t.peakMb = lines.last().trimmed().toDouble() / 1024.0;
    }
    return t;
}

// The last lines after trimming, or the whole file when it has fewer; an unreadable file gives an
// empty string.
QString tail(const QString& path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList all = QString::fromLocal8Bit(f.readAll()).trimmed().split(QLatin1Char('\n'));
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

// On failure, the last 10 lines of the child's stdout and stderr go into the message before the
// program exits.
void mustSucceed(const Timed& t, const QString& what, const QString& logBase)
{
    if (t.status == 0)
        return;
    fail(QStringLiteral("%1 failed (exit %2):\n%3\n%4")
             .arg(what)
             .arg(t.status)
             .arg(tail(logBase + QStringLiteral(".out"), 10), tail(logBase + QStringLiteral(".err"), 10)));
}

// ---------------------------------------------------------------------------
// The databases

// A new, empty database at the location (SQLite: an empty directory; PostgreSQL:
// an empty database) with the demonstration's import layout, no mail, no web
// delivery, documents in docs and the user BENCH.
void makeDatabase(const mw::DatabaseLocation& location, const QString& docs)
{
    // Every setting goes into one UPDATE of settings without WHERE, inside one transaction with
    // the user insert. If a step throws, nothing is committed.
    mw::createDatabase(location);
    mw::Database db;
    db.open(location);
    mw::Transaction tx(db);
    QStringList sets;
    QVariantList values;
    // Columns and values are appended in the same order, so the positional placeholders bind
    // correctly.
    const auto set = [&](const QString& column, const QVariant& value) {
        sets << column + QStringLiteral(" = ?");
        values << value;
    };
    set(QStringLiteral("FileLocation"), docs + QLatin1Char('/'));
    set(QStringLiteral("FileExt"), QStringLiteral("pdf"));
    set(QStringLiteral("PurgeDays"), 180);
    set(QStringLiteral("InformUsers"), false);
    set(QStringLiteral("HTTPAllowSendAsWeb"), false);
    set(QStringLiteral("HTTPAllowHTTP"), false);
    set(QStringLiteral("DefaultRIFDays"), 365);
    set(QStringLiteral("NotRehireDays"), 730);
    set(QStringLiteral("DefaultMessageToDep"), QStringLiteral("Please review the attached applications."));
    set(QStringLiteral("LinesToSkip"), 1);
    set(QStringLiteral("VetCodes"), QStringLiteral("V;VET"));
    set(QStringLiteral("AppRIFCodes"), QStringLiteral("R;RIF"));
    // Tab-separated: each layout field is its column number, its length 0.
    int column = 0;
    // Schema order decides the column numbers: the n-th settings field ending in Start gets n, and
    // its partner, the same name ending in Length, gets 0. chopped(5) removes "Start". Exactly 27
    // such fields must exist to match the export's columns.
    for (const mw::FieldDef& f : mw::Schema::table(mw::TableId::Settings).fields) {
        if (!f.name.endsWith(QLatin1String("Start")))
            continue;
        set(f.name, ++column);
        set(f.name.chopped(5) + QStringLiteral("Length"), 0);
    }
    if (column != 27)
        fail(QStringLiteral("the import layout has %1 fields, not 27").arg(column));
    db.exec(QStringLiteral("UPDATE settings SET %1").arg(sets.join(QStringLiteral(", "))), values);
    // SecurityID 0 is the every-right profile. The password is stored only in its hashed form.
    db.exec(QStringLiteral("INSERT INTO users (UserID, UserPassword, UserName, SecurityID, Restricted, MainUser, "
                           "NotifyAll) VALUES (?, ?, ?, 0, 0, 0, 0)"),
            {QLatin1String(kUser), mw::passwords::hash(QLatin1String(kPassword)), QStringLiteral("Benchmark")});
    tx.commit();
}

struct Counts
{
    qint64 applicants = 0, requisitions = 0, applications = 0;
    // The defaulted == compares all three counts.
    bool operator==(const Counts&) const = default;
};

// Opens its own connection each time; a count query without a row gives -1.
Counts countRows(const mw::DatabaseLocation& location)
{
    mw::Database db;
    db.open(location);
    const auto count = [&db](const char* table) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
        return q.next() ? q.value(0).toLongLong() : -1;
    };
    return {count("applicants"), count("requisitions"), count("applications")};
}

QString describe(const Counts& c)
{
    return QStringLiteral("%1 applicants, %2 requisitions, %3 applications")
        .arg(c.applicants)
        .arg(c.requisitions)
        .arg(c.applications);
}

// ---------------------------------------------------------------------------
// The floor: the file loaded into a raw table by the database's own shell and
// stored by three set-based upserts.

QString floorStatements(mw::Dialect dialect)
{
    const bool pg = dialect == mw::Dialect::PostgreSQL;
    // Both dialects write today as yyyy-mm-dd text, so dates compare as strings in the upserts.
    const QString today =
        pg ? QStringLiteral("to_char(current_date, 'YYYY-MM-DD')") : QStringLiteral("date('now', 'localtime')");
    // Today plus 180 days, the same as the PurgeDays set in makeDatabase.
    const QString purgeDefault = pg ? QStringLiteral("to_char(current_date + 180, 'YYYY-MM-DD')")
                                    : QStringLiteral("date('now', 'localtime', '+180 days')");
    const auto day = [](const QString& c) {
        // Dates in yyyy-mm-dd pass through unchanged. mm/dd/yyyy is rearranged: 06/30/2099 becomes
        // 2099 || '-' || 06 || '-' || 30. Anything else, empty included, becomes NULL.
        return QStringLiteral("(CASE WHEN %1 LIKE '____-__-__' THEN %1 WHEN %1 LIKE '__/__/____' THEN "
                              "substr(%1, 7, 4) || '-' || substr(%1, 1, 2) || '-' || substr(%1, 4, 2) END)")
            .arg(c);
    };
    // An empty column becomes NULL.
    const auto text = [](int c) { return QStringLiteral("NULLIF(c%1, '')").arg(c); };
    // One line per key: the lines of a record carry the same values.
    const auto oneLineEach = [pg](int key) {
        // Any single line serves because a record's lines repeat its values; only column 14
        // differs, and it is not used here. PostgreSQL keeps one row per key with DISTINCT ON, and
        // SQLite takes the bare columns from one row of each GROUP BY group. Lines with an empty
        // key are dropped.
        return pg ? QStringLiteral("SELECT DISTINCT ON (c%1) * FROM raw WHERE c%1 <> ''").arg(key)
                  : QStringLiteral("SELECT * FROM raw WHERE c%1 <> '' GROUP BY c%1").arg(key);
    };

    QString sql;
    // PurgeDate is the later of the purge date and a RIF member's expiry. If rifx is NULL, the
    // comparison is not true and purge is kept.
    sql += QStringLiteral(
               "INSERT INTO applicants (ApplicantID, Name, Soc, Phone, Address1, Address2, Address3, Address4, City, "
               "State, Zip, PurgeDate, DateLoaded, RIF, RIFExpires, DoNotPurge, VeteranPreference, Scanned, NotRehire, "
               "ModifiedBy, ModifiedDate)\n"
               "SELECT c1, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10,\n"
               "  CASE WHEN rif = 1 AND rifx > purge THEN rifx ELSE purge END, %11, rif, CASE WHEN rif = 1 THEN rifx "
               "END, 0, vet, 0, 0, '%12', %11\n")
               .arg(text(2), text(3), text(4), text(5), text(6), text(7), text(8), text(9), text(10))
               .arg(text(11), today, QLatin1String(kUser));
    // A file purge date counts only when it is after today. A past, empty or unparsable one
    // compares NULL or false and falls to today + 180: 2019-05-03 gives the default.
    sql += QStringLiteral("FROM (SELECT s.*,\n"
                          "  CASE WHEN %1 > %2 THEN %1 ELSE %3 END AS purge,\n"
                          "  CASE WHEN upper(c15) IN ('R', 'RIF') THEN 1 ELSE 0 END AS rif,\n"
                          "  %4 AS rifx,\n"
                          "  CASE WHEN upper(c13) IN ('V', 'VET') THEN 1 ELSE 0 END AS vet\n"
                          "  FROM (%5) s) a\n"
                          "WHERE true\n")
               .arg(day(QStringLiteral("c12")), today, purgeDefault, day(QStringLiteral("c16")), oneLineEach(1));
    // Only file-derived columns are updated. DoNotPurge, Scanned, NotRehire and the Modified
    // columns keep their stored values on a second import.
    sql += QStringLiteral("ON CONFLICT (ApplicantID) DO UPDATE SET Name = excluded.Name, Soc = excluded.Soc, "
                          "Phone = excluded.Phone, Address1 = excluded.Address1, Address2 = excluded.Address2, "
                          "Address3 = excluded.Address3, Address4 = excluded.Address4, City = excluded.City, "
                          "State = excluded.State, Zip = excluded.Zip, DateLoaded = excluded.DateLoaded, "
                          "VeteranPreference = excluded.VeteranPreference, PurgeDate = excluded.PurgeDate, "
                          "RIF = excluded.RIF, RIFExpires = excluded.RIFExpires;\n\n");

    // Every requisition gets the settings' default message. DatePosted falls back to today when
    // column 27 is not a date, and semicolons between addresses become commas.
    sql += QStringLiteral(
               "INSERT INTO requisitions (ReqNumber, Contact, PositionTitle, JobPostingID, DateLoaded, PositionFilled, "
               "SendFirstData, ExemptPosition, FinalSent, SelectionCriteria, MessageToDept, FTE, DatePosted, "
               "PositionUnderU, JobCode, Department, PurgeReq, ContactPhone, EMailAddress, Address, MaxFiles, "
               "SendAsHTML, SendAsEMail, Continue, ModifiedBy, ModifiedDate)\n"
               "SELECT c17, %1, %2, %3, %4, 0, 0, 0, 0, 0, (SELECT DefaultMessageToDep FROM settings LIMIT 1), %5, "
               "COALESCE(%6, %4), 0, %7, %8, 0, %9, NULLIF(replace(c25, ';', ','), ''), %10, 0, 0, 1, 0, '%11', %4\n"
               "FROM (%12) s\nWHERE true\n")
               .arg(text(18), text(20), text(19), today, text(21), day(QStringLiteral("c27")), text(22), text(23),
                    text(24))
               .arg(text(26), QLatin1String(kUser), oneLineEach(17));
    sql += QStringLiteral("ON CONFLICT (ReqNumber) DO UPDATE SET Contact = excluded.Contact, PositionTitle = "
                          "excluded.PositionTitle, FTE = excluded.FTE, JobCode = excluded.JobCode, DatePosted = "
                          "excluded.DatePosted, Department = excluded.Department, JobPostingID = "
                          "excluded.JobPostingID;\n\n");

    // One row per line with both keys. DO NOTHING makes the second import insert nothing, and the
    // applied day of column 14 becomes DispDate.
    sql += QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Approved, DateLoaded, LoadedbyPS, "
                          "Reviewed, DispDate, ModifiedBy, ModifiedDate)\n"
                          "SELECT c17, c1, 0, %1, 1, 0, %2, '%3', %1 FROM raw WHERE c1 <> '' AND c17 <> ''\n"
                          "ON CONFLICT (ReqNumber, ApplicantID) DO NOTHING;\n")
               .arg(today, day(QStringLiteral("c14")), QLatin1String(kUser));
    return sql;
}

// c1 TEXT to c27 TEXT, the names the statements use.
QString rawColumns()
{
    QStringList cols;
    for (int i = 1; i <= 27; ++i)
        cols << QStringLiteral("c%1 TEXT").arg(i);
    return cols.join(QStringLiteral(", "));
}

// Doubles every q inside: quoted("it's", '\'') gives 'it''s'.
QString quoted(QString s, QChar q)
{
    s.replace(q, QString(2, q));
    return q + s + q;
}

void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
        fail(QStringLiteral("cannot write %1").arg(path));
}

// The sqlite3 shell's script: the connection set up as the program sets up its
// own (cache, temporary store), the raw table temporary.
QString sqliteFloorScript(const QString& file)
{
    // .bail on stops at the first error and gives a non-zero exit, which mustSucceed reports.
    // --skip 1 drops the header line. A negative cache_size is in KiB, here 32 MiB.
    return QStringLiteral(".bail on\n"
                          "PRAGMA cache_size=-32768;\n"
                          "PRAGMA temp_store=MEMORY;\n"
                          "CREATE TEMP TABLE raw (%1);\n"
                          ".mode tabs\n"
                          ".import --skip 1 %2 raw\n"
                          "BEGIN;\n%3COMMIT;\n")
        .arg(rawColumns(), quoted(file, QLatin1Char('"')), floorStatements(mw::Dialect::SQLite));
}

QString postgresFloorScript(const QString& file)
{
    // ON_ERROR_STOP gives psql a non-zero exit on any error. The raw table lives for the
    // transaction only, and ANALYZE gives the planner figures for it before the upserts.
    return QStringLiteral("\\set ON_ERROR_STOP on\n"
                          "SET client_min_messages TO WARNING;\n"
                          "SET temp_buffers = '256MB';\n"
                          "SET work_mem = '64MB';\n"
                          "BEGIN;\n"
                          "CREATE TEMP TABLE raw (%1) ON COMMIT DROP;\n"
                          "\\copy raw FROM %2 WITH (FORMAT text, HEADER true, ENCODING 'WIN1252')\n"
                          "ANALYZE raw;\n"
                          "%3COMMIT;\n")
        .arg(rawColumns(), quoted(file, QLatin1Char('\'')), floorStatements(mw::Dialect::PostgreSQL));
}

// ---------------------------------------------------------------------------
// The scan: extra applicants and documents.

void addApplicants(const mw::DatabaseLocation& location, qint64 total)
{
    // New IDs go from the current count + 1 up to total. For example, 200000 stored and a total of
    // 1000000 add 800000 rows, 00200001 to 01000000. A total at or below the count adds nothing.
    mw::Database db;
    db.open(location);
    QSqlQuery q = db.exec(QStringLiteral("SELECT COUNT(*) FROM applicants"));
    const qint64 have = q.next() ? q.value(0).toLongLong() : 0;
    if (have >= total)
        return;
    const bool pg = location.dialect == mw::Dialect::PostgreSQL;
    // Numbers go on after the imported ones; the names vary so the name index works as usual.
    const QString id = pg ? QStringLiteral("lpad(i::text, 8, '0')") : QStringLiteral("printf('%08d', i)");
    // i % 997 gives 997 name prefixes.
    const QString select = QStringLiteral("SELECT %1, 'Extra' || (i % 997) || ', Applicant ' || i, '555-0100', "
                                          "'1 Main St', 'Madison', 'WI', '53703', '2030-01-01', '2026-01-01', 0, 0, 0, "
                                          "0, 0, 'BENCH', '2026-01-01'")
                               .arg(id);
    const QString insert = QStringLiteral("INSERT INTO applicants (ApplicantID, Name, Phone, Address1, City, State, "
                                          "Zip, PurgeDate, DateLoaded, RIF, DoNotPurge, VeteranPreference, Scanned, "
                                          "NotRehire, ModifiedBy, ModifiedDate) ");
    mw::Transaction tx(db);
    // PostgreSQL takes the range from generate_series; SQLite counts it out with a recursive CTE.
    // Both bind have + 1 and total.
    if (pg)
        db.exec(insert + select + QStringLiteral(" FROM generate_series(?::bigint, ?::bigint) AS i"),
                {have + 1, total});
    else
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i < ?) ") +
                    insert + select + QStringLiteral(" FROM n"),
                {have + 1, total});
    tx.commit();
}

// Empty documents for `documents` of the applicants 1..applicants, spread evenly.
void makeDocuments(const QString& dir, qint64 applicants, qint64 documents)
{
    QDir().mkpath(dir);
    for (qint64 j = 0; j < documents; ++j) {
        const qint64 n = 1 + j * applicants / documents;
        const QByteArray path = QFile::encodeName(dir) + '/' + applicantId(n) + ".pdf";
        // O_TRUNC leaves an existing file of the same name empty too.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            fail(QStringLiteral("cannot write %1").arg(QFile::decodeName(path)));
        ::close(fd);
    }
}

// ---------------------------------------------------------------------------
// The runs

struct Options
{
    QString work;
    int lines = 1000000;
    int applicants = 200000;
    int requisitions = 20000;
    qint64 scanApplicants = 1000000;
    qint64 documents = 200000;
    bool sqlite = true;
    // "private" starts a throw-away server; a URL names an existing server.
    QString postgres; // a URL, "private", or empty
    QString merrowind;
    // Set by main to the export path before any run.
    QString file;
};

struct Figure
{
    QString dialect;
    QString what;
    Timed run;
    // Empty for the scans, which have no floor.
    std::optional<Timed> floor;
    double ratioTarget = 0;   // 0: none
    double secondsTarget = 0; // 0: none
};

// Every figure shown so far, in run order, shown again in the summary.
std::vector<Figure> g_figures;

void show(const Figure& f)
{
    // A negative width left-aligns the text. The ratio is the run's seconds over the floor's.
    QString line = QStringLiteral("%1 %2 %3 s, peak %4 MB")
                       .arg(f.dialect, -10)
                       .arg(f.what, -22)
                       .arg(f.run.seconds, 7, 'f', 2)
                       .arg(f.run.peakMb, 6, 'f', 1);
    if (f.floor)
        line += QStringLiteral(" | floor %1 s (peak %2 MB) | ratio %3 (target %4x)")
                    .arg(f.floor->seconds, 7, 'f', 2)
                    .arg(f.floor->peakMb, 6, 'f', 1)
                    .arg(f.run.seconds / f.floor->seconds, 5, 'f', 2)
                    .arg(f.ratioTarget, 0, 'f', 1);
    if (f.secondsTarget > 0)
        line += QStringLiteral(" | target under %1 s").arg(f.secondsTarget, 0, 'f', 0);
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// What merrowind said: its counts and results, a few lines.
void echoOutput(const QString& logBase)
{
    const QString out = tail(logBase + QStringLiteral(".out"), 12);
    for (const QString& l : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        std::printf("    | %s\n", qPrintable(l));
    std::fflush(stdout);
}

// One dialect's run. importDb gets the merrowind runs and the scan; floorDb gets only the shell
// runs. Both must start from the same empty database for the ratio to compare like with like.
class Target
{
public:
    QString name; // "SQLite", "PostgreSQL"
    mw::DatabaseLocation importDb, floorDb;
    QString docs;
    QString logs;

    // The shell run of the floor on floorDb; the script is written next to the logs.
    Timed floor(const Options& o, const QString& tag)
    {
        // The script is written to logs/<name>-<tag>.sql, for example sqlite-floor1.sql, and the
        // output to the same base with .out and .err.
        const bool pg = importDb.dialect == mw::Dialect::PostgreSQL;
        const QString script = logs + QStringLiteral("/%1-%2.sql").arg(name.toLower(), tag);
        writeText(script, pg ? postgresFloorScript(o.file) : sqliteFloorScript(o.file));
        const QString log = logs + QStringLiteral("/%1-%2").arg(name.toLower(), tag);
        Timed t;
        if (pg)
            t = runTimed({psql(), QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), floorDb.url,
                          QStringLiteral("-f"), script},
                         log);
        else
            t = runTimed({sqlite3(), floorDb.sqliteFile()}, log, {}, script);
        mustSucceed(t, QStringLiteral("the floor (%1)").arg(tag), log);
        return t;
    }

    Timed merrowind(const Options& o, const QStringList& command, const QString& tag)
    {
        const QString log = logs + QStringLiteral("/%1-%2").arg(name.toLower(), tag);
        // --database takes the URL for PostgreSQL and the directory for SQLite. The password goes
        // in the environment rather than on the command line.
        QStringList argv{o.merrowind, QStringLiteral("run")};
        argv << command
             << QStringList{QStringLiteral("--yes"), QStringLiteral("--database"),
                            importDb.dialect == mw::Dialect::PostgreSQL ? importDb.url : importDb.directory,
                            QStringLiteral("--user"), QLatin1String(kUser)};
        const Timed t = runTimed(argv, log,
                                 {QStringLiteral("MERROWIND_PASSWORD=") + QLatin1String(kPassword),
                                  QStringLiteral("QT_QPA_PLATFORM=offscreen")});
        mustSucceed(t, QStringLiteral("merrowind %1").arg(command.join(QLatin1Char(' '))), log);
        return t;
    }

    void runAll(const Options& o)
    {
        std::printf("\n== %s ==\n", qPrintable(name));
        std::fflush(stdout);
        const QStringList import{QStringLiteral("import"), QStringLiteral("all"), o.file};
        // Expected: every applicant and requisition once, and one application per line. Any
        // difference is printed as a NOTE without stopping.
        const Counts expected{o.applicants, o.requisitions, o.lines};

        // Each floor run follows its import, so floor2 runs on tables already filled by floor1,
        // just as import2 runs after import1. Targets: 1.5x and 2x the floor, scans under 10 s.
        Figure first{name, QStringLiteral("import"), merrowind(o, import, QStringLiteral("import1")), {}, 1.5, 0};
        echoOutput(logs + QStringLiteral("/%1-import1").arg(name.toLower()));
        first.floor = floor(o, QStringLiteral("floor1"));
        show(first);
        g_figures.push_back(first);

        Figure second{name, QStringLiteral("import again"), merrowind(o, import, QStringLiteral("import2")), {}, 2.0,
                      0};
        echoOutput(logs + QStringLiteral("/%1-import2").arg(name.toLower()));
        second.floor = floor(o, QStringLiteral("floor2"));
        show(second);
        g_figures.push_back(second);

        const Counts stored = countRows(importDb);
        const Counts floorStored = countRows(floorDb);
        std::printf("%-10s stored: %s; floor: %s\n", qPrintable(name), qPrintable(describe(stored)),
                    qPrintable(describe(floorStored)));
        if (!(stored == expected) || !(floorStored == expected))
            std::printf("%-10s NOTE: expected %s\n", qPrintable(name), qPrintable(describe(expected)));

        // Zero or less skips the scan.
        if (o.scanApplicants <= 0)
            return;
        auto t0 = SteadyClock::now();
        addApplicants(importDb, o.scanApplicants);
        const double adding = secondsSince(t0);
        t0 = SteadyClock::now();
        // Documents are spread over applicants 1 to scanApplicants, so some fall on imported
        // applicants and some on added ones.
        makeDocuments(docs, o.scanApplicants, o.documents);
        std::printf("%-10s scan: %lld applicants (added in %.1f s), %lld documents (made in %.1f s)\n",
                    qPrintable(name), static_cast<long long>(countRows(importDb).applicants), adding,
                    static_cast<long long>(o.documents), secondsSince(t0));
        Figure scan{
            name, QStringLiteral("scan"), merrowind(o, {QStringLiteral("scan")}, QStringLiteral("scan1")), {}, 0, 10};
        echoOutput(logs + QStringLiteral("/%1-scan1").arg(name.toLower()));
        show(scan);
        g_figures.push_back(scan);
        Figure again{name,
                     QStringLiteral("scan, nothing to do"),
                     merrowind(o, {QStringLiteral("scan")}, QStringLiteral("scan2")),
                     {},
                     0,
                     10};
        echoOutput(logs + QStringLiteral("/%1-scan2").arg(name.toLower()));
        show(again);
        g_figures.push_back(again);
    }

    static QString sqlite3()
    {
        // The lookup runs once per process, and the result is kept.
        static const QString path = findProgram(QStringLiteral("sqlite3"));
        if (path.isEmpty())
            fail(QStringLiteral("the sqlite3 shell is not installed (Debian package sqlite3)"));
        return path;
    }

    static QString psql()
    {
        QStringList pgDirs;
        // The versioned PostgreSQL bin directories are searched after PATH. The list is built on
        // every call, but only the first call's search is kept.
        for (const QString& v :
             QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            pgDirs << QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
        static const QString path = findProgram(QStringLiteral("psql"), pgDirs);
        if (path.isEmpty())
            fail(QStringLiteral("psql is not installed (Debian package postgresql-client)"));
        return path;
    }
};

// A fresh directory (its old content removed).
QString freshDir(const QString& path)
{
    // Removes anything already there, then makes the path. The result is absolute.
    QDir d(path);
    if (d.exists() && !d.removeRecursively())
        fail(QStringLiteral("cannot clear %1").arg(path));
    if (!QDir().mkpath(path))
        fail(QStringLiteral("cannot make %1").arg(path));
    return QFileInfo(path).absoluteFilePath();
}

void runSqlite(const Options& o)
{
    Target t;
    t.name = QStringLiteral("SQLite");
    const QString base = freshDir(o.work + QStringLiteral("/sqlite"));
    t.logs = freshDir(base + QStringLiteral("/logs"));
    t.docs = freshDir(base + QStringLiteral("/documents"));
    // The database is made once in empty/ and its file copied to import/ and floor/, so both start
    // byte for byte the same.
    const QString empty = freshDir(base + QStringLiteral("/empty"));
    mw::DatabaseLocation e;
    e.directory = empty;
    makeDatabase(e, t.docs);
    // Both start from copies of the same empty file.
    for (const char* sub : {"import", "floor"}) {
        const QString dir = freshDir(base + QLatin1Char('/') + QLatin1String(sub));
        if (!QFile::copy(e.sqliteFile(), dir + QLatin1Char('/') + QLatin1String(mw::Database::SQLiteFileName)))
            fail(QStringLiteral("cannot copy the empty database to %1").arg(dir));
        mw::DatabaseLocation l;
        l.directory = dir;
        (qstrcmp(sub, "import") == 0 ? t.importDb : t.floorDb) = l;
    }
    t.runAll(o);
}

// The two databases next to the one the URL names: dropped, then (unless drop)
// made empty; gives their addresses.
QStringList makePostgresDatabases(const QString& url, bool drop)
{
    const QUrl u(url);
    const QString connection = QStringLiteral("mwbench-admin");
    QStringList urls;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        admin.setHostName(u.host().isEmpty() ? QStringLiteral("127.0.0.1") : u.host());
        admin.setPort(u.port(5432));
        admin.setUserName(u.userName());
        admin.setPassword(u.password());
        admin.setDatabaseName(u.path().mid(1).isEmpty() ? QStringLiteral("postgres") : u.path().mid(1));
        if (!admin.open())
            fail(QStringLiteral("cannot connect to %1: %2").arg(url, admin.lastError().text()));
        QSqlQuery q(admin);
        // DROP results are not checked; IF EXISTS lets the first run find nothing. template0 with
        // UTF8 avoids the encoding of the server's usual template.
        q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
        for (const char* name : {"mwbench_import", "mwbench_floor"}) {
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(QLatin1String(name)));
            if (drop)
                continue;
            if (!q.exec(
                    QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(QLatin1String(name))))
                fail(QStringLiteral("cannot make the database %1: %2").arg(QLatin1String(name), q.lastError().text()));
            QUrl made(u);
            // The returned URLs keep the user, password, host and port, with the path swapped for
            // the new database.
            made.setPath(QLatin1Char('/') + QLatin1String(name));
            urls << made.toString();
        }
        q.finish();
        admin.close();
    }
    // The connection is removed only after admin and q have gone out of scope, as Qt requires.
    QSqlDatabase::removeDatabase(connection);
    return urls;
}

void runPostgres(const Options& o)
{
    Target t;
    t.name = QStringLiteral("PostgreSQL");
    const QString base = freshDir(o.work + QStringLiteral("/postgres"));
    t.logs = freshDir(base + QStringLiteral("/logs"));
    t.docs = freshDir(base + QStringLiteral("/documents"));
    QStringList urls;
    if (o.postgres == QLatin1String("private")) {
#ifdef MW_BENCH_PRIVATE_POSTGRES
        // Two databases from the test cluster. An empty name, or none at all, means the server did
        // not start.
        mwtest::PgCluster& pg = mwtest::PgCluster::instance();
        if (pg.available()) {
            urls << pg.createDatabase() << pg.createDatabase();
        }
        if (urls.contains(QString()) || urls.isEmpty())
            fail(QStringLiteral("PostgreSQL could not be started: %1").arg(pg.error()));
        std::printf("private PostgreSQL server (fsync, full_page_writes and synchronous_commit off)\n");
#else
        fail(QStringLiteral("built without the test support: give a postgresql:// address"));
#endif
    } else {
        urls = makePostgresDatabases(o.postgres, false);
    }
    t.importDb = mw::DatabaseLocation::parse(urls.at(0));
    t.floorDb = mw::DatabaseLocation::parse(urls.at(1));
    makeDatabase(t.importDb, t.docs);
    makeDatabase(t.floorDb, t.docs);
    t.runAll(o);
    // Only databases made from a URL are dropped; the private server's are left to it.
    if (o.postgres != QLatin1String("private"))
        makePostgresDatabases(o.postgres, true);
}

int usage()
{
    std::fprintf(stderr,
                 "usage: mw_benchimportrun WORKDIR [--lines N] [--applicants N] [--requisitions N]\n"
                 "       [--scan-applicants N (0: no scan)] [--documents N] [--no-sqlite]\n"
                 "       [--postgres postgresql://user@host:port/db | --postgres private] [--merrowind PATH]\n");
    // Status 2 marks a usage error; fail uses 1.
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    Options o;
    // An option needs a following value. A missing value, an unknown option or a second positional
    // argument ends in usage. Values go through toInt, so a bad number gives 0, which the checks
    // below reject for the counts.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--lines") && hasValue)
            o.lines = args[++i].toInt();
        else if (a == QLatin1String("--applicants") && hasValue)
            o.applicants = args[++i].toInt();
        else if (a == QLatin1String("--requisitions") && hasValue)
            o.requisitions = args[++i].toInt();
        else if (a == QLatin1String("--scan-applicants") && hasValue)
            o.scanApplicants = args[++i].toLongLong();
        else if (a == QLatin1String("--documents") && hasValue)
            o.documents = args[++i].toLongLong();
        else if (a == QLatin1String("--postgres") && hasValue)
            o.postgres = args[++i];
        else if (a == QLatin1String("--merrowind") && hasValue)
            o.merrowind = args[++i];
        else if (a == QLatin1String("--no-sqlite"))
            o.sqlite = false;
        else if (!a.startsWith(QLatin1String("--")) && o.work.isEmpty())
            o.work = a;
        else
            return usage();
    }
    // lines ≥ applicants puts every applicant on at least one line. documents ≤ scanApplicants
    // keeps document names distinct.
    if (o.work.isEmpty() || o.lines <= 0 || o.applicants <= 0 || o.requisitions <= 0 || o.lines < o.applicants ||
        o.documents < 0 || (o.scanApplicants > 0 && o.documents > o.scanApplicants))
        return usage();
    // Rounded-up lines per applicant: 1000000 lines over 200000 applicants is 5, well under 20000
    // requisitions. More than the requisition count would repeat a pair on one applicant.
    if ((o.lines + o.applicants - 1) / o.applicants > o.requisitions) {
        std::fprintf(stderr, "each applicant would need more requisitions than there are\n");
        return 2;
    }
    if (!o.postgres.isEmpty() && o.postgres != QLatin1String("private") &&
        !o.postgres.startsWith(QLatin1String("postgresql://")))
        return usage();
    if (o.merrowind.isEmpty())
        o.merrowind = QCoreApplication::applicationDirPath() + QStringLiteral("/merrowind");
    if (!QFileInfo(o.merrowind).isExecutable())
        fail(QStringLiteral("no merrowind program at %1 (--merrowind PATH)").arg(o.merrowind));
    if (!QDir().mkpath(o.work))
        fail(QStringLiteral("cannot make %1").arg(o.work));
    // The export path and every directory made from the work path are absolute from here on.
    o.work = QFileInfo(o.work).absoluteFilePath();

    // Database-layer errors end the program through fail; other exceptions are not caught.
    try {
        o.file = exportFile(o.work, o.lines, o.applicants, o.requisitions);
        std::printf("export: %d lines, %d applicants, %d requisitions, %.1f MB\n", o.lines, o.applicants,
                    o.requisitions, double(QFileInfo(o.file).size()) / 1e6);
        if (o.sqlite)
            runSqlite(o);
        if (!o.postgres.isEmpty())
            runPostgres(o);
    } catch (const mw::DbError& e) {
        fail(e.message());
    }

    std::printf("\n== Summary ==\n");
    for (const Figure& f : g_figures)
        show(f);
    // These are the thresholds behind the ratio and seconds targets shown. Peak memory is printed
    // but not checked against them.
    std::printf("targets: import within 1.5x its floor, the second import within 2x, peak memory under 200 MB, "
                "scan under 10 s\n");
    return 0;
}
