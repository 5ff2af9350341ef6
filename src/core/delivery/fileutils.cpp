/*
 * Copies files and reads file sizes and attributes with stat and lstat, and reports the PDF viewer
 * version fixed when the program is built. A failed copy is reported as a FileError that carries
 * the message to show. The functions share no state, and each call works only on the path it is
 * given.
 */
#include "delivery/fileutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace mw {

namespace {

// Bytes moved on each pass of the copy loop; a buffer of this size sits on the stack.
constexpr qint64 kCopyChunk = 8192;

} // namespace

// The QString is kept beside the std::string passed to runtime_error, so message() returns the
// text without converting it back.
FileError::FileError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

void CopyFileTo(const QString& source, const QString& target)
{
    // A relative target is resolved against the working directory first. An existing directory
    // then gets the source's file name added, so target "/out" with source "a/b.txt" gives
    // "/out/b.txt".
    QString destination = QFileInfo(target).absoluteFilePath();
    if (QFileInfo(destination).isDir())
        destination = QDir(destination).filePath(QFileInfo(source).fileName());

    // The source is opened before the target is touched, so a source that cannot be opened leaves
    // any existing target as it was.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file %1").arg(source));

    // Copying a file onto itself (same name, a link, another path to it): creating
    // the target would empty the source, and the target already holds the contents.
    std::error_code ec;
    // When the destination does not exist yet, equivalent sets ec and returns false, and the copy
    // goes ahead.
    if (std::filesystem::equivalent(QFile::encodeName(source).toStdString(),
                                    QFile::encodeName(destination).toStdString(), ec) &&
        !ec)
        return;

    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(QStringLiteral("Cannot create file %1").arg(destination));

    char buffer[kCopyChunk];
    for (;;) {
        // read gives -1 on an error and 0 at the end of the file. A short write counts as a
        // failure, because the target would be incomplete.
        const qint64 got = in.read(buffer, kCopyChunk);
        if (got < 0)
            throw FileError(QStringLiteral("Cannot read file %1").arg(source));
        if (got == 0)
            break;
        if (out.write(buffer, got) != got)
            throw FileError(QStringLiteral("Cannot write file %1").arg(destination));
    }
    // Data still held in QFile's buffer would otherwise be written only on close, where a failure
    // goes unreported.
    if (!out.flush())
        throw FileError(QStringLiteral("Cannot write file %1").arg(destination));
}

qint64 FileSizeOf(const QString& path)
{
    if (path.isEmpty())
        return -1;
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    // stat follows a link. When that fails because the link points nowhere, lstat gives the link's
    // own size, so any existing entry has a size.
    if (::stat(name.constData(), &st) == 0 || ::lstat(name.constData(), &st) == 0)
        return static_cast<qint64>(st.st_size);
    return -1;
}

bool HasAttribute(const QString& path, unsigned mask)
{
    if (path.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(path);
    struct stat entry = {};
    if (::lstat(name.constData(), &entry) != 0)
        return false;

    unsigned attributes = 0;
    struct stat st = entry;
    bool targetThere = true;
    // For a link, the type and the write test apply to its target. A link whose target is gone
    // carries only faSymLink, and faHidden when its name starts with ".".
    if (S_ISLNK(entry.st_mode)) {
        attributes |= faSymLink;
        targetThere = ::stat(name.constData(), &st) == 0;
    }
    if (targetThere) {
        if (S_ISDIR(st.st_mode))
            attributes |= faDirectory;
        else if (S_ISREG(st.st_mode))
            attributes |= faArchive;
        // access tests the real user's right to write and follows links. A file this user may not
        // write gives faReadOnly.
        if (::access(name.constData(), W_OK) != 0)
            attributes |= faReadOnly;
    }
    // cleanPath drops a trailing separator, so "dir/.cache/" still yields ".cache" and counts as
    // hidden; "." and ".." never do.
    const QString fileName = QFileInfo(QDir::cleanPath(path)).fileName();
    if (fileName.startsWith(QLatin1Char('.')) && fileName != QLatin1String(".") && fileName != QLatin1String(".."))
        attributes |= faHidden;

    // Every bit of mask must be present. A mask of 0 is true for any path that lstat can examine.
    return (attributes & mask) == mask;
}

QString AcrobatVersion()
{
#ifdef MERROWIND_HAVE_QTPDF
    // QT_VERSION_STR is the Qt version the program was compiled against.
    return QStringLiteral(QT_VERSION_STR);
#else
    return QStringLiteral("0");
#endif
}

} // namespace mw
