// The applicant activity window and the applicant data view: what they show of one
// applicant, what the user changes with keyboard and mouse, the rights applied to the
// controls, and the opener's applicant table left as it was.

#include "applicants/activityform.h"
#include "applicants/applicantviewform.h"
#include "applicants/applicationeditor.h"
#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "dbfixture.h"
#include "findchild.h"
#include "scriptedtalk.h"
#include "widgethelpers.h"
#include "widgets/dateedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

using namespace mw;
using mwtest::child;

namespace {

// Fixture on an empty store that SetUp fills with a minimal set: one user, two requisitions, two
// applicants and one application each.
class ActivityFormTest : public mwtest::StoreTest
{
protected:
    // Returns early when the base set-up skipped or failed, so no inserts run against a store that
    // is not there.
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // This user is the first applicant's ModifiedBy, so the forms can show a name rather than
        // the identifier.
        sql(QStringLiteral("INSERT INTO users (UserID, UserName, SecurityID) VALUES ('ANN', 'Ann Lee', 0)"));
        // The two requisitions are in different posting groups, so the grid's group column tells
        // the rows apart.
        for (const auto& [req, group] : {std::pair{"100001", "HEALTH"}, {"100002", "PARKS"}})
            sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, PositionTitle, JobPostingID) VALUES (?, 'X', ?)"),
                {QLatin1String(req), QLatin1String(group)});
        // The first applicant is Scanned and RIF, which the checkboxes of both forms are expected
        // to show.
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, Soc, Scanned, Address1, City, Zip, Phone, "
                           "RIF, ModifiedBy, ModifiedDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("0001234"), QStringLiteral("SHORT, ANN"), QStringLiteral("123456789"), true,
             QStringLiteral("1 Main St"), QStringLiteral("SPRINGFIELD"), QStringLiteral("12345"),
             QStringLiteral("555-0100"), true, QStringLiteral("ANN"), QDate(2026, 2, 3)});
        // This identifier starts with the first applicant's, so any prefix or substring match
        // would wrongly give the first applicant two rows. NotRehire makes him the not-rehirable
        // case of the rights test.
        sql(QStringLiteral(
                "INSERT INTO applicants (ApplicantID, Name, NotRehire) VALUES ('00012345', 'LONGER, BOB', ?)"),
            {true});
        // One application each, neither reviewed nor approved, so any tick the tests see was made
        // through the form.
        for (const auto& [req, id] : {std::pair{"100001", "0001234"}, {"100002", "00012345"}})
            sql(QStringLiteral(
                    "INSERT INTO applications (ReqNumber, ApplicantID, Reviewed, Approved) VALUES (?, ?, ?, ?)"),
                {QLatin1String(req), QLatin1String(id), false, false});
        // Reloads the data module's tables so they see the rows written directly with SQL.
        data->RefreshTables();
    }
    // Reads a column of the applicant's application straight from the store; the default
    // identifier is the first applicant's.
    QVariant stored(const char* field, const char* id = "0001234")
    {
        return scalar(QStringLiteral("SELECT %1 FROM applications WHERE ApplicantID = ?").arg(QLatin1String(field)),
                      {QLatin1String(id)});
    }
    // Clicks the widget's centre with the left button, as a user would.
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    // Clicks eight pixels from the left edge at half height, on the indicator side, rather than
    // the centre of a possibly wide control.
    static void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

    HelpSystem help{QString()};
    mwtest::ScriptedTalk talk;
};

} // namespace

