// The applicant window on the demonstration data, as its users see it: which controls
// each demo user may use, the search, a new applicant with the next identifier, a delete that
// asks first, and the flag rules, which follow the user's ticks and days and never a
// record merely browsed onto.

#include "applicants/applicantform.h"
#include "widgets/dateedit.h"

#include "common/helpsystem.h"
#include "dbfixture.h"
#include "delivery/applicationviewer.h"
#include "findchild.h"
#include "formtyping.h"
#include "scriptedtalk.h"
#include "shell/mainform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace mw;
using mwtest::child;

namespace {

// Fixture on the demo store; the viewer the form needs is made in SetUp, once the base set-up has
// provided the data module.
class ApplicantFormTest : public mwtest::DemoStoreTest
{
protected:
    void SetUp() override
    {
        DemoStoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        viewer = std::make_unique<TApplicationViewer>(*data, talk);
    }

    // Builds the form and runs FormActivate right away, as the form's own activation would.
    std::unique_ptr<TApplicantForm> makeForm()
    {
        auto form = std::make_unique<TApplicantForm>(*data, talk, help, *viewer);
        form->FormActivate();
        return form;
    }
    // Makes the applicant current, as a click on his row would.
    void goTo(const QString& id)
    {
        // Positions the applicant table the way the form's grid does. A failed ASSERT here returns
        // only from this helper, so the test itself carries on.
        ASSERT_TRUE(data->ApplicantTable.locate({QStringLiteral("ApplicantID")}, {id})) << id.toStdString();
    }
    // The smallest identifier of a scanned applicant with at least one application, so both Move
    // and a delete that takes applications along have work to do.
    QString scannedApplicant()
    {
        return scalar(QStringLiteral("SELECT MIN(ApplicantID) FROM applicants a WHERE Scanned = ? AND EXISTS "
                                     "(SELECT 1 FROM applications p WHERE p.ApplicantID = a.ApplicantID)"),
                      {true})
            .toString();
    }
    // Counts an applicant's rows in the named table; the table name is spliced into the SQL text.
    int count(const char* table, const QString& id)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ApplicantID = ?").arg(QLatin1String(table)), {id})
            .toInt();
    }

    mwtest::ScriptedTalk talk;
    HelpSystem help{QString()};
    std::unique_ptr<TApplicationViewer> viewer;
};

} // namespace

