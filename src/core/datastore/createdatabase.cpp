/*
 * Creates the database at the location with the given layout, then adds in one transaction its
 * first rows: the settings, the id counters, profile 0 with every right, and the user SUPERVISOR
 * holding it.
 */
#include "datastore/createdatabase.h"

#include "datastore/schema.h"

namespace mw {

void createDatabase(const DatabaseLocation& location, int layout)
{
    Database db;
    db.create(location, layout);
    Transaction tx(db);
    // The flag colours (blue-green-red): veterans aqua, RIF lime, not rehirable red.
    db.exec(QStringLiteral("INSERT INTO settings (PurgeDays, InformUsers, VetColor, RIFColor, NotRehireColor) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {180, true, 0xFFFF00, 0x00FF00, 0x0000FF});
    db.exec(QStringLiteral("INSERT INTO id_counters (AppStart, ReqStart) VALUES (?, ?)"), {1, 1});
    // Each right that Schema names is added to both lists, so columns and values stay paired. The
    // placeholders are counted from cols.
    QStringList cols{QStringLiteral("SecurityID"), QStringLiteral("Security"), QStringLiteral("Supervisor")};
    QVariantList values{0, QStringLiteral("Supervisor"), true};
    for (const QString& right : Schema::rightNames()) {
        cols << right;
        values << true;
    }
    db.exec(QStringLiteral("INSERT INTO security_profiles (%1) VALUES (%2)")
                .arg(cols.join(QStringLiteral(", ")),
                     QStringList(cols.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
            values);
    // The ID is stored in capitals; isSupervisorId ignores case, so this user is still recognized
    // as Supervisor.
    db.exec(QStringLiteral("INSERT INTO users (UserID, UserName, SecurityID) VALUES (?, ?, ?)"),
            {QStringLiteral("SUPERVISOR"), QStringLiteral("Supervisor"), 0});
    tx.commit();
}

} // namespace mw
