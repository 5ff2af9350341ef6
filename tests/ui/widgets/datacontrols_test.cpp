// The data-aware controls: the grid model, the grid's link to the current record,
// and the field bindings, on a fresh database.

#include "dbfixture.h"
#include "forms/flagcolours.h"
#include "widgets/checkboxbinding.h"
#include "widgets/dateedit.h"
#include "widgets/dateeditbinding.h"
#include "widgets/fieldbinding.h"
#include "widgets/lineeditbinding.h"
#include "widgets/lookupcombobinding.h"
#include "widgets/memobinding.h"
#include "widgets/tablemodel.h"
#include "widgets/tableviewlink.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <ostream>
#include <tuple>

using namespace mw;

// Readable texts in failure messages.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class DbControlsTest : public mwtest::StoreTest
{
protected:
    // The helpers give applicant i the key id(i), zero-padded to 8 digits, e.g. id(7) is
    // "00000007". req(3) is "R0003", and rifExpires(1) is 2 January 2024.
    static QString id(int i) { return QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')); }
    static QString name(int i) { return QStringLiteral("NAME %1").arg(i); }
    static QString req(int r) { return QStringLiteral("R%1").arg(r, 4, 10, QLatin1Char('0')); }
    static QDate rifExpires(int i) { return QDate(2024, 1, 1).addDays(i); }

    // Applicants 1..n; even ones have RIF set.
    void addApplicants(int n)
    {
        // The inserts share one transaction, so 1000 rows are committed at once. The table is
        // refreshed only after the commit so that it reads all of them.
        Transaction tx(data->database());
        for (int i = 1; i <= n; ++i)
            sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, RIF, RIFExpires) VALUES (?, ?, ?, ?)"),
                {id(i), name(i), i % 2 == 0, rifExpires(i)});
        tx.commit();
        data->ApplicantTable.refresh();
    }
    void addRequisitions(int n)
    {
        for (int r = 1; r <= n; ++r)
            sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, PositionTitle, JobPostingID) VALUES (?, ?, ?)"),
                {req(r), QStringLiteral("TITLE %1").arg(r), QStringLiteral("GROUP%1").arg(r)});
        data->RequestionTable.refresh();
    }
    QString storedName(int i)
    {
        return scalar(QStringLiteral("SELECT Name FROM applicants WHERE ApplicantID = ?"), {id(i)}).toString();
    }
    ErrorSink sink()
    {
        // Error messages from the bindings are collected in errors instead of shown. Most tests
        // end by checking that it is empty.
        return [this](const QString& message) { errors << message; };
    }
    static QString text(const QAbstractItemModel& m, int row, int column, int role = Qt::DisplayRole)
    {
        return m.data(m.index(row, column), role).toString();
    }

    QStringList errors;
};

