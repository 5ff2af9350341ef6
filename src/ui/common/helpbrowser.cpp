#include "common/helpbrowser.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace mw {

HelpBrowser::HelpBrowser(QWidget* parent)
    : QTextBrowser(parent)
    , openExternal([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setOpenExternalLinks(false);
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::linkClicked);
}

HelpBrowser::LinkKind HelpBrowser::linkKind(const QUrl& link, const QUrl& page)
{
    const QString scheme = link.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return link.host().isEmpty() ? LinkKind::Refused : LinkKind::External;
    // A place in the page itself: only a fragment, or the page's own file.
    const QUrl resolved = page.resolved(link);
    if (resolved.adjusted(QUrl::RemoveFragment) == page.adjusted(QUrl::RemoveFragment))
        return LinkKind::Inside;
    return LinkKind::Refused;
}

void HelpBrowser::linkClicked(const QUrl& link)
{
    switch (linkKind(link, source())) {
    case LinkKind::Inside:
        setSource(source().resolved(link), QTextDocument::HtmlResource);
        break;
    case LinkKind::External:
        if (openExternal)
            openExternal(link);
        break;
    case LinkKind::Refused:
        break;
    }
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    // Only a regular file of this machine is read (a link to one counts).
    const QUrl resolved = source().resolved(name);
    if (!resolved.isLocalFile() || !QFileInfo(resolved.toLocalFile()).isFile())
        return {};
    return QTextBrowser::loadResource(type, name);
}

} // namespace mw
