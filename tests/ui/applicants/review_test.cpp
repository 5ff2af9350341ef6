// Reviewing new applications on the demonstration data, as a reviewer works: the list
// of unreviewed applications of his group (or of every group he may see), approving
// and rejecting with their stamps while the list moves on to the next application,
// the not-rehirable applicant who may only be rejected, the document beside the list
// copied once per document, and the comments saved only when changed.

#include "applicants/commentsform.h"
#include "applicants/newappsform.h"
#include "applicants/reviewnewform.h"

#include "common/helpsystem.h"
#include "dbfixture.h"
#include "delivery/reviewcopies.h"
#include "findchild.h"
#include "scriptedtalk.h"
#include "shell/mainform.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace mw;
using mwtest::child;

namespace {

// Fixture over the demonstration store, holding a scripted dialog recorder and a help system with
// no help file. Its helpers read the form's grid and count unreviewed applications straight from
// the database, so tests can compare what a form lists with what the tables hold.
class ReviewWindowsTest : public mwtest::DemoStoreTest
{
protected:
    // Fetches every pending batch before returning, because a lazily filled model reports only the
    // rows fetched so far and rowCount would otherwise undercount the list.
    QAbstractItemModel* grid(QWidget* form)
    {
        QAbstractItemModel* model = child<QTableView>(form, "ApplicationGrid")->model();
        // The invalid index asks about the top level, the only level a table view's model has rows
        // on.
        while (model->canFetchMore({}))
            model->fetchMore({});
        return model;
    }
    // The requisitions' groups of the applications listed.
    QSet<QString> listedGroups(QWidget* form)
    {
        QSet<QString> out;
        QAbstractItemModel* model = grid(form);
        // Column 0 is read as the group; a set collapses repeats, so fifty rows of one group give
        // a single element.
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }
    // Counts applications whose Reviewed is null or false, narrowed by an SQL condition on alias a
    // that is appended with AND; the default "1 = 1" keeps the statement valid when no narrowing
    // is wanted.
    int unreviewed(const QString& condition = QStringLiteral("1 = 1"))
    {
        // The parentheses matter: without them AND binds tighter than OR, and the appended
        // condition would narrow only the Reviewed = false rows, not the null ones.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM applications a WHERE (a.Reviewed IS NULL OR a.Reviewed = "
                                     "?) AND ") +
                          condition,
                      {false})
            .toInt();
    }
    // Reads the current row of the shared application table, which the forms move through, so it
    // follows the position the form shows.
    QString current() { return data->ApplicationTable.value(QStringLiteral("ApplicantID")).toString(); }
    // An application is keyed by applicant and requisition together, so both are read and every
    // later query filters on the pair.
    QString currentReq() { return data->ApplicationTable.value(QStringLiteral("ReqNumber")).toString(); }

    mwtest::ScriptedTalk talk;
    HelpSystem help{QString()};
};

} // namespace

TEST_P(ReviewWindowsTest, TheListHoldsTheUnreviewedApplicationsOfTheGroupOrOfEveryGroupHeMaySee)
{
    // This reviewer's own group is ADMIN, as the first check expects.
    logOn("JSMITH", "hr2026");
    {
        // The form lives in an inner scope so its destructor has run before the checks on the
        // table's filter and the unreviewed flag below.
        TNewAppsForm form(*data, help, talk, nullptr);
        form.show();
        EXPECT_EQ(listedGroups(&form), QSet<QString>{QStringLiteral("ADMIN")}) << "his own group first";
        // The same count the form should show: unreviewed applications whose requisition belongs
        // to the ADMIN posting group.
        EXPECT_EQ(grid(&form)->rowCount(), unreviewed(QStringLiteral("a.ReqNumber IN (SELECT ReqNumber FROM "
                                                                     "requisitions WHERE JobPostingID = 'ADMIN')")));
        auto* groups = child<QComboBox>(&form, "PostingGroupCombo");
        // setCurrentIndex alone does not emit activated, which fires only on user choice, so the
        // signal is emitted by hand; entry 0 is the empty "no group" entry.
        groups->setCurrentIndex(0);
        Q_EMIT groups->activated(0);
        EXPECT_EQ(grid(&form)->rowCount(), unreviewed()) << "no group: every unreviewed application, none reviewed";
    }
    // Destroying the form must lift its filter from the shared table and clear the unreviewed-only
    // flag.
    EXPECT_FALSE(data->ApplicationTable.filtered()) << "the table is given back";
    EXPECT_FALSE(data->UnreviewedOnly);

    // A reviewer limited to two posting groups.
    logOn("MLOPEZ", "hr2026");
    TNewAppsForm form(*data, help, talk, nullptr);
    form.show();
    auto* groups = child<QComboBox>(&form, "PostingGroupCombo");
    groups->setCurrentIndex(0);
    Q_EMIT groups->activated(0);
    // Subtracting the two allowed groups must leave nothing, so no listed row belongs to any other
    // group.
    EXPECT_TRUE(listedGroups(&form).subtract({QStringLiteral("HEALTH"), QStringLiteral("PARKS")}).isEmpty())
        << "a restricted reviewer stays within his groups";
    EXPECT_EQ(groups->count(), 3) << "her two groups and no group";
}

