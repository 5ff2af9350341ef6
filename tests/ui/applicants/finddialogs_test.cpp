// The pick dialogs and the Move/Delete Scanned Application dialog, driven by their
// controls: searching, what OK returns and refuses, the groups offered, moving and
// deleting the document, and the Help buttons.

#include "applicants/appfindform.h"
#include "applicants/movedeleteform.h"
#include "applicants/reqfindform.h"
#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "dbfixture.h"
#include "findchild.h"
#include "scriptedtalk.h"
#include "waitfor.h"
#include "widgethelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace mw;
using mwtest::child;
using mwtest::itemsOf;
using mwtest::strings;
using mwtest::waitForValue;

namespace {

// Returns the display text of column col for every row, in model order. The model is drained with
// fetchMore first, so rows a lazily loading model has not yet read are included.
QStringList column(QTableView* grid, int col)
{
    QStringList out;
    QAbstractItemModel* m = grid->model();
    // Without this loop, a model that loads in batches would report only the rows fetched so far,
    // and comparisons against whole lists would fail.
    while (m->canFetchMore(QModelIndex()))
        m->fetchMore(QModelIndex());
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, col).data().toString();
    return out;
}

} // namespace

// Each test starts from the StoreTest store plus three applicants, three job postings and three
// requisitions, so every search and filter below has a known answer.
class FindDialogsTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Stops before inserting when the base setup skipped the test or failed fatally, so no
        // rows are written to a store the base setup did not finish.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Chosen so each search has one answer: "smi" is in SMITH and in Goldsmith, whatever the
        // case or position; "555" is in two phones; "654" is only in the second Soc. The second
        // applicant has no phone and the third has no Soc.
        const char* rows[][4] = {
            {"00000001", "SMITH, JOHN", "123456789", "555-0101"},
            {"00000002", "Goldsmith, Ann", "987654321", ""},
            {"00000003", "Jones, Mia", "", "555-0199"},
        };
        for (const auto& r : rows)
            sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, Soc, Phone) VALUES (?, ?, ?, ?)"),
                {QLatin1String(r[0]), QLatin1String(r[1]), QLatin1String(r[2]), QLatin1String(r[3])});
        sql(QStringLiteral("INSERT INTO job_postings (JobPostingID, Description) VALUES (?, ?), (?, ?), (?, ?)"),
            {QStringLiteral("PARKS"), QStringLiteral("Parks"), QStringLiteral("NUR"), QStringLiteral("Nursing"),
             QStringLiteral("IT"), QStringLiteral("Information Technology")});
        // Two requisitions sit under NUR and one under PARKS, while IT has none, so restricting to
        // Nursing lists 000101 and 000103.
        sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID, PositionTitle) VALUES (?, ?, ?), "
                           "(?, ?, ?), (?, ?, ?)"),
            {QStringLiteral("000101"), QStringLiteral("NUR"), QStringLiteral("Nurse"), QStringLiteral("000102"),
             QStringLiteral("PARKS"), QStringLiteral("Ranger"), QStringLiteral("000103"), QStringLiteral("NUR"),
             QStringLiteral("Head Nurse")});
        // Reloads the data object's tables so that rows inserted by raw SQL are visible before any
        // dialog opens.
        data->RefreshTables();
    }

    // An empty help path gives a help system with no file, so dialogs built with it have no
    // HelpBtn; the last test checks this.
    HelpSystem help{QString()};
    // Records the errors and questions the dialogs raise and supplies the queued answers to
    // questions.
    mwtest::ScriptedTalk talk;
};

MW_INSTANTIATE_BACKENDS(FindDialogsTest);

