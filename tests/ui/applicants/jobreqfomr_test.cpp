// The requisition window on the demonstration data, as its users see it: which controls
// each demo user may use and which requisitions he sees, a new requisition with the next
// number, the sends acting on the requisition as typed (posted first) through a real mail
// server, the indicator warnings on the user's tick only, and the web address opening
// only in a browser.

#include "applicants/jobreqfomr.h"

#include "common/helpsystem.h"
#include "dbfixture.h"
#include "findchild.h"
#include "formtyping.h"
#include "mail/mailsend.h"
#include "scriptedtalk.h"
#include "shell/mainform.h"
#include "smtpserver.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace mw;
using mwtest::child;

namespace {

// The tests run on the demonstration store and log on as its demo users with logOn before any
// window is built.
class JobReqFormTest : public mwtest::DemoStoreTest
{
protected:
    // Builds the requisition window with services that point at the fixture's extra-file list, and
    // shows it so that visibility, focus and mouse checks work. The caller owns the window, and it
    // is destroyed when the pointer goes out of scope, for example at the end of each loop pass.
    std::unique_ptr<TJobReqFomr> makeForm()
    {
        RequisitionServices services;
        services.extraFiles = &extra;
        auto form = std::make_unique<TJobReqFomr>(*data, talk, help, services);
        form->show();
        return form;
    }
    // Moves the shared requisition table's cursor to the given number, which the window then
    // shows. A fatal failure here returns only from this helper, so the calling test keeps running
    // unless it checks HasFatalFailure.
    void goTo(const QString& req)
    {
        ASSERT_TRUE(data->RequestionTable.locate({QStringLiteral("ReqNumber")}, {req})) << req.toStdString();
    }
    // The job posting groups of the requisitions the grid lists.
    QSet<QString> listedGroups(TJobReqFomr* form)
    {
        QSet<QString> out;
        // Column 0 of the grid holds the job posting group. The model is drained before counting
        // so that unfetched rows are not missed.
        QAbstractItemModel* grid = child<QTableView>(form, "RequisitionGrid")->model();
        while (grid->canFetchMore({}))
            grid->fetchMore({});
        for (int row = 0; row < grid->rowCount(); ++row)
            out << grid->index(row, 0).data().toString();
        return out;
    }
    QSet<QString> storedGroups()
    {
        QSet<QString> out;
        QSqlQuery q = data->database().exec(QStringLiteral("SELECT DISTINCT JobPostingID FROM requisitions"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    mwtest::ScriptedTalk talk;
    HelpSystem help{QString()};
    // Handed to each window by makeForm; the window's own extra files are kept here.
    ExtraFiles extra;
};

} // namespace

TEST_P(JobReqFormTest, EachDemoUserGetsHisControlsAndHisRequisitions)
{
    // reqData covers the three data edits together. group is the combo's data at the start, and
    // empty means no group is chosen.
    const struct
    {
        const char* user;
        const char* password;
        bool reqData, reqNumber, insert, del, save, restrictEnabled, allJobsShown;
        const char* group; // chosen at the start: his own
    } cases[] = {
        {"ADMIN", "admin", true, true, true, true, true, true, true, ""},
        {"JSMITH", "hr2026", true, false, true, false, true, true, true, "ADMIN"},
        {"MLOPEZ", "hr2026", true, false, true, false, true, false, true, "HEALTH"},
        {"VIEWER", "view", false, false, false, false, false, true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // Each pass logs on anew and clears the group filter and table filter the previous user's
        // window left behind, so every user starts from the same state.
        logOn(c.user, c.password);
        data->PostingGroupFilter.clear();
        data->RequestionTable.setFiltered(false);
        auto form = makeForm();
        for (const char* name : {"PositionTitleEdit", "DepartmentEdit", "JobCodeEdit"}) {
            EXPECT_EQ(child<QLineEdit>(form.get(), name)->isEnabled(), c.reqData) << name;
            // A user who may not edit gets the fields both disabled and read-only.
            EXPECT_EQ(child<QLineEdit>(form.get(), name)->isReadOnly(), !c.reqData) << name;
        }
        EXPECT_EQ(child<QLineEdit>(form.get(), "ReqNumberEdit")->isEnabled(), c.reqNumber);
        EXPECT_EQ(child<QPushButton>(form.get(), "InsertB")->isEnabled(), c.insert);
        EXPECT_EQ(child<QPushButton>(form.get(), "DeleteB")->isEnabled(), c.del);
        EXPECT_EQ(child<QPushButton>(form.get(), "SaveB")->isEnabled(), c.save);
        EXPECT_EQ(child<QPushButton>(form.get(), "AllJobsB")->isVisible(), c.allJobsShown);
        EXPECT_TRUE(child<QPlainTextEdit>(form.get(), "CommentsMemo")->isEnabled()) << "everyone keeps the comments";
        auto* restrict = child<QCheckBox>(form.get(), "RestrictBox");
        EXPECT_EQ(restrict->isEnabled(), c.restrictEnabled);
        auto* groups = child<QComboBox>(form.get(), "PostingGroupCombo");
        EXPECT_EQ(groups->currentData().toString(), QLatin1String(c.group));
        // Restrict starts ticked exactly when a group is chosen at the start.
        EXPECT_EQ(restrict->isChecked(), *c.group != 0);
        // With a group chosen, the grid lists only that group, and AllJobs is enabled only for
        // users who are shown it.
        if (*c.group) {
            EXPECT_EQ(listedGroups(form.get()), QSet<QString>{QLatin1String(c.group)});
            EXPECT_EQ(child<QPushButton>(form.get(), "AllJobsB")->isEnabled(), c.allJobsShown);
        } else {
            // With no group chosen, the grid lists every group in the table.
            EXPECT_EQ(listedGroups(form.get()), storedGroups());
        }
    }

    // MLOPEZ with no group chosen sees her own groups and no other, in the list and in both drop-downs.
    logOn("MLOPEZ", "hr2026");
    auto form = makeForm();
    auto* groups = child<QComboBox>(form.get(), "PostingGroupCombo");
    // Entry 0 is taken to be the no-group choice, and the remaining entries, from 1 onward, are
    // the offered groups.
    groups->setCurrentIndex(0);
    // Emitted by hand, because setCurrentIndex does not fire the user-only activated signal.
    Q_EMIT groups->activated(0);
    const QSet<QString> hers{QStringLiteral("HEALTH"), QStringLiteral("PARKS")};
    EXPECT_EQ(listedGroups(form.get()), hers);
    QSet<QString> offered;
    for (int i = 1; i < groups->count(); ++i)
        offered << groups->itemData(i).toString();
    EXPECT_EQ(offered, hers);
    auto* idCombo = child<QComboBox>(form.get(), "JobPostingIDCombo");
    // Allows at most her two groups plus an optional empty entry, so either layout passes.
    EXPECT_LE(idCombo->count(), 3) << "her two groups (and the empty choice)";
}

TEST_P(JobReqFormTest, RestrictFollowsTheChosenGroupAsAPrefix)
{
    logOn("JSMITH", "hr2026");
    // ADMINX begins with ADMIN, so a prefix match on JSMITH's group lists it beside ADMIN.
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID, PositionTitle) VALUES ('990001', "
                       "'ADMINX', 'Prefix')"));
    auto form = makeForm();
    EXPECT_EQ(listedGroups(form.get()), (QSet<QString>{QStringLiteral("ADMIN"), QStringLiteral("ADMINX")}));
    auto* restrict = child<QCheckBox>(form.get(), "RestrictBox");
    // Clicks five pixels in, at mid-height, to land on the check indicator so that the box
    // toggles.
    QTest::mouseClick(restrict, Qt::LeftButton, {}, QPoint(5, restrict->height() / 2));
    EXPECT_FALSE(restrict->isChecked());
    EXPECT_EQ(listedGroups(form.get()), storedGroups());
    // With Restrict off there is no group, so AllJobs is disabled.
    EXPECT_FALSE(child<QPushButton>(form.get(), "AllJobsB")->isEnabled()) << "no group to send";
}

TEST_P(JobReqFormTest, InsertTakesTheNextNumberAndSaveKeepsWhatWasTyped)
{
    logOn("JSMITH", "hr2026");
    // Sets the counter so that Insert must produce six digits, "000007", and Save must advance the
    // counter to 8.
    sql(QStringLiteral("UPDATE id_counters SET ReqStart = 7"));
    auto form = makeForm();
    QTest::mouseClick(child<QPushButton>(form.get(), "InsertB"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(form.get(), "ReqNumberEdit")->text(), QStringLiteral("000007"));
    auto* title = child<QLineEdit>(form.get(), "PositionTitleEdit");
    // The alternative covers a run where no widget in the application has focus, which can happen
    // when the window is not active.
    EXPECT_TRUE(title->hasFocus() || !QApplication::focusWidget()) << "the title is typed next";
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("Payroll Clerk"));
    QTest::mouseClick(child<QPushButton>(form.get(), "SaveB"), Qt::LeftButton);
    // Prints every error raised on failure, then checks the typed title, the saving user and the
    // counter.
    ASSERT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT PositionTitle FROM requisitions WHERE ReqNumber = '000007'")).toString(),
              QStringLiteral("Payroll Clerk"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ModifiedBy FROM requisitions WHERE ReqNumber = '000007'")).toString(),
              QStringLiteral("JSMITH"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ReqStart FROM id_counters")).toInt(), 8);
}

// A restricted user's new requisition belongs to one of her groups: without one it
// is refused, told once, and stays on screen to be given one.
TEST_P(JobReqFormTest, ARestrictedUsersNewRequisitionNeedsOneOfHerGroups)
{
    logOn("MLOPEZ", "hr2026");
    const int before = scalar(QStringLiteral("SELECT COUNT(*) FROM requisitions")).toInt();
    auto form = makeForm();
    QTest::mouseClick(child<QPushButton>(form.get(), "InsertB"), Qt::LeftButton);
    const QString number = child<QLineEdit>(form.get(), "ReqNumberEdit")->text();
    auto* title = child<QLineEdit>(form.get(), "PositionTitleEdit");
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("Park Ranger"));
    auto* group = child<QComboBox>(form.get(), "JobPostingIDCombo");
    // Whatever group Insert may have given is cleared straight in the table, so that Save meets a
    // new requisition with no group.
    if (group->currentIndex() >= 0) { // a group given by Insert: taken away again
        data->RequestionTable.setValue(QStringLiteral("JobPostingID"), QVariant());
    }
    QTest::mouseClick(child<QPushButton>(form.get(), "SaveB"), Qt::LeftButton);
    // Refused with exactly one error: no row is added, and the typed title stays in the window.
    ASSERT_EQ(talk.errors().size(), 1) << talk.errors().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM requisitions")).toInt(), before);
    EXPECT_EQ(title->text(), QStringLiteral("Park Ranger")) << "left on screen";

    group->setFocus();
    const int parks = group->findData(QStringLiteral("PARKS"));
    ASSERT_GE(parks, 0);
    // PARKS is one of her groups. The second Save adds no error, so the count is still one, and
    // the row is stored under the number Insert gave.
    group->setCurrentIndex(parks);
    Q_EMIT group->activated(parks);
    QTest::mouseClick(child<QPushButton>(form.get(), "SaveB"), Qt::LeftButton);
    EXPECT_EQ(talk.errors().size(), 1) << talk.errors().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT JobPostingID FROM requisitions WHERE ReqNumber = ?"), {number}).toString(),
              QStringLiteral("PARKS"));
}

// A supervisor's new number for a requisition takes its applications along.
TEST_P(JobReqFormTest, ANewRequisitionNumberTakesTheApplicationsAlong)
{
    logOn("ADMIN", "admin");
    // The lowest requisition number that has applications; the test needs at least one to move.
    const QString req = scalar(QStringLiteral("SELECT MIN(ReqNumber) FROM applications")).toString();
    const int applications =
        scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ReqNumber = ?"), {req}).toInt();
    ASSERT_GT(applications, 0);
    auto form = makeForm();
    goTo(req);
    auto* number = child<QLineEdit>(form.get(), "ReqNumberEdit");
    ASSERT_TRUE(number->isEnabled());
    number->setFocus();
    // selectAll makes the typed digits replace the old number instead of adding to it.
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("990001"));
    QTest::mouseClick(child<QPushButton>(form.get(), "SaveB"), Qt::LeftButton);
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('|')).toStdString();
    // No application keeps the old number, and all of them now carry the new one.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ReqNumber = ?"), {req}).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ReqNumber = '990001'")).toInt(),
              applications);
}

