// Record forms bound by a table of rows: every kind of binding round trip through a
// real table, the lock taken at the first change, a form that does not match its
// table named in the failure, and a rule table applied to the controls.

#include "dbfixture.h"
#include "recordtestform.h"
#include "scriptedtalk.h"
#include "widgets/formbinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using namespace mw;
using mwtest::RecordTestForm;

namespace {

class FormBindingTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        for (const char* g : {"ADMIN", "HEALTH", "PARKS"})
            sql(QStringLiteral("INSERT INTO job_postings (JobPostingID, Description) VALUES (?, ?)"),
                {QLatin1String(g), QStringLiteral("%1 jobs").arg(QLatin1String(g))});
        sql(QStringLiteral(
                "INSERT INTO requisitions (ReqNumber, PositionTitle, JobPostingID, ContactPhone, Comments, "
                "PositionFilled, DatePosted, MaxFiles, FTE, ModifiedBy) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("000101"), QStringLiteral("CLERK"), QStringLiteral("HEALTH"),
             QStringLiteral("555-123-4567"), QStringLiteral("First line"), false, QDate(2026, 3, 2), 5,
             QStringLiteral("0.5"), QStringLiteral("ANN")});
        sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, PositionTitle) VALUES (?, ?)"),
            {QStringLiteral("000102"), QStringLiteral("DRIVER")});
        data->JobPostingIDTable.refresh();
        data->RequestionTable.refresh();
        ASSERT_TRUE(data->RequestionTable.findKey({QStringLiteral("000101")}));
    }

    QVariant stored(const char* field, const char* req = "000101")
    {
        return scalar(QStringLiteral("SELECT %1 FROM requisitions WHERE ReqNumber = ?").arg(QLatin1String(field)),
                      {QLatin1String(req)});
    }
    ErrorSink sink()
    {
        return [this](const QString& message) { errors << message; };
    }

    QStringList errors;
};

} // namespace

