/*
 * Brings a database's layout up to the program's schema version through a numbered list of steps.
 * upgradeDatabase opens the database for upgrade and refuses while other running copies are
 * registered on it. Inside one transaction, applyMigrations then runs each step whose layout lies
 * above the stored version and no higher than the target. For each step it first adds the columns
 * the schema marks as new in that layout, then runs the step's own statements, and at the end
 * writes the version reached into mw_meta. The steps must follow one another without a gap, or
 * DbError is raised.
 */
#include "datastore/migrations.h"

#include "datastore/database.h"
#include "datastore/schema.h"
#include "datastore/sessions.h"

#include <QSqlQuery>

namespace mw {

namespace {

// Adds every column whose sinceLayout equals this layout, across all tables. A column that is part
// of the table's unique key or its order is passed to columnDdl with true. This runs before the
// step's statements so that they can already use the new columns.
void addFieldsOf(Database& db, int layout)
{
    for (const TableDef& t : Schema::tables())
        for (const FieldDef& f : t.fields)
            if (f.sinceLayout == layout)
                db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                            .arg(t.sqlName, db.columnDdl(f, t.uniqueKey.contains(f.name) || t.order.contains(f.name))));
}

// The upper-case form of a user identifier as the logon compares it: on
// PostgreSQL by every script's rules where the server has them.
QString upperUserId(Database& db)
{
    // Uses the ICU collation only when pg_collation lists it, the same test TMerrowindData::open
    // makes. That keeps this index expression identical to what upper("UserID") produces there.
    if (db.dialect() == Dialect::PostgreSQL) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT collname FROM pg_collation WHERE collname = ?"),
                              {QStringLiteral("und-x-icu")});
        if (q.next())
            return QStringLiteral("UPPER(UserID COLLATE \"und-x-icu\")");
    }
    return QStringLiteral("UPPER(UserID)");
}

// Users whose identifiers differ only in letter case cannot be told apart by the
// logon: the step stops and names them, to be resolved before upgrading again.
void userIdsIgnoringCase(Database& db)
{
    const QString key = upperUserId(db);
    // Lists every user in a group of two or more with the same key, ordered by key and then rid,
    // so that duplicates stand side by side. For example, "ab" and "AB" both become "AB", and both
    // are listed.
    QSqlQuery q = db.exec(QStringLiteral("SELECT UserID, UserName FROM users WHERE %1 IN "
                                         "(SELECT %1 FROM users GROUP BY %1 HAVING COUNT(*) > 1) "
                                         "ORDER BY %1, rid")
                              .arg(key));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("  \"%1\"%2")
                    .arg(q.value(0).toString(), q.value(1).toString().isEmpty()
                                                    ? QString()
                                                    : QStringLiteral(" (%1)").arg(q.value(1).toString()));
    q.finish();
    // Raised before the index is made, because a unique index over such rows could not be created.
    if (!rows.isEmpty())
        throw DbError(QStringLiteral("The database cannot be upgraded: these user identifiers differ only in "
                                     "letter case, so the logon cannot tell them apart. Rename or delete all but "
                                     "one of each, then upgrade again.\n%1")
                          .arg(rows.join(QLatin1Char('\n'))));
    // From here on the unique index on the upper-case expression refuses any new user whose
    // identifier differs from an existing one only in letter case.
    db.exec(QStringLiteral("CREATE UNIQUE INDEX users_userid_nocase ON users ((%1))").arg(key));
}

