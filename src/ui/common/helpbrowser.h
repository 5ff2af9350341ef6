#pragma once
// The help viewer's page: an HTML help file shown with its links, where the file
// may have been planted. A link inside the file moves within it; a link to http or
// https opens in the browser (openExternal, the desktop's by default); any other link
// (a local file, another scheme's handler) is not followed. A resource the page
// names (an image, a style sheet) is read only when it is a regular file: a FIFO or
// a device named as an image would freeze the window.

#include <QTextBrowser>
#include <QUrl>

#include <functional>

namespace mw {

class HelpBrowser final : public QTextBrowser
{
    Q_OBJECT

public:
    explicit HelpBrowser(QWidget* parent = nullptr);

    std::function<void(const QUrl&)> openExternal;

    // Whether a link of the page is followed, and how: inside the page, or outside.
    enum class LinkKind
    {
        Inside,
        External,
        Refused
    };
    static LinkKind linkKind(const QUrl& link, const QUrl& page);

    QVariant loadResource(int type, const QUrl& name) override;

private:
    void linkClicked(const QUrl& link);
};

} // namespace mw