TEST_P(ApplicantFormTest, EachDemoUserGetsTheControlsOfHisProfile)
{
    // The demo data must hold a scanned applicant with applications, or the checks below mean
    // nothing.
    const QString id = scannedApplicant();
    ASSERT_FALSE(id.isEmpty());
    // Each row gives one demo user's expected controls: personal fields, identifier, Insert,
    // Delete and Move, and the ModifiedBy combo.
    const struct
    {
        const char* user;
        const char* password;
        bool personal, applicantId, insert, del, modifiedBy;
    } cases[] = {
        {"ADMIN", "admin", true, true, true, true, true},
        {"JSMITH", "hr2026", true, false, true, false, true},
        {"MLOPEZ", "hr2026", true, false, true, false, true},
        {"VIEWER", "view", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        logOn(c.user, c.password);
        auto form = makeForm();
        form->show();
        // FormActivate is run again after moving, so the control states are checked as the form
        // sets them with this applicant current.
        goTo(id);
        form->FormActivate();
        for (const char* name : {"NameEdit", "CityEdit", "PhoneEdit", "SocEdit"}) {
            auto* edit = child<QLineEdit>(form.get(), name);
            // The personal fields are enabled and writable together, or disabled and read-only
            // together.
            EXPECT_EQ(edit->isEnabled(), c.personal) << name;
            EXPECT_EQ(edit->isReadOnly(), !c.personal) << name;
        }
        EXPECT_EQ(child<QLineEdit>(form.get(), "ApplicantIDEdit")->isEnabled(), c.applicantId);
        EXPECT_EQ(child<QPushButton>(form.get(), "InsertB")->isEnabled(), c.insert);
        EXPECT_EQ(child<QPushButton>(form.get(), "DeleteB")->isEnabled(), c.del);
        // Move follows the delete right here because the applicant has a scanned document to move.
        EXPECT_EQ(child<QPushButton>(form.get(), "MoveB")->isEnabled(), c.del) << "the applicant is scanned";
        EXPECT_EQ(child<QComboBox>(form.get(), "ModifiedByCombo")->isVisible(), c.modifiedBy);
        // Everyone may save, keep the RIF expiry and the comments.
        EXPECT_TRUE(child<QPushButton>(form.get(), "SaveB")->isEnabled());
        EXPECT_TRUE(child<DateEdit>(form.get(), "RIFExpiresEdit")->isEnabled());
        EXPECT_FALSE(child<DateEdit>(form.get(), "RIFExpiresEdit")->isReadOnly());
        EXPECT_FALSE(child<QCheckBox>(form.get(), "ScannedBox")->isEnabled()) << "shown only";
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Applicant Personal Data"));
    }
}

TEST_P(ApplicantFormTest, InsertGivesTheNextIdentifierAndSaveStampsTheUser)
{
    logOn("JSMITH", "hr2026");
    // The counter gives the next identifier: 4242 becomes 00004242, zero-padded to eight digits.
    sql(QStringLiteral("UPDATE id_counters SET AppStart = 4242"));
    auto form = makeForm();
    form->show();
    QTest::mouseClick(child<QPushButton>(form.get(), "InsertB"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(form.get(), "ApplicantIDEdit")->text(), QStringLiteral("00004242"));
    // A record that has not been saved yet cannot be deleted.
    EXPECT_FALSE(child<QPushButton>(form.get(), "DeleteB")->isEnabled());
    // A new applicant is dated today by the data module's own date.
    EXPECT_EQ(child<DateEdit>(form.get(), "DateLoadedEdit")->date(), data->today());
    auto* name = child<QLineEdit>(form.get(), "NameEdit");
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("NEWMAN, ANNA"));
    QTest::mouseClick(child<QPushButton>(form.get(), "SaveB"), Qt::LeftButton);
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM applicants WHERE ApplicantID = '00004242'")).toString(),
              QStringLiteral("NEWMAN, ANNA"));
    // The save stamps the logged-on user as ModifiedBy.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ModifiedBy FROM applicants WHERE ApplicantID = '00004242'")).toString(),
              QStringLiteral("JSMITH"));
    // After the save the counter is one higher: 4242 becomes 4243.
    EXPECT_EQ(scalar(QStringLiteral("SELECT AppStart FROM id_counters")).toInt(), 4243);
}

TEST_P(ApplicantFormTest, DeleteAsksFirstAndTakesTheApplicationsAlong)
{
    logOn("ADMIN", "admin");
    const QString id = scannedApplicant();
    auto form = makeForm();
    form->show();
    goTo(id);
    // The applicant must have applications, so the check below can show they go along with him.
    ASSERT_GT(count("applications", id), 0);
    auto* deleteB = child<QPushButton>(form.get(), "DeleteB");
    ASSERT_TRUE(deleteB->isEnabled());

    // The first answer is No: the form asks its stop question once and deletes nothing.
    talk.answer({false});
    QTest::mouseClick(deleteB, Qt::LeftButton);
    EXPECT_EQ(talk.stopQuestions(), QStringList{QStringLiteral("Are your Sure You Want To Delete This Applicant?")});
    EXPECT_EQ(count("applicants", id), 1);

    // Yes removes the applicant, his applications and his scanned document.
    talk.answer({true});
    QTest::mouseClick(deleteB, Qt::LeftButton);
    EXPECT_EQ(count("applicants", id), 0);
    EXPECT_EQ(count("applications", id), 0);
    EXPECT_FALSE(data->ScannedFileExists(id));
    // After the delete the window is on a different applicant.
    EXPECT_NE(child<QLineEdit>(form.get(), "ApplicantIDEdit")->text(), id) << "the window shows another applicant";
}

