// The small dialogs: the requisition picker and what it reads, "Select Date", the
// logged-in users, and the user spoken to with real message boxes.

#include "access/reqpicker.h"
#include "common/appactivityform.h"
#include "common/dialogtalk.h"
#include "common/messageform.h"
#include "common/scanacctform.h"
#include "dbfixture.h"
#include "findchild.h"
#include "scriptedtalk.h"
#include "shell/loggedinusersform.h"
#include "widgethelpers.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace mw;
using mwtest::child;
using mwtest::strings;

// Requisitions in three posting groups, a restricted user for two of them and a
// restricted user with none.
class DialogsTest : public mwtest::StoreTest
{
protected:
    // Seeds five requisitions: R300 under FIRE, R100 under PARKS, an empty number under PARKS,
    // R200 under IT and R050 with a null posting group. CLERK is restricted to IT and PARKS
    // through restrict_list, and LONER is restricted with no restrict_list rows.
    void SetUp() override
    {
        StoreTest::SetUp();
        // The base SetUp can skip the backend or fail. Returning here keeps the inserts from
        // running against a store that never opened.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The empty number and the null posting group are edge rows. The picker test expects
        // neither the empty number nor R050 to reach the clerk, and expects the empty number to be
        // refused even for the supervisor.
        sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID) VALUES "
                           "(?, ?), (?, ?), (?, ?), (?, ?), (?, ?)"),
            {QStringLiteral("R300"), QStringLiteral("FIRE"), QStringLiteral("R100"), QStringLiteral("PARKS"),
             QString(QLatin1String("")), QStringLiteral("PARKS"), QStringLiteral("R200"), QStringLiteral("IT"),
             QStringLiteral("R050"), QVariant()});
        sql(QStringLiteral("INSERT INTO users (UserID, UserName, SecurityID, Restricted) VALUES (?, ?, ?, ?), "
                           "(?, ?, ?, ?)"),
            {QStringLiteral("CLERK"), QStringLiteral("Parks Clerk"), 0, true, QStringLiteral("LONER"),
             QStringLiteral("No Groups"), 0, true});
        sql(QStringLiteral("INSERT INTO restrict_list (UserID, JobPostingID) VALUES (?, ?), (?, ?)"),
            {QStringLiteral("CLERK"), QStringLiteral("IT"), QStringLiteral("CLERK"), QStringLiteral("PARKS")});
    }

    // Logs the shared data copy on as the given user with an empty password. An ASSERT inside a
    // helper returns only from the helper, so the calling test goes on after a failed log-on, with
    // the user's name in the failure message.
    void logOn(const QString& user) { ASSERT_TRUE(data->CheckUser(user, QString(), true)) << user.toStdString(); }
};

// Instantiates every TEST_P of this fixture through the project macro; DialogWindowsTest below is
// narrowed to SQLite alone.
MW_INSTANTIATE_BACKENDS(DialogsTest);

