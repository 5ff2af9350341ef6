#pragma once
// What the program asks of the machine it runs on.

#include <QDateTime>
#include <QString>

#include <stdexcept>

namespace mw {

// An error whose message() the caller shows as it is.
class PlatformError : public std::runtime_error
{
public:
    explicit PlatformError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The private temporary directory cannot be made safe to use.
class TempDirError : public PlatformError
{
public:
    using PlatformError::PlatformError;
};

// A password file cannot be used. message() names the file, never what is in it.
class PasswordFileError : public PlatformError
{
public:
    using PlatformError::PlatformError;
};

// The password kept in a file instead of the shared settings: the file's first line
// without its line end. The file is used only while it is a regular file (not a
// symbolic link) owned by the real user that its owner alone may read or write
// (no permission for group or others), checked on the file opened. Raises
// PasswordFileError naming the file otherwise, or when it cannot be read or its
// first line is empty.
QString readPasswordFile(const QString& path);

// The network user name: the account of the person at the workstation, which is
// the real user's name in the system user database, never a value from the
// environment; empty when that database has no name for the account. At most
// 250 characters.
QString networkUserName();
// Whether a network is present: some interface other than loopback is up.
bool networkPresent();
// The version of the table layer, 500 or more when it is fit for the program: the
// SQLite library and the database drivers the program needs are there.
int tableEngineVersion();
// The directory for temporary copies of documents and generated files, with a
// trailing separator: "merrowind-<account>" inside the system temporary directory
// (TMPDIR), where the account is the real user's name in the system user database
// (its number when it has none). It is made with mode 0700 and used only while it
// is a real directory owned by the real user; looser permissions are tightened to
// 0700. Raises TempDirError naming the directory when it cannot be made safe.
QString TempPath();
// A folder of this running copy's own in TempPath ("copies-XXXXXX"), for the
// copies of documents it shows: their names come from the applicants' identifiers,
// so another running copy of the same user (on another database, or the same
// document since changed) must never show or delete them. Made when first asked
// for, made again should it have gone meanwhile, and deleted with what is in it
// when the program ends. Raises TempDirError when it cannot be made.
QString CopiesPath();
// Deletes the temporary document copies (files "*.ext") left in TempPath; a file
// that cannot be deleted is skipped. Gives how many were deleted; none when
// TempPath cannot be used.
int deleteTemporaryCopies(const QString& fileExt);
// Deletes the work folders a run that was killed left in TempPath ("dept-*",
// "send-*", "export-*", "copies-*", with what is in them) when they were last changed before
// olderThan, so that a running copy's folders stay. Links are not followed. Gives
// how many folders were deleted; none when TempPath cannot be used.
int deleteLeftoverWorkFolders(const QDateTime& olderThan);
// Why a file the program makes (a report's PDF, an export) may not be written at
// path: empty when nothing is there or a regular file is, which is then replaced
// whole; else "<path> is a directory", "... is a symbolic link" (a link is never
// written through, whatever it points to) or "... is not a regular file" (a device,
// a FIFO, a socket). Writers ask again just before they put the file in place.
QString outputPathFault(const QString& path);
// Gives an open file the permissions a file newly made by this user gets (0666
// without the bits of his umask), instead of a temporary file's private ones: set
// on the open file before it is renamed into place, never by path afterwards.
// False (errno set) when it cannot be done.
bool setNewFileMode(int fd);
// Asks on the controlling terminal: writes the prompt, reads a line with echo off
// and ends the prompt's line. Empty when there is no terminal.
QString readPasswordFromTerminal(const QString& prompt);

} // namespace mw