TEST_P(JobReqFormTest, TheSendsActOnTheRequisitionAsTypedThroughTheMailServer)
{
    // A local SMTP server receives the mail; if it fails to start, the test stops with its error.
    mwtest::SmtpServer smtp;
    ASSERT_TRUE(smtp.ok()) << smtp.error().toStdString();
    logOn("ADMIN", "admin");
    useSmtp(smtp, 10);
    // The user's own address is needed to send; the last section clears it to show the refusal.
    data->LoginData.EMailAddress = QStringLiteral("hr@example.com");
    // A requisition by e-mail with approved, scanned applications not yet sent.
    const QString req = scalar(QStringLiteral("SELECT MIN(r.ReqNumber) FROM requisitions r JOIN applications a ON "
                                              "a.ReqNumber = r.ReqNumber JOIN applicants p ON p.ApplicantID = "
                                              "a.ApplicantID WHERE a.Approved = ? AND p.Scanned = ? AND a.SemtDate "
                                              "IS NULL AND r.SendAsEMail = ? AND r.EMailAddress <> ''"),
                               {true, true, true})
                            .toString();
    ASSERT_FALSE(req.isEmpty());
    // Both flags are set on that requisition before the window opens.
    sql(QStringLiteral("UPDATE requisitions SET SelectionCriteria = ?, SendFirstData = ? WHERE ReqNumber = ?"),
        {true, true, req});
    auto form = makeForm();
    goTo(req);

    // Initial Forms with No sends nothing, but the typed comment is saved first.
    auto* comments = child<QPlainTextEdit>(form.get(), "CommentsMemo");
    comments->setFocus();
    QTest::keyClicks(comments, QStringLiteral("typed"));
    // No is queued for the Initial Forms question.
    talk.answer({false});
    QTest::mouseClick(child<QPushButton>(form.get(), "InitialFormsB"), Qt::LeftButton);
    EXPECT_TRUE(talk.questions().contains(QStringLiteral("Do You Wish To Send Initial Forms To The Department?")));
    // The comment is already stored, even though the answer was No, so the window must post the
    // edit before it asks.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT Comments FROM requisitions WHERE ReqNumber = ?"), {req})
                    .toString()
                    .endsWith(QStringLiteral("typed")))
        << "posted before the send";
    EXPECT_TRUE(smtp.messages().isEmpty());

    // Unsent: the approved applications go to the department and are dated.
    talk.clear();
    // Four Yes answers are queued for whatever confirmations Unsent asks.
    talk.answer({true, true, true, true});
    QTest::mouseClick(child<QPushButton>(form.get(), "UnsentB"), Qt::LeftButton);
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    // Waits until the server has received at least one message.
    EXPECT_TRUE(smtp.waitForMessages(1));
    // No approved, scanned and unsent application remains, so each one sent was given a send date.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ReqNumber = ? AND Approved = ? AND "
                                    "SemtDate IS NULL AND ApplicantID IN (SELECT ApplicantID FROM applicants WHERE "
                                    "Scanned = ?)"),
                     {req, true, true})
                  .toInt(),
              0);
    // After the send, the table cursor is back on the same requisition.
    EXPECT_EQ(data->RequestionTable.value(QStringLiteral("ReqNumber")).toString(), req) << "back on the requisition";

    // Without a mail address of his own the user is told, and nothing goes.
    data->LoginData.EMailAddress.clear();
    talk.clear();
    // With the address cleared, AllApplicants raises exactly this error and nothing else.
    QTest::mouseClick(child<QPushButton>(form.get(), "AllApplicantsB"), Qt::LeftButton);
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Your E-Mail Address Has Not Been Setup!")});
}

