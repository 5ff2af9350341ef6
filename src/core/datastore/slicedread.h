#pragma once
// A read of many rows cut into slices, each its own short statement, so that
// another running copy's write gets in between (SQLite holds the whole file for
// as long as a statement reads). The rows come in the order of a key: a list of
// expressions whose values are never NULL and together tell every row apart. A
// slice takes the rows after the last one read; rows written between slices are
// seen or not as the key places them, as when paging through a table.

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace mw {

class Database;

class SlicedRead
{
public:
    // select: "SELECT <columns> FROM <tables>"; where: a condition or empty, its
    // values in binds; key: the order's expressions.
    SlicedRead(Database& db, const QString& select, const QString& where, const QVariantList& binds,
               const QStringList& key);

    // Rows per slice (at most; the first slice's size).
    static constexpr int DefaultSliceRows = 2000;
    void setSliceRows(int rows) { m_sliceRows = rows; }

    // The next row; false after the last. Raises DbError as Database::exec does.
    bool next();
    QVariant value(int column) const { return m_slice.value(column); }
    QVariant value(const QString& name) const { return m_slice.value(name); }
    // The columns of the select (also before the first row).
    QSqlRecord record();
    qint64 rowsRead() const { return m_read; }

private:
    void readSlice();

    Database& m_db;
    QString m_first, m_after; // the statements of the first slice and the others
    QVariantList m_binds;
    int m_keys;
    int m_sliceRows = DefaultSliceRows;
    QSqlQuery m_slice;
    QVariantList m_last; // the key of the last row read
    int m_inSlice = 0;   // rows read of the slice
    int m_asked = 0;     // the rows the slice asked for
    bool m_started = false, m_ended = false;
    qint64 m_read = 0;
};

} // namespace mw
