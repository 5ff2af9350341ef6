// Start-up, logon and the main window, with the user played by a script.

#include "access/menurules.h"
#include "common/helpsystem.h"
#include "datastore/migrations.h"
#include "datastore/passwords.h"
#include "datastore/schema.h"
#include "dbfixture.h"
#include "findchild.h"
#include "scriptedtalk.h"
#include "shared/helpfile.h"
#include "shared/operation.h"
#include "shell/application.h"
#include "shell/logonform.h"
#include "shell/mainform.h"
#include "shell/startup.h"
#include "waitfor.h"
#include "widgethelpers.h"

#include <QApplication>
#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

using namespace mw;
using mwtest::child;
using Outcome = Startup::Outcome;

class StartupTest : public mwtest::StoreTest
{
protected:
    // Builds options under which nobody has to be at the screen. The default arguments carry "/s",
    // which turns the splash off. The engine reports 500, there is no network, and the network
    // name is jsmith, so each test changes only what it checks.
    StartupOptions options(const QStringList& args = {QStringLiteral("merrowind"), QStringLiteral("/s")})
    {
        StartupOptions o;
        o.arguments = args;
        o.workingDirectory = m_testDb->scratchDir();
        // The lambda reads the test database's location only when Startup calls it, so the
        // fixture's current store is the one that is opened.
        o.location = [this] { return m_testDb->location(); };
        o.engineVersion = [] { return 500; };
        o.networkPresent = [] { return false; };
        o.networkUserName = [] { return QStringLiteral("jsmith"); };
        // The logon form is filled from typedUser and typedPassword as they stand when the window
        // appears. A test can therefore change them between two Startups, and the click on LoginB
        // then submits them.
        o.showLogon = [this](TLogonForm& form) {
            ++logonShown;
            child<QLineEdit>(&form, "UserNameEdit")->setText(typedUser);
            child<QLineEdit>(&form, "PasswordEdit")->setText(typedPassword);
            QTest::mouseClick(child<QPushButton>(&form, "LoginB"), Qt::LeftButton);
        };
        // Pauses are added up instead of waited out, so the five-second Logins Disabled pause
        // checked at 352 costs no time.
        o.pause = [this](int ms) { paused += ms; };
        return o;
    }
    // The password is stored as passwords::hash gives it, and the display name equals the ID.
    void addUser(const QString& id, const QString& password, int profile)
    {
        sql(QStringLiteral("INSERT INTO users (UserID, UserPassword, UserName, SecurityID) VALUES (?, ?, ?, ?)"),
            {id, passwords::hash(password), id, profile});
    }
    // A profile with just the given rights.
    int profile(const QStringList& rights)
    {
        // The row is named by "Security" and then one column per right, each set true. For
        // example, {"CanImport"} with m_profiles at 0 gives columns "Security, CanImport",
        // placeholders "?, ?" and values {"P1", true}.
        QStringList cols{QStringLiteral("Security")};
        QVariantList values{QStringLiteral("P%1").arg(++m_profiles)};
        for (const QString& r : rights) {
            cols << r;
            values << true;
        }
        sql(QStringLiteral("INSERT INTO security_profiles (%1) VALUES (%2)")
                .arg(cols.join(QStringLiteral(", ")),
                     QStringList(cols.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
            values);
        // The highest SecurityID is taken as the ID of the row just inserted.
        return scalar(QStringLiteral("SELECT MAX(SecurityID) FROM security_profiles")).toInt();
    }

    // Stands in for message boxes: it records what was said and answers questions from the answers
    // queued with answer(). With nothing queued, questions are answered No, as at 211 and 442.
    mwtest::ScriptedTalk talk;
    // Both counters add up across every Startup in one test, so later checks compare running
    // totals such as 1 and then 2.
    int logonShown = 0;
    int paused = 0;
    QString typedUser, typedPassword;
    // Numbers the profiles so that each inserted row gets its own name: P1, P2 and so on.
    int m_profiles = 0;
};

// With only the built-in account, start-up logs on as SUPERVISOR without a logon window. Because
// "/s" is left out, the splash is wanted with 14 steps.
TEST_P(StartupTest, FirstRunSupervisorGoesStraightToTheMainWindow)
{
    Startup s(options({QStringLiteral("merrowind")}), talk);
    ASSERT_EQ(s.start(), Outcome::Running);
    EXPECT_EQ(logonShown, 0);
    EXPECT_EQ(s.data().LoginData.UserID, QStringLiteral("SUPERVISOR"));
    EXPECT_TRUE(s.mainForm()->isVisible());
    EXPECT_TRUE(s.splashWanted());
    EXPECT_EQ(s.splashSteps(), 14);
    EXPECT_TRUE(talk.said().isEmpty());
}

TEST_P(StartupTest, ADatabaseOfAnOlderLayoutIsUpgradedOnlyWhenConfirmed)
{
    // A second database is built at layout 1, so start-up meets a layout older than
    // Schema::Version.
    mwtest::TestDatabase older(GetParam(), 1);
    ASSERT_TRUE(older.ok()) << older.error().toStdString();
    StartupOptions o = options();
    // Captures older by reference. It outlives both Startups below.
    o.location = [&older] { return older.location(); };
    {
        // No answer is queued, so the upgrade question gets No. Start-up fails, the error names
        // the command-line upgrade, and the layout stays at 1.
        Startup refused(o, talk);
        EXPECT_EQ(refused.start(), Outcome::DatabaseFailed);
        ASSERT_EQ(talk.questions().size(), 1);
        EXPECT_TRUE(talk.questions().first().contains(QStringLiteral("Upgrade it to layout")));
        ASSERT_EQ(talk.errors().size(), 1);
        EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("merrowind --upgrade-database")));
        EXPECT_EQ(databaseLayout(older.location()), 1);
    }
    // Clears the first run's record and queues Yes, so the second run upgrades and reports the
    // layouts it went from and to.
    talk.clear();
    talk.answer({true});
    Startup upgraded(o, talk);
    ASSERT_EQ(upgraded.start(), Outcome::Running);
    EXPECT_EQ(talk.informations(),
              QStringList{QStringLiteral("Database Upgraded From Layout 1 To Layout %1").arg(Schema::Version)});
    EXPECT_EQ(databaseLayout(older.location()), Schema::Version);
}

