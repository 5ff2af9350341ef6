/*
 * Shows the help file in one viewer window, made on first use and then reused, at a numbered
 * anchor, and wires F1 and Help buttons to it. attach stores a topic number on a widget and
 * installs one shared F1 filter; a plain F1 there calls showTopic. showTopic makes the viewer if
 * needed, reparents it under any open modal window so it can be used, raises it and shows the
 * topic's anchor, or the top when the file lacks it. Buttons look up their topic when pressed.
 * Without a help file every entry point does nothing.
 */
#include "common/helpsystem.h"

#include "common/helpviewerwindow.h"
#include "shared/helpfile.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QUrl>

namespace mw {

namespace {

// The topic a widget's F1 opens, kept on the widget itself.
const char* const kTopicProperty = "mwHelpTopic";

// Help's own topic: F1 inside the viewer.
constexpr int kHelpTopic = 6100;

// F1 reaching an attached widget, directly or passed up from a child that did not
// take it: the innermost attached widget answers.
class F1Filter : public QObject
{
public:
    explicit F1Filter(HelpSystem* help)
        : QObject(help)
        , m_help(help)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only F1 with no modifier counts; Shift+F1 and the like pass on.
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        const QVariant topic = watched->property(kTopicProperty);
        // A widget with no topic lets the key go on, so it can reach an attached parent.
        if (!topic.isValid() || !watched->isWidgetType())
            return false;
        m_help->showTopic(topic.toInt(), static_cast<QWidget*>(watched));
        return true;
    }

private:
    HelpSystem* m_help;
};

} // namespace

// The directory is handed to the file locator as its only place, with an empty first value.
QString HelpSystem::locate(const QString& directory) { return locateHelpFile({{QString(), directory}}); }

HelpSystem::HelpSystem(const QString& filePath, const QString& missing, QObject* parent)
    : QObject(parent)
    , m_missing(missing.isEmpty() ? QStringLiteral("No help: %1 was not found.").arg(helpFileName()) : missing)
{
    // Stored absolute so the URL built in showTopic does not depend on the current directory.
    if (!filePath.isEmpty() && QFileInfo(filePath).isFile())
        m_path = QFileInfo(filePath).absoluteFilePath();
}

// The window may have no parent, so it is deleted here; the QPointer is null if it is already
// gone.
HelpSystem::~HelpSystem() { delete m_window.data(); }

QWidget* HelpSystem::viewer() const { return m_window.data(); }

HelpViewerWindow* HelpSystem::createViewer(QWidget* parent)
{
    auto* window = new HelpViewerWindow(m_path);
    connect(window, &HelpViewerWindow::contentsRequested, this, [this] { showTopic(0); });
    if (parent) {
        const QRect over = parent->window()->frameGeometry();
        // Centres the new window on the parent's top-level window.
        window->move(over.center() - window->rect().center());
    }
    m_window = window;
    // F1 inside the viewer opens help's own topic.
    attach(window, kHelpTopic);
    return window;
}

void HelpSystem::showTopic(int topic, QWidget* parent)
{
    if (!available())
        return;
    HelpViewerWindow* window = m_window.data();
    if (!window)
        window = createViewer(parent);

    // A modal window blocks every window but its own children, so help asked for
    // while one is open is shown as its child; otherwise the viewer stands alone.
    QWidget* host = QApplication::activeModalWidget();
    if (host == window)
        host = nullptr;
    // The position is saved because setParent moves the window; Qt::Window keeps it a separate
    // top-level window.
    if (window->parentWidget() != host) {
        const QPoint at = window->pos();
        window->setParent(host, Qt::Window);
        window->move(at);
    }

    if (window->isVisible())
        window->raise();
    else
        window->show();
    window->activateWindow();

    QUrl url = QUrl::fromLocalFile(m_path);
    const QString anchor = QString::number(topic);
    // Topic 2100 becomes the fragment "2100" only when the file has that anchor; otherwise the
    // page opens at the top.
    if (topic != 0 && window->anchors().contains(anchor))
        url.setFragment(anchor);
    window->showSource(url);
}

void HelpSystem::attach(QWidget* w, int topic)
{
    if (!available() || !w)
        return;
    // One filter, owned by this object, serves every attached widget.
    if (!m_f1)
        m_f1 = new F1Filter(this);
    w->setProperty(kTopicProperty, topic);
    w->installEventFilter(m_f1);
}

QPushButton* HelpSystem::newButton(QWidget* parent, std::function<int()> topic)
{
    if (!available())
        return nullptr;
    auto* button = new QPushButton(QStringLiteral("&Help"), parent);
    // Without this, Enter in a dialog could press Help instead of the dialog's default button.
    button->setAutoDefault(false);
    // The topic function is called on each click, not when the button is made.
    connect(button, &QPushButton::clicked, this, [this, button, topic] { showTopic(topic(), button); });
    return button;
}

QPushButton* HelpSystem::makeHelpButton(QWidget* parent, int topic)
{
    return newButton(parent, [topic] { return topic; });
}

QPushButton* HelpSystem::attachWithButton(QWidget* window, QBoxLayout* buttons, int topic, QWidget* before)
{
    attach(window, topic);
    // Reads the property at click time, so a later attach with another topic changes the button
    // too.
    QPushButton* button = newButton(window, [window] { return window->property(kTopicProperty).toInt(); });
    if (!button)
        return nullptr;
    button->setObjectName(QStringLiteral("HelpBtn"));
    // indexOf gives -1 when `before` is not in the layout, and -1 appends, as it does without
    // `before`.
    buttons->insertWidget(before ? buttons->indexOf(before) : -1, button);
    return button;
}

} // namespace mw
