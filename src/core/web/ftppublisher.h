#pragma once
// Publishing to the web server by FTP, the way the "Upload Files To Server" window
// shows it: a status line, a progress bar, the requisition being published. The
// window is a thin view of this; the command line and the tests use it directly.
//
// One connection is logged in on first need and kept for the publisher's life, so
// a whole reload logs in once. Each transfer runs on a worker thread while the
// calling thread stays responsive; Cancel (the user talk's, or the window's close
// box) stops it, and nothing after it is tried. A password file the settings name
// but that cannot be used (readPasswordFile) is told through the talk once, and no
// connection is tried. An upload counts only when the
// server holds every file whole: names and sizes are compared with the local
// files, an empty or failed listing is a failure, and a file the server kept only
// in part is deleted there. Files the server holds whole already are not sent again,
// unless the server's copy is older than the local file or its time is not told.

#include "web/ftp.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace mw {

class TMerrowindData;
class TransferState;
class UserTalk;

// The FTP settings as stored now, each on its own: an empty port means 21, an empty
// user name an anonymous login; an empty time-out 10 s; no security, active mode
// unless the settings ask otherwise. The password is the first line of
// FTPPasswordFile when that names a file (readPasswordFile), else FTPPassword; a
// file refused leaves passwordFault set.
FtpServer ftpServerOf(TMerrowindData& data);

class FtpPublisher
{
public:
    FtpPublisher(TMerrowindData& data, UserTalk& talk);
    ~FtpPublisher();
    FtpPublisher(const FtpPublisher&) = delete;
    FtpPublisher& operator=(const FtpPublisher&) = delete;

    // The window's parts; empty when no window shows the work.
    std::function<void(const QString&)> ShowStatus;
    std::function<void(int position, int maximum)> ShowProgress; // position 0 to maximum
    std::function<void(const QString& department, const QString& requisition, const QString& jobTitle)> ShowRequisition;
    std::function<bool()> StopRequested;

    QStringList RemoteFiles;     // names of the last listing
    bool Failed = true;          // until a connection succeeds; again after a connection or log-in failure
    bool DirOK = false;          // the last change of directory succeeded
    bool AllUploaded = false;    // the last comparison found every file whole on the server
    bool UploadAsBinary = false; // text pages' transfer type (documents always go binary)

    void SetRequisition(const QString& department, const QString& requisition, const QString& jobTitle);
    void LoadSettings();
    bool EnsureConnected();
    void ChangeDir(const QString& dir);
    void MakeDir(const QString& dir);
    void ListDir(const QString& dir);
    void DeleteFiles(const QStringList& names, const QString& dir);
    void DeleteDir(const QString& dir);
    void ClearAndRemoveDir(const QString& dir);
    void UploadFile(const QString& localPath, const QString& remoteName, bool binary, const QString& dir);
    void UploadList(const QStringList& localPaths, const QString& dir);
    void CompareFiles(const QStringList& localPaths, const QString& dir);
    void UploadFiles(const QStringList& localPaths, const QString& dir);

    // The failure of the caller's latest call above (a call made inside another counts
    // as part of it), with the server's own reply; empty when that call had none.
    QString failureText() const { return m_failure; }
    // Whether the last UploadFile put the file on the server (whole, when binary).
    bool fileUploaded() const { return m_fileUploaded; }
    // The local files the last comparison did not find whole on the server.
    const QStringList& missingFiles() const { return m_missing; }
    bool cancelled() const { return m_cancelled; }
    // Successful log-ins so far (one for a whole run while the server keeps the line).
    int logins() const { return m_logins; }
    // Whether the last try to connect ended without a log-in: the server could not
    // be reached or refused the log-in. An address RemoveWebDirectory refuses before
    // connecting changes nothing here.
    bool connectFailed() const { return m_connectFailed; }

private:
    // One of the calls above under way; the caller's own, the outermost, starts with
    // no failure, so an earlier call's failure is never told as its.
    class CallScope;

    // Runs one request on a worker thread; false when it failed or was stopped.
    bool request(const std::function<FtpResult(FtpConnection&)>& call, bool changingDir = false);
    void status(const QString& text);
    void progress(int position, int maximum);

    TMerrowindData& m_data;
    UserTalk& m_talk;
    FtpServer m_server;
    std::unique_ptr<FtpConnection> m_ftp;
    QHash<QString, qint64> m_remoteSizes;    // of the last listing
    QHash<QString, QDateTime> m_remoteTimes; // of the last listing; invalid: not told
    bool m_listed = false;                   // the last listing worked
    QString m_failure;
    QStringList m_missing;
    bool m_cancelled = false;
    bool m_fileUploaded = false;
    int m_logins = 0;
    bool m_connectFailed = false;
    bool m_passwordFaultTold = false;                   // a refused password file is told once
    int m_depth = 0;                                    // calls under way, one inside another
    std::atomic<const TransferState*> m_state{nullptr}; // of the request under way
};

// The publisher a piece of work uses: the one it was given, or else one of its own
// (with the data and the talk) for as long as this lives.
class PublisherInUse
{
public:
    PublisherInUse(FtpPublisher* given, TMerrowindData& data, UserTalk& talk);
    ~PublisherInUse();
    PublisherInUse(const PublisherInUse&) = delete;
    PublisherInUse& operator=(const PublisherInUse&) = delete;

    FtpPublisher& operator*() const { return *m_used; }
    FtpPublisher* operator->() const { return m_used; }

private:
    std::unique_ptr<FtpPublisher> m_own;
    FtpPublisher* m_used;
};

// What became of a requisition's directory on the web server.
enum class WebDirRemoval
{
    Removed, // the directory is gone from the server
    Shared,  // another requisition's address names it: it was left alone
    Failed,  // refused, cancelled, or still there
};

// Removes a requisition's directory from the web server, with every file in it;
// Removed only when the directory is gone afterwards. A web address whose path or
// directory is not plain is refused before connecting (told through the talk). A
// directory another requisition's address names too (webDirectoryUser) is not
// touched: Shared, with that requisition in *sharedWith when given.
WebDirRemoval RemoveWebDirectory(TMerrowindData& data, UserTalk& talk, const QString& webAddress,
                                 const QString& department, const QString& requisition, const QString& jobTitle,
                                 FtpPublisher* publisher = nullptr, QString* sharedWith = nullptr);

} // namespace mw