TEST_P(StartupTest, SplashIsSuppressedBySInAnyCase)
{
    // Each of the four spellings, with either leading character and either case, must turn the
    // splash off.
    for (const char* arg : {"/s", "-S", "/S", "-s"}) {
        Startup s(options({QStringLiteral("merrowind"), QLatin1String(arg)}), talk);
        ASSERT_EQ(s.start(), Outcome::Running);
        EXPECT_FALSE(s.splashWanted()) << arg;
    }
}

TEST_P(StartupTest, TheEngineMustReportVersion500OrMore)
{
    StartupOptions o = options();
    // 499 is one below the bound. Start-up stops before any main window exists, which is why
    // mainForm() is null; 500 then passes.
    o.engineVersion = [] { return 499; };
    Startup old(o, talk);
    EXPECT_EQ(old.start(), Outcome::EngineTooOld);
    EXPECT_EQ(old.mainForm(), nullptr);
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral(
                                 "This Applicaion Requires the Borland Database 5.0 Or Higher To Be Installed")});
    o.engineVersion = [] { return 500; };
    Startup current(o, talk);
    EXPECT_EQ(current.start(), Outcome::Running);
}

TEST_P(StartupTest, WithASecondUserTheLogonWindowDecides)
{
    // The user is stored as JSMITH but typed as jsmith, so the user ID matches whatever its case.
    // The password retyped in capitals at 262 is refused, so the password's case counts.
    addUser(QStringLiteral("JSMITH"), QStringLiteral("hr2026"), profile({QStringLiteral("CanApprove")}));
    typedUser = QStringLiteral("jsmith");
    typedPassword = QStringLiteral("hr2026");
    {
        Startup s(options(), talk);
        ASSERT_EQ(s.start(), Outcome::Running);
        EXPECT_EQ(logonShown, 1);
        EXPECT_EQ(s.data().LoginData.UserID, QStringLiteral("JSMITH"));
    }
    typedPassword = QStringLiteral("HR2026");
    Startup wrong(options(), talk);
    EXPECT_EQ(wrong.start(), Outcome::InvalidLogin);
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Access Denied To Merrowind, Invalid Login")});
    // After a refused logon the main window exists but is never shown.
    EXPECT_FALSE(wrong.mainForm()->isVisible());
}

