#pragma once
// Waits for a pause in typing: each edit of a line edit restarts a short wait, and
// the action runs once the user has stopped typing for that long, so a search over a
// large table runs once per pause and not once per key. flush() runs a pending
// action at once (a button that needs the search done, a test).

#include <QObject>
#include <QTimer>

#include <functional>

class QLineEdit;

namespace mw {

class TypingPause : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultPauseMs = 300;

    // Lives as long as edit (it is the edit's child).
    TypingPause(QLineEdit* edit, std::function<void()> action, int pauseMs = DefaultPauseMs);

    bool pending() const { return m_timer.isActive(); }
    void flush();

private:
    std::function<void()> m_action;
    QTimer m_timer;
};

} // namespace mw
