/*
 * Drives FTP and FTPS through libcurl's easy interface, keeping one logged-in handle across calls.
 * Each operation runs prepare (options reset, URL built, conversation and reply hook set), adds
 * its own options, performs, and hands the CURLcode to finish. finish turns that code and the last
 * refusal caught by the reply hook into an FtpResult. Directory commands go through quote after
 * login. Listings try MLSD and, on a server that refuses it as unknown, fall back to names plus
 * one size query per name. Any failure except a refused command closes the handle, so the next
 * call logs in again.
 */
#include "web/ftp.h"

#include "shared/curlsupport.h"

#include <QFile>
#include <QTimeZone>
#include <QUrl>

#include <curl/curl.h>

namespace mw {

namespace {

// "/jobs/abc/" -> ["jobs", "abc"]
QStringList segments(const QString& dir) { return dir.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

// "/jobs//abc/" gives "/jobs/abc", and an empty dir gives "/".
QString absolute(const QString& dir) { return QLatin1Char('/') + segments(dir).join(QLatin1Char('/')); }

// Returning the full byte count tells libcurl that all the data was taken.
size_t collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

} // namespace

struct FtpConnection::Impl
{
    FtpServer server;
    // Asked during uploads by read, and passed to the conversation setup as well.
    std::function<bool()> stopped;
    CURL* curl = nullptr;
    char errors[CURL_ERROR_SIZE] = {};
    // Set by the reply hook on a 230 reply. It decides whether a timeout counts as a transfer or a
    // connection failure.
    bool loggedIn = false;
    QString lastRefusal; // the last reply of 400 or more
    int lastCode = 0;
    // Points to the local file only while an upload is performing, and is null otherwise.
    QFile* source = nullptr;
    std::function<void(qint64)> onSent;
    // Bytes read from source so far in the current upload, handed cumulatively to onSent.
    qint64 sent = 0;

    // Gets each incoming reply line with its code. Since later lines overwrite earlier ones, the
    // last refusal of a request is what finish reports.
    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self)
    {
        if (type != CURLINFO_HEADER_IN) // commands (PASS among them) are never looked at
            return 0;
        auto* d = static_cast<Impl*>(self);
        for (const QString& line : curl::replyLines(QByteArray(data, qsizetype(size)))) {
            const int code = curl::replyCode(line);
            if (code == 230)
                d->loggedIn = true;
            if (code >= 400) {
                d->lastRefusal = line;
                d->lastCode = code;
            }
        }
        return 0;
    }

    static size_t read(char* buffer, size_t size, size_t count, void* self)
    {
        auto* d = static_cast<Impl*>(self);
        // Returning CURL_READFUNC_ABORT makes the perform end with CURLE_ABORTED_BY_CALLBACK,
        // which finish reports as Cancelled. A read of 0 ends the upload.
        if (d->stopped && d->stopped())
            return CURL_READFUNC_ABORT;
        const qint64 n = d->source->read(buffer, qint64(size * count));
        if (n < 0)
            return CURL_READFUNC_ABORT;
        d->sent += n;
        if (d->onSent)
            d->onSent(d->sent);
        return size_t(n);
    }

    QByteArray url(const QString& dir, const QString& name = QString()) const
    {
        const QString host = curl::urlHost(server.host);
        QByteArray u = (server.security == FtpSecurity::Implicit ? "ftps://" : "ftp://") + host.toUtf8() + ':' +
                       QByteArray::number(server.port > 0 ? server.port : 21) + "/%2F";
        for (const QString& s : segments(dir))
            u += QUrl::toPercentEncoding(s) + '/';
        if (!name.isEmpty())
            u += QUrl::toPercentEncoding(name);
        return u;
    }

    // A clean set of options for the next request; the logged-in connection stays.
    void prepare(const QByteArray& address)
    {
        curl::initialise();
        // A new handle, made on the first call or after close, has not logged in. curl_easy_reset
        // clears the options but keeps the open connection.
        if (!curl) {
            curl = curl_easy_init();
            if (!curl)
                throw std::runtime_error("libcurl could not be started");
            loggedIn = false;
        } else {
            curl_easy_reset(curl);
        }
        // Clears the previous request's texts and code, so that finish judges only this request.
        errors[0] = '\0';
        lastRefusal.clear();
        lastCode = 0;
        curl::setConversation(
            curl, curl::conversationWith(server, address, "ftp,ftps", server.security == FtpSecurity::Explicit), errors,
            stopped, &Impl::debug, this);
        // The accept timeout bounds the wait for an active-mode data connection. A timeoutSeconds
        // of 0 still gives 1000 ms.
        curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, std::max(1, server.timeoutSeconds) * 1000L);
        // Over TLS always passive: libcurl 7.88 sends active-mode TLS data in the clear.
        if (!server.passive && server.security == FtpSecurity::None)
            curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    }