// Three cases run in turn. Auto logon allowed with a network shows no window; no network shows it;
// auto logon forbidden shows it again. logonShown therefore goes 0, 1, 2.
TEST_P(StartupTest, AutomaticLogonUsesTheNetworkNameOnlyWhenAllowedAndPresent)
{
    addUser(QStringLiteral("JSMITH"), QStringLiteral("hr2026"), profile({}));
    sql(QStringLiteral("UPDATE settings SET AllowAutoLogin = ?"), {true});
    StartupOptions o = options();
    o.networkPresent = [] { return true; };
    {
        Startup s(o, talk);
        ASSERT_EQ(s.start(), Outcome::Running);
        EXPECT_EQ(logonShown, 0);
        EXPECT_EQ(s.data().LoginData.UserID, QStringLiteral("JSMITH"));
    }
    o.networkPresent = [] { return false; };
    typedUser = QStringLiteral("JSMITH");
    typedPassword = QStringLiteral("hr2026");
    {
        Startup s(o, talk);
        ASSERT_EQ(s.start(), Outcome::Running);
        EXPECT_EQ(logonShown, 1) << "without a network the window is always shown";
    }
    sql(QStringLiteral("UPDATE settings SET AllowAutoLogin = ?"), {false});
    o.networkPresent = [] { return true; };
    Startup s(o, talk);
    ASSERT_EQ(s.start(), Outcome::Running);
    EXPECT_EQ(logonShown, 2);
}

// The person at the workstation is the account the program runs as: what the
// environment says is not asked.
TEST_P(StartupTest, AutomaticLogonTakesTheAccountNotTheEnvironment)
{
    // The account the process runs under, upper-cased to match stored IDs. It must differ from
    // ADMIN, or the spoofed environment could not be told apart from the account.
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    const QString me = QString::fromLocal8Bit(account->pw_name).toUpper();
    ASSERT_NE(me, QStringLiteral("ADMIN"));
    addUser(QStringLiteral("ADMIN"), QStringLiteral("secret"), profile({QStringLiteral("CanAddUsers")}));
    sql(QStringLiteral("UPDATE settings SET AllowAutoLogin = ?"), {true});
    // Each variable set before the test is saved and put back at scope end, and each one that was
    // unset is unset again. Later tests therefore see the environment as it was.
    struct Spoofed // the environment names ADMIN while the test runs
    {
        QHash<QByteArray, QByteArray> saved;
        Spoofed()
        {
            for (const char* name : {"NWUSERNAME", "USER", "LOGNAME"}) {
                if (qEnvironmentVariableIsSet(name))
                    saved.insert(name, qgetenv(name));
                qputenv(name, "ADMIN");
            }
        }
        ~Spoofed()
        {
            for (const char* name : {"NWUSERNAME", "USER", "LOGNAME"}) {
                if (saved.contains(name))
                    qputenv(name, saved.value(name));
                else
                    qunsetenv(name);
            }
        }
    } spoofed;
    StartupOptions o = options();
    o.networkPresent = [] { return true; };
    // With no name function, Startup finds the user name itself. The test requires that to be the
    // account, not NWUSERNAME, USER or LOGNAME.
    o.networkUserName = nullptr; // the program's own
    {
        // The account has no user row yet, so the logon window is shown with empty fields and the
        // logon fails. Taking ADMIN from the environment would have given Running instead.
        Startup s(o, talk);
        EXPECT_EQ(s.start(), Outcome::InvalidLogin) << "logged on as ADMIN without a password";
        EXPECT_EQ(logonShown, 1);
    }
    // Once the account has a row, automatic logon succeeds without another window, so logonShown
    // stays at 1.
    addUser(me, QStringLiteral("mine"), profile({}));
    Startup s(o, talk);
    ASSERT_EQ(s.start(), Outcome::Running);
    EXPECT_EQ(logonShown, 1);
    EXPECT_EQ(s.data().LoginData.UserID, me);
}

