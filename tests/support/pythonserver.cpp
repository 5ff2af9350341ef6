/*
 * Runs Python test servers as child processes and drives them over pipes. start launches the
 * script under the system Python with stderr sent to a log in a private temporary directory, then
 * reads "PORT <n>" from stdout. After that, ask writes one control line and reads one answer line
 * that must begin with OK. Process holds the state all methods share: directory, QProcess, port,
 * TLS flag, started flag and last error. Failures go through fail, which appends the tail of the
 * server log to error().
 */
#include "pythonserver.h"

#include "testcerts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

namespace mwtest {
namespace {

const QString kPython = QStringLiteral("/usr/bin/python3"); // the one with the servers' packages
constexpr int kStartMs = 30000;
constexpr int kStopMs = 10000;
constexpr int kKillMs = 5000;

QString tailOf(const QString& path, int maxLines = 20)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char('\n'));
    return lines.mid(std::max<qsizetype>(0, lines.size() - maxLines)).join(QLatin1Char('\n'));
}

} // namespace

// done() is tested before the deadline, so a condition that becomes true right at expiry still
// counts as success; events are processed for up to 10 ms per round when an application exists.
bool waitUntil(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

struct PythonServer::Process
{
    Process(const QString& serverKind, const QString& dirName)
        : kind(serverKind)
        , dir(QDir::tempPath() + QStringLiteral("/merrowind-%1-XXXXXX").arg(dirName))
    {
    }

    QString kind;
    QTemporaryDir dir; // declared before the process: it goes after the process has stopped
    QProcess process;
    quint16 port = 0;
    bool tls = false;
    // Set only once the PORT line has been read; ask() and ok() refuse to act before that.
    bool started = false;
    QString error;

    QString logPath() const { return dir.filePath(QStringLiteral("server.log")); }

    // One line of the server's stdout, without its newline.
    bool readLine(QByteArray& line, int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (!process.canReadLine()) {
            if (process.state() != QProcess::Running || deadline.hasExpired())
                return false;
            // waitForReadyRead(-1) would wait without limit, so the remaining time is clamped to
            // at least 1 ms.
            process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        }
        // trimmed() removes the newline and any carriage return before the line is compared.
        line = process.readLine().trimmed();
        return true;
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.closeWriteChannel(); // the server stops at the end of its control input
        // The server gets 10 s to exit after its stdin closes, then it is killed and waited for up
        // to 5 s more.
        if (!process.waitForFinished(kStopMs)) {
            process.kill();
            process.waitForFinished(kKillMs);
        }
    }
};

PythonServer::PythonServer(const QString& kind, const QString& dirName)
    : p(std::make_unique<Process>(kind, dirName))
{
    // start() checks this later and returns false, keeping this message in error().
    if (!p->dir.isValid())
        p->error = QStringLiteral("cannot make a directory for the test %1 server: %2").arg(kind, p->dir.errorString());
}

PythonServer::~PythonServer() { p->stop(); }

bool PythonServer::start(const QString& script, const QString& needs, const QStringList& args)
{
    // Records the reason, stops any process and returns false, so each failure path is a single
    // return.
    const auto failed = [this](const QString& why) {
        fail(why);
        stop();
        return false;
    };
    if (!p->dir.isValid())
        return false; // error() says why since the construction
    if (!QFileInfo(kPython).isExecutable() || !QFileInfo::exists(script))
        return failed(
            QStringLiteral("the test %1 server needs %2 (with %3) and %4").arg(p->kind, kPython, needs, script));

    // fail() reads this server.log back through tailOf.
    p->process.setStandardErrorFile(p->logPath());
    p->process.setReadChannel(QProcess::StandardOutput);
    // -I: the system Python as installed, whatever PYTHONPATH or a user site says.
    p->process.start(kPython, QStringList{QStringLiteral("-I"), script} + args);
    if (!p->process.waitForStarted(kStartMs))
        return failed(QStringLiteral("cannot start %1: %2").arg(kPython, p->process.errorString()));

    // readPort has already recorded the reason and stopped the process.
    if (!readPort("PORT", p->port))
        return false;
    p->started = true;
    return true;
}

bool PythonServer::readPort(const char* word, quint16& value)
{
    QByteArray line;
    // The trailing space makes "PORT 2525" match while a longer word such as "PORTS" does not; the
    // number follows the prefix.
    const QByteArray prefix = QByteArray(word) + ' ';
    if (!p->readLine(line, kStartMs) || !line.startsWith(prefix)) {
        // The message reads "did not report its port" for PORT and "its DATA port" for a word such
        // as DATA.
        const QString which = qstrcmp(word, "PORT") == 0 ? QString() : QLatin1String(word) + QLatin1Char(' ');
        fail(QStringLiteral("the test %1 server did not report its %2port").arg(p->kind, which));
        stop();
        return false;
    }
    bool isNumber = false;
    value = line.mid(prefix.size()).toUShort(&isNumber);
    // toUShort fails above 65535, and port 0 is rejected as well.
    if (!isNumber || value == 0) {
        fail(QStringLiteral("the test %1 server reported \"%2\"").arg(p->kind, QString::fromUtf8(line)));
        stop();
        return false;
    }
    return true;
}

void PythonServer::stop() { p->stop(); }

bool PythonServer::addTlsArguments(QStringList& args, const QString& mode)
{
    const TestCertificates& certs = testCertificates();
    if (!certs.error.isEmpty()) {
        // No process exists yet, so the error is set directly without a log tail.
        p->error = certs.error;
        return false;
    }
    args << QStringLiteral("--tls") << mode << QStringLiteral("--cert") << certs.cert << QStringLiteral("--key")
         << certs.key;
    p->tls = true;
    return true;
}

bool PythonServer::ask(const QString& line, QByteArray* rest)
{
    if (!p->started || !running()) {
        fail(QStringLiteral("the test %1 server is not running").arg(p->kind));
        return false;
    }
    p->process.readAll(); // nothing else is expected on stdout; a late answer must not be taken for this one
    p->process.write(line.toUtf8() + '\n');
    QByteArray answer;
    if (!p->readLine(answer, kCommandMs)) {
        fail(QStringLiteral("no answer from the test %1 server to \"%2\"").arg(p->kind, line));
        return false;
    }
    // Accepts exactly "OK" or "OK …" but not "OKAY"; mid(3) gives "" for "OK" and "5" for "OK 5".
    if (answer != "OK" && !answer.startsWith("OK ")) {
        fail(QStringLiteral("\"%1\": %2").arg(line, QString::fromUtf8(answer)));
        return false;
    }
    if (rest)
        *rest = answer.mid(3);
    return true;
}

int PythonServer::askNumber(const QString& line)
{
    QByteArray number;
    if (!ask(line, &number))
        return -1;
    bool isNumber = false;
    const int n = number.toInt(&isNumber);
    return isNumber ? n : -1;
}

bool PythonServer::waitForFile(const QString& path, int ms)
{
    // Waiting stops early if the server ends; existence is checked again so a file written just
    // before it ended still counts.
    if (waitUntil([&] { return QFileInfo::exists(path) || !running(); }, ms) && QFileInfo::exists(path))
        return true;
    fail(QStringLiteral("the test %1 server stored no %2").arg(p->kind, QFileInfo(path).fileName()));
    return false;
}

bool PythonServer::running() const { return p->process.state() == QProcess::Running; }

void PythonServer::fail(const QString& why)
{
    p->error = why;
    const QString log = tailOf(p->logPath());
    if (!log.isEmpty())
        p->error += QStringLiteral("\nserver log:\n") + log;
}

QString PythonServer::directory() const { return p->dir.path(); }

bool PythonServer::ok() const { return p->started && running(); }

QString PythonServer::error() const { return p->error; }

quint16 PythonServer::port() const { return p->port; }

QString PythonServer::host() const { return QStringLiteral("127.0.0.1"); }

QString PythonServer::caFile() const { return p->tls ? testCertificates().ca : QString(); }

QString PythonServer::otherCaFile() const { return p->tls ? testCertificates().otherCa : QString(); }

bool PythonServer::command(const QString& line) { return ask(line); }

bool PythonServer::reset() { return command(QStringLiteral("reset")); }

} // namespace mwtest