TEST_P(ActivityFormTest, ShowsTheApplicantsApplicationsAndSavesWhatTheUserChanges)
{
    // The opener's applicant table stands on the other applicant with an edit pending.
    TTable& applicants = data->ApplicantTable;
    // The opener's table is positioned on the other applicant with an unposted edit. The checks
    // after the form closes show the form neither moved it nor posted or dropped the edit.
    ASSERT_TRUE(applicants.findKey({QStringLiteral("00012345")}));
    applicants.edit();
    applicants.setValue(QStringLiteral("Name"), QStringLiteral("TYPED, NOT SAVED"));
    {
        // The form is given the applicant identifier directly and shows only that applicant.
        TActivityForm form(*data, help, talk, QStringLiteral("0001234"));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Applicant Activity"));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(child<QLineEdit>(&form, "ApplicantIDEdit")->text(), QStringLiteral("0001234"));
        EXPECT_EQ(child<QLineEdit>(&form, "NameEdit")->text(), QStringLiteral("SHORT, ANN"));
        // ModifiedBy is shown as the user's name looked up from users, not as the stored
        // identifier.
        EXPECT_EQ(child<QLineEdit>(&form, "ApplicantModifiedByEdit")->text(), QStringLiteral("Ann Lee"));
        EXPECT_TRUE(child<QCheckBox>(&form, "ScannedBox")->isChecked());
        auto* grid = child<QTableView>(&form, "ActivityGrid");
        ASSERT_EQ(grid->model()->rowCount(), 1) << "00012345 contains 0001234 but is another applicant";
        // Column 0 is the requisition's posting group and column 1 its number.
        EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("HEALTH"));
        EXPECT_EQ(grid->model()->index(0, 1).data().toString(), QStringLiteral("100001"));

        // Ticking Approved reviews too; a comment and an interview date typed.
        tick(child<QCheckBox>(&form, "ApprovedBox"));
        // Ticking Approved ticks Reviewed as well.
        EXPECT_TRUE(child<QCheckBox>(&form, "ReviewedBox")->isChecked());
        auto* memo = child<QPlainTextEdit>(&form, "CommentsMemo");
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("Strong candidate"));
        // The date is typed into the date edit's own line edit, as keystrokes, not set
        // programmatically.
        auto* interview = child<DateEdit>(&form, "InterviewDate")->lineEdit();
        interview->setFocus();
        // Typed month first; the stored value read below is the ISO text of the same day.
        QTest::keyClicks(interview, QStringLiteral("05/04/2026"));
        click(child<QPushButton>(&form, "SaveB"));
        EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(stored("Approved").toInt(), 1);
        EXPECT_EQ(stored("Reviewed").toInt(), 1);
        EXPECT_EQ(stored("Comments").toString(), QStringLiteral("Strong candidate"));
        EXPECT_EQ(stored("InterviewDate").toString(), QStringLiteral("2026-05-04"));
        EXPECT_EQ(stored("ApprovedBy").toString(), QStringLiteral("SUPERVISOR"))
            << "the post's rule stamps the approval";

        // Reset asks; Yes empties the interview date, saved.
        talk.answer({true});
        click(child<QPushButton>(&form, "ResetInterviewB"));
        // Reset asked exactly one question, and it was the editor's reset question.
        EXPECT_EQ(talk.questions(), QStringList{ApplicationEditor::resetQuestion()});
        EXPECT_TRUE(interview->text().isEmpty());
        click(child<QPushButton>(&form, "SaveB"));
        // An emptied date is stored as NULL, not as an empty string.
        EXPECT_TRUE(stored("InterviewDate").isNull());
    }
    // With the form destroyed at the end of the block, the opener's table is still in Edit on the
    // other applicant with the typed name.
    EXPECT_EQ(applicants.state(), DataSetState::Edit);
    EXPECT_EQ(applicants.value(QStringLiteral("ApplicantID")).toString(), QStringLiteral("00012345"));
    EXPECT_EQ(applicants.value(QStringLiteral("Name")).toString(), QStringLiteral("TYPED, NOT SAVED"));
    // The pending edit is dropped here so the fixture does not end with the table in Edit.
    applicants.cancel();
    // The form's filter on applications is gone, and both rows are visible again.
    EXPECT_FALSE(data->ApplicationTable.filtered());
    EXPECT_EQ(data->ApplicationTable.recordCount(), 2);
}

