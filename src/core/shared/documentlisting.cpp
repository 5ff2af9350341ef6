/*
 * Lists the scanned documents' directory through a DIR handle that DocumentDirectory opens in its
 * constructor and closes in its destructor; DocumentListing::list is the one-shot form. An open
 * that fails is remembered, and every later list returns that error instead of entries. list
 * rewinds the directory and reads every entry. It filters the entries by extension and, for sizes
 * and dates, by fstatat on the same descriptor. It sorts by file name when asked.
 */
#include "shared/documentlisting.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace mw {

namespace {

// An empty directory stands for the working directory: "." is opened and named in errors.
QString shown(const QString& directory) { return directory.isEmpty() ? QStringLiteral(".") : directory; }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

DocumentListing DocumentListing::list(const QString& directory, const QString& extension, const ListingOptions& options)
{
    DocumentDirectory dir(directory);
    return dir.list(extension, options);
}

DocumentDirectory::DocumentDirectory(const QString& directory)
    : m_path(shown(directory))
{
    m_dir = ::opendir(QFile::encodeName(m_path).constData());
    if (!m_dir) {
        m_openErrno = errno;
        m_openError = QStringLiteral("The directory of the scanned applications, %1, cannot be listed: %2.")
                          .arg(QDir::toNativeSeparators(m_path), systemError(m_openErrno));
    }
}

DocumentDirectory::~DocumentDirectory()
{
    if (m_dir)
        ::closedir(m_dir);
}

int DocumentDirectory::fd() const { return m_dir ? ::dirfd(m_dir) : -1; }

DocumentListing DocumentDirectory::list(const QString& extension, const ListingOptions& options)
{
    DocumentListing out;
    if (!m_dir) {
        out.error = m_openError;
        out.errorNumber = m_openErrno;
        return out;
    }
    ::rewinddir(m_dir);
    const QString suffix = (QLatin1Char('.') + extension).toLower();
    const bool look = options.detail == ListingOptions::Detail::SizesAndDates;
    const bool follow = options.links == ListingOptions::Links::Follow;
    const int dfd = ::dirfd(m_dir);
    for (;;) {
        // readdir returns null both at the end and on failure; only errno, cleared before each
        // call, tells them apart.
        errno = 0;
        const dirent* e = ::readdir(m_dir);
        if (!e)
            break;
        // Without sizes and dates, the entry type is all that is known, so an entry of unknown
        // type passes as a document.
        if (!look && (e->d_type == DT_DIR || (!follow && e->d_type == DT_LNK)))
            continue;
        const QString name = QFile::decodeName(e->d_name);
        // The name must be longer than the suffix: with extension "pdf", "000123.PDF" gives id
        // "000123", and ".pdf" alone is skipped.
        if (name.size() <= suffix.size() || !name.toLower().endsWith(suffix))
            continue;
        DocumentEntry entry{QByteArray(e->d_name), name, name.left(name.size() - suffix.size()), 0, QDateTime()};
        if (look) {
            struct stat st
            {
            };
            // A file gone since it was listed, or one that is not regular, is skipped rather than
            // failing the listing; the follow flag decides whether a link is judged by its target.
            if (::fstatat(dfd, e->d_name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
            entry.size = qint64(st.st_size);
            entry.modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
        }
        out.documents.append(std::move(entry));
    }
    // errno is read right after the loop; a read failure discards every entry gathered so far.
    if (const int readError = errno; readError != 0) {
        out.documents.clear();
        out.errorNumber = readError;
        out.error = QStringLiteral("The directory of the scanned applications, %1, could not be read to its end: %2.")
                        .arg(QDir::toNativeSeparators(m_path), systemError(readError));
        return out;
    }
    if (options.inNameOrder)
        std::sort(out.documents.begin(), out.documents.end(),
                  [](const DocumentEntry& a, const DocumentEntry& b) { return a.fileName < b.fileName; });
    return out;
}

} // namespace mw