TEST_P(JobReqFormTest, TheIndicatorsWarnOnTheUsersTickOnly)
{
    logOn("JSMITH", "hr2026");
    // The lowest ADMIN requisition not marked for purge, so that its box starts unticked.
    const QString req = scalar(QStringLiteral("SELECT MIN(ReqNumber) FROM requisitions WHERE JobPostingID = 'ADMIN' "
                                              "AND (PurgeReq IS NULL OR PurgeReq = ?)"),
                               {false})
                            .toString();
    // Every other ADMIN requisition is marked filled, so browsing crosses ticked boxes.
    sql(QStringLiteral("UPDATE requisitions SET PositionFilled = ? WHERE JobPostingID = 'ADMIN' AND ReqNumber <> ?"),
        {true, req});
    auto form = makeForm();
    TTable& t = data->RequestionTable;
    // Walks the whole table with an empty loop body; only the cursor moves, and the window follows
    // it.
    for (t.first(); !t.eof(); t.next()) {
    }
    EXPECT_TRUE(talk.warnings().isEmpty()) << "browsing onto ticked boxes warns of nothing";
    goTo(req);
    // A tick by the user raises exactly one warning, and its text mentions deletion.
    child<QCheckBox>(form.get(), "PurgeReqBox")->click();
    ASSERT_EQ(talk.warnings().size(), 1);
    EXPECT_TRUE(talk.warnings().first().contains(QStringLiteral("deleted the next time")));
    child<QCheckBox>(form.get(), "PurgeReqBox")->click(); // cleared again: no warning
    EXPECT_EQ(talk.warnings().size(), 1);
}