// The supervisor is offered all four non-empty numbers in ascending order, so R050, though
// inserted last, comes first. The refused lists show matching is exact: another case (r100), a
// prefix (R10), a longer number (R1000), a leading space and the empty string all fail. The clerk
// loses R300 (FIRE) and R050 (no group), and the loner, restricted with no groups, is offered
// nothing and refused everything.
TEST_P(DialogsTest, PickerOffersAndAcceptsOnlyTheNumbersTheUserMaySee)
{
    const struct
    {
        const char* user;
        QStringList offered;
        QStringList refused;
    } cases[] = {
        {"supervisor", strings({"R050", "R100", "R200", "R300"}), strings({"r100", "R10", "R1000", " R100", ""})},
        {"clerk", strings({"R100", "R200"}), strings({"R300", "R050", "r200", ""})},
        {"loner", {}, strings({"R050", "R100", "R200", "R300", "-1"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // Each case logs the same data copy on again, so the user changes between iterations
        // without reopening the store.
        logOn(QLatin1String(c.user));
        EXPECT_EQ(pickerRequisitionNumbers(*data), c.offered);
        for (const QString& number : c.offered)
            EXPECT_TRUE(requisitionPermitted(*data, number)) << number.toStdString();
        for (const QString& number : c.refused)
            EXPECT_FALSE(requisitionPermitted(*data, number)) << number.toStdString();
    }
}

// The fixture's copy is the only one running at first, logged on as SUPERVISOR, so the list starts
// with that single line.
TEST_P(DialogsTest, LoggedInUsersNameEachRunningCopy)
{
    ASSERT_EQ(loggedInUserLines(*data), strings({"SUPERVISOR (Supervisor)"}));

    // NONAME has no UserName, so its line shows the ID; the anonymous copy never logs on and shows
    // as Unknown. Lines follow the order the copies were opened.
    sql(QStringLiteral("INSERT INTO users (UserID, SecurityID) VALUES (?, ?)"), {QStringLiteral("NONAME"), 0});
    TMerrowindData anonymous;
    anonymous.open(m_testDb->location());
    TMerrowindData noName;
    noName.open(m_testDb->location());
    noName.ReadSettings();
    ASSERT_TRUE(noName.CheckUser(QStringLiteral("noname"), QString(), true));

    const QStringList expected = strings({"SUPERVISOR (Supervisor)", "User name: Unknown", "User name: NONAME"});
    EXPECT_EQ(loggedInUserLines(*data), expected);
    // A copy that never logged on reads the same three lines, so the list comes from the shared
    // database and not from the asking copy.
    EXPECT_EQ(loggedInUserLines(anonymous), expected) << "every copy sees the same list";

    // Closing a copy removes its line at once while the others stay.
    anonymous.close();
    EXPECT_EQ(loggedInUserLines(*data), strings({"SUPERVISOR (Supervisor)", "User name: NONAME"}));
}

// The windows, on SQLite only.
class DialogWindowsTest : public DialogsTest
{
};

// Only SQLite is instantiated for the window tests; backendName names the instance.
INSTANTIATE_TEST_SUITE_P(Backends, DialogWindowsTest, ::testing::Values(mwtest::Backend::SQLite), mwtest::backendName);

// Logged on as the clerk. R300 exists but lies in FIRE, so it is reported exactly like the absent
// R999 and the empty entry. In every case OK accepts and hides the dialog; only Found and the
// single error message differ.
TEST_P(DialogWindowsTest, PickerOkSearchesAndSaysWhenTheNumberIsNotThere)
{
    logOn(QStringLiteral("clerk"));
    const struct
    {
        const char* typed;
        bool found;
    } cases[] = {{"R100", true}, {"R200", true}, {"R300", false}, {"R999", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A fresh talk and form for each case keeps errors() to the messages of that one case.
        mwtest::ScriptedTalk talk;
        TAppActivityForm form(*data, talk);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Applicant Activity"));
        EXPECT_FALSE(form.Found());
        form.show();
        QTest::keyClicks(child<QComboBox>(&form, "ComboBox1")->lineEdit(), QLatin1String(c.typed));
        EXPECT_EQ(form.typedNumber(), QLatin1String(c.typed));
        QTest::mouseClick(child<QPushButton>(&form, "OKBtn"), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.Found(), c.found);
        EXPECT_EQ(talk.errors(), c.found ? QStringList() : strings({"Job Requistion Number Not Found"}));
    }
}

// No log-on here, so the fixture's supervisor is the user and R100 is found. The same form is
// reused for both passes.
TEST_P(DialogWindowsTest, PickerCancelLeavesFoundAsItWas)
{
    mwtest::ScriptedTalk talk;
    TAppActivityForm form(*data, talk);
    auto* number = child<QComboBox>(&form, "ComboBox1");
    const auto enter = [&](const QString& typed, const char* button) {
        // Clearing the edit text first keeps keyClicks from appending to the previous pass's
        // number.
        number->setEditText(QString());
        form.show();
        QTest::keyClicks(number->lineEdit(), typed);
        QTest::mouseClick(child<QPushButton>(&form, button), Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
    };
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before);
        if (before) {
            enter(QStringLiteral("R100"), "OKBtn"); // found
            ASSERT_TRUE(form.Found());
        }
        // With a prior find, R999 would be reported as not found if searched; Cancel leaves Found
        // true, so Cancel never searches. Without one, Cancel on R100, which OK would find, leaves
        // Found false.
        enter(before ? QStringLiteral("R999") : QStringLiteral("R100"), "CancelBtn");
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(form.Found(), before);
    }
    // Neither Cancel produced any message, which also shows no search ran.
    EXPECT_TRUE(talk.said().isEmpty());
}

// R150 is inserted after the form is shown, yet it is listed in order between R100 and R200. So
// the list is read when the popup opens, not when the form is built, and refilling it keeps the
// typed text.
TEST_P(DialogWindowsTest, PickerListIsReadWhenItOpensAndKeepsTheTypedText)
{
    logOn(QStringLiteral("clerk"));
    mwtest::ScriptedTalk talk;
    TAppActivityForm form(*data, talk);
    auto* number = child<QComboBox>(&form, "ComboBox1");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(number->count(), 0) << "nothing is read before the list opens";
    QTest::keyClicks(number->lineEdit(), QStringLiteral("R2"));
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID) VALUES (?, ?)"),
        {QStringLiteral("R150"), QStringLiteral("IT")});

    number->showPopup();
    QStringList listed;
    for (int i = 0; i < number->count(); ++i)
        listed << number->itemText(i);
    EXPECT_EQ(listed, strings({"R100", "R150", "R200"}));
    EXPECT_EQ(form.typedNumber(), QStringLiteral("R2"));
    // The wait label is hidden again once the list has been read.
    EXPECT_FALSE(child<QLabel>(&form, "WaitLabel")->isVisible());
    number->hidePopup();
}

// One form serves all four cases, so the date and result from an earlier case must not leak into
// the next.
TEST_P(DialogWindowsTest, SelectDateIsReusedAndADoubleClickOnADayChoosesIt)
{
    TScanAcctForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Select Date"));
    auto* view = child<QCalendarWidget>(&form, "MonthCalendar1")->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);

    const QDate start(2024, 3, 5);
    enum Action
    {
        DoubleClickDay,
        OkButton,
        CancelButton
    };
    const struct
    {
        Action action;
        QDialog::DialogCode result;
        QDate chosen;
    } cases[] = {
        {DoubleClickDay, QDialog::Accepted, QDate(2024, 3, 19)},
        {CancelButton, QDialog::Rejected, start},
        {OkButton, QDialog::Accepted, start},
        {DoubleClickDay, QDialog::Accepted, QDate(2024, 3, 19)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        // Resetting the result to -1 keeps a stale Accepted from an earlier case from satisfying
        // this case's check.
        form.setResult(-1);
        form.setDate(start);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        switch (c.action) {
        case DoubleClickDay: {
            // The 19th is in the grid once: the neighbouring months show only their edges.
            QModelIndex day;
            const QAbstractItemModel* model = view->model();
            // The outer loop stops at the first row that holds the 19th; each day number of the
            // shown month appears once.
            for (int r = 0; r < model->rowCount() && !day.isValid(); ++r)
                for (int col = 0; col < model->columnCount(); ++col)
                    if (model->index(r, col).data().toString() == QLatin1String("19"))
                        day = model->index(r, col);
            ASSERT_TRUE(day.isValid());
            // As the mouse does it: a click, then the second press that makes it a double click.
            const QPoint at = view->visualRect(day).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            break;
        }
        case OkButton:
            QTest::mouseClick(child<QPushButton>(&form, "OKBtn"), Qt::LeftButton);
            break;
        case CancelButton:
            QTest::mouseClick(child<QPushButton>(&form, "CancelBtn"), Qt::LeftButton);
            break;
        }
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), c.result);
        // After Cancel the date is not checked; OK keeps the start date, 5 March, and a double
        // click chooses the 19th.
        if (c.result == QDialog::Accepted) {
            EXPECT_EQ(form.date(), c.chosen);
        }
    }
}

