// The edit session of a record window's host, over a small form in a modal dialog
// and in a modeless window: what ends it (Save posts; Cancel, Esc and the close box
// of a dialog drop it; a move or Close of a modeless window posts it), what never
// does (a chooser, another window), a refused post told once with the values kept,
// and no record from an edit of an empty list.

#include "dbfixture.h"
#include "recordtestform.h"
#include "scriptedtalk.h"
#include "waitfor.h"
#include "widgets/recordform.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace mw;
using mwtest::RecordTestForm;

namespace {

// Seeds two requisitions, 000101 with title CLERK and MaxFiles 5, and 000102 with only a title,
// then puts the cursor on 000101.
class RecordFormTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, PositionTitle, MaxFiles) VALUES (?, ?, ?)"),
            {QStringLiteral("000101"), QStringLiteral("CLERK"), 5});
        sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, PositionTitle) VALUES (?, ?)"),
            {QStringLiteral("000102"), QStringLiteral("DRIVER")});
        data->RequestionTable.refresh();
        ASSERT_TRUE(data->RequestionTable.findKey({QStringLiteral("000101")}));
    }

    // Reads the title straight from the database, bypassing the table's buffer, so it shows only
    // what a post wrote.
    QString storedTitle(const char* req = "000101")
    {
        return scalar(QStringLiteral("SELECT PositionTitle FROM requisitions WHERE ReqNumber = ?"),
                      {QLatin1String(req)})
            .toString();
    }

    // The form, in a modal dialog or as a window of its own, with its host.
    struct Window
    {
        // Owns the top-level widget; the form is either a child of that dialog or the top widget
        // itself.
        std::unique_ptr<QWidget> top;
        RecordTestForm* form = nullptr;
        // The grid is null in the dialog setup, and the host receives that null grid.
        QTableView* grid = nullptr; // a window's list of the requisitions
        RecordForm* host = nullptr;
        QLineEdit* title() const { return form->ui->PositionTitleEdit; }
    };
    // Discard builds the form inside a shown, not executed, QDialog; Post makes the form itself
    // the window and adds a grid as a row of its QFormLayout.
    Window open(SessionEnd end)
    {
        Window w;
        if (end == SessionEnd::Discard) {
            auto dialog = std::make_unique<QDialog>();
            w.form = new RecordTestForm(dialog.get());
            (new QVBoxLayout(dialog.get()))->addWidget(w.form);
            w.top = std::move(dialog);
        } else {
            auto form = std::make_unique<RecordTestForm>();
            w.form = form.get();
            w.grid = new QTableView(w.form);
            qobject_cast<QFormLayout*>(w.form->layout())->addRow(w.grid);
            w.top = std::move(form);
        }
        RecordFormSetup setup;
        setup.form = w.form;
        setup.table = &data->RequestionTable;
        setup.bindings = &mwtest::recordTestBindings();
        setup.grid = w.grid;
        setup.columns = {GridColumn(QStringLiteral("ReqNumber")), GridColumn(QStringLiteral("PositionTitle"))};
        setup.end = end;
        RecordFormServices services;
        services.talk = &talk;
        services.data = data.get();
        // The host is given the table, bindings, grid columns and end mode, and reports through
        // the scripted talk.
        w.host = new RecordForm(setup, services);
        w.top->show();
        w.top->activateWindow();
        // The window must be active before any key is sent, or the keystrokes would not reach the
        // form.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.top.get()));
        return w;
    }
    // Typing appends: end(false) moves the caret to the end without selecting, so "X" turns CLERK
    // into CLERKX.
    void type(const Window& w, const QString& text)
    {
        w.title()->setFocus();
        w.title()->end(false);
        QTest::keyClicks(w.title(), text);
    }

    mwtest::ScriptedTalk talk;
};

// Another window takes the focus and gives it back: a chooser over the form, or a
// window of its own.
void focusElsewhereAndBack(QWidget* top, bool modal)
{
    // When modal, the chooser is parented to the form's window and modal; otherwise it is a
    // separate window with no parent.
    QDialog chooser(modal ? top : nullptr);
    chooser.setModal(modal);
    chooser.show();
    chooser.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chooser));
    // Rejecting the chooser and waiting until the form's window is active again completes the
    // focus round trip the cases test.
    chooser.reject();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
}

} // namespace