// Activity (the button, or a double click on the row) shows exactly the current applicant's
// applications; the window's current applicant and a pending edit are there afterwards.
TEST_P(ApplicantFormTest, ActivityOpensForTheCurrentApplicantAndLeavesHisRecordAsItWas)
{
    logOn("JSMITH", "hr2026");
    const QString id = scannedApplicant();
    auto form = makeForm();
    form->show();
    // Makes the form the active window, so the name edit gets the typed keys.
    QApplication::setActiveWindow(form.get());
    goTo(id);
    auto* name = child<QLineEdit>(form.get(), "NameEdit");
    name->setFocus();
    name->selectAll();
    // Leaves an unposted name edit on the current applicant.
    QTest::keyClicks(name, QStringLiteral("Pending Name"));

    int rows = -1;
    QString caption;
    // The click blocks while the modal activity dialog runs. A zero-delay timer runs inside that
    // dialog's event loop, reads its caption and row count, and rejects it so the click returns.
    // If no modal dialog is up, rows stays at -1 and the checks fail.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            caption = dialog->windowTitle();
            rows = child<QTableView>(dialog, "ActivityGrid")->model()->rowCount();
            dialog->reject();
        }
    });
    auto* activityB = child<QPushButton>(form.get(), "ActivityB");
    EXPECT_EQ(activityB->text(), QStringLiteral("Ac&tivity"));
    QTest::mouseClick(activityB, Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("Applicant Activity"));
    EXPECT_EQ(rows, count("applications", id));
    EXPECT_EQ(child<QLineEdit>(form.get(), "ApplicantIDEdit")->text(), id);
    // The pending name reached the store, so opening the activity window posted it first.
    EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM applicants WHERE ApplicantID = ?"), {id}).toString(),
              QStringLiteral("Pending Name"))
        << "the edit was posted before the window opened, not lost";

    // Reset so this second read shows only the double-click's dialog.
    rows = -1;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            rows = child<QTableView>(dialog, "ActivityGrid")->model()->rowCount();
            dialog->reject();
        }
    });
    auto* grid = child<QTableView>(form.get(), "ApplicantGrid");
    // Uses the grid's current cell, or the first cell when none is current.
    const QModelIndex current = grid->currentIndex().isValid() ? grid->currentIndex() : grid->model()->index(0, 0);
    // The signal is emitted directly, the same path a real double-click takes.
    Q_EMIT grid->doubleClicked(current);
    // Compared against the identifier shown after the dialog closed, so it checks the applicant
    // that is current then.
    EXPECT_EQ(rows, count("applications", child<QLineEdit>(form.get(), "ApplicantIDEdit")->text()));
}

// Move: the dialog moves the document to another applicant, who becomes Scanned, and
// the applicant shown no longer is; Cancel says so and changes nothing.
TEST_P(ApplicantFormTest, MoveHandsTheScannedApplicationAndItsFlagToAnotherApplicant)
{
    logOn("ADMIN", "admin");
    const QString from = scannedApplicant();
    // The target is the smallest applicant that is not scanned and, checked next, has no document
    // yet.
    const QString to =
        scalar(QStringLiteral("SELECT MIN(ApplicantID) FROM applicants WHERE Scanned = ?"), {false}).toString();
    ASSERT_FALSE(data->ScannedFileExists(to));
    auto form = makeForm();
    form->show();
    goTo(from);
    auto* moveB = child<QPushButton>(form.get(), "MoveB");
    ASSERT_TRUE(moveB->isEnabled());

    // Schedules the action for the modal move dialog, which is running once the click below blocks
    // in it.
    const auto inDialog = [](const std::function<void(QDialog*)>& act) {
        QTimer::singleShot(0, [act] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                act(dialog);
        });
    };
    // Rejecting the move dialog is reported as an information message and moves nothing.
    inDialog([](QDialog* dialog) { dialog->reject(); });
    QTest::mouseClick(moveB, Qt::LeftButton);
    EXPECT_EQ(talk.informations(), QStringList{QStringLiteral("Move Operation Cancled")});
    EXPECT_TRUE(data->ScannedFileExists(from));

    talk.clear();
    // Queues two Yes answers for the questions the move asks on the way.
    talk.answer({true, true});
    inDialog([&to](QDialog* dialog) {
        // If the dialog is still open after Move, it is rejected so the click below always
        // returns.
        child<QLineEdit>(dialog, "NewIDEdit")->setText(to);
        child<QPushButton>(dialog, "MoveB")->click();
        if (dialog->isVisible())
            dialog->reject();
    });
    QTest::mouseClick(moveB, Qt::LeftButton);
    EXPECT_TRUE(talk.informations().contains(QStringLiteral("Scanned Application Moved")))
        << talk.informations().join(QLatin1Char('|')).toStdString()
        << talk.errors().join(QLatin1Char('|')).toStdString();
    // The document has moved from the first applicant to the target.
    EXPECT_FALSE(data->ScannedFileExists(from));
    EXPECT_TRUE(data->ScannedFileExists(to));
    const auto scanned = [this](const QString& id) {
        return scalar(QStringLiteral("SELECT Scanned FROM applicants WHERE ApplicantID = ?"), {id}).toBool();
    };
    // The Scanned flag goes with the document, and the target is stamped as changed by the user
    // who moved it.
    EXPECT_FALSE(scanned(from));
    EXPECT_TRUE(scanned(to));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ModifiedBy FROM applicants WHERE ApplicantID = ?"), {to}).toString(),
              QStringLiteral("ADMIN"));
    // The shown applicant has no document left, so Move is disabled.
    EXPECT_FALSE(moveB->isEnabled()) << "nothing left to move";
}

