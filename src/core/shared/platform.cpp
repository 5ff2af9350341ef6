/*
 * Gives the program its view of the machine: network interfaces, the SQLite version, the real
 * user's account name, a private temporary directory, password input from a file or the terminal,
 * removal of leftovers, checks on output paths and modes for new files. TempPath is the base that
 * CopiesPath, deleteTemporaryCopies and deleteLeftoverWorkFolders build on, and each calls it
 * again, so its checks are redone every time. Wherever a name could be swapped between check and
 * use, the checks run on an open descriptor (fstat, fchmod). Failures that must reach the user
 * come out as TempDirError or PasswordFileError, and the message names the path.
 */
#include "shared/platform.h"

#include "shared/identifiers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace mw {

bool networkPresent()
{
    ifaddrs* list = nullptr;
    // When the interface list cannot be read, the answer is no network rather than an error.
    if (::getifaddrs(&list) != 0)
        return false;
    bool present = false;
    // Stops at the first interface that is up and not loopback. getifaddrs lists an interface once
    // per address, so repeats only cost extra iterations.
    for (ifaddrs* i = list; i && !present; i = i->ifa_next)
        present = (i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK);
    ::freeifaddrs(list);
    return present;
}

int tableEngineVersion()
{
    // RETURNING and ON CONFLICT, which the table layer relies on, came with SQLite 3.35.
    const int sqlite = ::sqlite3_libversion_number();
    // A missing QSQLITE driver or an SQLite older than 3.35 gives 400, which is below the 500 that
    // callers treat as fit.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")) || sqlite < 3035000)
        return 400;
    // sqlite3_libversion_number is major*1000000 + minor*1000 + patch. For 3.45.1 that is 3045001,
    // and (3045001 - 3035000) / 1000 = 10, which gives 510. The patch level drops out, and 3.35.x
    // gives exactly 500.
    return 500 + (sqlite - 3035000) / 1000;
}