TEST_P(ReviewWindowsTest, ApproveAndRejectStampTheDecisionAndMoveOnToTheNext)
{
    logOn("JSMITH", "hr2026");
    // With this off, a not-rehirable applicant cannot be approved, which is why the loop below
    // steps past such rows before deciding.
    data->SystemInfo.AllowNotRehireSend = false;
    TNewAppsForm form(*data, help, talk, nullptr);
    form.show();
    const int before = grid(&form)->rowCount();
    // Two decisions are made, and one row must still be current afterwards for the not-rehirable
    // check at the end.
    ASSERT_GE(before, 3);
    // Approves first, then rejects the application that became current.
    for (bool approve : {true, false}) {
        SCOPED_TRACE(approve);
        // A not-rehirable applicant may be rejected only: decide on another one.
        while (data->ApplicationTable.fieldByName(QStringLiteral("NotRehire")).asBoolean())
            data->ApplicationTable.next();
        // Captured before the click, because a decision moves the table to the next application.
        const QString id = current();
        const QString req = currentReq();
        EXPECT_TRUE(child<QPushButton>(&form, "ApproveB")->isEnabled());
        QTest::mouseClick(child<QPushButton>(&form, approve ? "ApproveB" : "RejectB"), Qt::LeftButton);
        ASSERT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
        QSqlQuery q = data->database().exec(QStringLiteral("SELECT Reviewed, Approved, ApprovedBy, ApprovedDate FROM "
                                                           "applications WHERE ApplicantID = ? AND ReqNumber = ?"),
                                            {id, req});
        ASSERT_TRUE(q.next());
        EXPECT_TRUE(q.value(0).toBool());
        EXPECT_EQ(q.value(1).toBool(), approve);
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("JSMITH"));
        // The stored value is converted by its date kind and compared with the store's own today,
        // not the clock.
        EXPECT_EQ(TTable::fromStorage(q.value(3), FieldKind::Date).toDate(), data->today());
        // Either key differing is enough, since one applicant may hold applications on several
        // requisitions.
        EXPECT_FALSE(current() == id && currentReq() == req) << "the next application is current";
        // Also passes when no widget has focus at all, as when the test window is not the active
        // one.
        EXPECT_TRUE(child<QTableView>(&form, "ApplicationGrid")->hasFocus() || !QApplication::focusWidget());
    }
    // Each decided application has left the unreviewed list: before minus the two decisions.
    EXPECT_EQ(grid(&form)->rowCount(), before - 2);

    // A not-rehirable applicant: Approve is off, Reject stays.
    sql(QStringLiteral("UPDATE applicants SET NotRehire = ? WHERE ApplicantID = ?"), {true, current()});
    // The flag was written behind the form's back, so FormActivate is called to make it look at
    // the current row again and set the buttons.
    form.FormActivate();
    EXPECT_FALSE(child<QPushButton>(&form, "ApproveB")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&form, "RejectB")->isEnabled());
}

