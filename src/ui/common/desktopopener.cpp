/*
 * Builds the opener that hands a document to whatever application the desktop has for its type.
 */
#include "common/desktopopener.h"

#include <QDesktopServices>
#include <QUrl>

namespace mw {

TApplicationViewer::Opener desktopOpener()
{
    return [](const QString& path, const QString&, const QString&, int) {
        // Any result above 32 counts as taken by the desktop.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? 42 : 0;
    };
}

} // namespace mw