TEST_P(RecordFormTest, WhatEndsTheSessionAndWhatNeverDoes)
{
    using Action = std::function<void(const Window&, TTable&)>;
    // Each case gives a label, the end mode, the action that ends or keeps the session, the title
    // expected in the database and whether editing remains.
    const struct
    {
        const char* what;
        SessionEnd end;
        Action action;
        const char* stored; // the title stored afterwards
        bool open;          // the session is still open
    } cases[] = {
        {"Save in a dialog", SessionEnd::Discard, [](const Window& w, TTable&) { EXPECT_TRUE(w.host->save()); },
         "CLERKX", false},
        {"Save in a window", SessionEnd::Post, [](const Window& w, TTable&) { EXPECT_TRUE(w.host->save()); }, "CLERKX",
         false},
        {"Cancel of a dialog", SessionEnd::Discard,
         [](const Window& w, TTable&) { static_cast<QDialog*>(w.top.get())->reject(); }, "CLERK", false},
        {"Esc in a dialog", SessionEnd::Discard,
         [](const Window& w, TTable&) { QTest::keyClick(w.title(), Qt::Key_Escape); }, "CLERK", false},
        {"the close box of a dialog", SessionEnd::Discard, [](const Window& w, TTable&) { w.top->close(); }, "CLERK",
         false},
        {"Esc in a window", SessionEnd::Post,
         [](const Window& w, TTable&) { QTest::keyClick(w.title(), Qt::Key_Escape); }, "CLERK", false},
        {"Close of a window", SessionEnd::Post, [](const Window& w, TTable&) { EXPECT_TRUE(w.top->close()); }, "CLERKX",
         false},
        {"a row chosen in a window's grid", SessionEnd::Post,
         [](const Window& w, TTable& t) {
             // Row 1 of the grid is the second requisition; after the click, the test waits until
             // the table's cursor reports 000102, and the move is expected to post CLERKX.
             QTableView* grid = w.grid;
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                               grid->visualRect(grid->model()->index(1, 0)).center());
             EXPECT_TRUE(mwtest::waitFor(
                 [&t] { return t.value(QStringLiteral("ReqNumber")).toString() == QLatin1String("000102"); },
                 "the move to the second requisition"));
         },
         "CLERKX", false},
        {"a chooser over a dialog", SessionEnd::Discard,
         [](const Window& w, TTable&) { focusElsewhereAndBack(w.top.get(), true); }, "CLERK", true},
        {"a chooser over a window", SessionEnd::Post,
         [](const Window& w, TTable&) { focusElsewhereAndBack(w.top.get(), true); }, "CLERK", true},
        {"another program's window", SessionEnd::Discard,
         [](const Window& w, TTable&) { focusElsewhereAndBack(w.top.get(), false); }, "CLERK", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts on 000101, since the grid case leaves the cursor on 000102.
        ASSERT_TRUE(data->RequestionTable.findKey({QStringLiteral("000101")}));
        {
            // The inner scope destroys the window before the talk and the database are checked and
            // reset.
            Window w = open(c.end);
            type(w, QStringLiteral("X"));
            EXPECT_TRUE(w.host->editing());
            c.action(w, data->RequestionTable);
            EXPECT_EQ(storedTitle(), QLatin1String(c.stored));
            EXPECT_EQ(w.host->editing(), c.open);
            if (c.open) {
                EXPECT_EQ(w.title()->text(), QStringLiteral("CLERKX"));
            }
            // Ends any session a case left open so the next case starts without one.
            w.host->discard();
        }
        EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
        // The title is reset by SQL and the table refreshed, so each case types X onto CLERK
        // again.
        sql(QStringLiteral("UPDATE requisitions SET PositionTitle = 'CLERK' WHERE ReqNumber = '000101'"));
        data->RequestionTable.refresh();
    }
}

