// The console user talk: questions without --yes, results and errors on their
// streams, progress lines, Ctrl-C as Cancel.

#include "commands/consoletalk.h"
#include "shared/operation.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace mw;

namespace {

// The strings are declared before the streams that write into them; members are built in
// declaration order, so each stream is given a string that already exists.
struct Console
{
    QString outText, errText;
    QTextStream out{&outText};
    QTextStream err{&errText};
};

} // namespace

TEST(ConsoleTalk, ResultsGoToOutputEverythingElseToErrors)
{
    // The same operation runs once with the first option set and once without it; the result, the
    // declined flag, the output and the progress line all follow that option, while the question
    // reaches the error stream either way.
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "--yes" : "without --yes");
        Console c;
        ConsoleTalk talk(c.out, c.err, {yes, false, 0, 0, 0});
        const OperationResult r = runOperation(talk, {QStringLiteral("Are You Sure You Want To Count?"),
                                                      QStringLiteral("Please Wait, Counting"), true, [](UserTalk& t) {
                                                          // Three steps of three give the expected progress
                                                          // line "3 of 3 (100%)"; it appears only when the
                                                          // operation actually runs.
                                                          for (int i = 1; i <= 3; ++i)
                                                              t.progress(i, 3);
                                                          return OperationResult::done(
                                                              QStringLiteral("Results From Counting:\n\nCounted: 3"));
                                                      }});
        EXPECT_EQ(r.isDone(), yes);
        EXPECT_EQ(talk.declinedForWantOfYes(), !yes);
        // A result gets one line end added and goes to the output stream; without --yes the
        // operation never runs, so nothing is written there.
        EXPECT_EQ(c.outText, yes ? QStringLiteral("Results From Counting:\n\nCounted: 3\n") : QString());
        EXPECT_TRUE(c.errText.startsWith(QStringLiteral("Are You Sure You Want To Count?")));
        EXPECT_EQ(c.errText.contains(QStringLiteral("Please Wait, Counting: 3 of 3 (100%)")), yes);
    }
    Console c;
    // Empty braces leave every option at its default, so there is no --yes here and the stop
    // question below is declined.
    ConsoleTalk talk(c.out, c.err, {});
    talk.warn(QStringLiteral("The document stays"));
    talk.error(QStringLiteral("Disk full"));
    // A text that names its kind already is not labelled twice.
    talk.error(QStringLiteral("Error: E-Mail Not Sent"));
    talk.error(QStringLiteral("Error, Cannot Load"));
    talk.error(QStringLiteral("Errors in 3 lines"));
    talk.warn(QStringLiteral("Warning\n\nMissing"));
    // Plain texts get a "Warning: " or "Error: " label; texts that already begin with "Error:",
    // "Error," or "Warning" stay as they are, but "Errors in 3 lines" is still labelled, so a
    // leading word that only starts with "Error" does not count.
    EXPECT_EQ(c.errText, QStringLiteral("Warning: The document stays\nError: Disk full\nError: E-Mail Not Sent\n"
                                        "Error, Cannot Load\nError: Errors in 3 lines\nWarning\n\nMissing\n"));
    EXPECT_TRUE(c.outText.isEmpty());
    // A question whose Yes cannot be undone is declined without --yes like any other.
    EXPECT_FALSE(talk.askStop(QStringLiteral("Delete it?")));
    EXPECT_TRUE(talk.declinedForWantOfYes());
}