// One anonymous copy plus the fixture's supervisor give two lines, joined by a newline in the
// memo. The memo is filled when the form is built, before it is shown.
TEST_P(DialogWindowsTest, LoggedInUsersWindowShowsTheLines)
{
    TMerrowindData anonymous;
    anonymous.open(m_testDb->location());
    TLoggedInUsersForm form(*data);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Logged In Users"));
    auto* memo = child<QPlainTextEdit>(&form, "Memo1");
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("SUPERVISOR (Supervisor)\nUser name: Unknown"));
    form.show();
    QTest::mouseClick(child<QPushButton>(&form, "OKBtn"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// The message boxes: the answer is Yes only when Yes is pressed.
TEST(DialogTalk, QuestionsAreYesOnlyForYes)
{
    // The boxes run a modal loop that blocks the ask call. Each zero-delay timer therefore fires
    // inside that loop, finds the active modal box, records it and answers it.
    DialogTalk talk;
    enum Press
    {
        Yes,
        No,
        Escape
    };
    const struct
    {
        Press press;
        bool answer;
    } presses[] = {{Yes, true}, {No, false}, {Escape, false}};
    // The plain question and the one whose Yes cannot be undone differ only in the icon.
    const struct
    {
        // A pointer to member lets one loop drive both ask and askStop with the same presses.
        bool (DialogTalk::*ask)(const QString&);
        QMessageBox::Icon icon;
    } kinds[] = {{&DialogTalk::ask, QMessageBox::Question}, {&DialogTalk::askStop, QMessageBox::Critical}};
    for (const auto& kind : kinds)
        for (const auto& c : presses) {
            SCOPED_TRACE(static_cast<int>(c.press));
            SCOPED_TRACE(static_cast<int>(kind.icon));
            QString caption, text;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                caption = box->windowTitle();
                text = box->text();
                icon = box->icon();
                // Escape closes the box without Yes, so both question kinds return false for it,
                // just as for No.
                if (c.press == Escape)
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->button(c.press == Yes ? QMessageBox::Yes : QMessageBox::No)->click();
            });
            EXPECT_EQ((talk.*kind.ask)(QStringLiteral("Delete it?")), c.answer);
            EXPECT_EQ(caption, QStringLiteral("Merrowind"));
            EXPECT_EQ(text, QStringLiteral("Delete it?"));
            EXPECT_EQ(icon, kind.icon);
        }
}