TEST_P(FindDialogsTest, FindApplicantSearchesTheChosenFieldOnceTypingPauses)
{
    // The applicant window's last search field is set to phone, so the test can show that the find
    // dialog ignores it and starts on Name.
    data->SearchInName = false;
    data->SearchInPhone = true; // the applicant window searched by phone last
    TAppFindForm form(*data, help, talk);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Find Applicant"));
    form.show();
    auto* grid = child<QTableView>(&form, "ApplicantGrid");
    auto* text = child<QLineEdit>(&form, "SearchTextEdit");
    auto* enable = child<QCheckBox>(&form, "EnableSearchBox");
    auto* ok = child<QPushButton>(&form, "OKB");
    EXPECT_TRUE(child<QRadioButton>(&form, "NameRadio")->isChecked());
    EXPECT_FALSE(enable->isChecked());
    // With the filter off, all three applicants are listed in ID order.
    EXPECT_EQ(column(grid, 0), strings({"00000001", "00000002", "00000003"}));

    // Ticked with nothing typed: nobody, and no OK.
    enable->click();
    // Ticking the box with empty search text filters to no rows, and with no row there is nothing
    // for OK to return.
    EXPECT_TRUE(column(grid, 0).isEmpty());
    EXPECT_FALSE(ok->isEnabled());

    // Searching by name although the applicant window searched by phone.
    QTest::keyClicks(text, QStringLiteral("smi"));
    // The search runs only after typing pauses, so the grid is polled with waitForValue instead of
    // being read at once.
    EXPECT_TRUE(waitForValue([&] { return column(grid, 0); }, strings({"00000001", "00000002"}), "names with smi"));
    child<QRadioButton>(&form, "PhoneRadio")->click();
    text->setText(QStringLiteral("555"));
    // "555" is in the phones of the first and third applicants; the second applicant's phone is
    // empty.
    EXPECT_TRUE(waitForValue([&] { return column(grid, 0); }, strings({"00000001", "00000003"}), "phones with 555"));
    child<QRadioButton>(&form, "SSNRadio")->click();
    // Switching to SSN while "555" is still typed matches nothing, because neither stored Soc
    // contains it, so OK greys again.
    EXPECT_TRUE(column(grid, 0).isEmpty());
    EXPECT_FALSE(ok->isEnabled());
    text->setText(QStringLiteral("654"));
    // "654" is found only inside the second applicant's Soc.
    EXPECT_TRUE(waitForValue([&] { return column(grid, 0); }, QStringList{QStringLiteral("00000002")},
                             "social security numbers with 654")); // 987654321
    EXPECT_TRUE(ok->isEnabled());

    // Cleared: every applicant again; OK returns the chosen one.
    enable->click();
    // Unticking the box drops the filter even though "654" is still typed.
    EXPECT_EQ(column(grid, 0).size(), 3);
    // The cursor of the shared applicant table is moved to the third applicant, and OK then
    // returns that record's ID, not a row clicked in the grid.
    ASSERT_TRUE(data->ApplicantTable.findKey({QStringLiteral("00000003")}));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.ApplicantID(), QStringLiteral("00000003"));
    EXPECT_TRUE(talk.errors().isEmpty());
}

TEST_P(FindDialogsTest, FindApplicantLeavesTheFilterOffAndReturnsNothingFromAnEmptyGrid)
{
    {
        TAppFindForm form(*data, help, talk);
        form.show();
        child<QLineEdit>(&form, "SearchTextEdit")->setText(QStringLiteral("nobody"));
        child<QCheckBox>(&form, "EnableSearchBox")->click();
        EXPECT_TRUE(column(child<QTableView>(&form, "ApplicantGrid"), 0).isEmpty());
        // OK is greyed; a double-click on the empty grid is refused.
        EXPECT_FALSE(child<QPushButton>(&form, "OKB")->isEnabled());
        // Emitting doubleClicked with an invalid index stands for a double-click on the empty
        // grid. The refusal is exactly one error, and the dialog stays open with no ID.
        Q_EMIT child<QTableView>(&form, "ApplicantGrid")->doubleClicked(QModelIndex());
        EXPECT_EQ(talk.errors().size(), 1);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.ApplicantID(), QString());
    }
    // The form was destroyed when its block closed; the shared table it filtered must come back
    // unfiltered, with all three records.
    EXPECT_FALSE(data->ApplicantTable.filtered());
    EXPECT_EQ(data->ApplicantTable.recordCount(), 3);
}

