#pragma once
// What File > Information shows: the records and storage of the main tables and
// the scanned documents, with their texts. Sizes are 64-bit byte totals; a table's
// size is what the database spends on it (its rows and indexes): SQLite's dbstat
// table where the engine has it, else the database's pages shared out by the
// table's rows; PostgreSQL's pg_total_relation_size. Listing the documents may take
// long on a large directory: call scannedDocuments off the window's thread.

#include "datastore/schema.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace mw {

class Database;

struct TableInformation
{
    TableId table;
    QString caption; // "Applicants:"
    qint64 records = 0;
    qint64 bytes = 0;
};

struct DocumentInformation
{
    qint64 files = 0;
    qint64 bytes = 0;
};

// The four main tables, in the window's order.
QList<TableInformation> tableInformation(Database& db);
// The storage one table takes.
qint64 tableStorageBytes(Database& db, TableId table);
// The documents "<id>.<extension>" in the directory; none when it cannot be read.
DocumentInformation scannedDocuments(const QString& directory, const QString& extension);

// "12,345"
QString countText(qint64 count);
// Bytes in thousands, rounded: "1 K Bytes" for 1,499 bytes, "3 K Bytes" for 2,600.
QString sizeText(qint64 bytes);

} // namespace mw