TEST_P(ApplicantFormTest, TheFlagRulesFollowInputNotBrowsing)
{
    logOn("JSMITH", "hr2026");
    // Ticking RIF with no expiry date fills in today plus these 30 days.
    data->SystemInfo.DefaultRIFDays = 30;
    const QDate day(2027, 3, 1);
    const QString dated = scannedApplicant();
    // Picks a second applicant that is sure to differ from the dated one.
    const QString plain = QStringLiteral("00010002") == dated ? QStringLiteral("00010003") : QStringLiteral("00010002");
    // The dated applicant has a RIF expiry but the flag unticked; the plain one has neither flags
    // nor dates.
    sql(QStringLiteral("UPDATE applicants SET RIF = ?, RIFExpires = ?, NotRehire = ?, NotRehireExpires = NULL "
                       "WHERE ApplicantID = ?"),
        {false, day, false, dated});
    sql(QStringLiteral("UPDATE applicants SET RIF = ?, RIFExpires = NULL, NotRehire = ?, NotRehireExpires = NULL "
                       "WHERE ApplicantID = ?"),
        {false, false, plain});
    auto form = makeForm();
    form->show();
    auto* rif = child<QCheckBox>(form.get(), "RIFBox");

    // Browsing onto an applicant with a RIF expiry leaves his flag alone.
    goTo(dated);
    // Browsing shows his date, but neither ticks the box nor starts an edit.
    EXPECT_EQ(child<DateEdit>(form.get(), "RIFExpiresEdit")->date(), day);
    EXPECT_FALSE(rif->isChecked());
    EXPECT_EQ(data->ApplicantTable.state(), DataSetState::Browse);

    // Ticking RIF gives an empty expiry the default days.
    goTo(plain);
    rif->click(); // as the user's click: toggled, then clicked
    ASSERT_TRUE(rif->isChecked());
    EXPECT_EQ(child<DateEdit>(form.get(), "RIFExpiresEdit")->date(), data->today().addDays(30));

    // A day picked for Not Rehirable ticks it.
    form->pickDate = [day](QDate) { return std::optional<QDate>(day); };
    child<DateEdit>(form.get(), "NotRehireExpiresEdit")->pickDate();
    EXPECT_TRUE(child<QCheckBox>(form.get(), "NotRehireBox")->isChecked());
    QTest::mouseClick(child<QPushButton>(form.get(), "SaveB"), Qt::LeftButton);
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(scalar(QStringLiteral("SELECT NotRehire FROM applicants WHERE ApplicantID = ?"), {plain}).toBool());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT RIF FROM applicants WHERE ApplicantID = ?"), {plain}).toBool());
    // Only the applicant who was edited is saved; the one merely browsed keeps RIF unticked.
    EXPECT_FALSE(scalar(QStringLiteral("SELECT RIF FROM applicants WHERE ApplicantID = ?"), {dated}).toBool())
        << "the applicant only browsed keeps his flag";
}