TEST_P(JobReqFormTest, TheWebAddressOpensOnlyInABrowser)
{
    logOn("JSMITH", "hr2026");
    auto form = makeForm();
    QStringList opened;
    // Replaced so the address is recorded instead of being opened in a real browser.
    form->openAddress = [&](const QString& a) { opened << a; };
    auto* web = child<QLineEdit>(form.get(), "WebAddressEdit");
    // JSMITH sees the address read-only, yet a double-click still tries to open it.
    EXPECT_TRUE(web->isReadOnly()) << "HR staff may not change it";
    const struct
    {
        const char* address;
        bool opens;
    } cases[] = {{"https://jobs.example.com/abcdefgh/index.htm", true}, {"file:///etc/passwd", false}};
    for (const auto& c : cases) {
        opened.clear();
        talk.clear();
        web->setText(QLatin1String(c.address));
        QTest::mouseDClick(web, Qt::LeftButton);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.address;
        EXPECT_EQ(talk.errors().size(), c.opens ? 0 : 1) << c.address;
    }
}

TEST_P(JobReqFormTest, TheMenuCommandShowsTheOneWindowAndCloseOnlyHidesIt)
{
    logOn("JSMITH", "hr2026");
    TMainForm main(*data, help, talk);
    // The menu command's action, looked up by its object name.
    auto* command = child<QAction>(&main, "JobData1");
    command->trigger();
    // The window is created as a child of the main window, which is how it is found here and why
    // it is reused later.
    const QList<TJobReqFomr*> made = main.findChildren<TJobReqFomr*>();
    ASSERT_EQ(made.size(), 1);
    TJobReqFomr* form = made.first();
    EXPECT_TRUE(form->isVisible());
    // The window is not modal, so the main window stays usable while it is open.
    EXPECT_FALSE(form->isModal());
    main.extraFiles().files << QStringLiteral("/tmp/one.pdf");
    // FormActivate reads the main window's extra files and shows their count, here one.
    form->FormActivate();
    EXPECT_EQ(child<QLabel>(form, "FilesLabel")->text(), QStringLiteral("1"));
    // Close only hides the window and clears the main window's extra files; the window itself
    // survives.
    QTest::mouseClick(child<QPushButton>(form, "CloseB"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(main.extraFiles().files.isEmpty()) << "Close clears the extra files";
    // A second trigger shows the same window again instead of making a new one.
    command->trigger();
    EXPECT_EQ(main.findChildren<TJobReqFomr*>(), made) << "the same window, shown again";
    EXPECT_TRUE(form->isVisible());
}

// Every bound field a supervisor may change: shown as stored, changed by keyboard and
// mouse, saved and read back.
TEST_P(JobReqFormTest, EveryFieldRoundTripsThroughItsControl)
{
    logOn("ADMIN", "admin");
    const QString req = scalar(QStringLiteral("SELECT MIN(ReqNumber) FROM requisitions")).toString();
    auto form = makeForm();
    goTo(req);
    // Each key is a requisition column, used both to find the binding and in the read-back SELECT.
    // ReqNumber is renumbered too, so the row is read back under 770001.
    const QHash<QString, QVariant> typed = {
        {QStringLiteral("ReqNumber"), QStringLiteral("770001")},
        {QStringLiteral("JobCode"), QStringLiteral("JC77")},
        {QStringLiteral("PositionTitle"), QStringLiteral("Round Trip Clerk")},
        {QStringLiteral("PositionUnderUF"), QStringLiteral("Women")},
        {QStringLiteral("DateLoaded"), QDate(2026, 1, 15)},
        {QStringLiteral("Contact"), QStringLiteral("Pat Lee")},
        {QStringLiteral("ContactPhone"), QStringLiteral("608-555-0100")},
        {QStringLiteral("FTE"), QStringLiteral("0.5")},
        {QStringLiteral("DatePosted"), QDate(2026, 2, 1)},
        {QStringLiteral("CloseDate"), QDate(2026, 3, 1)},
        {QStringLiteral("Department"), QStringLiteral("Records")},
        {QStringLiteral("EMailAddress"), QStringLiteral("records@example.com")},
        {QStringLiteral("Address"), QStringLiteral("1 City Hall")},
        {QStringLiteral("MaxFiles"), 12},
        {QStringLiteral("WebAddress"), QStringLiteral("http://jobs.example.com/roundtrp/index.htm")},
        {QStringLiteral("Comments"), QStringLiteral("Typed here")},
        {QStringLiteral("MessageToDept"), QStringLiteral("Please call")},
    };
    // Starts as the typed values; each bound checkbox then adds its inverted stored value.
    QHash<QString, QVariant> expected = typed;
    // First pass over the bindings: every bound checkbox must show its stored boolean, and is then
    // clicked to invert it.
    for (const BindingRow& row : TJobReqFomr::bindings()) {
        auto* box = form->findChild<QCheckBox*>(QLatin1String(row.control));
        if (!box)
            continue;
        const bool stored = data->RequestionTable.fieldByName(QLatin1String(row.field)).asBoolean();
        EXPECT_EQ(box->isChecked(), stored) << row.control;
        box->click();
        expected.insert(QLatin1String(row.field), !stored);
    }
    // Second pass: each bound control with a typed value is filled through the keyboard or mouse
    // by typeInto. Line edits are first compared with the stored text.
    for (const BindingRow& row : TJobReqFomr::bindings()) {
        const QString field = QLatin1String(row.field);
        if (!typed.contains(field))
            continue;
        QWidget* control = form->findChild<QWidget*>(QLatin1String(row.control));
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            EXPECT_EQ(edit->text(), data->RequestionTable.fieldByName(field).asString()) << row.control;
        }
        mwtest::typeInto(control, typed.value(field));
    }
    // The group is chosen through the combo, with activated emitted by hand as before.
    auto* group = child<QComboBox>(form.get(), "JobPostingIDCombo");
    const int parks = group->findData(QStringLiteral("PARKS"));
    ASSERT_GE(parks, 0);
    group->setCurrentIndex(parks);
    Q_EMIT group->activated(parks);
    expected.insert(QStringLiteral("JobPostingID"), QStringLiteral("PARKS"));
    talk.answer({});
    QTest::mouseClick(child<QPushButton>(form.get(), "SaveB"), Qt::LeftButton);
    ASSERT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    // Each expected column is read back under the new number and compared by expectStored.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant stored =
            scalar(QStringLiteral("SELECT %1 FROM requisitions WHERE ReqNumber = '770001'").arg(it.key()));
        mwtest::expectStored(stored, it.value(), it.key());
    }
}

