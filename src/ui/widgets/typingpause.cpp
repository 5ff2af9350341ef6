/*
 * Runs the action after a pause in typing, using one single-shot timer that every text change
 * restarts; the action runs when the timer fires, or when flush() is called while it runs.
 */
#include "widgets/typingpause.h"

#include <QLineEdit>

namespace mw {

TypingPause::TypingPause(QLineEdit* edit, std::function<void()> action, int pauseMs)
    : QObject(edit)
    , m_action(std::move(action))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(pauseMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_action(); });
    connect(edit, &QLineEdit::textChanged, &m_timer, qOverload<>(&QTimer::start));
}

void TypingPause::flush()
{
    if (!m_timer.isActive())
        return;
    // Stopping the timer first keeps it from firing later and running the action a second time.
    m_timer.stop();
    m_action();
}

} // namespace mw