// Every bound field a supervisor may change: shown as stored, changed by keyboard and
// mouse, saved and read back.
TEST_P(ApplicantFormTest, EveryFieldRoundTripsThroughItsControl)
{
    logOn("ADMIN", "admin");
    const QString id = scannedApplicant();
    auto form = makeForm();
    form->show();
    goTo(id);
    // The value typed into each bound field. The identifier is new too, so the save renames the
    // applicant.
    QHash<QString, QVariant> typed = {
        {QStringLiteral("ApplicantID"), QStringLiteral("77000001")},
        {QStringLiteral("Name"), QStringLiteral("ROUND, TRIP")},
        {QStringLiteral("Address1"), QStringLiteral("1 Main St")},
        {QStringLiteral("Address2"), QStringLiteral("Apt 2")},
        {QStringLiteral("Address3"), QStringLiteral("c/o Office")},
        {QStringLiteral("City"), QStringLiteral("Verona")},
        {QStringLiteral("State"), QStringLiteral("WI")},
        {QStringLiteral("Zip"), QStringLiteral("53593")},
        {QStringLiteral("Phone"), QStringLiteral("(608) 555-0000")},
        {QStringLiteral("Soc"), QStringLiteral("123456789")},
        {QStringLiteral("PurgeDate"), QDate(2029, 12, 31)},
        {QStringLiteral("DateLoaded"), QDate(2026, 1, 15)},
        {QStringLiteral("RIFExpires"), QDate(2027, 3, 1)},
        {QStringLiteral("NotRehireExpires"), QDate(2027, 4, 1)},
        {QStringLiteral("Comments"), QStringLiteral("Typed here")},
    };
    QHash<QString, QVariant> expected = typed;
    // The boxes first: a day typed afterwards keeps its flag ticked.
    for (const BindingRow& row : TApplicantForm::bindings()) {
        auto* box = form->findChild<QCheckBox*>(QLatin1String(row.control));
        if (!box || row.options.readOnly)
            continue;
        const bool stored = data->ApplicantTable.value(QLatin1String(row.field)).toBool();
        EXPECT_EQ(box->isChecked(), stored) << row.control;
        box->click();
        expected.insert(QLatin1String(row.field), !stored);
    }
    // RIF and NotRehire end up ticked whatever the clicks left them at, since a day is typed into
    // both expiry fields afterwards.
    expected.insert(QStringLiteral("RIF"), true);
    expected.insert(QStringLiteral("NotRehire"), true);
    for (const BindingRow& row : TApplicantForm::bindings()) {
        const QString field = QLatin1String(row.field);
        // Only the fields with a value in the typed map are typed into.
        if (!typed.contains(field))
            continue;
        QWidget* control = form->findChild<QWidget*>(QLatin1String(row.control));
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            // Each line edit shows the stored text before it is overwritten.
            EXPECT_EQ(edit->text(), data->ApplicantTable.fieldByName(field).asString()) << row.control;
        }
        // Types the value in the way the control takes input, whatever its kind.
        mwtest::typeInto(control, typed.value(field));
    }
    QTest::mouseClick(child<QPushButton>(form.get(), "SaveB"), Qt::LeftButton);
    ASSERT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant stored =
            scalar(QStringLiteral("SELECT %1 FROM applicants WHERE ApplicantID = '77000001'").arg(it.key()));
        // Every expected value is read back under the new identifier and compared by its type.
        mwtest::expectStored(stored, it.value(), it.key());
    }
    // The applications moved to the new identifier along with the applicant.
    EXPECT_EQ(count("applications", id), 0) << "the applications followed the new identifier";
    EXPECT_GT(count("applications", QStringLiteral("77000001")), 0);
}