// 260 applications are spread over three requisitions and read through a grid with lookup columns.
// The 1000-row applicant grid is then read in an order that revisits pages.
TEST_P(DbControlsTest, GridReadsALargeTablePageByPageWithLookupColumns)
{
    addApplicants(1000);
    addRequisitions(3);
    struct Application
    {
        QString reqNumber;
        int applicant;
    };
    QVector<Application> expected;
    {
        Transaction tx(data->database());
        for (int i = 1; i <= 260; ++i) {
            // Applicant i goes to req(1 + i % 3): i = 1 gives R0002, i = 2 gives R0003, i = 3
            // gives R0001.
            expected << Application{req(1 + i % 3), i};
            sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Reviewed, DateLoaded) "
                               "VALUES (?, ?, ?, ?)"),
                {req(1 + i % 3), id(i), i % 5 == 0, QDate(2023, 12, 31).addDays(i)});
        }
        tx.commit();
    }
    data->ApplicationTable.refresh();
    // The expected list is sorted by requisition and then applicant, the order in which the grid
    // rows are checked.
    std::sort(expected.begin(), expected.end(), [](const Application& a, const Application& b) {
        return a.reqNumber != b.reqNumber ? a.reqNumber < b.reqNumber : a.applicant < b.applicant;
    });

    // Each column names a field and can give a header caption. Name and PostingID come from
    // lookups rather than from the applications rows inserted above. The caption "Applicant"
    // replaces the field name in the header of column 2.
    TableModel model(&data->ApplicationTable, {{QStringLiteral("ReqNumber")},
                                               {QStringLiteral("ApplicantID")},
                                               {QStringLiteral("Name"), QStringLiteral("Applicant")},
                                               {QStringLiteral("PostingID")},
                                               {QStringLiteral("Reviewed")},
                                               {QStringLiteral("DateLoaded")}});
    ASSERT_EQ(model.rowCount(), 260);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("ReqNumber"));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Applicant"));
    // Both sides of each page edge, out of order.
    for (int row : {259, 0, 99, 100, 101, 1, 199, 200, 150}) {
        const Application& a = expected[row];
        const int i = a.applicant;
        EXPECT_EQ(text(model, row, 0), a.reqNumber) << row;
        EXPECT_EQ(text(model, row, 1), id(i)) << row;
        EXPECT_EQ(text(model, row, 2), name(i)) << row;
        // The posting group is looked up through the requisition: R0002 gives GROUP2.
        EXPECT_EQ(text(model, row, 3), QStringLiteral("GROUP%1").arg(a.reqNumber.right(1))) << row;
        // A boolean column is shown as a check state, and its display text is empty.
        EXPECT_EQ(model.data(model.index(row, 4), Qt::CheckStateRole).toInt(), i % 5 == 0 ? Qt::Checked : Qt::Unchecked)
            << row;
        EXPECT_TRUE(text(model, row, 4).isEmpty()) << row;
        // Dates are shown as MM/dd/yyyy; applicant 1 was loaded on 01/01/2024.
        EXPECT_EQ(text(model, row, 5), QDate(2023, 12, 31).addDays(i).toString(QStringLiteral("MM/dd/yyyy"))) << row;
    }

    // More pages than are kept: a page read again after it was dropped is still right.
    TableModel applicants(&data->ApplicantTable, {{QStringLiteral("ApplicantID")}, {QStringLiteral("RIFExpires")}});
    ASSERT_EQ(applicants.rowCount(), 1000);
    QVector<int> rows;
    // Rows 0, 97 and so on up to 970 are read forward, then the same rows backward, then 999.
    // Early pages are therefore read again after many later pages have been read.
    for (int row = 0; row < 1000; row += 97)
        rows << row;
    for (int k = static_cast<int>(rows.size()) - 1; k >= 0; --k)
        rows << rows[k];
    rows << 999;
    for (int row : rows) {
        // Applicants are ordered by key, so row r holds applicant r + 1.
        EXPECT_EQ(text(applicants, row, 0), id(row + 1)) << row;
        EXPECT_EQ(text(applicants, row, 1), rifExpires(row + 1).toString(QStringLiteral("MM/dd/yyyy"))) << row;
    }
}

TEST_P(DbControlsTest, ALazilyCountedGridGrowsAPageAtATimeAndStartsAgainOnAFilter)
{
    addApplicants(250);
    TableModel model(&data->ApplicantTable, {{QStringLiteral("ApplicantID")}});
    model.setLazyCount(true);
    const struct
    {
        int rows;
        bool more;
    } steps[] = {{100, true}, {200, true}, {250, false}, {250, false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.rows);
        EXPECT_EQ(model.rowCount(), s.rows);
        EXPECT_EQ(model.canFetchMore(QModelIndex()), s.more);
        EXPECT_EQ(text(model, s.rows - 1, 0), id(s.rows));
        model.fetchMore(QModelIndex());
    }
    // A filter starts from its first page; one that keeps a page or less is complete at once.
    data->SearchInName = true;
    // "NAME 1" matches NAME 1, NAME 10 to 19 and NAME 100 to 199, which is 111 rows: one page of
    // 100 with more to fetch. "NAME 24" matches NAME 24 and NAME 240 to 249, which is 11 rows,
    // complete at once.
    for (const auto& [search, rows, more] : {std::tuple{"NAME 1", 100, true}, std::tuple{"NAME 24", 11, false}}) {
        SCOPED_TRACE(search);
        data->ApplicantSearchText = QLatin1String(search);
        // Switching the filter off and on again applies the new search text.
        data->ApplicantTable.setFiltered(false);
        data->ApplicantTable.setFiltered(true);
        EXPECT_EQ(model.rowCount(), rows);
        EXPECT_EQ(model.canFetchMore(QModelIndex()), more);
    }
    data->ApplicantTable.setFiltered(false);

    // A table positioned far down: read up to its current record's page.
    ASSERT_TRUE(data->ApplicantTable.findKey({id(150)}));
    TableModel positioned(&data->ApplicantTable, {{QStringLiteral("ApplicantID")}});
    positioned.setLazyCount(true);
    EXPECT_EQ(positioned.rowCount(), 200);
    EXPECT_EQ(positioned.currentRow(), 149);
    EXPECT_EQ(text(positioned, 10, 0), id(11));
}

