/*
 * Finds the help file in an ordered list of places and words the message shown when no place holds
 * it; both functions skip places whose directory is empty.
 */
#include "shared/helpfile.h"

#include "shared/identifiers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace mw {

QString installedDataDirectory()
{
    if (!QCoreApplication::instance())
        return {};
    // The macro's path is joined to the program's own directory (filePath leaves an absolute one
    // as it is) and cleaned of "." and ".." steps.
    return QDir::cleanPath(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(MERROWIND_DATA_FROM_BIN)));
}

QString locateHelpFile(const QList<HelpPlace>& places)
{
    for (const HelpPlace& place : places) {
        if (place.directory.isEmpty())
            continue;
        const QFileInfo file(QDir(place.directory), helpFileName());
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return {};
}

QString helpMissingText(const QList<HelpPlace>& places)
{
    QStringList where;
    for (const HelpPlace& place : places)
        if (!place.directory.isEmpty())
            where << QStringLiteral("%1 (%2)").arg(place.name,
                                                   printableText(QDir::toNativeSeparators(place.directory)));
    if (where.isEmpty())
        return QStringLiteral("No help: there is no place to look for %1.").arg(helpFileName());
    // The last place is joined with "nor" and the others with commas: two places read "A (x) nor B
    // (y)", and one reads just "A (x)".
    const QString last = where.takeLast();
    return QStringLiteral("No help: %1 is not %2.")
        .arg(helpFileName(),
             where.isEmpty() ? last : where.join(QStringLiteral(", ")) + QStringLiteral(" nor ") + last);
}

} // namespace mw