TEST_P(StartupTest, DeniedLoginsStopOrdinaryUsersButNotAdministrators)
{
    addUser(QStringLiteral("CLERK"), QStringLiteral("c"), profile({QStringLiteral("CanImport")}));
    addUser(QStringLiteral("BOSS"), QStringLiteral("b"), profile({QStringLiteral("CanChangeGeneral")}));
    // AllowLogin set true is the state in which logins are denied, as the test name and the
    // LoginsDisabled outcome show.
    sql(QStringLiteral("UPDATE settings SET AllowLogin = ?"), {true});
    typedUser = QStringLiteral("clerk");
    typedPassword = QStringLiteral("c");
    {
        Startup s(options(), talk);
        EXPECT_EQ(s.start(), Outcome::LoginsDisabled);
        EXPECT_EQ(paused, 5000);
        EXPECT_TRUE(talk.said().isEmpty()) << "no message box, only the Logins Disabled window";
    }
    typedUser = QStringLiteral("boss");
    typedPassword = QStringLiteral("b");
    Startup s(options(), talk);
    ASSERT_EQ(s.start(), Outcome::Running);
    // An administrator with CanChangeGeneral gets in, but sees the warning, and the logout timer
    // is not started.
    EXPECT_TRUE(child<QLabel>(s.mainForm(), "WarningLabel")->isVisibleTo(s.mainForm()));
    EXPECT_FALSE(child<QTimer>(s.mainForm(), "Timer1")->isActive()) << "administrators are not timed out";
}