TEST_P(DbControlsTest, GridShowsEditsInsertsAndChangesMadeElsewhere)
{
    addApplicants(5);
    TTable& t = data->ApplicantTable;
    TableModel model(&t, {{QStringLiteral("ApplicantID")}, {QStringLiteral("Name")}, {QStringLiteral("RIF")}});
    // The tester checks every change signal the model sends, and fails at once on an inconsistent
    // one.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Record 2 is the third applicant. Its edited name shows in the grid before posting and
    // reverts on cancel.
    ASSERT_TRUE(t.moveTo(2));
    t.edit();
    t.setValue(QStringLiteral("Name"), QStringLiteral("CHANGED"));
    EXPECT_EQ(text(model, 2, 1), QStringLiteral("CHANGED"));
    EXPECT_EQ(text(model, 1, 1), name(2));
    t.cancel();
    EXPECT_EQ(text(model, 2, 1), name(3));

    // A record being inserted is an extra last row until it is posted into its place.
    t.append();
    ASSERT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.currentRow(), 5);
    t.setValue(QStringLiteral("ApplicantID"), QStringLiteral("00000000"));
    t.setValue(QStringLiteral("RIF"), true);
    EXPECT_EQ(text(model, 5, 0), QStringLiteral("00000000"));
    EXPECT_EQ(model.data(model.index(5, 2), Qt::CheckStateRole).toInt(), Qt::Checked);
    t.cancel();
    EXPECT_EQ(model.rowCount(), 5);
    t.append();
    t.setValue(QStringLiteral("ApplicantID"), QStringLiteral("00000000"));
    // Once posted, key 00000000 sorts before all others. The new record takes row 0 and pushes
    // applicant 5 down to row 5.
    t.post();
    ASSERT_EQ(model.rowCount(), 6);
    EXPECT_EQ(text(model, 0, 0), QStringLiteral("00000000"));
    EXPECT_EQ(text(model, 5, 0), id(5));

    // A change made outside the table shows after a refresh. Applicant 4 is at row 4 because the
    // new record took row 0.
    sql(QStringLiteral("UPDATE applicants SET Name = ? WHERE ApplicantID = ?"), {QStringLiteral("ELSEWHERE"), id(4)});
    t.refresh();
    EXPECT_EQ(text(model, 4, 1), QStringLiteral("ELSEWHERE"));
}

TEST_P(DbControlsTest, GridRowsTakeTheColourOfTheirApplicantsFlags)
{
    // Applicants 1..4: even ones RIF; 3 a veteran too; 4 not rehirable too.
    addApplicants(4);
    sql(QStringLiteral("UPDATE applicants SET VeteranPreference = ? WHERE ApplicantID = ?"), {true, id(3)});
    sql(QStringLiteral("UPDATE applicants SET NotRehire = ? WHERE ApplicantID = ?"), {true, id(4)});
    for (int i = 1; i <= 4; ++i)
        sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES (?, ?)"), {req(1), id(i)});
    data->ApplicationTable.refresh();
    TSystemInfo settings;
    // The settings colours take their low byte as red, as the expectations show: 0x00FF00 gives
    // QColor(0, 255, 0) and 0xFFFF00 gives QColor(0, 255, 255).
    settings.RIFColor = 0x00FF00;
    settings.VetColor = 0xFFFF00;
    settings.NotRehireColor = 0x0000FF;

    TableModel model(&data->ApplicationTable, {{QStringLiteral("ApplicantID")}, {QStringLiteral("Name")}});
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::BackgroundRole).isValid()); // no hook: the view's own
    // The hook names the flag fields it needs. Their values reach the callback in that order, as
    // v[0] to v[2].
    model.setRowColour({QStringLiteral("RIF"), QStringLiteral("Veteran"), QStringLiteral("NotRehire")},
                       [&settings](const QVariantList& v) {
                           return applicationColour({v[0].toBool(), v[1].toBool(), v[2].toBool()}, settings);
                       });
    // Row 0 is applicant 1, who has no flags, so no colour is given. Rows 1 to 3 follow applicants
    // 2 to 4.
    const QVariant expected[] = {QVariant(), QVariant(QColor(0, 255, 0)), QVariant(QColor(0, 255, 255)),
                                 QVariant(QColor(255, 255, 0))};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 2; ++column)
            EXPECT_EQ(model.data(model.index(row, column), Qt::BackgroundRole), expected[row]) << row;

    // The row being edited is coloured by what it holds now.
    ASSERT_TRUE(data->ApplicationTable.moveTo(0));
    // RIF is set in the database for applicant 1 without a refresh. Once the record enters edit,
    // its row colour shows the stored change.
    sql(QStringLiteral("UPDATE applicants SET RIF = ? WHERE ApplicantID = ?"), {true, id(1)});
    data->ApplicationTable.edit();
    EXPECT_EQ(model.data(model.index(0, 0), Qt::BackgroundRole), QVariant(QColor(0, 255, 0)));
    data->ApplicationTable.cancel();

    // A flag field the table does not have is rejected when the hook is set.
    EXPECT_THROW(model.setRowColour({QStringLiteral("NoSuchFlag")}, {}), DbError);
}

