#pragma once
// Files on disk: copying a file, a file's size and attributes, and the version of
// the built-in PDF viewer. Viewing a scanned application: delivery/applicationviewer.h.

#include <QString>

#include <stdexcept>

namespace mw {

// A file that could not be opened, created, read or written. The caller shows message().
class FileError : public std::runtime_error
{
public:
    explicit FileError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Copies source to target in chunks, replacing the target. The target is taken as a
// full path; when it names an existing directory the source's file name is added.
// File times and permissions are not copied. On a failure part of the target may
// already be written and stays.
// Throws FileError "Cannot open file <source>", "Cannot create file <target>", and
// "Cannot read file <source>" / "Cannot write file <target>" when the copy breaks off.
void CopyFileTo(const QString& source, const QString& target);

// The size of a file in bytes, or -1 when there is no such entry. Any directory
// entry counts: a directory gives what the system reports for it, a symbolic link
// the size of what it points to (or of the link itself when that is gone).
qint64 FileSizeOf(const QString& path);

// The classic file attributes as far as Linux has them (same bit values as the
// old attribute masks, so stored masks keep their meaning):
//   ReadOnly   the file cannot be written by this program's user
//   Hidden     the name starts with "."
//   Directory  a directory (or a link to one)
//   Archive    an ordinary file (or a link to one)
//   SymLink    a symbolic link, whether or not its target exists
enum FileAttribute : unsigned
{
    faReadOnly = 0x01,
    faHidden = 0x02,
    faDirectory = 0x10,
    faArchive = 0x20,
    faSymLink = 0x400,
};

// Whether every attribute in mask is set on path. A path that cannot be examined
// (not there, no access to its directory) has no attributes: always false.
bool HasAttribute(const QString& path, unsigned mask);

// The version of the PDF viewer the program shows documents with: the Qt version when
// the program was built with Qt PDF, else "0" (no viewer).
QString AcrobatVersion();

} // namespace mw