TEST_P(ApplicantFormTest, TheSearchKeepsTheApplicantsWhoseChosenFieldHoldsTheText)
{
    logOn("JSMITH", "hr2026");
    // Makes one applicant's name contain the search text in mixed case, and gives him no phone.
    sql(QStringLiteral("UPDATE applicants SET Name = 'Goldsmith, Ann', Phone = NULL WHERE ApplicantID = '00010001'"));
    auto form = makeForm();
    form->show();
    QAbstractItemModel* grid = child<QTableView>(form.get(), "ApplicantGrid")->model();
    const int all = grid->rowCount();
    auto* enable = child<QCheckBox>(form.get(), "EnableSearchBox");
    auto* text = child<QLineEdit>(form.get(), "SearchTextEdit");
    QTest::mouseClick(enable, Qt::LeftButton, {}, QPoint(5, enable->height() / 2));
    ASSERT_TRUE(enable->isChecked());
    // An empty search text keeps no applicant at all.
    EXPECT_EQ(grid->rowCount(), 0) << "an empty text keeps nobody";

    // With the name field chosen, the search is not case-sensitive, and column 1 holds the name.
    QTest::keyClicks(text, QStringLiteral("smi"));
    ASSERT_GT(grid->rowCount(), 0);
    QStringList names;
    for (int row = 0; row < grid->rowCount(); ++row)
        names << grid->index(row, 1).data().toString();
    EXPECT_TRUE(names.contains(QStringLiteral("Goldsmith, Ann")));
    for (const QString& name : names)
        EXPECT_TRUE(name.contains(QStringLiteral("SMI"), Qt::CaseInsensitive)) << name.toStdString();

    // The same text in the telephone numbers keeps nobody, and the applicant without one never.
    QTest::mouseClick(child<QRadioButton>(form.get(), "PhoneRadio"), Qt::LeftButton, {},
                      QPoint(5, child<QRadioButton>(form.get(), "PhoneRadio")->height() / 2));
    // The radio button sets phone as the search field on the data module and clears name.
    EXPECT_TRUE(data->SearchInPhone && !data->SearchInName);
    // No phone number contains the text, and the applicant with a NULL phone is never kept.
    EXPECT_EQ(grid->rowCount(), 0);

    QTest::mouseClick(enable, Qt::LeftButton, {}, QPoint(5, enable->height() / 2));
    // Unticking the box lifts the filter, so the full count comes back.
    EXPECT_EQ(grid->rowCount(), all) << "clearing the box shows everyone again";
}

namespace {

// A message box or a chooser takes the focus, and gives it back.
void focusElsewhereAndBack(QWidget* window)
{
    // A dialog owned by the window takes the activation and is rejected; the window is then
    // activated again. A failed ASSERT here returns only from this helper.
    QDialog box(window);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.reject();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace

// An identifier the rules refuse is never stored, whichever way the record would
// be posted: the refusal is told once, however often the window gets the focus
// back, and what was typed stays on screen to be corrected, or dropped with Esc.
TEST_P(ApplicantFormTest, ARefusedIdentifierIsToldOnceAndNeverStored)
{
    logOn("ADMIN", "admin");
    const QString id = scannedApplicant();
    // The largest other identifier belongs to an existing applicant, so typing it is a clash.
    const QString other =
        scalar(QStringLiteral("SELECT MAX(ApplicantID) FROM applicants WHERE ApplicantID <> ?"), {id}).toString();
    // A document of no applicant, waiting to be matched.
    const QString unmatched = QStringLiteral("00008002");
    ASSERT_EQ(count("applicants", unmatched), 0);
    // A document is written under the file name for an identifier no applicant has, so that
    // identifier is already taken by a document.
    QFile document(data->ScannedFileName(unmatched));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly)) << document.fileName().toStdString();
    document.write("%PDF-1.4 unmatched");
    document.close();
    // The applicant's application count before the refusals; it must not change.
    const int applications = count("applications", id);
    ASSERT_GT(applications, 0);

    auto form = makeForm();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Three refusals: a waiting document, another applicant's identifier, and a path separator.
    // Each is checked by a part of its message.
    const struct
    {
        QString typed;
        QString told;
    } cases[] = {
        {unmatched, QStringLiteral("A scanned application for the identifier %1 exists already").arg(unmatched)},
        {other, QStringLiteral("Another applicant has the identifier %1.").arg(other)},
        {QStringLiteral("0000/001"), QStringLiteral("cannot be used: it contains a path separator")},
    };
    auto* edit = child<QLineEdit>(form.get(), "ApplicantIDEdit");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        talk.clear();
        // Each case starts back on the original applicant.
        goTo(id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        QTest::mouseClick(child<QPushButton>(form.get(), "SaveB"), Qt::LeftButton);
        // Two focus round trips after Save still leave one error, so getting the focus back
        // neither posts again nor reports again.
        focusElsewhereAndBack(form.get());
        focusElsewhereAndBack(form.get());
        ASSERT_EQ(talk.errors().size(), 1) << talk.errors().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(talk.errors()[0].contains(c.told)) << talk.errors()[0].toStdString();
        // The message also names the identifier the applicant keeps.
        EXPECT_TRUE(talk.errors()[0].contains(QStringLiteral("keeps the identifier %1").arg(id)));
        EXPECT_EQ(edit->text(), c.typed) << "left on screen to be corrected";
        // The applicant, his applications and his document all stay under the old identifier.
        EXPECT_EQ(count("applicants", id), 1);
        EXPECT_EQ(count("applications", id), applications);
        EXPECT_TRUE(data->ScannedFileExists(id));
        // Esc drops the change: the table returns to Browse and the edit shows the old identifier.
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_EQ(data->ApplicantTable.state(), DataSetState::Browse);
        EXPECT_EQ(edit->text(), id);
        EXPECT_TRUE(form->isVisible()) << "Esc drops the change, the window stays";
    }
    // No applicant was made for the waiting document, and the document itself is still there.
    EXPECT_EQ(count("applicants", unmatched), 0);
    EXPECT_TRUE(QFile::exists(document.fileName()));
}

