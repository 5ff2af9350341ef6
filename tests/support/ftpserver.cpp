/*
 * Runs the test FTP server as a Python child process through PythonServer, and checks what it
 * serves by reading the disk directly. The constructor makes a served root inside PythonServer's
 * directory, builds the script's arguments from the options and starts it. Each fault setter sends
 * one text line through command(). file(), entries() and exists() read the filesystem under
 * root(). httpGet fetches the same tree from the optional HTTP server, waiting at most kHttpMs.
 */
#include "ftpserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <utility>

#ifndef MW_FTPSERVER_SCRIPT
#error "MW_FTPSERVER_SCRIPT must name tests/support/ftpserver.py"
#endif

namespace mwtest {
namespace {

// Thirty seconds bounds both the reply's transfer timeout and the wait for it to finish, so a
// silent server fails the fetch instead of hanging the test.
constexpr int kHttpMs = 30000;

} // namespace

FtpServer::FtpServer(Options options)
    : PythonServer(QStringLiteral("FTP"), QStringLiteral("ftp"))
    , m_options(std::move(options))
{
    // The directory holds the served root and, beside it, the server's log.
    if (directory().isEmpty())
        return; // error() says why
    // If the served root cannot be made there is nothing to serve, so the script is never started
    // and the message names the path.
    if (!QDir(directory()).mkdir(QStringLiteral("root"))) {
        fail(QStringLiteral("cannot make ") + root());
        return;
    }
    // The credentials come from the options, so user() and password() always match what the script
    // was given.
    QStringList args = {QStringLiteral("--root"),     root(),
                        QStringLiteral("--user"),     m_options.user,
                        QStringLiteral("--password"), m_options.password,
                        QStringLiteral("--cleanup"),  directory()};
    // With TLS, addTlsArguments appends the mode, "implicit" or "explicit"; a false return leaves
    // the server unstarted.
    if (m_options.tls != Options::Tls::None &&
        !addTlsArguments(args, m_options.tls == Options::Tls::Implicit ? QStringLiteral("implicit")
                                                                       : QStringLiteral("explicit")))
        return;
    if (m_options.http)
        args << QStringLiteral("--http");
    // The HTTP port is read only after a successful start, and only when HTTP was asked for;
    // otherwise m_httpPort stays 0, which httpGet takes to mean HTTP is off.
    if (start(QStringLiteral(MW_FTPSERVER_SCRIPT), QStringLiteral("python3-pyftpdlib"), args) && m_options.http)
        readPort("HTTP", m_httpPort);
}

QString FtpServer::pathOf(const QString& relativePath) const { return QDir(root()).filePath(relativePath); }

quint16 FtpServer::httpPort() const { return m_httpPort; }

// An empty directory() means construction failed early, so root() is empty rather than the
// relative path "/root".
QString FtpServer::root() const { return directory().isEmpty() ? QString() : directory() + QStringLiteral("/root"); }

QString FtpServer::user() const { return m_options.user; }

QString FtpServer::password() const { return m_options.password; }

bool FtpServer::refuseConnections() { return command(QStringLiteral("refuse-connections")); }

bool FtpServer::refuseLogin() { return command(QStringLiteral("refuse-login")); }

// A counted fault passes n as text: refuseMkd(1) sends "refuse-mkd 1", and refuseMkd(-1) sends
// "refuse-mkd -1".
bool FtpServer::refuseMkd(int n) { return command(QStringLiteral("refuse-mkd %1").arg(n)); }

bool FtpServer::refuseStor(int n) { return command(QStringLiteral("refuse-stor %1").arg(n)); }

bool FtpServer::refuseStorName(const QString& name) { return command(QStringLiteral("refuse-stor-name ") + name); }

bool FtpServer::dropStor(int n) { return command(QStringLiteral("drop-stor %1").arg(n)); }

bool FtpServer::truncateStor(int n) { return command(QStringLiteral("truncate-stor %1").arg(n)); }

bool FtpServer::diskFull(int n) { return command(QStringLiteral("disk-full %1").arg(n)); }

int FtpServer::logins() { return askNumber(QStringLiteral("count-logins")); }

QByteArray FtpServer::file(const QString& relativePath) const
{
    QFile f(pathOf(relativePath));
    // A missing or unreadable file gives an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QStringList FtpServer::entries(const QString& relativeDir) const
{
    // Hidden and system entries are included but "." and ".." are not, sorted by name; a missing
    // directory gives an empty list.
    return QDir(pathOf(relativeDir))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool FtpServer::exists(const QString& relativePath) const { return QFileInfo::exists(pathOf(relativePath)); }

QByteArray FtpServer::httpGet(const QString& path, int* status)
{
    // status is zeroed first, so every early return reports that no HTTP status came.
    if (status)
        *status = 0;
    if (m_httpPort == 0) {
        fail(QStringLiteral("the test FTP server was started without HTTP"));
        return {};
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host());
    url.setPort(m_httpPort);
    // A leading slash is added when it is missing, so "in/a.bin" becomes "/in/a.bin".
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);

    QNetworkAccessManager manager;
    // NoProxy keeps a proxy configured in the environment from handling the loopback request.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setTransferTimeout(kHttpMs);
    // Declared after the manager, the owned reply is destroyed before it.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    if (!waitUntil([&] { return reply->isFinished(); }, kHttpMs)) {
        reply->abort();
        fail(QStringLiteral("no answer to GET %1").arg(url.toString()));
        return {};
    }
    // The status is taken before the error check, so a 404 still reaches the caller while fail()
    // records the error; the body is returned either way.
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status)
        *status = code;
    if (reply->error() != QNetworkReply::NoError)
        fail(QStringLiteral("GET %1: %2").arg(url.toString(), reply->errorString()));
    return reply->readAll();
}

} // namespace mwtest
