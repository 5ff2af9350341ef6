/*
 * Builds the result that every operation reports and runs a command's question, wait window and
 * work through UserTalk. It also counts running operations so that actions can wait for them.
 * runOperation holds an OperationScope and an optional WaitScope around the work. It shows the
 * error box or the results box once both have closed. OperationScope's destructor runs the held
 * actions in the order whenNoOperation queued them.
 */
#include "shared/operation.h"

#include "shared/usertalk.h"

#include <QStringList>

#include <exception>
#include <optional>
#include <vector>

namespace mw {

namespace {

// Operations run on the window thread only, so plain counters suffice.
int g_running = 0;
// Actions handed to whenNoOperation while an operation runs, first in first out.
std::vector<std::function<void()>> g_held;

} // namespace

OperationResult OperationResult::done(const QString& resultText)
{
    OperationResult r;
    r.outcome = Outcome::Done;
    r.text = resultText;
    return r;
}

OperationResult OperationResult::declined()
{
    OperationResult r;
    r.outcome = Outcome::Declined;
    return r;
}

OperationResult OperationResult::cancelled(const QString& resultText)
{
    OperationResult r;
    r.outcome = Outcome::Cancelled;
    r.text = resultText;
    return r;
}

OperationResult OperationResult::failed(const QString& error)
{
    OperationResult r;
    r.outcome = Outcome::Failed;
    r.error = error;
    return r;
}

OperationResult OperationResult::notPermitted(const QString& error)
{
    // A refusal of rights is a failure with a flag: isFailed holds, and exitStatus gives 3 instead
    // of 1.
    OperationResult r = failed(error);
    r.refusedRights = true;
    return r;
}

OperationResult& OperationResult::count(const QString& label, qint64 value)
{
    counts.append({label, value});
    return *this;
}

OperationResult& OperationResult::countLine(const QString& label, qint64 value)
{
    // countLine("Records Updated", 12) adds "\nRecords Updated: 12" to text and records the count
    // 12.
    text += QLatin1Char('\n') + label + QStringLiteral(": ") + QString::number(value);
    return count(label, value);
}

QString counted(qint64 n, const QString& one, const QString& many)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

QString OperationResult::countsText() const
{
    QStringList lines;
    for (const Count& c : counts)
        lines << c.label + QStringLiteral(": ") + QString::number(c.value);
    return lines.join(QLatin1Char('\n'));
}

qint64 OperationResult::countOf(const QString& label) const
{
    for (const Count& c : counts)
        if (c.label == label)
            return c.value;
    // -1 tells an unreported count from a reported zero; when a label is repeated, its first count
    // wins.
    return -1;
}

int OperationResult::exitStatus() const
{
    switch (outcome) {
    case Outcome::Done:
        return 0;
    case Outcome::Failed:
        return refusedRights ? 3 : 1;
    case Outcome::Declined:
        return 2;
    case Outcome::Cancelled:
        return 4;
    }
    return 1;
}

QString OperationResult::outcomeName() const
{
    switch (outcome) {
    case Outcome::Done:
        return QStringLiteral("done");
    case Outcome::Declined:
        return QStringLiteral("declined");
    case Outcome::Cancelled:
        return QStringLiteral("cancelled");
    case Outcome::Failed:
        return QStringLiteral("failed");
    }
    return QString();
}

OperationResult refuse(UserTalk& talk, const QString& error)
{
    talk.error(error);
    return OperationResult::failed(error);
}

OperationResult refuseNotPermitted(UserTalk& talk, const QString& error)
{
    talk.error(error);
    return OperationResult::notPermitted(error);
}

OperationResult runOperation(UserTalk& talk, const OperationSteps& steps)
{
    // Each operation changes many records: its question defaults to No.
    if (!steps.question.isEmpty() && !talk.askDefaultNo(steps.question))
        return OperationResult::declined();
    OperationResult result;
    {
        OperationScope running;
        std::optional<WaitScope> wait;
        if (!steps.waitText.isEmpty())
            wait.emplace(talk, steps.waitText, steps.cancellable);
        try {
            result = steps.work(talk);
        } catch (const std::exception& e) {
            result = OperationResult::failed(QString::fromStdString(e.what()));
        }
    }
    if (result.isFailed())
        talk.error(result.error);
    else if ((result.isDone() || result.isCancelled()) && !result.text.isEmpty())
        talk.inform(result.text);
    return result;
}

OperationScope::OperationScope() { ++g_running; }

OperationScope::~OperationScope()
{
    if (--g_running > 0)
        return;
    // An action may itself start an operation and hold further actions.
    while (g_running == 0 && !g_held.empty()) {
        std::function<void()> next = std::move(g_held.front());
        // The action leaves the queue before it runs, so a re-entrant drain never runs it twice.
        g_held.erase(g_held.begin());
        next();
    }
}

bool operationRunning() { return g_running > 0; }

void whenNoOperation(std::function<void()> action)
{
    if (g_running == 0)
        action();
    else
        g_held.push_back(std::move(action));
}

} // namespace mw