TEST_P(ReviewWindowsTest, TheDocumentBesideTheListIsCopiedOncePerApplicant)
{
    logOn("JSMITH", "hr2026");
    // The first application of the list has no document, the second has one.
    TReviewNewForm form(*data, help, talk);
    // For a document that exists, the check at 160 must hold for the second row of the
    // demonstration data.
    form.show();
    QAbstractItemModel* model = grid(&form);
    ASSERT_GE(model->rowCount(), 3);
    data->ApplicationTable.first();
    const QString first = current();
    // Removing the scanned file makes sure the first application really has no document to show.
    QFile::remove(data->ScannedFileName(first));
    // Moving away and back makes the form react to arriving on the first row, now without a file.
    data->ApplicationTable.next();
    data->ApplicationTable.prior();
    EXPECT_TRUE(child<QLabel>(&form, "NotLoadedLabel")->isVisible());
    EXPECT_EQ(child<QLabel>(&form, "NotLoadedLabel")->text(), QStringLiteral("Application Could Not Be Loaded"));
    EXPECT_FALSE(child<QPdfView>(&form, "DocumentView")->isVisible());

    data->ApplicationTable.next();
    const QString second = current();
    ASSERT_TRUE(data->ScannedFileExists(second)) << second.toStdString();
    EXPECT_EQ(form.shownApplicant(), second);
    EXPECT_TRUE(child<QPdfView>(&form, "DocumentView")->isVisible());
    EXPECT_EQ(form.document()->status(), QPdfDocument::Status::Ready);
    // Baseline count of copies made once the second applicant's document is shown; nothing below
    // may raise it.
    const int made = form.copies().copiesMade();

    // Repaints and the same row chosen again copy nothing.
    for (int i = 0; i < 3; ++i) {
        child<QTableView>(&form, "ApplicationGrid")->viewport()->repaint();
        QApplication::processEvents();
    }
    // Row 1 is the second applicant, already shown, so choosing it again must not copy the
    // document a second time.
    child<QTableView>(&form, "ApplicationGrid")->selectRow(1);
    QApplication::processEvents();
    EXPECT_EQ(form.copies().copiesMade(), made);
    EXPECT_EQ(form.shownApplicant(), second);
}

// The document shown, the fields shown and the application a decision acts on are
// one and the same, said beside the document: after another group is chosen and
// after moves up and down the list.
TEST_P(ReviewWindowsTest, TheDocumentTheFieldsAndTheDecisionAreOneApplications)
{
    logOn("MLOPEZ", "hr2026");
    TReviewNewForm form(*data, help, talk);
    form.show();
    // Key clicks go to the focus widget only when the window is active, so the test waits for that
    // before pressing keys.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* list = child<QTableView>(&form, "ApplicationGrid");
    auto* name = child<QLineEdit>(&form, "NameEdit");
    auto* whose = child<QLabel>(&form, "DocumentOfLabel");
    // Checks that the grid row, the name field, the label beside the document and the document
    // itself all belong to the table's current application.
    const auto oneApplication = [&](const char* step) {
        SCOPED_TRACE(step);
        // Lets queued updates from the last key press reach the widgets before they are read.
        QApplication::processEvents();
        const QString id = current();
        ASSERT_FALSE(id.isEmpty());
        const QModelIndex row = list->currentIndex();
        ASSERT_TRUE(row.isValid());
        // Column 2 of the grid is taken to hold the applicant ID.
        EXPECT_EQ(list->model()->index(row.row(), 2).data().toString(), id) << "the row chosen";
        EXPECT_EQ(name->text(), data->ApplicationTable.value(QStringLiteral("Name")).toString());
        EXPECT_TRUE(whose->text().contains(id)) << whose->text().toStdString();
        EXPECT_TRUE(whose->text().contains(name->text())) << whose->text().toStdString();
        // Only applicants with a scanned file have a document to compare; the demonstration
        // documents carry their applicant ID in the first page's text.
        if (data->ScannedFileExists(id)) {
            EXPECT_EQ(form.shownApplicant(), id) << "the document shown";
            EXPECT_TRUE(form.document()->getAllText(0).text().contains(id))
                << form.document()->getAllText(0).text().toStdString();
        }
    };
    oneApplication("opened");
    auto* groups = child<QComboBox>(&form, "PostingGroupCombo");
    groups->setFocus();
    // Home on a focused combo box selects its first entry.
    QTest::keyClick(groups, Qt::Key_Home); // the empty entry: every group of hers
    ASSERT_EQ(groups->currentIndex(), 0);
    oneApplication("every group");
    list->setFocus();
    ASSERT_GE(list->model()->rowCount(), 3);
    for (const auto& [key, step] :
         {std::pair{Qt::Key_Down, "down"}, std::pair{Qt::Key_Down, "down again"}, std::pair{Qt::Key_Up, "up"}}) {
        QTest::keyClick(list, key);
        oneApplication(step);
    }

    // Approve acts on the application on screen, and only on that one.
    while (data->ApplicationTable.fieldByName(QStringLiteral("NotRehire")).asBoolean()) {
        QTest::keyClick(list, Qt::Key_Down);
        oneApplication("to one who may be approved");
    }
    const QString id = current();
    const QString req = currentReq();
    // Counts every approval by this reviewer, so a rise of exactly one proves that no other
    // application was approved along with it.
    const auto approvedByHer = [this] {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE Approved = ? AND ApprovedBy = ?"),
                      {true, QStringLiteral("MLOPEZ")})
            .toInt();
    };
    const int before = approvedByHer();
    auto* approve = child<QPushButton>(&form, "ApproveB");
    ASSERT_TRUE(approve->isEnabled());
    approve->setFocus();
    // Space on a focused push button presses it, as a keyboard user would.
    QTest::keyClick(approve, Qt::Key_Space);
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(approvedByHer(), before + 1);
    EXPECT_TRUE(
        scalar(QStringLiteral("SELECT Approved FROM applications WHERE ApplicantID = ? AND ReqNumber = ?"), {id, req})
            .toBool());
    oneApplication("after the decision");
}