// The identifiers, SSNs and phones by three-character pieces, as the names are: a
// search for a rare one reads the few applicants that have its pieces, not all.
void numberSearchIndex(Database& db)
{
    // An external-content fts5 table over applicants, keyed by rid and tokenized in trigrams. The
    // 'rebuild' command fills it from the rows already stored, and the three triggers keep it in
    // step with later changes.
    if (db.dialect() == Dialect::SQLite) {
        db.exec(QStringLiteral("CREATE VIRTUAL TABLE applicant_numbers USING fts5(ApplicantID, Soc, Phone, "
                               "content='applicants', content_rowid='rid', tokenize='trigram')"));
        db.exec(QStringLiteral("INSERT INTO applicant_numbers (applicant_numbers) VALUES ('rebuild')"));
        db.exec(QStringLiteral("CREATE TRIGGER applicant_numbers_insert AFTER INSERT ON applicants BEGIN "
                               "INSERT INTO applicant_numbers (rowid, ApplicantID, Soc, Phone) "
                               "VALUES (new.rid, new.ApplicantID, new.Soc, new.Phone); END"));
        // An external-content fts5 table cannot read the removed row itself, so the 'delete'
        // command is given the old values to take out.
        db.exec(QStringLiteral("CREATE TRIGGER applicant_numbers_delete AFTER DELETE ON applicants BEGIN "
                               "INSERT INTO applicant_numbers (applicant_numbers, rowid, ApplicantID, Soc, Phone) "
                               "VALUES ('delete', old.rid, old.ApplicantID, old.Soc, old.Phone); END"));
        // Fires only when one of the three columns really changes, so that an import which
        // rewrites unchanged values does not rewrite the index.
        db.exec(QStringLiteral(
            "CREATE TRIGGER applicant_numbers_update AFTER UPDATE OF ApplicantID, Soc, Phone ON applicants "
            "WHEN old.ApplicantID IS NOT new.ApplicantID OR old.Soc IS NOT new.Soc OR old.Phone IS NOT new.Phone "
            "BEGIN INSERT INTO applicant_numbers (applicant_numbers, rowid, ApplicantID, Soc, Phone) "
            "VALUES ('delete', old.rid, old.ApplicantID, old.Soc, old.Phone); "
            "INSERT INTO applicant_numbers (rowid, ApplicantID, Soc, Phone) "
            "VALUES (new.rid, new.ApplicantID, new.Soc, new.Phone); END"));
        return;
    }
    // PostgreSQL: trigram indexes on the very expressions the search uses, where the
    // server has the extension (the name index made it); without, the search reads
    // the table.
    QSqlQuery ext = db.exec(QStringLiteral("SELECT 1 FROM pg_extension WHERE extname = 'pg_trgm'"));
    if (!ext.next())
        return;
    ext.finish();
    QSqlQuery q =
        db.exec(QStringLiteral("SELECT collname FROM pg_collation WHERE collname = ?"), {QStringLiteral("und-x-icu")});
    // The expression matches TMerrowindData::upper exactly, so that PostgreSQL can use the index
    // for the search. For the column Soc, the index is named applicants_soc_trgm.
    const bool icu = q.next();
    q.finish();
    for (const char* column : {"ApplicantID", "Soc", "Phone"}) {
        const QString c = QLatin1String(column);
        const QString expression =
            icu ? QStringLiteral("UPPER(%1 COLLATE \"und-x-icu\")").arg(c) : QStringLiteral("UPPER(%1)").arg(c);
        db.exec(QStringLiteral("CREATE INDEX applicants_%1_trgm ON applicants USING gin ((%2) gin_trgm_ops)")
                    .arg(c.toLower(), expression));
    }
}

} // namespace

