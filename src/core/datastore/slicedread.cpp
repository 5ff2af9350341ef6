/*
 * Builds two statements from a select, a condition and a key, then reads rows one slice at a time.
 * The first statement reads the opening slice, and the other reads the rows whose key tuple lies
 * past the last key read. next walks the current slice and calls readSlice when it runs out, and
 * readSlice resizes the following slice toward kSliceTargetMs per statement.
 */
#include "datastore/slicedread.h"

#include "datastore/database.h"

#include <QElapsedTimer>

namespace mw {

namespace {

// A slice is sized to take about this long (milliseconds).
constexpr qint64 kSliceTargetMs = 150;

} // namespace

SlicedRead::SlicedRead(Database& db, const QString& select, const QString& where, const QVariantList& binds,
                       const QStringList& key)
    : m_db(db)
    , m_binds(binds)
    , m_keys(int(key.size()))
{
    // Each key expression is also selected under its own alias, so the last row's key values can
    // be taken from the trailing columns of each row.
    QStringList keyed;
    for (qsizetype i = 0; i < key.size(); ++i)
        keyed << QStringLiteral("%1 AS mw_key%2").arg(key.at(i)).arg(i);
    // The key's values follow the select's columns, before its FROM.
    const qsizetype from = select.indexOf(QStringLiteral(" FROM "), 0, Qt::CaseInsensitive);
    // For example, select "SELECT a, b FROM t" with key {"id"} becomes "SELECT a, b, id AS mw_key0
    // FROM t".
    const QString head = select.left(from) + QStringLiteral(", ") + keyed.join(QStringLiteral(", ")) + select.mid(from);
    const QString order = QStringLiteral(" ORDER BY ") + key.join(QStringLiteral(", ")) + QStringLiteral(" LIMIT ?");
    const QString filter = where.isEmpty() ? QString() : QStringLiteral("(") + where + QStringLiteral(")");
    m_first = head + (filter.isEmpty() ? QString() : QStringLiteral(" WHERE ") + filter) + order;
    // The row-value comparison (k1, k2) > (?, ?) resumes strictly after the last key read, so a
    // row is not read twice as long as the key tells rows apart.
    const QString after = QStringLiteral("(") + key.join(QStringLiteral(", ")) + QStringLiteral(") > (") +
                          QStringList(key.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QStringLiteral(")");
    m_after = head + QStringLiteral(" WHERE ") + (filter.isEmpty() ? after : filter + QStringLiteral(" AND ") + after) +
              order;
}

void SlicedRead::readSlice()
{
    QVariantList binds = m_binds;
    // After the first slice, the last row's key values follow the condition's binds, and the slice
    // size follows them, in the order of m_after's placeholders.
    if (m_started)
        binds += m_last;
    binds << m_sliceRows;
    QElapsedTimer timer;
    timer.start();
    m_slice = m_db.exec(m_started ? m_after : m_first, binds);
    m_started = true;
    m_inSlice = 0;
    m_asked = m_sliceRows;
    // The next slice as long as this one should have been.
    const qint64 ms = timer.elapsed();
    // For example, a 2000-row slice that took 40 ms makes the next one 4000 rows, and one that
    // took 400 ms makes it 1000. Doubling stops once the size reaches 200000, and halving stops at
    // 100 or below.
    if (ms < kSliceTargetMs / 2 && m_sliceRows < 200000)
        m_sliceRows *= 2;
    else if (ms > kSliceTargetMs * 2 && m_sliceRows > 100)
        m_sliceRows /= 2;
}

bool SlicedRead::next()
{
    if (m_ended)
        return false;
    for (;;) {
        if (m_started && m_slice.next()) {
            ++m_inSlice;
            ++m_read;
            const int width = m_slice.record().count();
            m_last.clear();
            // The key columns are the last m_keys columns of each row, as the constructor appended
            // them after the select's own columns.
            for (int i = width - m_keys; i < width; ++i)
                m_last << m_slice.value(i);
            return true;
        }
        // A slice shorter than asked for was the last.
        if (m_started && m_inSlice < m_asked) {
            m_ended = true;
            return false;
        }
        readSlice();
    }
}

QSqlRecord SlicedRead::record()
{
    // Reads the first slice when needed so the columns are known before any next(). next() then
    // continues from that slice, since m_started is set.
    if (!m_started)
        readSlice();
    return m_slice.record();
}

} // namespace mw