TEST_P(FindDialogsTest, FindRequisitionsOffersTheGroupsTheUserMaySeeAndRestrictsToOne)
{
    // Each case is one login. restricted locks the user to permitted, offered is the combo's
    // expected text, and listed is the ReqNumber column before any change.
    const struct
    {
        const char* user;
        bool restricted;
        QStringList permitted;
        QStringList offered;
        bool restrictTicked;
        QStringList listed; // requisitions at the start
    } cases[] = {
        {"not restricted",
         false,
         {},
         strings({"Information Technology", "Nursing", "Parks"}),
         false,
         strings({"000101", "000102", "000103"})},
        {"restricted to NUR", true, strings({"NUR"}), strings({"Nursing"}), true, strings({"000101", "000103"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // Both logins belong to NUR, so the combo starts on Nursing in both cases.
        data->LoginData.JobPostingID = QStringLiteral("NUR");
        data->LoginData.Restricted = c.restricted;
        data->PermittedGroups = c.permitted;
        TReqFindForm form(*data, help, talk);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Find Requisitions"));
        form.show();
        auto* box = child<QComboBox>(&form, "JobPostingIDCombo");
        auto* restrict = child<QCheckBox>(&form, "RestrictBox");
        auto* grid = child<QTableView>(&form, "RequisitionGrid");
        // The unrestricted user is offered every posting, sorted by description; the restricted
        // one is offered only the permitted group.
        EXPECT_EQ(itemsOf(box), c.offered);
        EXPECT_EQ(box->currentText(), QStringLiteral("Nursing"));
        EXPECT_EQ(restrict->isChecked(), c.restrictTicked);
        // A restricted user cannot untick Restrict.
        EXPECT_EQ(restrict->isEnabled(), !c.restricted);
        EXPECT_EQ(column(grid, 1), c.listed);
        if (!c.restricted) {
            restrict->click();
            EXPECT_EQ(column(grid, 1), strings({"000101", "000103"}));
            box->setCurrentIndex(box->findText(QStringLiteral("Parks")));
            // setCurrentIndex does not emit activated, since Qt raises that signal only for user
            // choices, so the test emits it to run the dialog's handler.
            Q_EMIT box->activated(box->currentIndex());
            EXPECT_EQ(column(grid, 1), strings({"000102"}));
        }
        // The table cursor is put on the last listed requisition, and OK must return its number:
        // 000102 after choosing Parks, or 000103 in the restricted case.
        ASSERT_TRUE(data->RequestionTable.findKey({column(grid, 1).last()}));
        QTest::mouseClick(child<QPushButton>(&form, "OKB"), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.ReqNumber(), column(grid, 1).last());
    }
    // After both dialogs are gone, the shared requisition table must be unfiltered.
    EXPECT_FALSE(data->RequestionTable.filtered());
}

TEST_P(FindDialogsTest, MoveDeleteMovesShowsAndDeletesTheDocument)
{
    const QString dir = useScanDirectory();
    // Creates a file of the given name in the scan directory holding a few bytes, and fails the
    // test if the file cannot be opened.
    auto put = [&](const char* name) {
        QFile f(dir + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("scan");
    };
    put("00000001.pdf");
    {
        // The label shows the ID, two spaces, then the name passed in.
        TMoveDeleteForm form(*data, QStringLiteral("SMITH, JOHN"), QStringLiteral("00000001"), help, talk);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Move/Delete Scanned Application"));
        form.show();
        EXPECT_EQ(child<QLabel>(&form, "ApplicationLabel")->text(), QStringLiteral("00000001  SMITH, JOHN"));
        auto* edit = child<QLineEdit>(&form, "NewIDEdit");
        auto* move = child<QPushButton>(&form, "MoveB");
        // Move starts disabled while the new-ID box is empty.
        EXPECT_FALSE(move->isEnabled());
        const struct
        {
            const char* id;
            const char* shown;
        } shows[] = {{"00000002", "Goldsmith, Ann"}, {"00000099", "ID Not Found"}};
        for (const auto& s : shows) {
            edit->setText(QLatin1String(s.id));
            QTest::mouseClick(child<QPushButton>(&form, "ShowB"), Qt::LeftButton);
            EXPECT_EQ(child<QLabel>(&form, "FoundLabel")->text(), QLatin1String(s.shown));
        }
        // Its own identifier: refused, the window stays.
        edit->setText(QStringLiteral("00000001"));
        // Moving onto its own ID is refused with one error, and the dialog stays open.
        QTest::mouseClick(move, Qt::LeftButton);
        EXPECT_EQ(talk.errors().size(), 1);
        EXPECT_TRUE(form.isVisible());
        // Onto an identifier no applicant has: moved.
        edit->setText(QStringLiteral("00000099"));
        // One Yes is queued for the confirmation. Moving to an unused ID accepts the dialog, and
        // newId returns that ID.
        talk.answer({true});
        QTest::mouseClick(move, Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.newId(), QStringLiteral("00000099"));
    }
    // The scan file is renamed to the new ID and is the only file left.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("00000099.pdf")});
    {
        // No name is needed to delete; only the ID picks the file.
        TMoveDeleteForm form(*data, QString(), QStringLiteral("00000099"), help, talk);
        form.show();
        talk.clear();
        // The first Delete is answered No and leaves the dialog open; the second is answered Yes
        // and accepts it.
        talk.answer({false, true});
        QTest::mouseClick(child<QPushButton>(&form, "DeleteB"), Qt::LeftButton);
        EXPECT_TRUE(form.isVisible());
        QTest::mouseClick(child<QPushButton>(&form, "DeleteB"), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        // A delete leaves newId empty, which tells the caller apart from a move.
        EXPECT_EQ(form.newId(), QString());
        // Both clicks asked the same confirmation, and no other question was asked.
        EXPECT_EQ(talk.questions(),
                  QStringList(2, QStringLiteral("Are your Sure You Want To Delete This Application")));
    }
    // The deleted scan is gone from the directory.
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
}

TEST_P(FindDialogsTest, HelpButtonsOnlyWithTheHelpFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A real help file is copied into the temporary directory so HelpSystem::locate can find it
    // there.
    ASSERT_TRUE(mwtest::copyHelpFile(dir.path()));
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile);
        // With no file, the help system gets an empty path, as in the fixture.
        HelpSystem withHelp(withFile ? HelpSystem::locate(dir.path()) : QString());
        TAppFindForm app(*data, withHelp, talk);
        TReqFindForm req(*data, withHelp, talk);
        TMoveDeleteForm move(*data, QString(), QStringLiteral("00000001"), withHelp, talk);
        // All three dialogs are checked under the same help system in each pass.
        for (QDialog* form : std::initializer_list<QDialog*>{&app, &req, &move}) {
            SCOPED_TRACE(form->objectName().toStdString());
            form->show();
            // With the help file the button is shown; without it the button is not created at all,
            // so it is looked up directly instead of through child, which would fail.
            if (withFile)
                EXPECT_TRUE(child<QPushButton>(form, "HelpBtn")->isVisible());
            else
                EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("HelpBtn")), nullptr);
        }
    }
}
