/*
 * Gathers what the Information window shows about the main tables and the scanned documents.
 * tableInformation counts each table's rows and asks tableStorageBytes for its size.
 * tableStorageBytes asks PostgreSQL for the relation's total size. On SQLite it sums dbstat page
 * sizes for the table and its indexes, and otherwise shares the file's pages out by row counts.
 * scannedDocuments adds up a directory listing, and countText and sizeText turn the numbers into
 * text.
 */
#include "access/fileinformation.h"

#include "datastore/database.h"
#include "shared/documentlisting.h"

#include <QLocale>

namespace mw {

namespace {

// Bytes SQLite spends on the table and its indexes: exact when the engine has the dbstat table,
// else an estimate from row counts.
qint64 sqliteStorageBytes(Database& db, const QString& sqlName)
{
    try {
        // SUM over no rows is NULL, so COALESCE makes an unknown name give 0, and the query always
        // yields one row.
        QSqlQuery q = db.exec(QStringLiteral("SELECT COALESCE(SUM(pgsize), 0) FROM dbstat WHERE name = ? OR name IN "
                                             "(SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?)"),
                              {sqlName, sqlName});
        if (q.next())
            return q.value(0).toLongLong();
    } catch (const DbError&) {
        // No dbstat in this engine: share the pages out below.
    }
    // Worked example: a 1,000,000-byte file whose schema tables hold 400 rows, 100 of them in this
    // table, gives 250,000. Free pages and tables outside Schema::tables() are shared out over
    // these rows too.
    QSqlQuery pages = db.exec(QStringLiteral("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size"));
    const qint64 total = pages.next() ? pages.value(0).toLongLong() : 0;
    qint64 allRows = 0;
    qint64 rows = 0;
    for (const TableDef& t : Schema::tables()) {
        QSqlQuery c = db.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.sqlName));
        const qint64 n = c.next() ? c.value(0).toLongLong() : 0;
        allRows += n;
        if (t.sqlName == sqlName)
            rows = n;
    }
    // No rows at all gives 0 rather than a division by zero.
    return allRows == 0 ? 0 : total * rows / allRows;
}

} // namespace

qint64 tableStorageBytes(Database& db, TableId table)
{
    const QString sqlName = Schema::table(table).sqlName;
    if (db.dialect() == Dialect::SQLite)
        return sqliteStorageBytes(db, sqlName);
    // to_regclass gives NULL for a name it cannot find, which reads back as 0.
    QSqlQuery q = db.exec(QStringLiteral("SELECT pg_total_relation_size(to_regclass(?))"), {sqlName});
    return q.next() ? q.value(0).toLongLong() : 0;
}

QList<TableInformation> tableInformation(Database& db)
{
    QList<TableInformation> out = {
        {TableId::Applicant, QStringLiteral("Applicants:")},
        {TableId::Application, QStringLiteral("Applications:")},
        {TableId::Request, QStringLiteral("Requisitions:")},
        {TableId::EMail, QStringLiteral("E-Mail Addresses:")},
    };
    for (TableInformation& t : out) {
        QSqlQuery q = db.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Schema::table(t.table).sqlName));
        t.records = q.next() ? q.value(0).toLongLong() : 0;
        t.bytes = tableStorageBytes(db, t.table);
    }
    return out;
}

DocumentInformation scannedDocuments(const QString& directory, const QString& extension)
{
    const DocumentListing listing = DocumentListing::list(directory, extension.trimmed(),
                                                          {.detail = ListingOptions::Detail::SizesAndDates,
                                                           .links = ListingOptions::Links::Follow,
                                                           .inNameOrder = false});
    DocumentInformation out;
    // An unreadable directory gives zero files and zero bytes, not an error.
    if (!listing.error.isEmpty())
        return out;
    for (const DocumentEntry& d : listing.documents) {
        ++out.files;
        out.bytes += d.size;
    }
    return out;
}

// A fixed US English locale groups thousands with commas, whatever the system's locale is.
QString countText(qint64 count) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(count); }

// Adding 500 rounds half up: 500 bytes gives 1 K, 499 gives 0 K.
QString sizeText(qint64 bytes) { return countText((bytes + 500) / 1000) + QStringLiteral(" K Bytes"); }

} // namespace mw