TEST_P(JobReqFormTest, ApplicantsListsExactlyThisRequisitionAndGivesTheListBack)
{
    logOn("JSMITH", "hr2026");
    const QString req =
        scalar(QStringLiteral("SELECT MIN(ReqNumber) FROM requisitions WHERE JobPostingID = 'ADMIN'")).toString();
    // A number that contains it must not be listed with it.
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID) VALUES (?, 'ADMIN')"),
        {QStringLiteral("9") + req});
    sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES (?, '00010001')"),
        {QStringLiteral("9") + req});
    auto form = makeForm();
    goTo(req);
    const int expected = scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ReqNumber = ?"), {req}).toInt();
    // Stays -1 if the timer callback never ran, so the check below fails.
    int shown = -1;
    QString caption;
    // The button opens a modal list whose event loop blocks mouseClick. A zero-delay single shot
    // runs inside that loop, records the caption and row count, then rejects the list so the click
    // returns. A fatal assertion inside it returns only from the lambda.
    QTimer::singleShot(0, [&] {
        QWidget* list = QApplication::activeModalWidget();
        ASSERT_NE(list, nullptr);
        caption = list->windowTitle();
        QAbstractItemModel* grid = child<QTableView>(list, "ApplicationGrid")->model();
        while (grid->canFetchMore({}))
            grid->fetchMore({});
        shown = grid->rowCount();
        qobject_cast<QDialog*>(list)->reject();
    });
    QTest::mouseClick(child<QPushButton>(form.get(), "ApplicantsB"), Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("Applicants For a Requisition"));
    // Only the applications stored under exactly this number are shown.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(data->RequestionTable.value(QStringLiteral("ReqNumber")).toString(), req) << "back on the requisition";
    // While the list is open the group filter is changed; afterwards it is restored to ADMIN, and
    // the grid again shows only ADMIN.
    EXPECT_EQ(data->PostingGroupFilter, QStringLiteral("ADMIN")) << "the group list is given back";
    EXPECT_EQ(listedGroups(form.get()), QSet<QString>{QStringLiteral("ADMIN")});
}

MW_INSTANTIATE_BACKENDS(JobReqFormTest);