TEST_P(StartupTest, MenuFollowsRightsAndSettings)
{
    // Both users share the password x. The first lacks CanImport, the second has it, and
    // InformUsers changes at 393 for the last run.
    addUser(QStringLiteral("NOIMPORT"), QStringLiteral("x"), profile({QStringLiteral("CanApprove")}));
    addUser(QStringLiteral("IMPORTER"), QStringLiteral("x"), profile({QStringLiteral("CanImport")}));
    typedPassword = QStringLiteral("x");
    typedUser = QStringLiteral("noimport");
    {
        // The built-in viewer offers the review of new applications.
        Startup s(options(), talk);
        ASSERT_EQ(s.start(), Outcome::Running);
        s.mainForm()->FormActivate();
        // Under the default options the PDF viewer counts as available, so ReviewNew1 is shown.
        EXPECT_TRUE(child<QAction>(s.mainForm(), "ReviewNew1")->isVisible());
    }
    {
        StartupOptions o = options();
        // The same user again, this time without a viewer, which hides ReviewNew1. Without
        // CanImport, Export1 and the administrative commands are disabled.
        o.pdfViewerAvailable = [] { return false; };
        Startup s(o, talk);
        ASSERT_EQ(s.start(), Outcome::Running);
        TMainForm& m = *s.mainForm();
        m.FormActivate();
        EXPECT_FALSE(child<QAction>(&m, "Export1")->isEnabled());
        for (const char* name : {"SendNotifyList1", "ResendNotifyList1", "ResendNotifyListToGroup1", "PackDatabase1",
                                 "SettingsGeneral1", "AdministratorSettings1", "Security1", "MerrowindHelp1"})
            EXPECT_FALSE(child<QAction>(&m, name)->isEnabled()) << name;
        for (const char* name : {"New1", "PersonalData1", "JobData1", "Exit1", "ScanActivity1", "PrinterSettings1"})
            EXPECT_TRUE(child<QAction>(&m, name)->isEnabled()) << name;
        EXPECT_FALSE(child<QAction>(&m, "ReviewNew1")->isVisible()) << "no PDF viewer";
        // For an ordinary user the timer runs, unlike the administrator's at 360.
        EXPECT_TRUE(child<QTimer>(&m, "Timer1")->isActive());
        EXPECT_EQ(m.helpTopic(QStringLiteral("PackDatabase1")), 4750);
    }
    // With InformUsers off, the notify-list commands stay disabled even for a user whose profile
    // enables Export1. New1 is disabled for this profile as well.
    sql(QStringLiteral("UPDATE settings SET InformUsers = ?"), {false});
    typedUser = QStringLiteral("importer");
    Startup s(options(), talk);
    ASSERT_EQ(s.start(), Outcome::Running);
    TMainForm& m = *s.mainForm();
    m.FormActivate();
    EXPECT_TRUE(child<QAction>(&m, "Export1")->isEnabled());
    EXPECT_TRUE(child<QAction>(&m, "ApplicantsOnly1")->isEnabled());
    for (const char* name : {"SendNotifyList1", "ResendNotifyList1", "ResendNotifyListToGroup1"})
        EXPECT_FALSE(child<QAction>(&m, name)->isEnabled()) << name;
    EXPECT_FALSE(child<QAction>(&m, "New1")->isEnabled());
}

// Every command the menu rules name is in the main window's menu, and activating
// the window gives each the state the rules give it.
TEST(MainFormMenu, HoldsEveryCommandTheRulesNameAndAppliesThem)
{
    // A default TMerrowindData has no rights, and a HelpSystem with an empty path finds no help.
    // The menu's state then depends on the rules alone.
    TMerrowindData data; // a user without rights; the menu needs no database
    HelpSystem help{QString()};
    mwtest::ScriptedTalk talk;
    TMainForm m(data, help, talk);
    m.pdfViewerAvailable = [] { return false; };
    m.FormActivate();

    MenuContext context;
    context.rights = data.SecurityData;
    context.informUsers = data.SystemInfo.InformUsers;
    const QStringList names = ruledMenuCommands();
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QAction* action = nullptr;
        // If child throws for a missing command, the failure is recorded, action stays null, and
        // the loop goes on to the next name.
        EXPECT_NO_THROW(action = child<QAction>(&m, qPrintable(name)));
        if (!action)
            continue;
        // The state expected for each command comes from the same rules function and the same
        // context that the window uses.
        const MenuCommandState state = menuCommandState(name, context);
        EXPECT_EQ(action->isEnabled(), state.enabled);
        EXPECT_EQ(action->isVisible(), state.visible);
    }
}

TEST_P(StartupTest, ProcessMenuCommandsAskBeforeTheyChangeAnything)
{
    Startup s(options(), talk);
    ASSERT_EQ(s.start(), Outcome::Running);
    TMainForm& m = *s.mainForm();
    m.FormActivate();
    // No answers are queued, so each confirmation gets No and nothing is processed.
    for (const char* name : {"ProcessRIF1", "NotRehirableExpiredDates1", "ProcessNotRehirable1",
                             "MarkOldApplicantsAsReviewed1", "PackDatabase1"})
        child<QAction>(&m, name)->trigger(); // answered No
    EXPECT_EQ(talk.questions(),
              (QStringList{QStringLiteral("Are You Sure You Want To Removed Expired RIF Flags?"),
                           QStringLiteral("Are You Sure You Want To Removed Expired Not Rehirable Flags?"),
                           QStringLiteral("Are You Sure You Want To Process The Not Rehirable Flags?"),
                           QStringLiteral("Are You Sure You Want To Mark Old Applicants As Reviewed?"),
                           QStringLiteral("Are You Sure You Want To Pack Database")}));
    // Exactly five records, each one a question, show that no command did or reported anything
    // after its No.
    EXPECT_EQ(talk.said().size(), 5) << "nothing but the questions";
}