// With the list empty there is nothing to change: no tick and no typing makes an
// applicant, for a user without rights or with them.
TEST_P(ApplicantFormTest, AnEmptyListTakesNoInputAndStoresNoApplicant)
{
    // The number of applicants before any input; it must still be the same afterwards.
    const int applicants = scalar(QStringLiteral("SELECT COUNT(*) FROM applicants")).toInt();
    for (const auto& [user, password] : {std::pair{"VIEWER", "view"}, std::pair{"JSMITH", "hr2026"}}) {
        SCOPED_TRACE(user);
        talk.clear();
        logOn(user, password);
        auto form = makeForm();
        form->show();
        auto* enable = child<QCheckBox>(form.get(), "EnableSearchBox");
        // The box may already be ticked when the form opens, so it is clicked only when it is not,
        // leaving it ticked either way.
        if (!enable->isChecked())
            QTest::mouseClick(enable, Qt::LeftButton, {}, QPoint(5, enable->height() / 2));
        // Searching with an empty text leaves the list empty.
        ASSERT_EQ(child<QTableView>(form.get(), "ApplicantGrid")->model()->rowCount(), 0);
        auto* veteran = child<QCheckBox>(form.get(), "VeteranBox");
        EXPECT_FALSE(veteran->isEnabled());
        // The box is disabled and clicked anyway; the click must change nothing.
        QTest::mouseClick(veteran, Qt::LeftButton, {}, QPoint(5, veteran->height() / 2));
        auto* name = child<QLineEdit>(form.get(), "NameEdit");
        EXPECT_FALSE(name->isEnabled());
        name->setFocus();
        // Keys sent to the disabled edit must make no record.
        QTest::keyClicks(name, QStringLiteral("NOBODY"));
        QTest::mouseClick(child<QPushButton>(form.get(), "SaveB"), Qt::LeftButton);
        form->close();
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants")).toInt(), applicants);
        // The search box is unticked again at the end of each round.
        QTest::mouseClick(enable, Qt::LeftButton, {}, QPoint(5, enable->height() / 2));
    }
}

TEST_P(ApplicantFormTest, TheMenuCommandShowsTheOneWindowAndCloseOnlyHidesIt)
{
    logOn("JSMITH", "hr2026");
    TMainForm main(*data, help, talk);
    // The menu command is looked up by its object name and triggered as the menu would.
    auto* command = child<QAction>(&main, "PersonalData1");
    command->trigger();
    // The command made exactly one applicant form, owned by the main window.
    const QList<TApplicantForm*> made = main.findChildren<TApplicantForm*>();
    ASSERT_EQ(made.size(), 1);
    TApplicantForm* form = made.first();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    QTest::mouseClick(child<QPushButton>(form, "CloseB"), Qt::LeftButton);
    // The Close button hides the window without destroying it.
    EXPECT_FALSE(form->isVisible());
    command->trigger();
    // Triggering the command again shows the same window, and no second one is made.
    EXPECT_EQ(main.findChildren<TApplicantForm*>(), made) << "the same window, shown again";
    EXPECT_TRUE(form->isVisible());
}

// Runs each applicant form test once per store backend.
MW_INSTANTIATE_BACKENDS(ApplicantFormTest);