TEST_P(RecordFormTest, ARefusedPostIsToldOnceAndKeepsTheValuesOnScreen)
{
    for (SessionEnd end : {SessionEnd::Discard, SessionEnd::Post}) {
        SCOPED_TRACE(end == SessionEnd::Post ? "window" : "dialog");
        talk.clear();
        Window w = open(end);
        TTable& t = data->RequestionTable;
        const TTable::Event rule = t.beforePost;
        // The chained event refuses any title ending with X by throwing DbError, which makes every
        // post of CLERKX fail.
        t.beforePost = [rule](TTable& table) {
            rule(table);
            if (table.value(QStringLiteral("PositionTitle")).toString().endsWith(QLatin1Char('X')))
                throw DbError(QStringLiteral("A title never ends with X."));
        };
        type(w, QStringLiteral("X"));
        EXPECT_FALSE(w.host->save());
        // Neither the message box's focus nor the window's return tries again.
        focusElsewhereAndBack(w.top.get(), true);
        // Reactivating the host must not retry the refused post, or a second message would appear.
        w.host->activate();
        if (end == SessionEnd::Post) {
            // For a window, close tries the post again; it is refused and adds the second expected
            // message.
            EXPECT_FALSE(w.top->close());
        }
        // Once for Save, once more for the refused close of a window.
        const int tries = end == SessionEnd::Post ? 2 : 1;
        EXPECT_EQ(talk.errors(), QStringList(tries, QStringLiteral("A title never ends with X.")));
        EXPECT_TRUE(w.top->isVisible());
        EXPECT_TRUE(w.host->editing());
        EXPECT_EQ(w.title()->text(), QStringLiteral("CLERKX"));
        EXPECT_EQ(storedTitle(), QStringLiteral("CLERK"));

        // Corrected, it goes.
        QTest::keyClick(w.title(), Qt::Key_Backspace);
        QTest::keyClicks(w.title(), QStringLiteral("S"));
        EXPECT_TRUE(w.host->save());
        EXPECT_EQ(storedTitle(), QStringLiteral("CLERKS"));
        t.beforePost = rule;
        sql(QStringLiteral("UPDATE requisitions SET PositionTitle = 'CLERK' WHERE ReqNumber = '000101'"));
        t.refresh();
    }
}

TEST_P(RecordFormTest, AnEditOfAnEmptyListMakesNoRecord)
{
    sql(QStringLiteral("DELETE FROM requisitions"));
    TTable& t = data->RequestionTable;
    t.refresh();
    // After the delete and refresh the table has no record, so the window opens on an empty list.
    ASSERT_FALSE(t.hasRecord());
    Window w = open(SessionEnd::Post);
    // With no record, the bound controls are disabled.
    EXPECT_FALSE(w.title()->isEnabled());
    EXPECT_FALSE(w.form->ui->FilledBox->isEnabled());
    // Typing and clicking on disabled controls start no edit, so there is nothing to save and the
    // table itself refuses edit.
    type(w, QStringLiteral("NEW"));
    QTest::mouseClick(w.form->ui->FilledBox, Qt::LeftButton, {}, QPoint(8, w.form->ui->FilledBox->height() / 2));
    EXPECT_FALSE(w.host->editing());
    EXPECT_FALSE(w.host->save());
    EXPECT_THROW(t.edit(), DbError);
    // Close succeeds because there is no session to post, and no row was created.
    EXPECT_TRUE(w.top->close());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM requisitions")).toInt(), 0);

    // Insert makes one, and its controls take what is typed.
    Window again = open(SessionEnd::Post);
    t.insert();
    t.setValue(QStringLiteral("ReqNumber"), QStringLiteral("000103"));
    EXPECT_TRUE(again.title()->isEnabled());
    type(again, QStringLiteral("NEW"));
    EXPECT_TRUE(again.host->save());
    EXPECT_EQ(storedTitle("000103"), QStringLiteral("NEW"));
}

// Instantiates this fixture's parameterised tests for the parameters the macro supplies.
MW_INSTANTIATE_BACKENDS(RecordFormTest);
