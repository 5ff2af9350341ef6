// Layout upgrades: a database made by the code of an older layout is refused by
// name until it is upgraded, the upgrade is all or nothing, never under a running
// copy, and an upgraded database is the same as a new one.

#include "datastore/migrations.h"
#include "dbfixture.h"

#include <QSqlQuery>

using namespace mw;
using mwtest::Backend;
using mwtest::TestDatabase;

// Tests that run once per database backend and cover upgrading an older layout. They check that an
// ordinary open refuses it with a code and the upgrade command, that upgradeDatabase then moves it
// step by step to Schema::Version, that a failing step rolls back, and that the upgrade is refused
// while a session is registered, from a newer layout, or when user identifiers differ only in
// case. olderDatabase builds a TestDatabase at a chosen older layout. layoutOf reads index names
// and table columns through an upgrade-mode connection, so an upgraded database can be compared
// with a fresh one.
class MigrationTest : public ::testing::TestWithParam<Backend>
{
protected:
    // Returns null in two cases: a quiet skip when Postgres is unreachable and
    // MERROWIND_TEST_NO_POSTGRES is "1", or after recording a failure. Each test returns early on
    // null.
    std::unique_ptr<TestDatabase> olderDatabase(int layout = 1)
    {
        auto db = std::make_unique<TestDatabase>(GetParam(), layout);
        if (!db->ok()) {
            if (GetParam() == Backend::Postgres &&
                qEnvironmentVariable("MERROWIND_TEST_NO_POSTGRES") == QLatin1String("1"))
                return nullptr;
            // ADD_FAILURE is non-fatal, and fatal ASSERT macros cannot be used in a function that
            // returns a value.
            ADD_FAILURE() << db->error().toStdString();
            return nullptr;
        }
        return db;
    }
    // The indexes of the database, by name, and the columns of every table.
    static QStringList layoutOf(const DatabaseLocation& location)
    {
        Database db;
        // Upgrade mode is needed because an ordinary open refuses older and newer layouts, as the
        // tests below show.
        db.openForUpgrade(location);
        QStringList layout;
        // SQLite's automatic sqlite_-prefixed indexes are left out. Both queries sort by name so
        // two lists compare element by element.
        QSqlQuery q = db.exec(db.dialect() == Dialect::SQLite
                                  ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name "
                                                   "NOT LIKE 'sqlite_%' ORDER BY name")
                                  : QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = "
                                                   "current_schema() ORDER BY indexname"));
        while (q.next())
            layout << QStringLiteral("index ") + q.value(0).toString();
        q.finish();
        for (const char* t : {"mw_locks", "mw_sessions", "settings", "applicants", "users"}) {
            const QSqlRecord r = db.connection().record(QLatin1String(t));
            for (int i = 0; i < r.count(); ++i)
                layout << QLatin1String(t) + QLatin1Char('.') + r.fieldName(i).toLower();
        }
        return layout;
    }
};

TEST_P(MigrationTest, AnOlderLayoutIsRefusedByNameUntilUpgradedAndThenEqualsANewOne)
{
    auto older = olderDatabase();
    if (!older)
        return;
    const DatabaseLocation& where = older->location();
    {
        // This row is written at layout 1 and must still be there after the upgrade, which is
        // checked below.
        Database before; // what the older program stored
        before.openForUpgrade(where);
        before.exec(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES (?, ?)"),
                    {QStringLiteral("A1"), QStringLiteral("KEPT")});
    }
    EXPECT_EQ(databaseLayout(where), 1);

    TMerrowindData data;
    try {
        data.open(where);
        FAIL() << "an older layout was opened";
    } catch (const DbError& e) {
        // The refusal is identified by its code, not only by its text.
        EXPECT_EQ(e.code(), QLatin1String(Database::OlderLayoutCode));
        EXPECT_TRUE(e.message().contains(QStringLiteral("merrowind --upgrade-database"))) << e.message().toStdString();
    }

    const UpgradeReport report = upgradeDatabase(where);
    EXPECT_EQ(report.from, 1);
    EXPECT_EQ(report.to, Schema::Version);
    // One step runs per layout above the starting one: with Schema::Version 5 and layout 1, four
    // steps.
    EXPECT_EQ(report.done.size(), Schema::Version - 1);
    EXPECT_EQ(upgradeDatabase(where).done.size(), 0) << "a current database is left alone";

    data.open(where);
    TQuery q(data.database());
    q.add(QStringLiteral("SELECT Name FROM applicants WHERE ApplicantID = ?"));
    q.bind(QStringLiteral("A1"));
    q.open();
    EXPECT_EQ(q.asString(QStringLiteral("Name")), QStringLiteral("KEPT"));
    q.close();
    data.close();

    TestDatabase fresh(GetParam());
    ASSERT_TRUE(fresh.ok());
    // An upgraded database must have exactly the indexes and columns of a newly made one.
    EXPECT_EQ(layoutOf(where), layoutOf(fresh.location()));
    // Guards against a vacuous comparison by checking that an index the upgrade adds is really
    // there.
    EXPECT_TRUE(layoutOf(where).contains(QStringLiteral("index mw_locks_session")));
}

