/*
 * Reads a select's whole result into memory when it opens, as one flat vector of values with the
 * column record kept apart, and walks it by moving an offset one row's width at a time. close()
 * resets the buffer and the position, and open() and execSql() both call it first, so a new
 * statement always drops the old result. Every typed reader goes through value().
 */
#include "datastore/query.h"
#include "shared/datetext.h"

#include <QSqlRecord>

namespace mw {

void TQuery::close()
{
    m_values = QVector<QVariant>();
    m_at = 0;
    m_active = false;
    m_eof = true;
}

void TQuery::open()
{
    close();
    QSqlQuery q = m_db.exec(sql(), m_binds);
    m_record = q.record();
    const int columns = m_record.count();
    while (q.next())
        for (int i = 0; i < columns; ++i)
            m_values << q.value(i);
    q.finish(); // nothing stays open in the database
    m_active = true;
    // A select with no rows, or with no columns, leaves the buffer empty and the query at eof
    // straight away.
    m_eof = m_values.isEmpty();
}

void TQuery::next()
{
    if (!m_active || m_eof)
        return;
    // With 3 columns and 2 rows the buffer holds 6 values: the first next() moves m_at to 3, the
    // second to 6, which sets eof.
    m_at += m_record.count();
    m_eof = m_at >= m_values.size();
}

int TQuery::execSql()
{
    close();
    QSqlQuery q = m_db.exec(sql(), m_binds);
    m_rowsAffected = q.numRowsAffected();
    return m_rowsAffected;
}

int TQuery::run(Database& db, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = db.exec(sql, binds);
    return q.numRowsAffected();
}

bool TQuery::hasField(const QString& name) const { return m_active && m_record.indexOf(name) >= 0; }

QVariant TQuery::value(const QString& name) const
{
    // Before open, after close and past the last row this gives a null variant, which the readers
    // below turn into their empty results: false, 0, an empty text or an invalid date.
    if (!m_active || m_eof)
        return QVariant();
    const int i = m_record.indexOf(name);
    if (i < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    return m_values.at(m_at + i);
}

bool TQuery::isNull(const QString& name) const
{
    const QVariant v = value(name);
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

QString TQuery::asString(const QString& name) const
{
    const QVariant v = value(name);
    return v.isNull() ? QString() : v.toString();
}

bool TQuery::asBoolean(const QString& name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s == QLatin1String("1") || s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return v.toLongLong() != 0;
}

int TQuery::asInteger(const QString& name) const
{
    const QVariant v = value(name);
    return v.isNull() ? 0 : v.toInt();
}

QDate TQuery::asDate(const QString& name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return QDate();
    // Only the first ten characters, the yyyy-mm-dd part, are parsed, so a stored date with a time
    // part still reads as its date.
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

QString TQuery::asDateText(const QString& name) const { return dateText(asDate(name)); }

} // namespace mw