TEST_P(DbControlsTest, GridSelectionAndCurrentRecordFollowEachOther)
{
    addApplicants(250);
    TTable& t = data->ApplicantTable;
    QWidget window;
    auto* view = new QTableView(&window);
    (new QVBoxLayout(&window))->addWidget(view);
    window.resize(500, 300);
    // The third entry of a column gives its width in pixels.
    TableModel model(&t, {{QStringLiteral("ApplicantID"), QString(), 120}, {QStringLiteral("Name")}});
    bindTableView(view, &model, sink());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(view->columnWidth(0), 120);

    // This returns the selected row only when exactly one row is selected and it is also the
    // current index; otherwise it returns -1.
    auto selectedRow = [&] {
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        return rows.size() == 1 && view->selectionModel()->currentIndex().row() == rows[0].row() ? rows[0].row() : -1;
    };
    // The view is scrolled first so that the row has an on-screen rectangle to click. The click
    // lands in column 1.
    auto click = [&](int row) {
        const QModelIndex index = model.index(row, 1);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    };
    EXPECT_EQ(selectedRow(), 0);
    // The clicks cross the 100-row page edges and jump back to the start. Each click moves the
    // table's record to the same row.
    for (int row : {7, 99, 100, 249, 0, 181}) {
        click(row);
        EXPECT_EQ(t.recNo(), row);
        EXPECT_EQ(t.value(QStringLiteral("ApplicantID")).toString(), id(row + 1));
        EXPECT_EQ(selectedRow(), row);
    }
    // The Down key moves the record on from the last clicked row: 181 becomes 182.
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(t.recNo(), 182);
    // Moving the table moves the selection too, including to the last record.
    for (int recNo : {3, 248, 120}) {
        ASSERT_TRUE(t.moveTo(recNo));
        EXPECT_EQ(selectedRow(), recNo);
    }
    t.last();
    EXPECT_EQ(selectedRow(), 249);

    // Choosing another row while the record is being edited posts the edit and moves on.
    ASSERT_TRUE(t.moveTo(10));
    t.edit();
    t.setValue(QStringLiteral("Name"), QStringLiteral("EDITED"));
    // Clicking row 40 while record 10 is being edited posts the edit and moves on. Record 10 is
    // applicant 11.
    click(40);
    // The post and move are checked only after pending events have been processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(t.state(), DataSetState::Browse);
    EXPECT_EQ(t.recNo(), 40);
    EXPECT_EQ(selectedRow(), 40);
    EXPECT_EQ(storedName(11), QStringLiteral("EDITED"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_P(DbControlsTest, LineEditAndMemoEditTheRecordAndTakeTheLockAtTheFirstKey)
{
    addApplicants(3);
    TTable& t = data->ApplicantTable;
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* memo = new QPlainTextEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(memo);
    new LineEditBinding(edit, &t, QStringLiteral("Name"), sink());
    new MemoBinding(memo, &t, QStringLiteral("Comments"), sink());
    ASSERT_TRUE(t.moveTo(1));
    // The edit shows applicant 2's name once the table is on record 1, and it is limited to 50
    // characters.
    EXPECT_EQ(edit->text(), name(2));
    EXPECT_EQ(edit->maxLength(), 50);

    edit->selectAll();
    // Typing over the selection puts the table in Edit at the first key. "A" followed by "NN LEE"
    // becomes "ANN LEE" in the record on Return.
    QTest::keyClicks(edit, QStringLiteral("A"));
    EXPECT_EQ(t.state(), DataSetState::Edit);
    EXPECT_EQ(t.value(QStringLiteral("Name")).toString(), name(2)); // written when editing finishes
    QTest::keyClicks(edit, QStringLiteral("NN LEE"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(t.value(QStringLiteral("Name")).toString(), QStringLiteral("ANN LEE"));

    // The memo is written when it loses the focus; a change still in a control is
    // written on request, before a post from a menu that leaves the focus where it is.
    window.show();
    // The window must be active for the focus changes below to take effect.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("Called back."));
    // Text typed in the memo is not in the record while the memo keeps the focus.
    EXPECT_TRUE(t.fieldByName(QStringLiteral("Comments")).isNull());
    edit->setFocus();
    EXPECT_EQ(t.value(QStringLiteral("Comments")).toString(), QStringLiteral("Called back."));
    QTest::keyClicks(edit, QStringLiteral("E"));
    // commitBindings writes the pending "E", so the post stores "ANN LEEE".
    EXPECT_TRUE(commitBindings(&window));
    t.post();
    EXPECT_EQ(storedName(2), QStringLiteral("ANN LEEE"));
    // Backspace and Return restore "ANN LEE", which is posted again.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Return);
    t.post();

    // Moving shows the other record; an unwritten change does not follow.
    QTest::keyClicks(edit, QStringLiteral("X"));
    // The unwritten "X" is dropped by the cancel. The edit shows the stored name again.
    t.cancel();
    EXPECT_EQ(edit->text(), QStringLiteral("ANN LEE"));
    t.next();
    EXPECT_EQ(edit->text(), name(3));
    EXPECT_TRUE(memo->toPlainText().isEmpty());

    // A window closed with a change still in the focused memo.
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("Lost"));
    // Deleting the memo with text still in it leaves the table in Edit and reports no error.
    delete memo;
    EXPECT_EQ(t.state(), DataSetState::Edit);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_P(DbControlsTest, CheckBoxAndDateEditRoundTrip)
{
    addApplicants(2);
    TTable& t = data->ApplicantTable;
    QWidget window;
    auto* box = new QCheckBox(QStringLiteral("RIF"), &window);
    auto* date = new DateEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    layout->addWidget(date);
    new CheckBoxBinding(box, &t, QStringLiteral("RIF"), sink());
    new DateEditBinding(date, &t, QStringLiteral("RIFExpires"), sink());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_FALSE(box->isChecked());
    // Applicant 1's RIF expiry date is shown as 01/02/2024. The calendar button is disabled until
    // a picker is set.
    EXPECT_EQ(date->lineEdit()->text(), rifExpires(1).toString(QStringLiteral("MM/dd/yyyy")));
    EXPECT_FALSE(date->button()->isEnabled()); // no calendar given
    // Space checks the box, which starts an edit and writes true to RIF at once.
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(t.state(), DataSetState::Edit);
    EXPECT_TRUE(t.fieldByName(QStringLiteral("RIF")).asBoolean());

    // The cases run in order on the same field. "1/2/2026" is shown padded as 01/02/2026.
    // "13/45/2020" is rejected with one error and the previous date is shown again. An empty entry
    // clears the field.
    const struct
    {
        QString typed;
        QString shown;
        bool rejected;
    } cases[] = {
        {QStringLiteral("12/31/2025"), QStringLiteral("12/31/2025"), false},
        {QStringLiteral("1/2/2026"), QStringLiteral("01/02/2026"), false},
        {QStringLiteral("13/45/2020"), QStringLiteral("01/02/2026"), true},
        {QString(), QString(), false},
    };
    for (const auto& c : cases) {
        errors.clear();
        QLineEdit* line = date->lineEdit();
        line->selectAll();
        if (c.typed.isEmpty())
            QTest::keyClick(line, Qt::Key_Delete);
        else
            QTest::keyClicks(line, c.typed);
        QTest::keyClick(line, Qt::Key_Return);
        EXPECT_EQ(line->text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(t.fieldByName(QStringLiteral("RIFExpires")).asString(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(errors.size(), c.rejected ? 1 : 0) << c.typed.toStdString();
    }

    // The calendar starts from the day shown, else from today, unless the window says otherwise.
    QDate preset;
    // The picker records the date it starts from and returns answer; an empty answer means
    // cancelled.
    std::optional<QDate> answer = QDate(2027, 7, 4);
    date->setPicker([&](QDate p) {
        preset = p;
        return answer;
    });
    ASSERT_TRUE(date->button()->isEnabled());
    QTest::mouseClick(date->button(), Qt::LeftButton);
    // The last case cleared the date, so the calendar starts from today and the picked 07/04/2027
    // is shown.
    EXPECT_EQ(preset, QDate::currentDate());
    EXPECT_EQ(date->lineEdit()->text(), QStringLiteral("07/04/2027"));
    answer.reset(); // cancelled
    QTest::mouseClick(date->button(), Qt::LeftButton);
    // After the cancel the date is unchanged, and the next start is the shown 4 July 2027.
    EXPECT_EQ(preset, QDate(2027, 7, 4));
    // The rule moves the start a month on from the shown date: 4 July 2027 becomes 4 August 2027.
    date->setPresetRule([](QDate current) { return current.addMonths(1); });
    answer = QDate(2028, 2, 29);
    QTest::mouseClick(date->button(), Qt::LeftButton);
    EXPECT_EQ(preset, QDate(2027, 8, 4));

    // The post stores the picked date, which reads back from the database as 2028-02-29.
    t.post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT RIFExpires FROM applicants WHERE ApplicantID = ?"), {id(1)}).toString(),
              QStringLiteral("2028-02-29"));
    // Moving away and back shows each record's own values: applicant 1 keeps the checked box and
    // the picked date.
    t.next();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(date->lineEdit()->text(), rifExpires(2).toString(QStringLiteral("MM/dd/yyyy")));
    t.prior();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(date->lineEdit()->text(), QStringLiteral("02/29/2028"));
}

TEST_P(DbControlsTest, LookupDropDownWritesTheKeyAndLookupFieldsAreReadOnly)
{
    addApplicants(1);
    addRequisitions(3);
    sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES (?, ?)"), {req(2), id(1)});
    TTable& t = data->ApplicationTable;
    t.refresh();
    QWidget window;
    auto* combo = new QComboBox(&window);
    auto* posting = new QLineEdit(&window);
    auto* binding = new LookupComboBinding(combo, &t, QStringLiteral("ReqNumber"), sink());
    // The list shows position titles and writes the matching ReqNumber. The application's R0002
    // shows as TITLE 2.
    binding->setSource(&data->RequestionTable, QStringLiteral("ReqNumber"), QStringLiteral("PositionTitle"));
    new LineEditBinding(posting, &t, QStringLiteral("PostingID"), sink());

    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), QStringLiteral("TITLE 2"));
    // The PostingID field comes from a lookup, so its edit is read-only but stays enabled.
    EXPECT_EQ(posting->text(), QStringLiteral("GROUP2"));
    EXPECT_TRUE(posting->isReadOnly());
    EXPECT_TRUE(posting->isEnabled());

    // Down moves to TITLE 3. This writes key R0003, and the looked-up posting follows it to
    // GROUP3.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(t.state(), DataSetState::Edit);
    EXPECT_EQ(t.value(QStringLiteral("ReqNumber")).toString(), req(3));
    EXPECT_EQ(posting->text(), QStringLiteral("GROUP3"));
    t.post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT ReqNumber FROM applications")).toString(), req(3));

    // The list follows its table.
    data->RequestionTable.append();
    data->RequestionTable.setValue(QStringLiteral("ReqNumber"), req(4));
    data->RequestionTable.setValue(QStringLiteral("PositionTitle"), QStringLiteral("TITLE 4"));
    data->RequestionTable.post();
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentText(), QStringLiteral("TITLE 3"));

    // A given list: a stored key that is not in it shows nothing.
    binding->setItems(QStringList{req(1), req(2)});
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_P(DbControlsTest, ReadOnlyBindingsAreDisabledAndChangeNothing)
{
    addApplicants(1);
    addRequisitions(2);
    TTable& t = data->ApplicantTable;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* memo = new QPlainTextEdit(&window);
    auto* box = new QCheckBox(&window);
    auto* date = new DateEdit(&window);
    auto* combo = new QComboBox(&window);
    for (QWidget* w : std::initializer_list<QWidget*>{edit, memo, box, date, combo})
        layout->addWidget(w);
    // The picker would return a date, so the date-edit attempt tests that even a picked date is
    // not written.
    date->setPicker([](QDate) { return std::optional<QDate>(QDate(2030, 1, 1)); });
    auto* list = new LookupComboBinding(combo, &t, QStringLiteral("State"), sink());
    list->setItems(QStringList{QStringLiteral("NY"), QStringLiteral("VT")});
    const QList<FieldBinding*> bindings = {new LineEditBinding(edit, &t, QStringLiteral("Name"), sink()),
                                           new MemoBinding(memo, &t, QStringLiteral("Comments"), sink()),
                                           new CheckBoxBinding(box, &t, QStringLiteral("RIF"), sink()),
                                           new DateEditBinding(date, &t, QStringLiteral("RIFExpires"), sink()), list};
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The bindings are made read-only after the window is shown.
    for (FieldBinding* b : bindings)
        b->setReadOnly(true);

    const struct
    {
        const char* what;
        QWidget* control;
        std::function<void()> attempt;
    } attempts[] = {
        {"line edit", edit, [&] { QTest::keyClicks(edit, QStringLiteral("X")); }},
        {"memo", memo, [&] { QTest::keyClicks(memo, QStringLiteral("X")); }},
        {"check box by key", box, [&] { QTest::keyClick(box, Qt::Key_Space); }},
        {"check box by the window", box, [&] { box->setChecked(true); }},
        {"date edit", date,
         [&] {
             QTest::mouseClick(date->button(), Qt::LeftButton);
             // The picker is also called directly, past the disabled button.
             date->pickDate();
         }},
        {"drop-down", combo, [&] { QTest::keyClick(combo, Qt::Key_Down); }},
    };
    for (const auto& a : attempts) {
        // Each control must be disabled, and no attempt may start an edit or modify the record.
        EXPECT_FALSE(a.control->isEnabled()) << a.what;
        a.attempt();
        EXPECT_EQ(t.state(), DataSetState::Browse) << a.what;
        EXPECT_FALSE(t.modified()) << a.what;
    }
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_TRUE(date->lineEdit()->isReadOnly());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(date->lineEdit()->text(), rifExpires(1).toString(QStringLiteral("MM/dd/yyyy")));
    EXPECT_EQ(storedName(1), name(1));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // Given the right again, the control edits.
    bindings[0]->setReadOnly(false);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_FALSE(edit->isReadOnly());
    QTest::keyClicks(edit, QStringLiteral("X"));
    EXPECT_EQ(t.state(), DataSetState::Edit);
}

TEST_P(DbControlsTest, ALockHeldElsewhereIsReportedAndTheStoredValueShown)
{
    addApplicants(2);
    TTable& t = data->ApplicantTable;
    // A second data module on the same database edits applicant 1, which holds that record's lock.
    TMerrowindData other;
    other.open(m_testDb->location());
    ASSERT_TRUE(other.ApplicantTable.findKey({id(1)}));
    other.ApplicantTable.edit();

    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* box = new QCheckBox(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(box);
    new LineEditBinding(edit, &t, QStringLiteral("Name"), sink());
    new CheckBoxBinding(box, &t, QStringLiteral("RIF"), sink());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The table moves to applicant 1 after the bindings exist, so the controls show the locked
    // record.
    t.first();

    const struct
    {
        const char* what;
        std::function<void()> attempt;
    } attempts[] = {
        {"typing",
         [&] {
             QTest::keyClicks(edit, QStringLiteral("X"));
             QTest::keyClick(edit, Qt::Key_Return);
         }},
        {"checking", [&] { QTest::keyClick(box, Qt::Key_Space); }},
    };
    for (const auto& a : attempts) {
        errors.clear();
        a.attempt();
        // Each attempt gives exactly one lock error. The table stays in Browse and the controls
        // show the stored name and flag again.
        ASSERT_EQ(errors.size(), 1) << a.what;
        EXPECT_TRUE(errors[0].contains(QStringLiteral("Record locked by another user"))) << a.what;
        EXPECT_EQ(t.state(), DataSetState::Browse) << a.what;
        EXPECT_EQ(edit->text(), name(1)) << a.what;
        EXPECT_FALSE(box->isChecked()) << a.what;
    }

    // Once the other module cancels and releases the lock, typing starts an edit with no error.
    other.ApplicantTable.cancel();
    errors.clear();
    QTest::keyClicks(edit, QStringLiteral("Z"));
    EXPECT_EQ(t.state(), DataSetState::Edit);
    EXPECT_TRUE(errors.isEmpty());
}

MW_INSTANTIATE_BACKENDS(DbControlsTest);