namespace {

// The account name of the real user from the system user database, never from the
// environment; empty when the database has no name for it.
QString realAccountName()
{
    const uid_t uid = ::getuid();
    // sysconf gives -1 when the system names no limit, and the buffer then starts at 16 KiB.
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int rc = 0;
    // getpwuid_r answers ERANGE while the buffer is too small, so the buffer doubles up to 1 MiB.
    // An ERANGE at that size ends the loop with rc nonzero, and the result is empty.
    while ((rc = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // found stays null with rc 0 when the uid has no entry in the user database.
    if (rc == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString();
}

[[noreturn]] void refuse(const QString& dir, const QString& why)
{
    throw TempDirError(QStringLiteral("Cannot use the temporary directory %1: %2.").arg(dir, why));
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

// Truncates to 250 characters; an empty name stays empty.
QString networkUserName() { return realAccountName().left(250); }

QString TempPath()
{
    const QString base = QDir::tempPath(); // empty when TMPDIR names no directory
    if (base.isEmpty())
        throw TempDirError(QStringLiteral("Cannot use the temporary directory: the system temporary directory "
                                          "\"%1\" does not exist.")
                               .arg(qEnvironmentVariable("TMPDIR")));
    QString account = realAccountName();
    // Keeps the name a single path component; an account "a/b" gives "merrowind-a_b".
    account.replace(QLatin1Char('/'), QLatin1Char('_'));
    // Without a name, the numeric uid is used, for example "merrowind-1000".
    if (account.isEmpty())
        account = QString::number(::getuid());
    const QString dir = QDir(base).filePath(QStringLiteral("merrowind-") + account);
    const QByteArray path = QFile::encodeName(dir);

    // EEXIST is accepted because an existing entry goes through the same checks below. The umask
    // can only take bits away from 0700.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        refuse(dir, systemError(errno));
    struct stat st
    {
    };
    // lstat rather than stat, so that a symbolic link is seen as a link and not as its target.
    if (::lstat(path.constData(), &st) != 0)
        refuse(dir, systemError(errno));
    if (S_ISLNK(st.st_mode))
        refuse(dir, QStringLiteral("it is a symbolic link"));
    if (!S_ISDIR(st.st_mode))
        refuse(dir, QStringLiteral("it is not a directory"));
    if (st.st_uid != ::getuid())
        refuse(dir, QStringLiteral("it is not owned by you"));
    // All of 07777 is compared, so 0755 and 02700 are both tightened. Owner, type and link checks
    // have already passed at this point.
    if ((st.st_mode & 07777) != 0700) {
        // Through a handle of the very directory checked, never through a name that
        // could have been swapped for a link meanwhile.
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            refuse(dir, QStringLiteral("it cannot be made private (%1)").arg(systemError(errno)));
        struct stat opened
        {
        };
        int error = 0;
        // The directory opened must be the one lstat saw (same device and inode) and still owned
        // by the real user; otherwise EPERM refuses it.
        if (::fstat(fd, &opened) != 0)
            error = errno;
        else if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino || opened.st_uid != ::getuid())
            error = EPERM;
        else if (::fchmod(fd, 0700) != 0)
            error = errno;
        ::close(fd);
        if (error != 0)
            refuse(dir, QStringLiteral("it cannot be made private (%1)").arg(systemError(error)));
    }
    // The trailing separator lets callers append names directly, as CopiesPath does with
    // "copies-XXXXXX".
    return dir + QLatin1Char('/');
}

QString readPasswordFile(const QString& path)
{
    const QString shown = QStringLiteral("\"%1\"").arg(printableText(path));
    const auto refused = [&shown](const QString& why) {
        return PasswordFileError(QStringLiteral("Cannot use the password file %1: %2.").arg(shown, why));
    };
    // A blank or whitespace-only path is refused before anything is opened.
    if (path.trimmed().isEmpty())
        throw refused(QStringLiteral("no file is named"));
    const QByteArray name = QFile::encodeName(path);
    // Everything is judged on the file opened, never on a name that could be swapped meanwhile.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // O_NOFOLLOW makes open fail with ELOOP on a link, reported as such. O_NONBLOCK keeps a FIFO
    // from blocking the open; the regular-file check then rejects it.
    if (fd < 0)
        throw refused(errno == ELOOP ? QStringLiteral("it is a symbolic link") : systemError(errno));
    struct stat st
    {
    };
    QString why;
    // Only the first failing check sets why. The mode shown is octal padded to four digits, so
    // mode 0640 is reported as "0640" and refused for its group bit.
    if (::fstat(fd, &st) != 0)
        why = systemError(errno);
    else if (!S_ISREG(st.st_mode))
        why = QStringLiteral("it is not a regular file");
    else if (st.st_uid != ::getuid())
        why = QStringLiteral("it is not owned by you");
    else if ((st.st_mode & 077) != 0)
        why = QStringLiteral("others than its owner may use it (mode %1); make it readable by its owner only "
                             "(chmod 600)")
                  .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
    QByteArray text;
    if (why.isEmpty()) {
        // The first line is all that is needed; a password is short.
        char buffer[4096];
        for (;;) {
            // Reads 4096-byte chunks until end of file, a newline, or 64 KiB. A read interrupted
            // by a signal is simply retried.
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = systemError(errno);
                break;
            }
            text.append(buffer, n);
            if (n == 0 || text.contains('\n') || text.size() >= 65536)
                break;
        }
    }
    ::close(fd);
    if (!why.isEmpty())
        throw refused(why);
    // Without a newline, the whole text read counts as the first line.
    qsizetype end = text.indexOf('\n');
    if (end < 0)
        end = text.size();
    // A CRLF line end loses its CR too, so "pw\r\n" gives "pw".
    if (end > 0 && text.at(end - 1) == '\r')
        --end;
    const QString password = QString::fromUtf8(text.left(end));
    if (password.isEmpty())
        throw refused(QStringLiteral("its first line is empty"));
    return password;
}

QString CopiesPath()
{
    // The mutex makes the check-and-replace of own atomic across threads. own lives until static
    // destruction at exit.
    static std::mutex guard;
    static std::unique_ptr<QTemporaryDir> own; // deleted with what it holds at exit
    const std::lock_guard<std::mutex> lock(guard);
    // TempPath runs again on each call, so a TempDirError from it passes out to the caller.
    const QString base = TempPath();
    // The folder is reused only while it is still inside the current base and still a real
    // directory, not a link.
    if (own && own->path().startsWith(base)) {
        const QFileInfo still(own->path());
        if (still.isDir() && !still.isSymLink())
            return own->path() + QLatin1Char('/');
    }
    auto made = std::make_unique<QTemporaryDir>(base + QStringLiteral("copies-XXXXXX"));
    if (!made->isValid())
        refuse(base,
               QStringLiteral("no folder for the copies of documents can be made in it (%1)").arg(made->errorString()));
    // Assigning destroys any previous QTemporaryDir, which by Qt's default removes its directory.
    own = std::move(made);
    return own->path() + QLatin1Char('/');
}

int deleteTemporaryCopies(const QString& fileExt)
{
    // An empty extension deletes nothing.
    if (fileExt.isEmpty())
        return 0;
    QString path;
    try {
        path = TempPath();
    } catch (const TempDirError&) {
        return 0; // nothing of ours is there to delete
    }
    int deleted = 0;
    QDir dir(path);
    // Only files match, hidden ones included; subdirectories with a matching name are left alone.
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.") + fileExt}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : entries)
        if (QFile::remove(f.filePath()))
            ++deleted;
    return deleted;
}

int deleteLeftoverWorkFolders(const QDateTime& olderThan)
{
    QString path;
    try {
        path = TempPath();
    } catch (const TempDirError&) {
        return 0;
    }
    int deleted = 0;
    // NoSymLinks keeps a link named like "dept-x" out of the list, so removeRecursively never runs
    // through one.
    const QFileInfoList entries = QDir(path).entryInfoList(
        {QStringLiteral("dept-*"), QStringLiteral("send-*"), QStringLiteral("export-*"), QStringLiteral("copies-*")},
        QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : entries)
        if (f.lastModified() < olderThan && QDir(f.filePath()).removeRecursively())
            ++deleted;
    return deleted;
}

QString outputPathFault(const QString& path)
{
    struct stat st = {};
    // Any lstat failure, not only a missing file, counts as no fault.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const QString shown = QDir::toNativeSeparators(path);
    // Because lstat does not follow links, a link to a regular file fails this test and is
    // reported as a link below.
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is a directory").arg(shown);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 is a symbolic link").arg(shown);
    return QStringLiteral("%1 is not a regular file").arg(shown);
}

QString readPasswordFromTerminal(const QString& prompt)
{
    // /dev/tty is the controlling terminal even when stdin and stdout are redirected; without one
    // the result is empty.
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return QString();
    const QByteArray p = prompt.toLocal8Bit();
    if (::write(fd, p.constData(), size_t(p.size())) < 0) {
        ::close(fd);
        return QString();
    }
    termios saved{};
    // tcgetattr fails on a non-terminal; echo is then left as it is, and nothing is restored.
    const bool tty = ::tcgetattr(fd, &saved) == 0;
    // TCSAFLUSH also discards input typed before the prompt, so it cannot end up in the password.
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    char c = 0;
    // One byte at a time, so nothing after the newline is consumed. End of file or a read error
    // also ends the line.
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line.append(c);
    if (tty)
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    // With echo off, the user's Return was not shown, so the line is ended here.
    if (::write(fd, "\n", 1) < 0) {
        // the prompt's line end is a courtesy
    }
    ::close(fd);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

bool setNewFileMode(int fd)
{
    // The umask as the kernel reports it, without changing it (another thread may be
    // making files); the old two-call way where the kernel does not say.
    mode_t mask = 022;
    bool known = false;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        // The line reads like "Umask:\t0022" and is parsed as octal, which gives 022.
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) {
                    mask = static_cast<mode_t>(value & 0777);
                    known = true;
                }
            }
    }
    // umask can only be read by setting it, so it is set to 022 and put back. In between, other
    // threads briefly see 022.
    if (!known) {
        mask = ::umask(022);
        ::umask(mask);
    }
    // A umask of 022 gives 0644, and 077 gives 0600.
    return ::fchmod(fd, 0666 & ~mask) == 0;
}

} // namespace mw