TEST_P(StartupTest, TheTimerEndsAnOrdinaryUsersProgramWhenLoginsAreDenied)
{
    addUser(QStringLiteral("CLERK"), QStringLiteral("c"), profile({}));
    typedUser = QStringLiteral("clerk");
    typedPassword = QStringLiteral("c");
    Startup s(options(), talk);
    ASSERT_EQ(s.start(), Outcome::Running);
    TMainForm& m = *s.mainForm();
    int ended = 0;
    // Ending the program is replaced with a counter, so the test process keeps running.
    m.endProgram = [&ended] { ++ended; };
    m.Timer1Timer();
    EXPECT_EQ(ended, 0);
    // The first tick with logins allowed ends nothing. Once AllowLogin is true, the next tick ends
    // the program.
    sql(QStringLiteral("UPDATE settings SET AllowLogin = ?"), {true});
    m.Timer1Timer();
    EXPECT_EQ(ended, 1);

    // Under a running operation the timer's check waits: the operation's windows and
    // settings stay; the check comes once the operation has ended.
    ended = 0;
    auto* timer = child<QTimer>(&m, "Timer1");
    int fired = 0;
    QObject::connect(timer, &QTimer::timeout, &m, [&fired] { ++fired; });
    // A real 1 ms timer, with a second slot counting its timeouts, shows that the timer keeps
    // firing during the operation. AllowLogin is still true from 464.
    timer->start(1);
    mwtest::ScriptedTalk busy;
    busy.answer({true});
    // busy answers Yes to the confirmation, so the body runs. The body waits for three timeouts
    // and requires that nothing has ended yet.
    mw::runOperation(busy, {QStringLiteral("Are You Sure You Want To Wait?"), QStringLiteral("Please Wait"), true,
                            [&](mw::UserTalk&) {
                                EXPECT_TRUE(mwtest::waitFor([&] { return fired >= 3; }, "the timer, three times"));
                                EXPECT_EQ(ended, 0) << "ended under a running operation";
                                return mw::OperationResult::done();
                            }});
    // The check deferred during the operation runs exactly once after it returns.
    EXPECT_EQ(ended, 1) << "checked once, right after the operation";
    timer->stop();
}

// Another copy cleared this one's session (its machine slept): the main window
// says so once the heartbeat finds out.
TEST_P(StartupTest, WhenLoginsAreDeniedTheWindowsCloseWithoutStoringWhatIsBeingTyped)
{
    addUser(QStringLiteral("CLERK"), QStringLiteral("c"), profile({QStringLiteral("CanEditApplicantData")}));
    // One applicant, whose address is typed over at 506 but never saved.
    sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, Address1) VALUES (?, ?, ?)"),
        {QStringLiteral("00009001"), QStringLiteral("MOORE, MATTHEW"), QStringLiteral("1 OAK")});
    typedUser = QStringLiteral("clerk");
    typedPassword = QStringLiteral("c");
    Startup s(options(), talk);
    ASSERT_EQ(s.start(), Outcome::Running);
    TMainForm& m = *s.mainForm();
    child<QAction>(&m, "PersonalData1")->trigger();
    auto* window = m.findChild<QWidget*>(QStringLiteral("ApplicantForm"));
    ASSERT_TRUE(window && window->isVisible());
    auto* address = child<QLineEdit>(window, "Address1Edit");
    ASSERT_TRUE(address->isEnabled());
    address->setFocus();
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("12 ELM"));

    // The program's end, without leaving the tests' event loop: its windows close.
    int ended = 0;
    // The program's end, as the test stands it in, closes every window and counts the call.
    m.endProgram = [&ended] {
        QApplication::closeAllWindows();
        ++ended;
    };
    sql(QStringLiteral("UPDATE settings SET AllowLogin = ?"), {true});
    m.Timer1Timer();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(window->isVisible());
    // The stored address is still the original, so closing the window did not save the edit. No
    // error box was raised along the way either.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Address1 FROM applicants")).toString(), QStringLiteral("1 OAK"));
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
}

