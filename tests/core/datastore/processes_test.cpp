// Several running copies on one database: record locks and identifier counters.

#include "dbfixture.h"

#include <QProcess>
#include <QSet>

#include <algorithm>
#include <csignal>

using namespace mw;

// Tests several copies running on one database. The MW_STOREPROBE helper is started as a separate
// process, given the database location and a command (lock, edit, numbers or crash), and its
// standard output lines are read back. SetUp inserts one applicant that the lock and crash tests
// work on. The tests cover record locks across copies, locks freed when a copy is killed, counter
// numbers shared out without repeats, and a killed writer leaving no partial row.
class ProcessesTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Nothing is inserted when the backend was skipped or the base setup failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES (?, ?)"),
            {QStringLiteral("00000001"), QStringLiteral("ANN LEE")});
        // The row was inserted with raw SQL, so the table is refreshed before findKey can see it.
        data->ApplicantTable.refresh();
    }
    QString location() const
    {
        const DatabaseLocation& l = m_testDb->location();
        // The helper takes the directory for SQLite and the URL for other backends.
        return l.dialect == Dialect::SQLite ? l.directory : l.url;
    }
    // Starts a copy that puts the applicant into editing and keeps it there.
    void startHolder(QProcess& p)
    {
        p.start(QStringLiteral(MW_STOREPROBE), {location(), QStringLiteral("lock"), QStringLiteral("00000001")});
        ASSERT_TRUE(p.waitForStarted());
        // Stderr is shown if no line arrives within 30 seconds.
        ASSERT_TRUE(p.waitForReadyRead(30000)) << p.readAllStandardError().toStdString();
        ASSERT_EQ(p.readLine().trimmed(), QByteArray("LOCKED"));
    }
    QString probe(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(MW_STOREPROBE), QStringList{location()} + args);
        // Waits up to 60 seconds and returns the helper's trimmed output line.
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

TEST_P(ProcessesTest, ARecordInEditingIsLockedForEveryOtherCopy)
{
    TTable& t = data->ApplicantTable;
    {
        QProcess holder;
        startHolder(holder);
        ASSERT_TRUE(t.findKey({QStringLiteral("00000001")}));
        try {
            t.edit();
            FAIL() << "edited a record another copy has in editing";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Record locked by another user")))
                << e.message().toStdString();
            // The lock message names both the table and the user holding the lock.
            EXPECT_TRUE(e.message().contains(QStringLiteral("Applican.db")));
            EXPECT_TRUE(e.message().contains(QStringLiteral("PROBE")));
        }
        // A refused edit must leave the table browsing, not half in edit mode.
        EXPECT_EQ(t.state(), DataSetState::Browse);
        holder.closeWriteChannel(); // the other copy cancels its edit
        ASSERT_TRUE(holder.waitForFinished(30000));
    }
    t.edit();
    t.setValue(QStringLiteral("Name"), QStringLiteral("ANN LEE-SMITH"));
    // While this copy is editing, the helper's edit is refused; after the post it succeeds.
    EXPECT_TRUE(
        probe({QStringLiteral("edit"), QStringLiteral("00000001")}).startsWith(QStringLiteral("ERROR: Record locked")));
    t.post();
    EXPECT_EQ(probe({QStringLiteral("edit"), QStringLiteral("00000001")}), QStringLiteral("OK"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM applicants")).toString(), QStringLiteral("ANN LEE-SMITH"));
}

TEST_P(ProcessesTest, LocksOfACopyThatDiedDoNotLast)
{
    QProcess holder;
    startHolder(holder);
    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(30000));
    TTable& t = data->ApplicantTable;
    ASSERT_TRUE(t.findKey({QStringLiteral("00000001")}));
    EXPECT_NO_THROW(t.edit());
    t.cancel();
    // The dead copy is no longer listed among the running ones.
    for (const SessionInfo& s : data->sessions().sessions())
        EXPECT_NE(s.userId, QStringLiteral("PROBE"));
}

TEST_P(ProcessesTest, EachCounterNumberGoesToExactlyOneCopy)
{
    // Three helpers and this copy each draw 60 numbers, 240 in total, so the numbers must be
    // exactly 1 to 240 with AppStart left at 241.
    constexpr int copies = 3, each = 60;
    QProcess p[copies];
    for (QProcess& proc : p)
        proc.start(QStringLiteral(MW_STOREPROBE), {location(), QStringLiteral("numbers"), QString::number(each)});
    QSet<int> numbers;
    for (int i = 0; i < each; ++i) // this copy draws too, meanwhile
        numbers.insert(data->TakeNextNumber(TMerrowindData::Counter::Applicant));
    int total = each;
    for (QProcess& proc : p) {
        ASSERT_TRUE(proc.waitForFinished(120000));
        const QList<QByteArray> lines = proc.readAllStandardOutput().trimmed().split('\n');
        // The helper prints one number per line.
        ASSERT_EQ(lines.size(), each) << proc.readAllStandardError().toStdString();
        for (const QByteArray& l : lines) {
            EXPECT_FALSE(numbers.contains(l.toInt())) << "number " << l.toInt() << " given twice";
            numbers.insert(l.toInt());
        }
        total += each;
    }
    EXPECT_EQ(numbers.size(), total);
    EXPECT_EQ(*std::min_element(numbers.begin(), numbers.end()), 1);
    EXPECT_EQ(*std::max_element(numbers.begin(), numbers.end()), total);
    EXPECT_EQ(scalar(QStringLiteral("SELECT AppStart FROM id_counters")).toInt(), total + 1);
}

TEST_P(ProcessesTest, ACopyThatDiesMidWriteLeavesNothingHalfDone)
{
    QProcess writer;
    writer.start(QStringLiteral(MW_STOREPROBE), {location(), QStringLiteral("crash"), QStringLiteral("00000002")});
    ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.readAllStandardError().toStdString();
    ASSERT_EQ(writer.readLine().trimmed(), QByteArray("WRITING"));
    ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
    ASSERT_TRUE(writer.waitForFinished(30000));

    // A new data object is opened after the crash to read the database afresh.
    data.reset();
    data = std::make_unique<TMerrowindData>();
    ASSERT_NO_THROW(data->open(m_testDb->location()));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM applicants")).toString(), QStringLiteral("ANN LEE"));
    // The identifier the crashed writer was using can still be inserted, so none of its row
    // remains.
    sql(QStringLiteral("INSERT INTO applicants (ApplicantID) VALUES (?)"), {QStringLiteral("00000002")});
}

MW_INSTANTIATE_BACKENDS(ProcessesTest);
