#pragma once
// The help of the program: the HTML file "Merrowind.hlp", found at start-up in the
// first of its places that holds it (shared/helpfile.h), shown in one reused,
// non-modal viewer window (common/helpviewerwindow.h) at a topic number. Every
// window and menu command carries a topic; a section of the file begins with the
// anchor named after it (<a name="2100">). Without the file no help is offered
// anywhere, and missingText() says where it was looked for.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QBoxLayout;
class QPushButton;
class QWidget;

namespace mw {

class HelpViewerWindow;

class HelpSystem final : public QObject
{
    Q_OBJECT

public:
    // The help file's path in the directory, or empty when it is not there.
    static QString locate(const QString& directory);

    // An empty path, or one whose file does not exist, means no help; missing says
    // why, for the Help menu.
    explicit HelpSystem(const QString& filePath, const QString& missing = QString(), QObject* parent = nullptr);
    ~HelpSystem() override;
    HelpSystem(const HelpSystem&) = delete;
    HelpSystem& operator=(const HelpSystem&) = delete;

    bool available() const { return !m_path.isEmpty(); }
    QString filePath() const { return m_path; }
    // Why there is no help; empty when there is.
    QString missingText() const { return available() ? QString() : m_missing; }

    // Opens the viewer at the topic; topic 0 or one the file lacks shows the
    // contents at the top. The first opening places the window over parent's.
    void showTopic(int topic, QWidget* parent = nullptr);
    // F1 anywhere inside w opens the topic. Nothing without help.
    void attach(QWidget* w, int topic);
    // A "Help" button opening the topic, or nullptr without help.
    QPushButton* makeHelpButton(QWidget* parent, int topic);
    // A dialog's help in one call: F1 anywhere inside window opens the topic, and with
    // the help file a Help button named "HelpBtn" goes into buttons, before `before`
    // when given, else at the end. The button opens the topic attached to window when
    // it is pressed, so a later attach(window, other) changes both. Gives the button,
    // or nullptr without help.
    QPushButton* attachWithButton(QWidget* window, QBoxLayout* buttons, int topic, QWidget* before = nullptr);

    // The viewer window once it has been opened, else nullptr.
    QWidget* viewer() const;

private:
    HelpViewerWindow* createViewer(QWidget* parent);
    QPushButton* newButton(QWidget* parent, std::function<int()> topic);

    QString m_path;
    QString m_missing;
    QPointer<HelpViewerWindow> m_window;
    QObject* m_f1 = nullptr; // the F1 filter of attached widgets
};

} // namespace mw