TEST_P(StartupTest, TheMainWindowTellsWhenAnotherCopyTookThisOneForClosed)
{
    Startup s(options(), talk);
    ASSERT_EQ(s.start(), Outcome::Running);
    // Shortens the staleness limit so that the heartbeat soon notices that the session rows are
    // gone.
    s.data().sessions().setStaleAfter(400);
    talk.clear();
    // Deleting every session row is how another copy clearing this one looks from here. Exactly
    // one information message must follow.
    sql(QStringLiteral("DELETE FROM mw_sessions"));
    ASSERT_TRUE(mwtest::waitFor([&] { return !talk.said().isEmpty(); }, "the heartbeat's message"));
    ASSERT_EQ(talk.said().size(), 1);
    EXPECT_EQ(talk.said().first().kind, mwtest::ScriptedTalk::Said::Information);
    EXPECT_EQ(talk.said().first().text, TMerrowindData::takenForClosedText());
}

// The counts are of everything stored, whatever the windows' filters, and follow
// the changes an operation makes once it has read the tables again.
TEST_P(StartupTest, StatusBarCountsUseThousandsSeparatorsAndFollowTheChanges)
{
    {
        // All 1234 inserts share one transaction. The count shows the thousands separator:
        // "1,234".
        Transaction tx(data->database());
        for (int i = 1; i <= 1234; ++i)
            sql(QStringLiteral("INSERT INTO applicants (ApplicantID) VALUES (?)"), {QString::number(i)});
        tx.commit();
    }
    Startup s(options(), talk);
    ASSERT_EQ(s.start(), Outcome::Running);
    EXPECT_EQ(s.mainForm()->statusText(1), QStringLiteral("Applicants: 1,234"));
    EXPECT_EQ(s.mainForm()->statusText(2), QStringLiteral("Requisitions: 0"));
    // Field 3 names the logged-on user; only its prefix is checked.
    EXPECT_TRUE(s.mainForm()->statusText(3).startsWith(QLatin1String("User: "))) << "who is logged on";

    // An import stores past the tables, then reads them again.
    sql(QStringLiteral("INSERT INTO applicants (ApplicantID) VALUES (?)"), {QStringLiteral("x")});
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber) VALUES (?)"), {QStringLiteral("R1")});
    // A filter on the window's table must not change the count, which covers everything stored.
    s.data().ApplicantTable.setFiltered(true); // a window's filter does not change the count
    s.data().RefreshTables();
    // Waits instead of reading at once, because the count is expected to follow the refresh rather
    // than appear immediately.
    EXPECT_TRUE(mwtest::waitForValue([&] { return s.mainForm()->statusText(1); }, QStringLiteral("Applicants: 1,235"),
                                     "the count after the change"));
    EXPECT_EQ(s.mainForm()->statusText(2), QStringLiteral("Requisitions: 1"));
}

