#pragma once
// Waiting in tests: for a condition, never for a time. A busy machine is slow, not wrong,
// so every wait has a generous upper bound, and a wait that runs out says what it
// waited for and what it saw last.
//
//   ASSERT_TRUE(mwtest::waitFor([&] { return label->text() == "2"; }, "the count of documents"));
//   EXPECT_TRUE(mwtest::waitForValue([&] { return column(grid, 0); }, want, "the matching rows"));

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace mwtest {

// How long a condition may take to come true on a loaded machine. Only a failing
// test ever waits this long.
inline constexpr int kPatientMs = 120000;

// What a wait shows of the state it last saw, for its failure message.
inline std::string shown(const QString& text) { return text.toStdString(); }
inline std::string shown(const QStringList& list) { return list.join(QStringLiteral(", ")).toStdString(); }
template <typename T> std::string shown(const T& value) { return ::testing::PrintToString(value); }

// Polls done() until it holds, letting the caller's events run between polls (the
// code under test may work in this very thread). Fails naming what was awaited when
// ms pass first.
inline ::testing::AssertionResult waitFor(const std::function<bool()>& done, const std::string& what,
                                          int ms = kPatientMs)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return ::testing::AssertionFailure() << "waited " << ms / 1000 << " s in vain for " << what;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5); // the polling tick: the condition may change in another process
    }
    return ::testing::AssertionSuccess();
}

// Waits until seen() equals want; the failure shows both.
template <typename Seen, typename Value>
::testing::AssertionResult waitForValue(Seen seen, const Value& want, const std::string& what, int ms = kPatientMs)
{
    ::testing::AssertionResult r = waitFor([&] { return seen() == want; }, what, ms);
    if (!r)
        r << "; last seen: " << shown(seen()) << "; wanted: " << shown(want);
    return r;
}

} // namespace mwtest