// The steps are kept in ascending layout order. A step with nullptr statements only adds the
// columns that addFieldsOf finds for its layout.
const std::vector<MigrationStep>& migrationSteps()
{
    static const std::vector<MigrationStep> steps = {
        {2, QStringLiteral("Record locks are found by the running copy that holds them"),
         [](Database& db) { db.exec(QStringLiteral("CREATE INDEX mw_locks_session ON mw_locks (session_id)")); }},
        {3, QStringLiteral("A user identifier names one user, whatever the letter case"), userIdsIgnoringCase},
        {4,
         QStringLiteral("Mail servers: connection security, login, time-out and certificate authority; "
                        "unreviewed applications are found by their requisition"),
         [](Database& db) {
             // The notices count them per requisition, over millions of applications.
             db.exec(QStringLiteral("CREATE INDEX applications_unreviewed ON applications (ReqNumber) "
                                    "WHERE Reviewed IS NULL OR Reviewed = 0"));
         }},
        {5, QStringLiteral("FTP: connection security, passive mode, time-out and certificate authority"), nullptr},
        {6, QStringLiteral("The applicants' name search index is written only when a name changes"),
         [](Database& db) {
             // An import sets every applicant's name again; rewriting the index for
             // an unchanged name cost as much as the import itself.
             if (db.dialect() != Dialect::SQLite)
                 return;
             // The trigger is replaced only where an older one exists. A database without the name
             // index is left as it is.
             QSqlQuery had = db.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND "
                                                    "name = 'applicant_names_update'"));
             if (!had.next())
                 return;
             db.exec(QStringLiteral("DROP TRIGGER applicant_names_update"));
             db.exec(QStringLiteral("CREATE TRIGGER applicant_names_update AFTER UPDATE OF Name ON applicants "
                                    "WHEN old.Name IS NOT new.Name BEGIN "
                                    "INSERT INTO applicant_names (applicant_names, rowid, Name) "
                                    "VALUES ('delete', old.rid, old.Name); "
                                    "INSERT INTO applicant_names (rowid, Name) VALUES (new.rid, new.Name); END"));
         }},
        {7, QStringLiteral("Mail and FTP passwords may be read from files of their own"), nullptr},
        {8, QStringLiteral("Applicants are searched by a part of their ID, SSN or phone through an index"),
         numberSearchIndex},
    };
    return steps;
}

void applyMigrations(Database& db, int target, const std::vector<MigrationStep>& steps)
{
    int version = db.schemaVersion();
    for (const MigrationStep& step : steps) {
        // Steps already applied, and those beyond the target, are passed over. Every step in the
        // window is still checked for a gap.
        if (step.layout <= version || step.layout > target)
            continue;
        // For example, with stored version 3 and a list that skips layout 4, step 5 raises "layout
        // 3 … no step leads to layout 4".
        if (step.layout != version + 1)
            throw DbError(QStringLiteral("The database layout %1 cannot be upgraded: no step leads to layout %2.")
                              .arg(version)
                              .arg(version + 1));
        addFieldsOf(db, step.layout);
        if (step.statements)
            step.statements(db);
        version = step.layout;
    }
    // Also catches a target above the last step, such as target 9 when the list ends at 8, and a
    // stored version that no step reaches.
    if (version != target)
        throw DbError(
            QStringLiteral("The database layout %1 cannot be brought to layout %2.").arg(version).arg(target));
    // The version is stored as text under the name schema_version.
    db.exec(QStringLiteral("UPDATE mw_meta SET value = ? WHERE name = ?"),
            {QString::number(version), QStringLiteral("schema_version")});
}

UpgradeReport upgradeDatabase(const DatabaseLocation& location, const std::vector<MigrationStep>& steps)
{
    Database db;
    db.openForUpgrade(location);
    UpgradeReport report;
    report.from = db.schemaVersion();
    report.to = report.from;
    // A database already at or above the program's version is left untouched. The report then has
    // from equal to to and an empty done list.
    if (report.from >= Schema::Version)
        return report;
    {
        // Not while anybody works on it: the layout changes under a running copy.
        SessionRegistry others(db);
        // Any other registered running copy stops the upgrade, and the message tells how many
        // there are.
        if (others.otherSessionCount() > 0)
            throw DbError(QStringLiteral("The database %1 cannot be upgraded while Merrowind runs on it "
                                         "(%2 running copies attached). Close them all and try again.")
                              .arg(location.describe())
                              .arg(others.otherSessionCount()));
    }
    // All the steps and the version update share this transaction, which is committed only once
    // applyMigrations returns without raising.
    Transaction tx(db);
    applyMigrations(db, Schema::Version, steps);
    tx.commit();
    // Reports every step in the range (from, Version], including those with no statements of their
    // own.
    for (const MigrationStep& s : steps)
        if (s.layout > report.from && s.layout <= Schema::Version)
            report.done << s.description;
    report.to = Schema::Version;
    return report;
}

// Reads the stored layout without changing anything.
int databaseLayout(const DatabaseLocation& location)
{
    Database db;
    db.openForUpgrade(location);
    return db.schemaVersion();
}

} // namespace mw