// What reaches the terminal never drives it: a stored name or a server's reply with
// escape sequences or a carriage return shows them written out, line ends kept.
TEST(ConsoleTalk, ControlCharactersAreWrittenOut)
{
    Console c;
    ConsoleTalk talk(c.out, c.err, {true, false, 0, 0, 0});
    // The text holds escape, bell and carriage return characters as well as a newline, which must
    // survive as a real line end.
    const QString hostile = QStringLiteral("Smith\x1b[2J\x1b]0;owned\x07\rJones\nnext line");
    talk.inform(hostile);
    talk.warn(hostile);
    talk.error(hostile);
    talk.ask(hostile);
    talk.retry(hostile, hostile);
    talk.beginWait(hostile, false);
    talk.progress(1, 2);
    talk.endWait();
    // Both strings are checked because inform writes to the output stream and the other calls
    // write to the error stream.
    for (const QString& text : {c.outText, c.errText}) {
        for (const char16_t bad : {u'\x1b', u'\x07', u'\r'})
            EXPECT_FALSE(text.contains(QChar(bad))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Smith\\x1b[2J\\x1b]0;owned\\x07\\rJones\nnext line")))
            << text.toStdString();
    }
}

TEST(ConsoleTalk, ATerminalGetsOneUpdatingLine)
{
    Console c;
    // The second option makes the talk behave as on a terminal, so progress redraws a single line.
    ConsoleTalk talk(c.out, c.err, {true, true, 0, 0, 0});
    talk.beginWait(QStringLiteral("Reading"));
    talk.progress(1, 4);
    talk.progress(2, 4);
    talk.endWait();
    talk.inform(QStringLiteral("Done"));
    // After the title line, each update starts with a carriage return to overwrite the line, and
    // ends with spaces that cover any leftover of a longer earlier text; endWait ends the line.
    EXPECT_EQ(c.errText, QStringLiteral("Reading\n\rReading: 1 of 4 (25%)   \rReading: 2 of 4 (50%)   \n"));
    EXPECT_EQ(c.outText, QStringLiteral("Done\n"));
}

TEST(ConsoleTalk, TryAgainIsAnsweredALimitedNumberOfTimesAndOnlyWithYes)
{
    Console c;
    // A limit of 3 does not help without --yes: no retry is answered Yes.
    ConsoleTalk without(c.out, c.err, {false, false, 0, 3, 0});
    EXPECT_FALSE(without.retry(QStringLiteral("Open Error"), QStringLiteral("Could not open")));
    // With a limit of 2, exactly two retries are answered Yes and the third is refused.
    ConsoleTalk with(c.out, c.err, {true, false, 0, 2, 0});
    EXPECT_TRUE(with.retry(QStringLiteral("Open Error"), QStringLiteral("Could not open")));
    EXPECT_TRUE(with.retry(QStringLiteral("Open Error"), QStringLiteral("Could not open")));
    EXPECT_FALSE(with.retry(QStringLiteral("Open Error"), QStringLiteral("Could not open"))) << "gives up in the end";
}

TEST(ConsoleTalk, CtrlCIsTheCancelButton)
{
    // The interrupted flag belongs to the class, not to one talk, so it is cleared before and
    // after the test, and the default SIGINT handling is restored so later tests are not affected.
    ConsoleTalk::setInterrupted(false);
    ConsoleTalk::installInterruptHandler();
    Console c;
    ConsoleTalk talk(c.out, c.err, {true, false, 0, 0, 0});
    int items = 0;
    const OperationResult r = runOperation(talk, {QString(), QStringLiteral("Please Wait"), true, [&](UserTalk& t) {
                                                      for (; items < 1000; ++items) {
                                                          if (items == 5)
                                                              std::raise(SIGINT); // as the terminal sends it
                                                          if (t.cancelled())
                                                              return OperationResult::cancelled(
                                                                  QStringLiteral("Stopped after %1").arg(items));
                                                      }
                                                      return OperationResult::done();
                                                  }});
    EXPECT_TRUE(r.isCancelled());
    EXPECT_EQ(r.exitStatus(), 4);
    EXPECT_EQ(items, 5) << "stops at the next item";
    // The cancelled result's message goes to the output stream like any other result.
    EXPECT_EQ(c.outText, QStringLiteral("Stopped after 5\n"));
    ConsoleTalk::setInterrupted(false);
    std::signal(SIGINT, SIG_DFL);
}