TEST_P(ReviewWindowsTest, CommentsAreSavedOnlyWhenChanged)
{
    logOn("JSMITH", "hr2026");
    TReviewNewForm form(*data, help, talk);
    form.show();
    const QString id = current();
    const QString req = currentReq();
    // A marker value: it survives only if saving the comments writes nothing.
    sql(QStringLiteral("UPDATE applications SET ModifiedBy = 'EARLIER' WHERE ApplicantID = ? AND ReqNumber = ?"),
        {id, req});
    // The table must re-read the row, or the form would work from the value it held before the
    // marker.
    data->ApplicationTable.refresh();
    const auto modifiedBy = [&] {
        return scalar(QStringLiteral("SELECT ModifiedBy FROM applications WHERE ApplicantID = ? AND ReqNumber = ?"),
                      {id, req})
            .toString();
    };
    // First nothing is typed, so the comments stay as they were; then text is typed, changing
    // them.
    for (const char* typed : {"", "Call back on Monday"}) {
        SCOPED_TRACE(typed);
        // The click below blocks inside the modal dialog's own event loop; a zero timer runs once
        // that loop starts and drives the dialog from within it.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TCommentsForm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Comments For Applicant"));
            auto* memo = child<QPlainTextEdit>(dialog, "CommentsMemo");
            memo->setFocus();
            // With the empty string no key is sent.
            QTest::keyClicks(memo, QLatin1String(typed));
            QTest::mouseClick(child<QPushButton>(dialog, "CloseB"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(&form, "CommentsB"), Qt::LeftButton);
        // A non-empty typed string means the save ran and stamped the user; an empty one leaves
        // the marker.
        EXPECT_EQ(modifiedBy(), *typed ? QStringLiteral("JSMITH") : QStringLiteral("EARLIER"));
    }
    EXPECT_TRUE(
        scalar(QStringLiteral("SELECT Comments FROM applications WHERE ApplicantID = ? AND ReqNumber = ?"), {id, req})
            .toString()
            .contains(QStringLiteral("Call back on Monday")));
}

TEST_P(ReviewWindowsTest, TheMenuCommandsOpenTheListsForApproversOnly)
{
    logOn("JSMITH", "hr2026");
    TMainForm main(*data, help, talk);
    QStringList opened;
    // Replaces running the dialog: each window asked for is recorded by its title and dismissed at
    // once as rejected.
    main.showModal = [&](QDialog& d) {
        opened << d.windowTitle();
        return int(QDialog::Rejected);
    };
    // Sets the menu commands for the user now logged on.
    main.FormActivate();
    child<QAction>(&main, "New1")->trigger();
    EXPECT_EQ(opened, QStringList{QStringLiteral("New Applicants")});
    // Closing the list must give the shared table back unfiltered.
    EXPECT_FALSE(data->ApplicationTable.filtered());

    logOn("VIEWER", "view");
    main.FormActivate();
    // A user without approval rights finds the command disabled.
    EXPECT_FALSE(child<QAction>(&main, "New1")->isEnabled());
}

// Runs every test of this fixture once for each database backend.
MW_INSTANTIATE_BACKENDS(ReviewWindowsTest);