    FtpResult finish(CURLcode rc)
    {
        FtpResult r;
        const QString said = QString::fromUtf8(errors).trimmed();
        r.code = lastCode;
        // The server's own refusal is preferred over libcurl's text.
        r.reply = !lastRefusal.isEmpty() ? lastRefusal : said;
        switch (rc) {
        case CURLE_OK:
            // Success returns a fresh result and discards any reply collected.
            return FtpResult();
        case CURLE_ABORTED_BY_CALLBACK:
            r.failure = FtpResult::Cancelled;
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            r.failure = FtpResult::Host;
            // For an unknown host there is no server reply, so libcurl's text is used.
            r.reply = said;
            break;
        case CURLE_LOGIN_DENIED:
            r.failure = FtpResult::Login;
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            r.failure = FtpResult::Connection;
            r.reply = QStringLiteral("the server's certificate could not be verified: ") + said;
            break;
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_USE_SSL_FAILED:
        case CURLE_WEIRD_SERVER_REPLY:
            r.failure = FtpResult::Connection;
            break;
        case CURLE_OPERATION_TIMEDOUT:
            // A timeout after a 230 reply is a transfer failure; before it, the connection failed.
            r.failure = loggedIn ? FtpResult::Transfer : FtpResult::Connection;
            break;
        case CURLE_QUOTE_ERROR:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_UPLOAD_FAILED:
        case CURLE_FTP_COULDNT_RETR_FILE:
        case CURLE_REMOTE_DISK_FULL:
            // These count as a refused command only when the server actually answered 400 or more.
            r.failure = lastCode >= 400 ? FtpResult::Command : FtpResult::Transfer;
            break;
        default:
            // A transfer the server answered with a refusal (452: its disk is full).
            r.failure = (lastCode >= 400 && rc == CURLE_PARTIAL_FILE) ? FtpResult::Command : FtpResult::Transfer;
            break;
        }
        // A broken conversation is not reused: the next call logs in again.
        if (r.failure != FtpResult::Command)
            close();
        return r;
    }

    void close()
    {
        if (curl) {
            curl_easy_cleanup(curl); // says QUIT on a connection still open
            curl = nullptr;
        }
        loggedIn = false;
    }

    // Runs FTP commands after logging in, before anything else; a command marked
    // with a leading "*" may fail.
    FtpResult quote(const QList<QByteArray>& list)
    {
        // The root URL with NOBODY means nothing is transferred: only the login and the quoted
        // commands run.
        prepare(url(QString()));
        curl_slist* commands = nullptr;
        for (const QByteArray& command : list)
            commands = curl_slist_append(commands, command.constData());
        curl_easy_setopt(curl, CURLOPT_QUOTE, commands);
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        const CURLcode rc = curl_easy_perform(curl);
        // Freed only after perform, since libcurl uses the list while performing.
        curl_slist_free_all(commands);
        return finish(rc);
    }
};

FtpConnection::FtpConnection(FtpServer server, std::function<bool()> stopped)
    : d(std::make_unique<Impl>())
{
    d->server = std::move(server);
    d->stopped = std::move(stopped);
}

FtpConnection::~FtpConnection() { d->close(); }

// Connected needs both a handle and a 230 reply seen on it.
bool FtpConnection::connected() const { return d->curl && d->loggedIn; }

void FtpConnection::disconnect() { d->close(); }

FtpResult FtpConnection::changeDir(const QString& dir)
{
    d->prepare(d->url(dir));
    // NOBODY on a directory URL makes libcurl change into each segment without transferring
    // anything. A refused change comes back as Command and keeps the connection.
    curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
    return d->finish(curl_easy_perform(d->curl));
}

FtpResult FtpConnection::makeDir(const QString& dir)
{
    // The directories above it first; each one may be there already (whether it is
    // there afterwards, changing into it tells: a refused command would cost the
    // connection).
    QList<QByteArray> commands;
    QString path;
    const QStringList parts = segments(dir);
    // "/a/b" gives "*MKD /a" and "*MKD /a/b". An empty dir gives no commands, so quote only logs
    // in.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path += QLatin1Char('/') + parts.at(i);
        commands << QByteArray("*MKD ") + path.toUtf8();
    }
    return d->quote(commands);
}

// An absolute path, so the result does not depend on the current directory.
FtpResult FtpConnection::removeDir(const QString& dir) { return d->quote({"RMD " + absolute(dir).toUtf8()}); }

FtpResult FtpConnection::deleteFile(const QString& dir, const QString& name)
{
    QString path = absolute(dir);
    // absolute ends in '/' only for the root, so "/" gives "/name" and "/jobs" gives "/jobs/name".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return d->quote({"DELE " + (path + name).toUtf8()});
}

