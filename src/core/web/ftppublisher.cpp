/*
 * Publishes to the web server over one kept FTP connection. The server work of every step goes
 * through request(), which checks for a stop, refuses to go on when the password file failed, runs
 * the call on a transfer worker and turns the result into Failed, DirOK, the cancel flag and the
 * failure text. CallScope counts nested calls so only the caller's outermost call clears that
 * text. A listing fills RemoteFiles plus sizes and times by name, which UploadFile, CompareFiles
 * and UploadFiles use to judge whether files are whole.
 */
#include "web/ftppublisher.h"

#include "datastore/merrowinddata.h"
#include "shared/platform.h"
#include "shared/transfer.h"
#include "shared/usertalk.h"
#include "web/webaddress.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <algorithm>

namespace mw {

namespace {

QString fileNameOf(const QString& path)
{
    // Takes the later of either separator, so mixed paths work; with neither, cut is -1 and the
    // whole string is kept. Example: "C:\docs/a.pdf" cuts at index 7 and gives "a.pdf".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// These lines are both what the status shows and the start of the failure text that request()
// builds.
QString statusOf(FtpResult::Failure failure)
{
    switch (failure) {
    case FtpResult::None:
        return QStringLiteral("Success");
    case FtpResult::Host:
        return QStringLiteral("Invalid Host");
    case FtpResult::Connection:
        return QStringLiteral("Connection Failed");
    case FtpResult::Login:
        return QStringLiteral("User Name or Password Incorrect");
    case FtpResult::Command:
        return QStringLiteral("Failure");
    case FtpResult::Transfer:
        return QStringLiteral("Error");
    case FtpResult::Cancelled:
        return QStringLiteral("Cancelled");
    }
    // Reached only for a value outside the enum; it gives an empty line.
    return QString();
}

} // namespace

FtpServer ftpServerOf(TMerrowindData& data)
{
    FtpServer s;
    // Only the first settings row by rid counts; with no row at all the defaults of FtpServer come
    // back unchanged.
    QSqlQuery q = data.database().exec(QStringLiteral(
        "SELECT FTPHost, FTPPort, FTPUserName, FTPPassword, FTPSecurity, FTPPassive, FTPTimeout, FTPCAFile, "
        "FTPPasswordFile FROM settings ORDER BY rid"));
    if (!q.next())
        return s;
    s.host = q.value(0).toString().trimmed();
    // A zero, negative or non-numeric port falls back to 21.
    s.port = q.value(1).toInt() > 0 ? q.value(1).toInt() : 21;
    s.user = q.value(2).toString();
    s.password = q.value(3).toString();
    const int security = q.value(4).toInt();
    // Any stored number other than 1 or 2 means plain FTP.
    s.security = security == 1 ? FtpSecurity::Explicit : security == 2 ? FtpSecurity::Implicit : FtpSecurity::None;
    s.passive = q.value(5).toInt() != 0;
    s.timeoutSeconds = q.value(6).toInt() > 0 ? q.value(6).toInt() : 10;
    s.caFile = q.value(7).toString();
    // A site may keep the password out of the shared settings, in a file of the user's own.
    if (const QString file = q.value(8).toString().trimmed(); !file.isEmpty()) {
        // Cleared first so a refused file never leaves the stored FTPPassword in use; the fault
        // then stops request() before any connection.
        s.password.clear();
        try {
            s.password = readPasswordFile(file);
        } catch (const PasswordFileError& e) {
            s.passwordFault = e.message();
        }
    }
    return s;
}

class FtpPublisher::CallScope
{
public:
    explicit CallScope(FtpPublisher& publisher)
        : m_publisher(publisher)
    {
        // Post-increment: only the call that finds depth 0 clears the failure text. Example:
        // UploadFile opens depth 1 and its EnsureConnected opens depth 2, so a failure the inner
        // call records stays as UploadFile's.
        if (m_publisher.m_depth++ == 0)
            m_publisher.m_failure.clear();
    }
    ~CallScope() { --m_publisher.m_depth; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    FtpPublisher& m_publisher;
};

FtpPublisher::FtpPublisher(TMerrowindData& data, UserTalk& talk)
    : m_data(data)
    , m_talk(talk)
{
}

FtpPublisher::~FtpPublisher()
{
    if (m_ftp && m_ftp->connected())
        status(QStringLiteral("Disconnected From Server"));
}

void FtpPublisher::status(const QString& text)
{
    if (ShowStatus)
        ShowStatus(text);
}

void FtpPublisher::progress(int position, int maximum)
{
    if (ShowProgress)
        ShowProgress(position, maximum);
}

void FtpPublisher::SetRequisition(const QString& department, const QString& requisition, const QString& jobTitle)
{
    if (ShowRequisition)
        ShowRequisition(department, requisition, jobTitle);
}

void FtpPublisher::LoadSettings()
{
    const FtpServer s = ftpServerOf(m_data);
    QSqlQuery q = m_data.database().exec(QStringLiteral("SELECT FTPUploadAsBinary FROM settings ORDER BY rid"));
    UploadAsBinary = q.next() && q.value(0).toInt() != 0;
    // A new connection, and so a new log-in, is made only when a compared setting differs or none
    // exists yet; an unchanged reload keeps the line that is logged in.
    const bool changed = s.host != m_server.host || s.port != m_server.port || s.user != m_server.user ||
                         s.password != m_server.password || s.security != m_server.security ||
                         s.passive != m_server.passive || s.caFile != m_server.caFile ||
                         s.passwordFault != m_server.passwordFault;
    m_server = s;
    if (changed || !m_ftp)
        m_ftp = std::make_unique<FtpConnection>(m_server, [this] {
            const TransferState* state = m_state.load();
            return state && state->stop();
        });
}

bool FtpPublisher::request(const std::function<FtpResult(FtpConnection&)>& call, bool changingDir)
{
    // A stop asked for between two requests counts at once, however fast they are.
    if (!m_cancelled && ((StopRequested && StopRequested()) || m_talk.cancelled()))
        m_cancelled = true;
    if (m_cancelled) {
        status(statusOf(FtpResult::Cancelled));
        return false;
    }
    // LoadSettings creates m_ftp, which everything below dereferences.
    if (!m_ftp)
        LoadSettings();
    if (!m_server.passwordFault.isEmpty()) {
        // Nothing is tried without the password the settings ask for; the user hears
        // why once, whoever shows the failure.
        status(statusOf(FtpResult::Login));
        m_failure = m_server.passwordFault;
        Failed = true;
        if (!m_passwordFaultTold)
            m_talk.error(m_server.passwordFault);
        m_passwordFaultTold = true;
        return false;
    }
    FtpResult result;
    // Taken before the call so a log-in is counted only when this request found the line down and
    // left it up.
    const bool wasConnected = m_ftp->connected();
    // The connection's stop check sees this transfer's state only for the duration of the call;
    // runTransfer reporting an unfinished run is treated as a cancel.
    const bool finished = runTransfer(
        m_talk,
        [&](TransferState& state) {
            m_state.store(&state);
            result = call(*m_ftp);
            m_state.store(nullptr);
        },
        {}, [this] { return StopRequested && StopRequested(); });
    if (!finished)
        m_cancelled = true;
    if (!wasConnected && m_ftp->connected())
        ++m_logins;
    if (result.ok())
        return true;
    status(statusOf(result.failure));
    // Example: a Login failure with reply "530 Login incorrect." gives "User Name or Password
    // Incorrect (530 Login incorrect.)".
    m_failure = statusOf(result.failure) +
                (result.reply.isEmpty() ? QString() : QStringLiteral(" (") + result.reply + QLatin1Char(')'));
    switch (result.failure) {
    case FtpResult::Host:
    case FtpResult::Connection:
    case FtpResult::Login:
    case FtpResult::Transfer:
        Failed = true;
        break;
    // A refused command leaves the connection usable, so Failed stays as it was; on a directory
    // change it only clears DirOK.
    case FtpResult::Command:
        if (changingDir)
            DirOK = false;
        break;
    case FtpResult::Cancelled:
        m_cancelled = true;
        break;
    case FtpResult::None:
        break;
    }
    return false;
}

bool FtpPublisher::EnsureConnected()
{
    CallScope call(*this);
    if (m_cancelled)
        return false;
    if (m_ftp && m_ftp->connected())
        return true;
    LoadSettings();
    status(QStringLiteral("Connecting To: ") + m_server.host);
    // Changing to "/" is what logs in and proves the connection works.
    if (!request([](FtpConnection& ftp) { return ftp.changeDir(QStringLiteral("/")); })) {
        // Counted as a connect failure only when not cancelled and no line stands, so a refused
        // "/" on a live connection does not count.
        m_connectFailed = !m_cancelled && !m_ftp->connected();
        return false;
    }
    m_connectFailed = false;
    // Failed is cleared only here, by a successful connection.
    Failed = false;
    status(QStringLiteral("Connected: ") + m_server.host);
    return true;
}

void FtpPublisher::ChangeDir(const QString& dir)
{
    CallScope call(*this);
    // Set first, then cleared on any failed request, including a cancel or a lost connection, not
    // only a refused directory.
    DirOK = true;
    if (!request([&dir](FtpConnection& ftp) { return ftp.changeDir(dir); }, true))
        DirOK = false;
}

void FtpPublisher::MakeDir(const QString& dir)
{
    CallScope call(*this);
    if (!EnsureConnected())
        return;
    status(QStringLiteral("Creating Directory: ") + dir);
    // A directory that is there already fails quietly; the upload goes on.
    const QString failure = m_failure;
    if (!request([&dir](FtpConnection& ftp) { return ftp.makeDir(dir); }))
        m_failure = failure;
}

namespace {

// A name the server listed that may be acted on as it is: a plain file name, no
// separator of either kind, no "..", no control character. Anything else is not a
// file this program put there, and is left alone.
bool isPlainRemoteName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")) || name == QLatin1String("."))
        return false;
    // Example: a name holding a line feed is refused here.
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

void FtpPublisher::ListDir(const QString& dir)
{
    CallScope call(*this);
    // Cleared first so every early return below reads as a listing that did not work.
    m_listed = false;
    if (!EnsureConnected())
        return;
    // Emptied before the directory change so a missing directory leaves no names from an earlier
    // listing.
    RemoteFiles.clear();
    m_remoteSizes.clear();
    m_remoteTimes.clear();
    ChangeDir(dir);
    if (!DirOK)
        return;
    status(QStringLiteral("Getting List Of Files From Server"));
    QList<RemoteEntry> entries;
    if (!request([&](FtpConnection& ftp) { return ftp.list(dir, entries); }))
        return;
    for (const RemoteEntry& e : std::as_const(entries)) {
        if (e.directory || !isPlainRemoteName(e.name))
            continue;
        RemoteFiles << e.name;
        // With a name listed twice, the hashes keep the later entry while RemoteFiles keeps both.
        m_remoteSizes.insert(e.name, e.size);
        m_remoteTimes.insert(e.name, e.modified);
    }
    m_listed = true;
    status(QStringLiteral("Done Getting File List"));
}

void FtpPublisher::DeleteFiles(const QStringList& names, const QString& dir)
{
    CallScope call(*this);
    if (!EnsureConnected() || names.isEmpty())
        return;
    progress(0, int(names.size()));
    ChangeDir(dir);
    if (!DirOK)
        return;
    // A failed delete moves on to the next name; only a cancel ends the loop.
    for (int i = 0; i < names.size() && !m_cancelled; ++i) {
        const QString name = names.at(i); // exactly as listed
        if (!isPlainRemoteName(name))
            continue; // never a path of the server's making
        status(QStringLiteral("Deleting File: ") + name);
        request([&](FtpConnection& ftp) { return ftp.deleteFile(dir, name); });
        progress(i + 1, int(names.size()));
    }
    status(QStringLiteral("Files Deleted"));
}

void FtpPublisher::DeleteDir(const QString& dir)
{
    CallScope call(*this);
    if (!EnsureConnected())
        return;
    status(QStringLiteral("Deleteing Directory: ") + dir);
    // Files must go first because the directory is removed only after; the upload directory is
    // entered so the server is not inside the directory being removed.
    ListDir(dir);
    DeleteFiles(RemoteFiles, dir);
    ChangeDir(m_data.SystemInfo.FTPUploadDir);
    request([&dir](FtpConnection& ftp) { return ftp.removeDir(dir); });
}

void FtpPublisher::ClearAndRemoveDir(const QString& dir)
{
    CallScope call(*this);
    LoadSettings();
    ListDir(dir);
    DeleteFiles(RemoteFiles, dir);
    DeleteDir(dir);
}

void FtpPublisher::UploadFile(const QString& localPath, const QString& remoteName, bool binary, const QString& dir)
{
    CallScope call(*this);
    m_fileUploaded = false;
    if (!EnsureConnected())
        return;
    // A make refused because the directory exists is quiet; ChangeDir below decides whether to go
    // on.
    MakeDir(dir);
    progress(0, 1);
    ChangeDir(dir);
    if (!DirOK)
        return;
    status(QStringLiteral("Uploading File: ") + localPath);
    if (!request([&](FtpConnection& ftp) { return ftp.upload(localPath, dir, remoteName, binary); }))
        return;
    // There, and whole when sent as it is (a text transfer may change line ends).
    ListDir(dir);
    // -2 marks a name missing from the listing, apart from -1 for a size the server did not tell.
    // Binary needs the exact local size; text needs only presence. Example: a 1000-byte binary
    // file listed with size -1 fails.
    const qint64 size = m_remoteSizes.value(remoteName, -2);
    if (!m_listed || size == -2 || (binary && size != QFileInfo(localPath).size())) {
        // A request's own failure text, when there is one, is kept instead.
        if (m_failure.isEmpty())
            m_failure = QStringLiteral("Failure (%1 is not whole on the server)").arg(remoteName);
        status(QStringLiteral("Failure"));
        return;
    }
    m_fileUploaded = true;
    progress(1, 1);
    status(QStringLiteral("File Uploaded"));
}

void FtpPublisher::UploadList(const QStringList& localPaths, const QString& dir)
{
    CallScope call(*this);
    if (!EnsureConnected())
        return;
    progress(0, int(localPaths.size()));
    ChangeDir(dir);
    if (!DirOK)
        return;
    for (int i = 0; i < localPaths.size() && !m_cancelled; ++i) {
        // The remote name is the lowercased file name, the same key CompareFiles and UploadFiles
        // look up.
        const QString& path = localPaths.at(i);
        status(QStringLiteral("Uploading File: ") + path);
        // Documents always go binary: a server that translates line ends would spoil them.
        request([&](FtpConnection& ftp) { return ftp.upload(path, dir, fileNameOf(path).toLower(), true); });
        progress(i + 1, int(localPaths.size()));
    }
    status(QStringLiteral("Files Uploaded"));
}

void FtpPublisher::CompareFiles(const QStringList& localPaths, const QString& dir)
{
    CallScope call(*this);
    AllUploaded = true;
    m_missing.clear();
    ListDir(dir);
    if (!m_listed || RemoteFiles.isEmpty()) {
        // Nothing listed proves nothing uploaded.
        AllUploaded = localPaths.isEmpty();
        m_missing = localPaths;
        return;
    }
    progress(0, int(localPaths.size()));
    for (int i = 0; i < localPaths.size(); ++i) {
        const QString& path = localPaths.at(i);
        status(QStringLiteral("Comparing File: ") + path);
        const QString name = fileNameOf(path).toLower();
        // An absent name gives -2, which no local size equals.
        const qint64 size = m_remoteSizes.value(name, -2);
        // A size the server does not tell cannot prove a whole file either.
        if (size != QFileInfo(path).size()) {
            AllUploaded = false;
            m_missing << path;
        }
        progress(i + 1, int(localPaths.size()));
    }
    status(QStringLiteral("Files Compared"));
}

void FtpPublisher::UploadFiles(const QStringList& localPaths, const QString& dir)
{
    CallScope call(*this);
    LoadSettings();
    AllUploaded = false;
    m_missing = localPaths;
    MakeDir(dir);
    // What is on the server whole already stays as it is, unless the local file
    // changed after the server's copy was written (a corrected document may keep
    // its length); a copy whose time the server does not tell goes up again.
    CompareFiles(localPaths, dir);
    QStringList pending;
    for (const QString& path : localPaths) {
        // A name not in the listing gives an invalid time, so that file is sent.
        const QDateTime remote = m_remoteTimes.value(fileNameOf(path).toLower());
        const QDateTime local = QFileInfo(path).lastModified().toUTC();
        // The local time drops its milliseconds first. Example: local 12:00:05.700 becomes
        // 12:00:05, and a server time of 12:00:05 is then not older, so the file stays.
        if (m_missing.contains(path) || !remote.isValid() || remote < local.addMSecs(-local.time().msec()))
            pending << path;
    }
    if (pending.isEmpty())
        return;
    // At most three rounds, each sending only what the last comparison found missing, and
    // comparing the whole list again.
    for (int round = 0; round < 3 && !m_cancelled; ++round) {
        UploadList(pending, dir);
        CompareFiles(localPaths, dir);
        if (AllUploaded)
            return;
        pending = m_missing;
    }
    // What the server kept only in part is not left to be served.
    if (!m_cancelled && m_listed) {
        QStringList partial;
        for (const QString& path : std::as_const(m_missing)) {
            const QString name = fileNameOf(path).toLower();
            if (m_remoteSizes.contains(name))
                partial << name;
        }
        DeleteFiles(partial, dir);
    }
}

// m_own is declared before m_used, so it exists when m_used takes its pointer; a given publisher
// is used and never owned.
PublisherInUse::PublisherInUse(FtpPublisher* given, TMerrowindData& data, UserTalk& talk)
    : m_own(given ? nullptr : std::make_unique<FtpPublisher>(data, talk))
    , m_used(given ? given : m_own.get())
{
}

PublisherInUse::~PublisherInUse() = default;

WebDirRemoval RemoveWebDirectory(TMerrowindData& data, UserTalk& talk, const QString& webAddress,
                                 const QString& department, const QString& requisition, const QString& jobTitle,
                                 FtpPublisher* publisher, QString* sharedWith)
{
    // Refused before any publisher exists, so connectFailed of a given publisher is unchanged.
    if (const QString problem = webDirProblem(webAddress); !problem.isEmpty()) {
        talk.error(problem);
        return WebDirRemoval::Failed;
    }
    // Another requisition's pages are never taken down with this one's.
    if (const QString other = webDirectoryUser(data.database(), webAddress, requisition); !other.isEmpty()) {
        if (sharedWith)
            *sharedWith = other;
        return WebDirRemoval::Shared;
    }
    const PublisherInUse ftp(publisher, data, talk);
    ftp->SetRequisition(department, requisition, jobTitle);
    const QString name = WebDirName(webAddress);
    const QString base = data.SystemInfo.FTPUploadDir;
    ftp->ClearAndRemoveDir(base + name);
    // A fresh publisher's Failed stays true unless a connection succeeded.
    if (ftp->Failed || ftp->cancelled())
        return WebDirRemoval::Failed;
    // Gone only when the server no longer finds it.
    ftp->ChangeDir(base + name);
    // A directory change refused while Failed stays clear means the server no longer finds it; a
    // connection failure sets Failed and so never counts as Removed.
    return !ftp->DirOK && !ftp->Failed ? WebDirRemoval::Removed : WebDirRemoval::Failed;
}

} // namespace mw