// The help is found beside the database as well as in the working directory;
// without it the Help menu says where it was looked for. Help > About names the
// version, the database and its layout.
TEST_P(StartupTest, HelpIsFoundBesideTheDatabaseAndAboutNamesTheDatabase)
{
    // A working directory without the help file, so the Help menu has to report where it looked.
    QTemporaryDir elsewhere; // started from a folder without the help file
    ASSERT_TRUE(elsewhere.isValid());
    StartupOptions o = options();
    o.workingDirectory = elsewhere.path();
    const DatabaseLocation location = m_testDb->location();
    const bool sqlite = location.dialect == Dialect::SQLite;
    {
        Startup s(o, talk);
        ASSERT_EQ(s.start(), Outcome::Running);
        s.mainForm()->FormActivate();
        EXPECT_FALSE(child<QAction>(s.mainForm(), "MerrowindHelp1")->isEnabled());
        const QAction* missing = child<QAction>(s.mainForm(), "HelpMissing1");
        EXPECT_TRUE(missing->isVisible());
        EXPECT_TRUE(missing->text().startsWith(QLatin1String("No help: Merrowind.hlp is not ")));
        EXPECT_TRUE(missing->text().contains(elsewhere.path())) << missing->text().toStdString();
        // The folder beside the database is named only for SQLite, since a server database has no
        // folder.
        EXPECT_EQ(missing->text().contains(QLatin1String("beside the database")), sqlite);
        EXPECT_TRUE(
            missing->text().contains(QStringLiteral("in the installed data folder (%1)").arg(installedDataDirectory())))
            << missing->text().toStdString();

        talk.clear();
        // About, triggered here, must give one information naming the version, the database kind
        // and the layout.
        child<QAction>(s.mainForm(), "About1")->trigger();
        ASSERT_EQ(talk.informations().size(), 1);
        const QString about = talk.informations().first();
        EXPECT_TRUE(about.startsWith(QLatin1String("Merrowind " MERROWIND_VERSION "\n"))) << about.toStdString();
        EXPECT_TRUE(about.contains(sqlite ? QLatin1String("Database: SQLite") : QLatin1String("Database: PostgreSQL")));
        EXPECT_TRUE(about.contains(QStringLiteral("Layout version: %1").arg(Schema::Version)));
    }
    if (!sqlite)
        return; // a database on a server has no folder to hold the help
    // With the help file copied beside the SQLite database, Help is enabled. The file is then read
    // from the database's directory.
    ASSERT_TRUE(mwtest::copyHelpFile(location.directory));
    Startup s(o, talk);
    ASSERT_EQ(s.start(), Outcome::Running);
    s.mainForm()->FormActivate();
    EXPECT_TRUE(child<QAction>(s.mainForm(), "MerrowindHelp1")->isEnabled());
    EXPECT_FALSE(child<QAction>(s.mainForm(), "HelpMissing1")->isVisible());
    EXPECT_EQ(QFileInfo(s.help().filePath()).absolutePath(), QFileInfo(location.directory).absoluteFilePath());
}

TEST_P(StartupTest, AMissingDatabaseIsReportedAndNothingStarts)
{
    StartupOptions o = options();
    // A path inside the scratch folder that holds nothing, so opening fails with a single "does
    // not exist" error.
    o.location = [this] { return DatabaseLocation::parse(m_testDb->scratchDir() + QStringLiteral("/none")); };
    Startup s(o, talk);
    EXPECT_EQ(s.start(), Outcome::DatabaseFailed);
    ASSERT_EQ(talk.errors().size(), 1);
    EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("does not exist")));
}

// Runs every StartupTest once per database backend. GetParam() at 206 is that backend.
MW_INSTANTIATE_BACKENDS(StartupTest);

TEST(Application, ATableErrorInAHandlerIsShownAndTheProgramGoesOn)
{
    // Messages are routed to a local talk. A DbError thrown from a click handler must be shown as
    // an error while the program keeps running.
    auto* app = static_cast<MerrowindApplication*>(QCoreApplication::instance());
    mwtest::ScriptedTalk talk;
    app->setTalk(&talk);
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked,
                     [] { throw DbError(QStringLiteral("Record locked by another user.\nTable: Applican.db")); });
    QTest::mouseClick(&button, Qt::LeftButton);
    // Unhooks the talk before it is destroyed at the end of the test, so later tests never reach a
    // dead object.
    app->setTalk(nullptr);
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Record locked by another user.\nTable: Applican.db")});
}