FtpResult FtpConnection::list(const QString& dir, QList<RemoteEntry>& entries)
{
    // Cleared first, so a failed listing leaves no entries.
    entries.clear();
    QByteArray listing;
    d->prepare(d->url(dir));
    // Replaces libcurl's default LIST with MLSD.
    curl_easy_setopt(d->curl, CURLOPT_CUSTOMREQUEST, "MLSD");
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &listing);
    FtpResult r = d->finish(curl_easy_perform(d->curl));
    if (r.ok()) {
        // "type=file;size=1234;modify=...; name"
        for (const QByteArray& raw : listing.split('\n')) {
            QByteArray line = raw;
            if (line.endsWith('\r'))
                line.chop(1);
            // The facts come before the first blank and the name after it, so names with blanks
            // stay whole.
            const qsizetype blank = line.indexOf(' ');
            if (blank < 0)
                continue;
            RemoteEntry e;
            e.name = QString::fromUtf8(line.mid(blank + 1));
            for (const QByteArray& fact : line.left(blank).split(';')) {
                const qsizetype eq = fact.indexOf('=');
                // A fact without '=' has key and value both equal to the whole fact, and matches
                // nothing. Values are lowercased; the name is not.
                const QByteArray key = fact.left(eq).toLower(), value = fact.mid(eq + 1).toLower();
                // For modify, the first eight characters are the date and the next six the time,
                // read as UTC; any fraction is ignored.
                if (key == "size")
                    e.size = value.toLongLong();
                else if (key == "type")
                    e.directory = value == "dir" || value == "cdir" || value == "pdir";
                else if (key == "modify") // YYYYMMDDHHMMSS[.sss], UTC
                    e.modified =
                        QDateTime(QDate::fromString(QString::fromLatin1(value.left(8)), QStringLiteral("yyyyMMdd")),
                                  QTime::fromString(QString::fromLatin1(value.mid(8, 6)), QStringLiteral("HHmmss")),
                                  QTimeZone::utc());
            }
            // Drops the current and parent directory entries.
            if (e.name == QLatin1String(".") || e.name == QLatin1String(".."))
                continue;
            entries.append(e);
        }
        return r;
    }
    // Falls back only when the server refused MLSD with 500, 501, 502 or 504. Any other failure is
    // returned as it is.
    if (r.failure != FtpResult::Command || (r.code != 500 && r.code != 501 && r.code != 502 && r.code != 504))
        return r;
    // A server without MLSD: the names, then each one's size.
    listing.clear();
    d->prepare(d->url(dir));
    // DIRLISTONLY asks for names only. Some servers give paths, so only the part after the last
    // '/' is kept.
    curl_easy_setopt(d->curl, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(d->curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(d->curl, CURLOPT_WRITEDATA, &listing);
    r = d->finish(curl_easy_perform(d->curl));
    if (!r.ok())
        return r;
    for (const QByteArray& raw : listing.split('\n')) {
        QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        RemoteEntry e;
        e.name = QString::fromUtf8(line.mid(line.lastIndexOf('/') + 1));
        // One size query per name. A failed query leaves the entry with its default size and is
        // still listed; a failure other than Command also closes the connection, and the next
        // prepare logs in again.
        d->prepare(d->url(dir, e.name));
        curl_easy_setopt(d->curl, CURLOPT_NOBODY, 1L);
        if (d->finish(curl_easy_perform(d->curl)).ok()) {
            curl_off_t size = -1;
            // libcurl gives -1 when the size is unknown.
            curl_easy_getinfo(d->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
            e.size = size;
        }
        entries.append(e);
    }
    // Success even when some size queries failed, since only the listing itself counts.
    return FtpResult();
}

FtpResult FtpConnection::upload(const QString& localPath, const QString& dir, const QString& name, bool binary,
                                const std::function<void(qint64)>& onSent)
{
    QFile file(localPath);
    // A local file that cannot be opened is a Transfer failure, and the connection is not touched.
    if (!file.open(QIODevice::ReadOnly)) {
        FtpResult r;
        r.failure = FtpResult::Transfer;
        r.reply = QStringLiteral("%1: %2").arg(localPath, file.errorString());
        return r;
    }
    d->prepare(d->url(dir, name));
    // Set only for this perform and cleared right after it.
    d->source = &file;
    d->sent = 0;
    d->onSent = onSent;
    curl_easy_setopt(d->curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(d->curl, CURLOPT_READFUNCTION, &Impl::read);
    curl_easy_setopt(d->curl, CURLOPT_READDATA, d.get());
    curl_easy_setopt(d->curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    // Without binary, TRANSFERTEXT selects ASCII mode.
    curl_easy_setopt(d->curl, CURLOPT_TRANSFERTEXT, binary ? 0L : 1L);
    const CURLcode rc = curl_easy_perform(d->curl);
    d->source = nullptr;
    d->onSent = nullptr;
    return d->finish(rc);
}

} // namespace mw