TEST_P(MigrationTest, AFailingStepLeavesTheOlderLayoutWhole)
{
    auto older = olderDatabase();
    if (!older)
        return;
    // This list replaces the real steps: a single step to layout 2 that changes two things and
    // then fails.
    const std::vector<MigrationStep> failing = {
        {2, QStringLiteral("first half"),
         [](Database& db) {
             db.exec(QStringLiteral("CREATE TABLE mw_half (x INTEGER)"));
             // This uses the same index name the real upgrade creates, so the check below shows it
             // was rolled back.
             db.exec(QStringLiteral("CREATE INDEX mw_locks_session ON mw_locks (session_id)"));
             db.exec(QStringLiteral("INSERT INTO no_such_table VALUES (1)")); // the step breaks here
         }},
    };
    EXPECT_THROW(upgradeDatabase(older->location(), failing), DbError);
    // The recorded layout stays at 1 after the thrown failure.
    EXPECT_EQ(databaseLayout(older->location()), 1);
    const QStringList layout = layoutOf(older->location());
    EXPECT_FALSE(layout.contains(QStringLiteral("index mw_locks_session")));
    Database db;
    db.openForUpgrade(older->location());
    // The table created before the failing statement must be gone too, not only the work after it.
    EXPECT_FALSE(db.tableExists(QStringLiteral("mw_half"))) << "half a step stayed";
    db.close();
    // The real steps still apply afterwards.
    EXPECT_EQ(upgradeDatabase(older->location()).to, Schema::Version);
}

TEST_P(MigrationTest, NotWhileACopyRunsOnItAndNeverDownwards)
{
    auto older = olderDatabase();
    if (!older)
        return;
    {
        // A running copy of the older program: registered, not upgraded under it.
        Database other;
        other.openForUpgrade(older->location());
        // A registered session marks the database as in use, so the upgrade must refuse and keep
        // layout 1.
        SessionRegistry running(other);
        running.registerSession(QStringLiteral("CLERK"));
        try {
            upgradeDatabase(older->location());
            ADD_FAILURE() << "upgraded under a running copy";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("while Merrowind runs on it")))
                << e.message().toStdString();
        }
        EXPECT_EQ(databaseLayout(older->location()), 1);
        // Unregistering lets the later upgrade attempts in this test reach the version check
        // instead of being refused for a running copy.
        running.unregisterSession();
    }
    {
        Database db;
        db.openForUpgrade(older->location());
        // Recording a version above Schema::Version makes the database look as if a newer program
        // wrote it.
        db.exec(QStringLiteral("UPDATE mw_meta SET value = ? WHERE name = ?"),
                {QString::number(Schema::Version + 1), QStringLiteral("schema_version")});
    }
    // Upgrading never goes downwards, and an ordinary open refuses the layout too.
    EXPECT_THROW(upgradeDatabase(older->location()), DbError);
    TMerrowindData data;
    try {
        data.open(older->location());
        ADD_FAILURE() << "a newer layout was opened";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("newer version of Merrowind")));
    }
}

// Users whose identifiers differ only in letter case stop the upgrade, named, and
// the database stays as it was until they are resolved.
TEST_P(MigrationTest, UserIdentifiersThatDifferOnlyInCaseAreNamedAndKeepTheOlderLayout)
{
    // Layout 2 is the starting point for this check.
    auto older = olderDatabase(2);
    if (!older)
        return;
    const DatabaseLocation& where = older->location();
    {
        Database db;
        db.openForUpgrade(where);
        // "SUPERVISOR" is not inserted here, yet it appears in the message, so it is already in
        // the database as created. "ANN" has an empty name and is listed without one.
        db.exec(
            QStringLiteral("INSERT INTO users (UserID, UserName, SecurityID) VALUES (?, ?, 1), (?, ?, 1), (?, ?, 1)"),
            {QStringLiteral("supervisor"), QStringLiteral("Mallory"), QStringLiteral("ANN"), QStringLiteral(""),
             QStringLiteral("ann"), QStringLiteral("Ann Lee")});
    }
    try {
        upgradeDatabase(where);
        ADD_FAILURE() << "upgraded with ambiguous users";
    } catch (const DbError& e) {
        // Each line names one identifier, followed by its user name when it has one. The pairs are
        // grouped ignoring case, with the upper-case form listed first.
        EXPECT_EQ(e.message().toStdString(),
                  "The database cannot be upgraded: these user identifiers differ only in letter case, so the logon "
                  "cannot tell them apart. Rename or delete all but one of each, then upgrade again.\n"
                  "  \"ANN\"\n  \"ann\" (Ann Lee)\n  \"SUPERVISOR\" (Supervisor)\n  \"supervisor\" (Mallory)");
    }
    EXPECT_EQ(databaseLayout(where), 2);
    {
        Database db;
        db.openForUpgrade(where);
        // Removing one of each case-only pair is enough for the upgrade to go through.
        db.exec(QStringLiteral("DELETE FROM users WHERE UserID IN (?, ?)"),
                {QStringLiteral("supervisor"), QStringLiteral("ann")});
    }
    EXPECT_EQ(upgradeDatabase(where).to, Schema::Version);
    Database db;
    db.openForUpgrade(where);
    // After the upgrade, "Ann" clashes with the remaining "ANN", so the upgraded layout rejects
    // identifiers that differ only in case.
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO users (UserID) VALUES (?)"), {QStringLiteral("Ann")}), DbError);
}

MW_INSTANTIATE_BACKENDS(MigrationTest);
