/*
 * Carries out the user talk on the console: information goes to the output stream, while
 * questions, warnings, errors, waits and progress go to the error stream. A question is answered
 * Yes only under --yes. A SIGINT handler sets a flag shared by every instance, and cancelled and
 * retry read it. On a terminal, progress rewrites one open line with carriage returns, and endLine
 * closes that line before any other text and on destruction.
 */
#include "commands/consoletalk.h"

#include "shared/identifiers.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <csignal>

namespace mw {

namespace {

// Written by the signal handler and read by every ConsoleTalk; it is atomic so the handler may
// store to it.
std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int)
{
    g_interrupted.store(true);
    // A second Ctrl-C ends the process the ordinary way.
    std::signal(SIGINT, SIG_DFL);
}

// Integer division: 3 of 8 gives "3 of 8 (37%)". A total of zero or less shows only the count,
// which avoids dividing by zero.
QString percent(qint64 done, qint64 total)
{
    if (total <= 0)
        return QString::number(done);
    return QStringLiteral("%1 of %2 (%3%)").arg(done).arg(total).arg(done * 100 / total);
}

} // namespace

ConsoleTalk::ConsoleTalk(QTextStream& out, QTextStream& err, Options options)
    : m_out(out)
    , m_err(err)
    , m_options(options)
{
}

ConsoleTalk::~ConsoleTalk() { endLine(); }

void ConsoleTalk::installInterruptHandler()
{
    struct sigaction sa = {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
}

void ConsoleTalk::setInterrupted(bool on) { g_interrupted.store(on); }

bool ConsoleTalk::interrupted() { return g_interrupted.load(); }

void ConsoleTalk::endLine()
{
    if (m_lineOpen) {
        m_err << '\n';
        m_err.flush();
        m_lineOpen = false;
    }
}

bool ConsoleTalk::ask(const QString& question)
{
    endLine();
    if (m_options.yes) {
        m_err << terminalText(question) << " Yes (--yes)\n";
        m_err.flush();
        return true;
    }
    // Without --yes every question is declined, and this records that one went unconfirmed.
    m_unconfirmed = true;
    m_err << terminalText(question) << "\nNot confirmed: nothing was changed. Run again with --yes to answer Yes.\n";
    m_err.flush();
    return false;
}

void ConsoleTalk::inform(const QString& text)
{
    endLine();
    m_out << terminalText(text) << '\n';
    m_out.flush();
}

namespace {

// The text under its kind's word, once: a text that begins with the word already
// ("Error: E-Mail Not Sent", "Error, Cannot ...") keeps its own.
QString labelled(const QString& word, const QString& text)
{
    // The character after the word must not be a letter or number, so "Errors found" still becomes
    // "Error: Errors found".
    if (text.startsWith(word, Qt::CaseInsensitive) && text.size() > word.size() &&
        !text.at(word.size()).isLetterOrNumber())
        return text;
    return word + QStringLiteral(": ") + text;
}

} // namespace

void ConsoleTalk::warn(const QString& text)
{
    endLine();
    m_err << terminalText(labelled(QStringLiteral("Warning"), text)) << '\n';
    m_err.flush();
}

void ConsoleTalk::error(const QString& text)
{
    endLine();
    m_err << terminalText(labelled(QStringLiteral("Error"), text)) << '\n';
    m_err.flush();
}

bool ConsoleTalk::retry(const QString& caption, const QString& text)
{
    endLine();
    m_err << terminalText(caption) << ": " << terminalText(text) << '\n';
    // Each granted retry uses one of the allowed retries, so with retries 2 the third call gives
    // up.
    if (!m_options.yes || m_options.retries <= 0 || interrupted()) {
        m_err << "Given up.\n";
        m_err.flush();
        return false;
    }
    --m_options.retries;
    // Rounds up to whole seconds: 1500 ms shows "2 s".
    m_err << "Trying again in " << (m_options.retryPauseMs + 999) / 1000 << " s.\n";
    m_err.flush();
    // Sleeping in 100 ms steps lets a Ctrl-C end the pause within about 100 ms while events keep
    // being served.
    for (int waited = 0; waited < m_options.retryPauseMs && !interrupted(); waited += 100) {
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    return !interrupted();
}

void ConsoleTalk::beginWait(const QString& text, bool)
{
    ++m_waitDepth;
    wait(text);
}

void ConsoleTalk::wait(const QString& text)
{
    endLine();
    m_waitText = terminalText(text);
    m_err << m_waitText << '\n';
    m_err.flush();
    m_lastProgress.start();
}

void ConsoleTalk::progress(qint64 done, qint64 total)
{
    // Timers and queued signals (a session taken for closed) are served while a loop runs.
    QCoreApplication::processEvents();
    if (m_options.terminal) {
        m_err << '\r' << m_waitText << ": " << percent(done, total) << "   ";
        m_err.flush();
        m_lineOpen = true;
        return;
    }
    // Off a terminal, a line is written at most once per progressEveryMs.
    if (m_lastProgress.isValid() && m_lastProgress.elapsed() < m_options.progressEveryMs)
        return;
    m_lastProgress.start();
    m_err << m_waitText << ": " << percent(done, total) << '\n';
    m_err.flush();
}

bool ConsoleTalk::cancelled() { return interrupted(); }

void ConsoleTalk::endWait()
{
    // The depth never drops below zero, even when endWait is called without a matching beginWait.
    if (m_waitDepth > 0)
        --m_waitDepth;
    endLine();
}

} // namespace mw