TEST(DialogTalk, NoticesWarningsAndErrorsHaveTheirIcons)
{
    // inform, warn and error return nothing; each box is closed with its Ok button, and only the
    // recorded caption, text and icon are checked.
    DialogTalk talk;
    const struct
    {
        void (DialogTalk::*say)(const QString&);
        QMessageBox::Icon icon;
    } kinds[] = {{&DialogTalk::inform, QMessageBox::Information},
                 {&DialogTalk::warn, QMessageBox::Warning},
                 {&DialogTalk::error, QMessageBox::Critical}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind.icon));
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        (talk.*kind.say)(QStringLiteral("The document stays where it is."));
        EXPECT_EQ(caption, QStringLiteral("Merrowind"));
        EXPECT_EQ(text, QStringLiteral("The document stays where it is."));
        EXPECT_EQ(icon, kind.icon);
    }
}

// A message is plain text whatever it holds: a value from an export or a server's
// reply that looks like markup shows as it is, never as a link. A question before
// many changes has No as its default button.
TEST(DialogTalk, EveryBoxIsPlainText)
{
    // Every DialogTalk entry point gets the same link-shaped text, including retry, which takes
    // the caption as its own argument.
    DialogTalk talk;
    const QString hostile = QStringLiteral("<a href=\"http://example.invalid/\">Session expired: click here</a>");
    const std::function<void()> says[] = {
        [&] { talk.ask(hostile); },
        [&] { talk.askStop(hostile); },
        [&] { talk.askDefaultNo(hostile); },
        [&] { talk.inform(hostile); },
        [&] { talk.warn(hostile); },
        [&] { talk.error(hostile); },
        [&] { talk.retry(QStringLiteral("Merrowind"), hostile); },
    };
    // SCOPED_TRACE(i++) traces 0, 1 and 2 for the first three entries and leaves i at 1, 2 and 3.
    // So i == 3 holds exactly while the third entry, askDefaultNo, runs.
    int i = 0;
    for (const auto& say : says) {
        SCOPED_TRACE(i++);
        // Starting from RichText and NoButton makes the checks fail if no box appeared for the
        // timer to read.
        Qt::TextFormat format = Qt::RichText;
        QMessageBox::StandardButton preset = QMessageBox::NoButton;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            format = box->textFormat();
            if (QAbstractButton* b = box->defaultButton())
                preset = box->standardButton(b);
            // Escape closes any of these boxes whatever buttons it carries.
            QTest::keyClick(box, Qt::Key_Escape);
        });
        say();
        EXPECT_EQ(format, Qt::PlainText);
        if (i == 3) {
            EXPECT_EQ(preset, QMessageBox::No) << "askDefaultNo";
        }
    }
}

TEST(DialogTalk, ThePleaseWaitWindowShowsTheTextAndCancelIsHeard)
{
    DialogTalk talk;
    // No wait window exists before the first WaitScope.
    EXPECT_EQ(talk.waitForm(), nullptr);
    {
        // The third argument true makes the outer wait show a Cancel button; the caption and
        // Label2 both carry the program name.
        WaitScope outer(talk, QStringLiteral("Reading applicants"), true);
        TMessageForm* form = talk.waitForm();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Merrowind"));
        auto* message = child<QLabel>(form, "Label1");
        EXPECT_EQ(message->text(), QStringLiteral("Reading applicants"));
        EXPECT_EQ(child<QLabel>(form, "Label2")->text(), QStringLiteral("Merrowind"));
        {
            // A nested scope reuses the outer window, and wait() replaces the message in the same
            // label.
            WaitScope inner(talk, QStringLiteral("Reading files"));
            talk.wait(QStringLiteral("Reading file 2"));
            EXPECT_EQ(message->text(), QStringLiteral("Reading file 2"));
        }
        // Ending the inner scope leaves the window open while the outer scope lives.
        EXPECT_TRUE(form->isVisible()) << "the outer wait is still running";
        auto* cancel = child<QPushButton>(form, "CancelBtn");
        ASSERT_TRUE(cancel->isVisible());
        // Reporting progress alone does not set cancelled; only the button click does.
        talk.progress(1, 10);
        EXPECT_FALSE(talk.cancelled());
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_TRUE(talk.cancelled());
    }
    // The window is gone once the outermost scope ends.
    EXPECT_EQ(talk.waitForm(), nullptr);
    {
        WaitScope again(talk, QStringLiteral("Saving"));
        // A new scope clears the earlier cancel, and without the third argument its Cancel button
        // stays hidden.
        EXPECT_FALSE(talk.cancelled()) << "an earlier Cancel is forgotten";
        EXPECT_FALSE(child<QPushButton>(talk.waitForm(), "CancelBtn")->isVisible());
    }
}
