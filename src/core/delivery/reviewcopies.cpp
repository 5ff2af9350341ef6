#include "delivery/reviewcopies.h"

#include "datastore/merrowinddata.h"
#include "delivery/fileutils.h"
#include "shared/identifiers.h"
#include "shared/platform.h"

#include <QFile>
#include <QFileInfo>

namespace mw {

namespace {

// The shown copy, the one before it (going back is common) and the one made ahead.
constexpr int kKept = 3;

} // namespace

ReviewCopies::ReviewCopies(TMerrowindData& data)
    : m_data(data)
{
}

ReviewCopies::~ReviewCopies()
{
    // Only the copy shown last stays, as a viewer might still read it.
    for (const Made& m : std::as_const(m_copies))
        if (m.id != m_shownId)
            QFile::remove(m.path);
}

ReviewCopies::Copy ReviewCopies::show(const QString& applicantId)
{
    Copy copy = copyOf(applicantId);
    m_shownId = copy.path.isEmpty() ? QString() : applicantId;
    return copy;
}

void ReviewCopies::prepare(const QString& applicantId)
{
    if (!applicantId.isEmpty())
        copyOf(applicantId);
}

ReviewCopies::Copy ReviewCopies::copyOf(const QString& applicantId)
{
    if (applicantId.isEmpty() || !isSafeIdentifier(applicantId) || !m_data.ScannedFileExists(applicantId))
        return {};
    const QString source = m_data.ScannedFileName(applicantId);
    const QFileInfo info(source);
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    for (int i = 0; i < m_copies.size(); ++i) {
        const Made& m = m_copies[i];
        if (m.id != applicantId)
            continue;
        if (m.source == source && m.size == size && m.modified == modified && QFileInfo::exists(m.path)) {
            // Taken before the move: m then names the copy moved into its place.
            const QString path = m.path;
            m_copies.move(i, m_copies.size() - 1);
            return {path, {}};
        }
        // The document changed since it was copied: copy it again.
        QFile::remove(m.path);
        m_copies.removeAt(i);
        break;
    }
    Made made{applicantId, {}, source, size, modified};
    try {
        made.path =
            CopiesPath() + QStringLiteral("review-") + applicantId + QLatin1Char('.') + m_data.SystemInfo.FileExt;
        CopyFileTo(source, made.path);
    } catch (const PlatformError& e) {
        return {{}, e.message()};
    } catch (const FileError& e) {
        QFile::remove(made.path); // a half-written copy is never shown
        return {{}, e.message()};
    }
    ++m_made;
    m_copies.append(made);
    while (m_copies.size() > kKept)
        forgetOldest();
    return {made.path, {}};
}

void ReviewCopies::forgetOldest()
{
    // The shown copy is never the one to go.
    for (int i = 0; i < m_copies.size(); ++i) {
        if (m_copies[i].id == m_shownId)
            continue;
        QFile::remove(m_copies[i].path);
        m_copies.removeAt(i);
        return;
    }
}

} // namespace mw