TEST_P(ActivityFormTest, InsertFindSendDeleteAndApplicationGoThroughTheCore)
{
    TActivityForm form(*data, help, talk, QStringLiteral("0001234"));
    // The send, view and find hooks are replaced by recorders, so no other window opens and each
    // call can be checked.
    QStringList sent, viewed;
    form.sendApplication = [&sent](const QString& req, const QString& id) { sent << req + QLatin1Char('/') + id; };
    form.viewApplication = [&viewed](const QString& id) { viewed << id; };
    // The finder is handed the placeholder now in the requisition edit, and answers with the
    // second requisition.
    form.findRequisition = [](const QString& shown) -> std::optional<QString> {
        EXPECT_EQ(shown, ApplicationEditor::placeholderRequisition());
        return QStringLiteral("100002");
    };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Called directly, since activation is what sets up the form's state for the checks below.
    form.FormActivate();

    click(child<QPushButton>(&form, "InsertB"));
    // Insert fills the requisition number with a placeholder of six zeros.
    EXPECT_EQ(child<QLineEdit>(&form, "ReqNumberEdit")->text(), QStringLiteral("000000"));
    auto* find = child<QToolButton>(&form, "FindReqB");
    // The find button has to be visible before the click can reach it.
    ASSERT_TRUE(find->isVisible());
    click(find);
    EXPECT_EQ(child<QLineEdit>(&form, "ReqNumberEdit")->text(), QStringLiteral("100002"));
    click(child<QPushButton>(&form, "SaveB"));
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    // The saved insert is a second application for the same applicant, and the grid shows it too.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ApplicantID = '0001234'")).toInt(), 2);
    EXPECT_EQ(child<QTableView>(&form, "ActivityGrid")->model()->rowCount(), 2);

    click(child<QPushButton>(&form, "SendB"));
    click(child<QPushButton>(&form, "ApplicationB"));
    EXPECT_EQ(sent.size(), 1);
    // Only the applicant part is checked, since the requisition sent depends on which grid row is
    // current.
    EXPECT_TRUE(sent.value(0).endsWith(QStringLiteral("/0001234")));
    EXPECT_EQ(viewed, QStringList{QStringLiteral("0001234")});

    // The first Delete gets No and changes nothing; the second gets Yes and removes one
    // application.
    talk.answer({false, true});
    click(child<QPushButton>(&form, "DeleteB"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ApplicantID = '0001234'")).toInt(), 2);
    click(child<QPushButton>(&form, "DeleteB"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ApplicantID = '0001234'")).toInt(), 1);
    // Both clicks asked the same question, the editor's delete-from-requisition one.
    EXPECT_EQ(talk.questions(), QStringList(2, ApplicationEditor::deleteFromRequisitionQuestion()));
}

TEST_P(ActivityFormTest, RightsAndANotRehirableApplicantSwitchTheControls)
{
    // One set of rights and one applicant; the named controls must come up enabled or disabled.
    struct Case
    {
        const char* what;
        const char* applicant;
        bool approveOnly;
        QStringList enabled, disabled;
    };
    // In the first case edit rights are missing. In the second every right is granted, so what is
    // disabled there comes from the applicant being not rehirable.
    const Case cases[] = {
        {"an approver without edit rights saves his approval",
         "0001234",
         true,
         {"SaveB", "ApprovedBox", "ReviewedBox", "SendB"},
         {"ReqNumberEdit", "InsertB", "DeleteB", "ResetInterviewB"}},
        {"not rehirable",
         "00012345",
         false,
         {"SaveB", "DeleteB", "CommentsMemo"},
         {"SendB", "InsertB", "ReqNumberEdit", "ApprovedBox", "ReviewedBox", "ResetInterviewB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.approveOnly) {
            // Resets every right to the default before granting CanApprove alone.
            data->SecurityData = TSecurityData{};
            data->SecurityData.CanApprove = true;
        } else {
            data->CheckUser(QStringLiteral("supervisor"), QString(), true);
            // Sets every flag the security data lists to true, after the check has loaded the
            // supervisor.
            for (bool TSecurityData::*flag : TSecurityData::flags())
                data->SecurityData.*flag = true;
        }
        TActivityForm form(*data, help, talk, QLatin1String(c.applicant));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        for (const QString& name : c.enabled)
            EXPECT_TRUE(child<QWidget>(&form, name.toLatin1().constData())->isEnabled()) << name.toStdString();
        for (const QString& name : c.disabled)
            EXPECT_FALSE(child<QWidget>(&form, name.toLatin1().constData())->isEnabled()) << name.toStdString();
        // The ModifiedBy combo is shown only in the supervisor case.
        EXPECT_EQ(child<QWidget>(&form, "ModifiedByCombo")->isVisible(), !c.approveOnly);
        if (c.approveOnly) {
            // An approver without edit rights can still tick Approved and save it, with no error.
            tick(child<QCheckBox>(&form, "ApprovedBox"));
            click(child<QPushButton>(&form, "SaveB"));
            EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(stored("Approved").toInt(), 1);
        }
    }
}

TEST_P(ActivityFormTest, TheDataViewShowsTheCurrentApplicantAndChangesNothing)
{
    // The data view shows the opener's current row, so the table is positioned on the first
    // applicant first.
    ASSERT_TRUE(data->ApplicantTable.findKey({QStringLiteral("0001234")}));
    for (const bool sees : {true, false}) {
        SCOPED_TRACE(sees ? "sees modified by" : "does not");
        // The right only changes whether the combo is visible; the check above shows its text is
        // filled in either case.
        data->SecurityData.CanSeeModifiedBy = sees;
        TApplicantViewForm form(*data, help, talk);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Applicant Data View"));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(child<QLineEdit>(&form, "NameEdit")->text(), QStringLiteral("SHORT, ANN"));
        EXPECT_EQ(child<QLineEdit>(&form, "CityEdit")->text(), QStringLiteral("SPRINGFIELD"));
        EXPECT_TRUE(child<QCheckBox>(&form, "RIFBox")->isChecked());
        EXPECT_EQ(child<QComboBox>(&form, "ModifiedByCombo")->currentText(), QStringLiteral("Ann Lee"));
        EXPECT_EQ(child<QWidget>(&form, "ModifiedByCombo")->isVisible(), sees);
        // Typing and ticking in the view must not start an edit: the table stays in Browse.
        auto* name = child<QLineEdit>(&form, "NameEdit");
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("X"));
        tick(child<QCheckBox>(&form, "VeteranBox"));
        EXPECT_EQ(data->ApplicantTable.state(), DataSetState::Browse);
    }
}

TEST_P(ActivityFormTest, TheHelpButtonsOnlyWithTheHelpFileOpenTheirSections)
{
    // The temporary directory and the help file copied into it are removed when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(mwtest::copyHelpFile(dir.path()));
    ASSERT_TRUE(data->ApplicantTable.findKey({QStringLiteral("0001234")}));
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile);
        // An empty path gives a help system without a file; otherwise the help file is found in
        // the directory.
        HelpSystem withHelp(withFile ? HelpSystem::locate(dir.path()) : QString());
        TActivityForm activity(*data, withHelp, talk, QStringLiteral("0001234"));
        TApplicantViewForm view(*data, withHelp, talk);
        // Each form opens its own section: the activity form 2120 and the data view 2130.
        const std::pair<QDialog*, const char*> forms[] = {{&activity, "2120"}, {&view, "2130"}};
        for (const auto& [form, topic] : forms) {
            SCOPED_TRACE(form->objectName().toStdString());
            form->show();
            if (!withFile) {
                // Without a help file the form has no help button at all.
                EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("HelpBtn")), nullptr);
                continue;
            }
            QTest::mouseClick(child<QPushButton>(form, "HelpBtn"), Qt::LeftButton);
            // The viewer exists only after a help button has been clicked.
            ASSERT_NE(withHelp.viewer(), nullptr);
            // The browser's URL fragment is the section shown, and it must equal the form's topic.
            EXPECT_EQ(child<QTextBrowser>(withHelp.viewer(), "Browser")->source().fragment(), QLatin1String(topic))
                << "the help file has no section for the window";
        }
    }
}

// Runs every test of this fixture once per store backend.
MW_INSTANTIATE_BACKENDS(ActivityFormTest);