// Every binding of mwtest::recordTestBindings() is exercised here. Each control is checked once
// against the seeded 000101, then changed by real key or mouse events, posted, and checked again
// in the database and on another record.
TEST_P(FormBindingTest, EveryKindOfControlShowsAndWritesItsField)
{
    RecordTestForm form;
    // The binding is built over a table already positioned on 000101, so the controls show that
    // record at once without any move.
    FormBinding binding(&form, data->RequestionTable, mwtest::recordTestBindings(), sink(), data.get());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto& ui = *form.ui;

    // Shown as stored.
    EXPECT_EQ(ui.PositionTitleEdit->text(), QStringLiteral("CLERK"));
    EXPECT_EQ(ui.PhoneEdit->text(), QStringLiteral("555-123-4567"));
    EXPECT_EQ(ui.CommentsMemo->toPlainText(), QStringLiteral("First line"));
    EXPECT_FALSE(ui.FilledBox->isChecked());
    EXPECT_EQ(ui.PostedDate->lineEdit()->text(), QStringLiteral("03/02/2026"));
    ASSERT_EQ(ui.GroupCombo->count(), 3);
    EXPECT_EQ(ui.GroupCombo->currentText(), QStringLiteral("HEALTH jobs"));
    EXPECT_EQ(ui.MaxFilesSpin->value(), 5);
    EXPECT_FALSE(ui.FullButton->isChecked());
    // The stored FTE "0.5" is what selects the half button; the full button is left unchecked.
    EXPECT_TRUE(ui.HalfButton->isChecked());
    EXPECT_EQ(ui.ModifiedByEdit->text(), QStringLiteral("ANN"));
    EXPECT_TRUE(ui.ModifiedByEdit->isReadOnly());
    EXPECT_FALSE(ui.ModifiedByEdit->isEnabled());

    // Changed by keyboard and mouse, each control in its own way.
    ui.PositionTitleEdit->setFocus();
    ui.PositionTitleEdit->selectAll();
    QTest::keyClicks(ui.PositionTitleEdit, QStringLiteral("SENIOR CLERK"));
    ui.PhoneEdit->setFocus();
    ui.PhoneEdit->selectAll();
    QTest::keyClicks(ui.PhoneEdit, QStringLiteral("5559876543"));
    ui.CommentsMemo->setFocus();
    // Ctrl+End puts the caret after the existing text, so the memo ends up as "First line,
    // second".
    QTest::keyClick(ui.CommentsMemo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(ui.CommentsMemo, QStringLiteral(", second"));
    // A click where the box is drawn, at its left; the radio button by keyboard.
    QTest::mouseClick(ui.FilledBox, Qt::LeftButton, {}, QPoint(8, ui.FilledBox->height() / 2));
    ui.PostedDate->lineEdit()->setFocus();
    ui.PostedDate->lineEdit()->selectAll();
    QTest::keyClicks(ui.PostedDate->lineEdit(), QStringLiteral("12/24/2026"));
    ui.GroupCombo->setFocus();
    // The combo's items follow the three postings ADMIN, HEALTH, PARKS; one Down from HEALTH moves
    // to PARKS, and the key PARKS, not the shown description, is what gets stored.
    QTest::keyClick(ui.GroupCombo, Qt::Key_Down);
    ui.MaxFilesSpin->setFocus();
    ui.MaxFilesSpin->selectAll();
    QTest::keyClicks(ui.MaxFilesSpin, QStringLiteral("12"));
    ui.FullButton->setFocus();
    // Space checks the focused full button, and its stored value is expected to be "1.0".
    QTest::keyClick(ui.FullButton, Qt::Key_Space);
    // After so many changes the binding must already hold an open edit before post is called.
    EXPECT_TRUE(binding.editing());

    // On failure the collected sink messages are printed, so the reason the post was refused shows
    // in the test output.
    ASSERT_TRUE(binding.post()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(binding.editing());
    EXPECT_EQ(stored("PositionTitle").toString(), QStringLiteral("SENIOR CLERK"));
    EXPECT_EQ(stored("ContactPhone").toString(), QStringLiteral("555-987-6543"));
    EXPECT_EQ(stored("Comments").toString(), QStringLiteral("First line, second"));
    EXPECT_EQ(stored("PositionFilled").toInt(), 1);
    EXPECT_EQ(stored("DatePosted").toString(), QStringLiteral("2026-12-24"));
    EXPECT_EQ(stored("JobPostingID").toString(), QStringLiteral("PARKS"));
    EXPECT_EQ(stored("MaxFiles").toInt(), 12);
    EXPECT_EQ(stored("FTE").toString(), QStringLiteral("1.0"));
    // The post's own rule stamped the user: the read-only control shows it.
    EXPECT_EQ(stored("ModifiedBy").toString(), QStringLiteral("SUPERVISOR"));
    EXPECT_EQ(ui.ModifiedByEdit->text(), QStringLiteral("SUPERVISOR"));

    // Another record shows its own values, empty ones empty; coming back shows the new ones.
    data->RequestionTable.next();
    EXPECT_EQ(ui.PositionTitleEdit->text(), QStringLiteral("DRIVER"));
    EXPECT_TRUE(ui.CommentsMemo->toPlainText().isEmpty());
    EXPECT_TRUE(ui.PostedDate->lineEdit()->text().isEmpty());
    // A null key leaves the combo with no current item, a null number shows 0, and a null FTE
    // checks neither radio button.
    EXPECT_EQ(ui.GroupCombo->currentIndex(), -1);
    EXPECT_EQ(ui.MaxFilesSpin->value(), 0);
    EXPECT_FALSE(ui.FullButton->isChecked());
    EXPECT_FALSE(ui.HalfButton->isChecked());
    // Coming back shows the values that were posted, not the ones the form held before the post.
    data->RequestionTable.prior();
    EXPECT_EQ(ui.PositionTitleEdit->text(), QStringLiteral("SENIOR CLERK"));
    EXPECT_TRUE(ui.FullButton->isChecked());
    EXPECT_EQ(ui.GroupCombo->currentText(), QStringLiteral("PARKS jobs"));
}

TEST_P(FormBindingTest, TheFirstChangeTakesTheLockAndCancelDropsEverything)
{
    RecordTestForm form;
    FormBinding binding(&form, data->RequestionTable, mwtest::recordTestBindings(), sink(), data.get());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // A second data module opened on the same database file acts as another user, with its own
    // cursor and its own lock attempts.
    TMerrowindData other;
    other.open(m_testDb->location());
    ASSERT_TRUE(other.RequestionTable.findKey({QStringLiteral("000101")}));

    // One key, not yet written into the record, already holds the record for this copy.
    form.ui->MaxFilesSpin->setFocus();
    // One Up on the spin box is enough; the test expects the edit, and with it the record lock, to
    // be taken at that key.
    QTest::keyClick(form.ui->MaxFilesSpin, Qt::Key_Up);
    EXPECT_TRUE(binding.editing());
    // While this binding holds the lock, the other copy's edit must throw DbError with the lock
    // message; if it does not throw, the test fails.
    try {
        other.RequestionTable.edit();
        ADD_FAILURE() << "the other copy could edit the record";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Record locked by another user"))) << e.message().toStdString();
    }

    form.ui->PositionTitleEdit->setFocus();
    QTest::keyClicks(form.ui->PositionTitleEdit, QStringLiteral("X"));
    // Cancel must restore both the typed title and the spun value from the record and release the
    // lock.
    binding.cancel();
    EXPECT_FALSE(binding.editing());
    EXPECT_EQ(form.ui->PositionTitleEdit->text(), QStringLiteral("CLERK"));
    EXPECT_EQ(form.ui->MaxFilesSpin->value(), 5);
    // This edit succeeds only because cancel released the lock; the cancel that follows frees it
    // again for the next step.
    other.RequestionTable.edit(); // free again
    other.RequestionTable.cancel();

    // An edit the other copy's lock refuses goes to the sink; the stored value stays.
    other.RequestionTable.edit();
    // The keystroke tries to start an edit, the lock is refused, and exactly one message reaches
    // the sink while the binding stays out of editing.
    QTest::keyClicks(form.ui->PositionTitleEdit, QStringLiteral("Y"));
    EXPECT_FALSE(binding.editing());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Record locked by another user")));
    other.RequestionTable.cancel();
    EXPECT_EQ(stored("PositionTitle").toString(), QStringLiteral("CLERK"));
}

TEST_P(FormBindingTest, AFormThatDoesNotMatchItsTableIsNamedInTheFailure)
{
    // Each case pairs one faulty binding row with the substrings that the FormError message must
    // contain.
    const struct
    {
        mw::BindingRow row;
        QStringList named;
    } cases[] = {
        {{"NoSuchEdit", "PositionTitle"}, {"RecordTestForm", "NoSuchEdit", "no control"}},
        {{"PositionTitleEdit", "NoSuchField"}, {"RecordTestForm", "PositionTitleEdit", "NoSuchField", "no such field"}},
        {{"SaveB", "PositionTitle"}, {"SaveB", "QPushButton"}},
        {{"GroupCombo", "JobPostingID", withLookup(TableId::JobPosting, "JobPostingID", "Title")},
         {"GroupCombo", "JobPosting.db", "Title"}},
        {{"FTEGroup", "FTE", withItems({QStringLiteral("1.0")})}, {"FTEGroup", "1 values for 2 radio buttons"}},
        {{"PositionTitleEdit", "PositionTitle", withItems({QStringLiteral("A")})}, {"PositionTitleEdit", "list"}},
        {{"CommentsMemo", "Comments", withFormat(QStringLiteral("999"))}, {"CommentsMemo", "display format"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.control);
        RecordTestForm form;
        // A sound row comes first, so a failure on the second row must also undo the first.
        const mw::BindingTable rows = {{"PositionTitleEdit", "PositionTitle"}, c.row};
        try {
            // The constructor is expected to throw; reaching the next line means the faulty row
            // was accepted.
            FormBinding binding(&form, data->RequestionTable, rows, sink(), data.get());
            ADD_FAILURE() << "bound";
        } catch (const FormError& e) {
            for (const QString& n : c.named)
                EXPECT_TRUE(e.message().contains(n))
                    << e.message().toStdString() << " does not name " << n.toStdString();
        }
        // Nothing was bound: the sound first row did not take the control either.
        EXPECT_TRUE(form.ui->PositionTitleEdit->findChildren<FieldBinding*>().isEmpty());
    }
}

TEST_P(FormBindingTest, TheRulesSwitchControlsAndReadOnlyStopsEditing)
{
    RecordTestForm form;
    FormBinding binding(&form, data->RequestionTable, mwtest::recordTestBindings(), sink(), data.get());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto& ui = *form.ui;
    // The rule table maps facts of the record, canEdit and filled, to a state for each named
    // control.
    const auto& rules = mwtest::recordTestRules();

    // With canEdit false, Save is disabled and the title is both read-only and disabled.
    applyControlStates(&form, rules.states({.canEdit = false, .filled = false}));
    EXPECT_FALSE(ui.SaveB->isEnabled());
    EXPECT_TRUE(ui.PositionTitleEdit->isReadOnly());
    EXPECT_FALSE(ui.PositionTitleEdit->isEnabled());
    // Typing into the disabled, read-only title must neither start an edit nor change its text.
    QTest::keyClicks(ui.PositionTitleEdit, QStringLiteral("X"));
    EXPECT_FALSE(binding.editing());
    EXPECT_EQ(ui.PositionTitleEdit->text(), QStringLiteral("CLERK"));

    // With canEdit true, the title becomes writable again and the MaxFiles spin box stays visible.
    applyControlStates(&form, rules.states({.canEdit = true, .filled = false}));
    EXPECT_TRUE(ui.SaveB->isEnabled());
    EXPECT_TRUE(ui.PositionTitleEdit->isEnabled());
    EXPECT_FALSE(ui.PositionTitleEdit->isReadOnly());
    EXPECT_TRUE(ui.MaxFilesSpin->isVisible());
    // The rules cannot make a control the binding table keeps read-only writable.
    EXPECT_TRUE(ui.ModifiedByEdit->isReadOnly());
    EXPECT_FALSE(ui.ModifiedByEdit->isEnabled());
    ui.PositionTitleEdit->setFocus();
    // The S typed here starts the edit that the next state change takes away.
    QTest::keyClicks(ui.PositionTitleEdit, QStringLiteral("S"));
    EXPECT_TRUE(binding.editing());

    // A fact of the record on screen: filled, the title is locked and the limit hidden.
    // Locking drops the change the control held.
    applyControlStates(&form, rules.states({.canEdit = true, .filled = true}));
    EXPECT_TRUE(ui.PositionTitleEdit->isReadOnly());
    EXPECT_FALSE(ui.MaxFilesSpin->isVisible());
    // The post still succeeds, but since the locked title dropped its S, the stored title stays
    // CLERK.
    ASSERT_TRUE(binding.post());
    EXPECT_EQ(stored("PositionTitle").toString(), QStringLiteral("CLERK"));

    // A state for a control name the form does not have is refused with FormError.
    EXPECT_THROW(applyControlStates(&form, {{QStringLiteral("NoSuchButton"), {}}}), FormError);
}

TEST_P(FormBindingTest, ErrorsOfTheFormGoToTheUserTalk)
{
    mwtest::ScriptedTalk talk;
    RecordTestForm form;
    // errorSinkFor routes the binding's messages to the scripted user talk instead of a local
    // list, so the count is read from talk.
    FormBinding binding(&form, data->RequestionTable, mwtest::recordTestBindings(), errorSinkFor(talk), data.get());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.ui->PostedDate->lineEdit()->setFocus();
    form.ui->PostedDate->lineEdit()->selectAll();
    // Month 13, day 45 is not a date; the post must fail with one message and the control must
    // show the stored 03/02/2026 again.
    QTest::keyClicks(form.ui->PostedDate->lineEdit(), QStringLiteral("13/45/2026"));
    EXPECT_FALSE(binding.post());
    ASSERT_EQ(talk.errors().size(), 1);
    EXPECT_EQ(form.ui->PostedDate->lineEdit()->text(), QStringLiteral("03/02/2026"));
    // Cancel ends the edit the failed post left open; the stored date is still the original one.
    binding.cancel();
    EXPECT_EQ(stored("DatePosted").toString(), QStringLiteral("2026-03-02"));
}

TEST_P(FormBindingTest, ClosingTheFormPostsItAndAFailedPostKeepsItOpen)
{
    RecordTestForm form;
    FormBinding binding(&form, data->RequestionTable, mwtest::recordTestBindings(), sink(), data.get());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.ui->PositionTitleEdit->setFocus();
    QTest::keyClicks(form.ui->PositionTitleEdit, QStringLiteral("S"));
    form.ui->PostedDate->lineEdit()->setFocus();
    form.ui->PostedDate->lineEdit()->selectAll();
    // February 30 is refused, so the post made by close fails, and closing the form is refused
    // too.
    QTest::keyClicks(form.ui->PostedDate->lineEdit(), QStringLiteral("02/30/2026"));
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(errors.size(), 1);
    // Nothing is written by the failed close, not even the valid S typed into the title.
    EXPECT_EQ(stored("PositionTitle").toString(), QStringLiteral("CLERK"));

    errors.clear();
    // The second close posts what remains: the title CLERKS, with the date control back at its
    // stored value, so the date is unchanged.
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(stored("PositionTitle").toString(), QStringLiteral("CLERKS"));
    EXPECT_EQ(stored("DatePosted").toString(), QStringLiteral("2026-03-02"));
}

// Instantiates the parameterised tests of this fixture for the parameters the macro supplies.
MW_INSTANTIATE_BACKENDS(FormBindingTest);
