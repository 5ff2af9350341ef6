/*
 * Presents a database table as a dataset with Browse, Edit and Insert states, over an in-memory
 * window of up to Chunk rows read in key order. Navigation reads neighbouring windows through
 * keyset conditions on the order fields, plus the row id when the order is not unique. fetchAt
 * jumps to positions using the count, the window and a cache of known positions. Changes go
 * through a buffer: edit locks the record through the sessions, rereads it and runs the rule
 * callbacks, and post writes only the changed fields in one transaction with the lock's release.
 * TField is a table-and-index handle that reads and writes through the table's current row.
 */
#include "datastore/table.h"

#include "shared/datetext.h"

#include "datastore/sessions.h"
#include "shared/usertalk.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace mw {

namespace {

// Rows per window read and per neighbouring read. A read that returns fewer than this has reached
// the end in its direction.
constexpr int Chunk = 100;

bool isTextKind(FieldKind k) { return k == FieldKind::Alpha || k == FieldKind::Memo; }

// Wraps each nonempty part in parentheses so an OR inside one part cannot bind across the AND.
// Empty parts are dropped, and if every part is empty the result is empty, which callers test
// before adding WHERE.
QString joinAnd(const QStringList& parts)
{
    QStringList nonEmpty;
    for (const QString& p : parts)
        if (!p.isEmpty())
            nonEmpty << QLatin1Char('(') + p + QLatin1Char(')');
    return nonEmpty.join(QStringLiteral(" AND "));
}

} // namespace

QString stateName(DataSetState s)
{
    switch (s) {
    case DataSetState::Inactive:
        return QStringLiteral("Inactive");
    case DataSetState::Browse:
        return QStringLiteral("Browse");
    case DataSetState::Edit:
        return QStringLiteral("Edit");
    case DataSetState::Insert:
        return QStringLiteral("Insert");
    }
    return QString();
}

// ---------------------------------------------------------------------------
// TField

QString TField::name() const { return m_table->fieldName(m_index); }
FieldKind TField::kind() const { return m_table->fieldKind(m_index); }
// Indexes at or past the stored fields' count are lookup columns, which follow the fields in each
// Row.
bool TField::isLookup() const { return m_index >= m_table->def().fields.size(); }
QVariant TField::value() const { return m_table->bufferValue(m_index); }
QVariant TField::oldValue() const { return m_table->originalValue(m_index); }

// For text fields an empty string counts as null, matching convertInput, which turns empty text
// into null.
bool TField::isNull() const
{
    const QVariant v = value();
    if (v.isNull())
        return true;
    return isTextKind(kind()) && v.toString().isEmpty();
}

QString TField::asString() const { return TTable::textOf(value(), kind()); }

bool TField::asBoolean() const
{
    const QVariant v = value();
    // A null value reads as false here, as 0 from asInteger, and as an invalid QDate from asDate.
    return !v.isNull() && v.toBool();
}

int TField::asInteger() const
{
    const QVariant v = value();
    return v.isNull() ? 0 : v.toInt();
}

QDate TField::asDate() const
{
    const QVariant v = value();
    return v.isNull() ? QDate() : v.toDate();
}

void TField::setValue(const QVariant& v) { m_table->setBufferValue(m_index, v); }

// ---------------------------------------------------------------------------
// Conversions

QString TTable::textOf(const QVariant& v, FieldKind kind)
{
    // Null gives an empty string, dates go through dateText, and booleans become "True" or
    // "False". Every other kind uses QVariant's own string conversion.
    if (v.isNull())
        return QString();
    switch (kind) {
    case FieldKind::Date:
        return dateText(v.toDate());
    case FieldKind::Logical:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

// Maps a raw column value to the variant the field kind uses. A Logical stored as text " TRUE " or
// "1" gives true and "" gives null, while a stored number gives true when nonzero. For dates, only
// the first ten characters are parsed as ISO, so a time part is dropped, and an unparsable date
// becomes null rather than an error.
QVariant TTable::fromStorage(const QVariant& v, FieldKind kind)
{
    if (v.isNull())
        return QVariant();
    switch (kind) {
    case FieldKind::Alpha:
    case FieldKind::Memo:
        return v.toString();
    case FieldKind::Logical:
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            return QVariant(s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"));
        }
        return QVariant(v.toLongLong() != 0);
    case FieldKind::Date: {
        const QString s = v.toString();
        if (s.isEmpty())
            return QVariant();
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case FieldKind::Number:
    case FieldKind::AutoInc:
        return QVariant(v.toInt());
    }
    return v;
}

// Converts a value given by the program or a user to the field's kind. Unlike fromStorage it
// throws DbError on text it cannot parse, and empty text becomes null for every kind.
QVariant TTable::convertInput(const QVariant& v, FieldKind kind, int width)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (kind) {
    case FieldKind::Alpha:
    case FieldKind::Memo: {
        QString s = v.typeId() == QMetaType::QDate ? dateText(v.toDate()) : v.toString();
        if (s.isEmpty())
            return QVariant();
        // Only Alpha fields are cut, and only when a positive width is given. Memo keeps its full
        // text, and locate and findKey pass 0 so search values are not shortened.
        if (kind == FieldKind::Alpha && width > 0 && s.size() > width)
            s.truncate(width);
        return s;
    }
    case FieldKind::Logical: {
        if (v.typeId() == QMetaType::Bool)
            return v;
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            // For example, "Yes", "t" and "1" give true, and "No", "f" and "0" give false. Any
            // other text, such as "maybe", throws.
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1") ||
                s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
                s.compare(QLatin1String("t"), Qt::CaseInsensitive) == 0)
                return QVariant(true);
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0") ||
                s.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 ||
                s.compare(QLatin1String("f"), Qt::CaseInsensitive) == 0)
                return QVariant(false);
            throw DbError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
        }
        return QVariant(v.toLongLong() != 0);
    }
    case FieldKind::Date: {
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().isValid() ? v : QVariant();
        if (v.typeId() == QMetaType::QDateTime)
            return QVariant(v.toDateTime().date());
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return QVariant();
        // Formats are tried in turn: two-digit month and day, then one or two digits, then ISO.
        // Text matching none of them throws.
        QDate d = QDate::fromString(s, QStringLiteral("MM/dd/yyyy"));
        if (!d.isValid())
            d = QDate::fromString(s, QStringLiteral("M/d/yyyy"));
        if (!d.isValid())
            d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid())
            throw DbError(QStringLiteral("'%1' is not a valid date").arg(s));
        return QVariant(d);
    }
    case FieldKind::Number:
    case FieldKind::AutoInc: {
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            bool ok = false;
            // Text such as "12abc" fails toInt and throws. A double is rounded instead, so 3.6
            // becomes 4.
            const int n = s.toInt(&ok);
            if (!ok)
                throw DbError(QStringLiteral("'%1' is not a valid integer value").arg(s));
            return QVariant(n);
        }
        if (v.typeId() == QMetaType::Double)
            return QVariant(qRound(v.toDouble()));
        return QVariant(v.toInt());
    }
    }
    return v;
}

// ---------------------------------------------------------------------------
// TTable

TTable::TTable(Database& db, TableId id, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_def(&Schema::table(id))
{
    // Turns the order's field names into indexes. When the order is not exactly the unique key, -1
    // is appended, which stands for the row id column, so every key tuple tells rows apart and
    // keyset paging never skips or repeats a row.
    for (const QString& f : m_def->order)
        m_orderFields << m_def->fieldIndex(f);
    m_orderUnique = !m_def->order.isEmpty() && m_def->order == m_def->uniqueKey;
    if (!m_orderUnique)
        m_orderFields << -1;
}

TTable::~TTable()
{
    // Releasing the lock may throw, and an exception leaving a destructor would end the program.
    try {
        unlockCurrent();
    } catch (...) {
    }
}

// Fields come first and lookups after them, the same layout as Row::values and the select list.
int TTable::fieldCount() const { return m_def->fields.size() + m_def->lookups.size(); }

int TTable::fieldIndex(const QString& name) const { return m_def->columnIndex(name); }

TField TTable::fieldByName(const QString& name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(tableName(), name));
    return TField(this, i);
}

QString TTable::fieldName(int index) const
{
    const int nf = m_def->fields.size();
    return index < nf ? m_def->fields[index].name : m_def->lookups[index - nf].name;
}

FieldKind TTable::fieldKind(int index) const
{
    const int nf = m_def->fields.size();
    return index < nf ? m_def->fields[index].kind : m_def->lookups[index - nf].kind;
}

// Columns come in a fixed order: every field, then the hidden row id when there is one, then one
// correlated subquery per lookup. readRow reads them in that same order, and a lookup with no
// matching source row reads as null.
QString TTable::selectList() const
{
    QStringList cols;
    for (const FieldDef& f : m_def->fields)
        cols << QStringLiteral("t.") + f.name;
    if (m_def->hiddenRowId())
        cols << QStringLiteral("t.rid");
    for (const LookupDef& l : m_def->lookups)
        cols << QStringLiteral("(SELECT l.%1 FROM %2 l WHERE l.%3 = t.%4 LIMIT 1)")
                    .arg(l.sourceField, l.sourceTable, l.sourceKey, l.keyField);
    return cols.join(QStringLiteral(", "));
}

SqlFilter TTable::currentFilter() const
{
    // The filter applies only while filtering is on and a provider is set; otherwise the read is
    // unfiltered.
    if (!m_filtered || !m_filterProvider)
        return {};
    return m_filterProvider();
}

QString TTable::keyTuple() const
{
    QStringList cols;
    for (int i : m_orderFields)
        cols << (i < 0 ? QStringLiteral("t.") + m_def->rowIdField : QStringLiteral("t.") + m_def->fields[i].name);
    return QLatin1Char('(') + cols.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString TTable::orderBy(bool descending) const
{
    QStringList cols;
    for (int i : m_orderFields) {
        QString c = i < 0 ? QStringLiteral("t.") + m_def->rowIdField : QStringLiteral("t.") + m_def->fields[i].name;
        if (descending)
            c += QStringLiteral(" DESC");
        cols << c;
    }
    return QStringLiteral(" ORDER BY ") + cols.join(QStringLiteral(", "));
}

// Builds the keyset condition. For example, with order {Name} not unique and row id column R, ">"
// gives "(t.Name, t.R) > (?, ?)", to be bound with keyValues of the row to continue from.
QString TTable::keyCondition(const char* op) const
{
    const QStringList marks(m_orderFields.size(), QStringLiteral("?"));
    return keyTuple() + QLatin1Char(' ') + QLatin1String(op) + QStringLiteral(" (") + marks.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

// Yields the row's order-key values in keyTuple's column order, ready to bind into keyCondition. A
// null key value is bound as empty text, which is what write stores for a null text field of the
// key or order.
QVariantList TTable::keyValues(const Row& r) const
{
    QVariantList out;
    for (int i : m_orderFields) {
        if (i < 0)
            out << r.rid;
        else {
            const QVariant v = r.values[i];
            out << (v.isNull() ? QVariant(QString(QLatin1String(""))) : Database::toStorage(v));
        }
    }
    return out;
}

// The row id comes from the hidden column after the fields, or else from the field named as the
// row id field. Lookup text is cut to the lookup's width.
Row TTable::readRow(const QSqlQuery& q) const
{
    Row r;
    const int nf = m_def->fields.size();
    r.values.resize(fieldCount());
    for (int i = 0; i < nf; ++i)
        r.values[i] = fromStorage(q.value(i), m_def->fields[i].kind);
    int col = nf;
    if (m_def->hiddenRowId())
        r.rid = q.value(col++).toLongLong();
    else
        r.rid = q.value(m_def->fieldIndex(m_def->rowIdField)).toLongLong();
    for (int j = 0; j < m_def->lookups.size(); ++j) {
        const LookupDef& l = m_def->lookups[j];
        QVariant v = fromStorage(q.value(col++), l.kind);
        if (l.kind == FieldKind::Alpha && l.width > 0 && !v.isNull() && v.toString().size() > l.width)
            v = v.toString().left(l.width);
        r.values[nf + j] = v;
    }
    return r;
}

QVector<Row> TTable::fetch(const QString& extraWhere, const QVariantList& extraBinds, bool descending, int limit,
                           qint64 offset)
{
    const SqlFilter f = currentFilter();
    // A filter that matches nothing returns no rows without running a query.
    if (f.nothing)
        return {};
    QString sql =
        QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") + m_def->sqlName + QStringLiteral(" t");
    const QString where = joinAnd({f.where, extraWhere});
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += orderBy(descending) + QStringLiteral(" LIMIT ?");
    // The binds follow the placeholders in order: filter, extra condition, LIMIT, then OFFSET when
    // given.
    QVariantList binds = f.binds + extraBinds;
    binds << limit;
    if (offset > 0) {
        sql += QStringLiteral(" OFFSET ?");
        binds << offset;
    }
    QSqlQuery& q = m_db.execCached(sql, binds);
    QVector<Row> rows;
    // Reserves at most Chunk rows, so a large limit does not reserve memory for rows that may not
    // come.
    rows.reserve(std::min(limit, Chunk));
    while (q.next())
        rows << readRow(q);
    q.finish();
    // A descending read is reversed, so a window always holds its rows in ascending order.
    if (descending)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

// Returns a Row with rid 0 when no record has that row id. Callers treat this as the record having
// been deleted.
Row TTable::readOne(qint64 rid)
{
    const QString sql = QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") + m_def->sqlName +
                        QStringLiteral(" t WHERE t.") + m_def->rowIdField + QStringLiteral(" = ?");
    QSqlQuery& q = m_db.execCached(sql, {rid});
    Row r;
    if (q.next())
        r = readRow(q);
    q.finish();
    return r;
}

void TTable::checkActive() const
{
    if (m_state == DataSetState::Inactive)
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(tableName()));
}

// Any pending edit or insert is posted before a move. If the post throws, the move does not
// happen.
void TTable::checkBrowse()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        post();
}

// Notifies listeners and runs afterScroll on every call, even when the index is unchanged.
void TTable::setCurrentIndex(int i)
{
    m_cur = i;
    Q_EMIT recordChanged();
    if (afterScroll)
        afterScroll(*this);
}

// Forgets the count, the cached positions and where the window lies, but keeps the window's rows.
void TTable::invalidate()
{
    m_count = -1;
    m_positions.clear();
    m_winStart = -1;
    m_winFromStart = m_winToEnd = false;
}

void TTable::open()
{
    if (active())
        return;
    m_state = DataSetState::Browse;
    invalidate();
    Q_EMIT stateChanged();
    first();
}

void TTable::close()
{
    if (!active())
        return;
    unlockCurrent();
    m_state = DataSetState::Inactive;
    m_original = Row();
    m_hasOriginal = false;
    m_win.clear();
    m_cur = -1;
    m_bof = m_eof = true;
    invalidate();
    Q_EMIT stateChanged();
    Q_EMIT dataChanged();
}

void TTable::first()
{
    checkBrowse();
    // Read again even when the window starts at the first record: another copy
    // may have added records before it.
    m_win = fetch(QString(), {}, false, Chunk);
    m_winStart = 0;
    m_winFromStart = true;
    // A short first read means the window already reaches the last record.
    m_winToEnd = m_win.size() < Chunk;
    knowWholeCount();
    m_bof = true;
    m_eof = m_win.isEmpty();
    setCurrentIndex(m_win.isEmpty() ? -1 : 0);
}

void TTable::last()
{
    checkBrowse();
    m_win = fetch(QString(), {}, true, Chunk);
    m_winToEnd = true;
    m_winFromStart = m_win.size() < Chunk;
    knowWholeCount();
    // When the window does not reach the start, its start is derived from a known count. For
    // example, a count of 250 with 100 rows gives 150; with no count it stays -1, for recNo to
    // work out later.
    m_winStart = m_winFromStart ? 0 : m_count >= 0 ? m_count - m_win.size() : -1;
    m_eof = true;
    m_bof = m_win.isEmpty();
    setCurrentIndex(m_win.isEmpty() ? -1 : static_cast<int>(m_win.size()) - 1);
}

// A window that was read from the first record to the last holds the whole
// table: its size is the count, whatever another copy added or deleted since the
// count was taken.
void TTable::knowWholeCount()
{
    // For example, a whole-table window of 37 rows while m_count says 40 sets the count to 37. The
    // cached positions are dropped, as they may be off.
    if (!m_winFromStart || !m_winToEnd || m_count == m_win.size())
        return;
    m_count = m_win.size();
    m_positions.clear();
}

void TTable::next()
{
    checkBrowse();
    // No current record means no records at all, so the move just sets eof.
    if (m_cur < 0) {
        m_eof = true;
        return;
    }
    m_bof = false;
    if (m_cur + 1 < m_win.size()) {
        m_eof = false;
        setCurrentIndex(m_cur + 1);
        return;
    }
    // Past the last record read, even when it was the last one there was: another
    // copy may have added records after it. One read from the last key.
    QVector<Row> rows = fetch(keyCondition(">"), keyValues(m_win.last()), false, Chunk);
    if (rows.isEmpty()) {
        m_eof = true;
        m_winToEnd = true;
        return;
    }
    if (m_winToEnd) {
        m_count = -1; // more records than were counted
        m_positions.clear();
    }
    // The new window starts where the old one ended, when that start was known.
    m_winStart = m_winStart >= 0 ? m_winStart + m_win.size() : -1;
    m_winFromStart = false;
    m_winToEnd = rows.size() < Chunk;
    m_win = std::move(rows);
    m_eof = false;
    setCurrentIndex(0);
}

void TTable::prior()
{
    checkBrowse();
    if (m_cur < 0) {
        m_bof = true;
        return;
    }
    m_eof = false;
    if (m_cur > 0) {
        m_bof = false;
        setCurrentIndex(m_cur - 1);
        return;
    }
    // A window that reaches the first record has nothing before its first row.
    if (m_winFromStart) {
        m_bof = true;
        return;
    }
    // Reads the Chunk rows just before the window's first key, newest first, reversed by fetch.
    QVector<Row> rows = fetch(keyCondition("<"), keyValues(m_win.first()), true, Chunk);
    if (rows.isEmpty()) {
        m_bof = true;
        m_winFromStart = true;
        m_winStart = 0;
        return;
    }
    m_winStart = m_winStart >= 0 ? m_winStart - rows.size() : -1;
    m_winToEnd = false;
    // A short backward read reached the first record, so the window's start becomes known as 0.
    m_winFromStart = rows.size() < Chunk;
    if (m_winFromStart)
        m_winStart = 0;
    m_win = std::move(rows);
    m_bof = false;
    setCurrentIndex(static_cast<int>(m_win.size()) - 1);
}

void TTable::moveBy(qint64 distance)
{
    // Steps one record at a time, and each step may read a new window. The loops stop early at eof
    // or bof.
    for (; distance > 0 && !m_eof; --distance)
        next();
    for (; distance < 0 && !m_bof; ++distance)
        prior();
}

// recNo is zero-based. Inside the window only the index changes. Otherwise a Chunk window is read
// starting a quarter Chunk before the target, so that backward moves stay in memory: target 500
// reads from 475 and lands on index 25.
bool TTable::moveTo(qint64 recNo)
{
    checkBrowse();
    if (recNo < 0)
        return false;
    if (m_winStart >= 0 && recNo >= m_winStart && recNo < m_winStart + m_win.size()) {
        m_bof = m_eof = false;
        setCurrentIndex(static_cast<int>(recNo - m_winStart));
        return true;
    }
    const qint64 start = std::max<qint64>(0, recNo - Chunk / 4);
    QVector<Row> rows = fetchAt(start, Chunk);
    // A target past the last record returns false and leaves the window and the current record as
    // they were.
    if (recNo - start >= rows.size())
        return false;
    m_win = std::move(rows);
    m_winStart = start;
    m_winFromStart = start == 0;
    m_winToEnd = m_win.size() < Chunk;
    m_bof = m_eof = false;
    setCurrentIndex(static_cast<int>(recNo - start));
    return true;
}

// A record being inserted, or any current record, means not empty. Otherwise one row is read to
// check.
bool TTable::isEmpty()
{
    checkActive();
    if (m_state == DataSetState::Insert)
        return false;
    if (m_cur >= 0)
        return false;
    return fetch(QString(), {}, false, 1).isEmpty();
}

qint64 TTable::recNo()
{
    if (m_cur < 0 || m_state == DataSetState::Insert)
        return -1;
    // When the window's start is unknown, it is found by counting the filtered rows whose key
    // comes before the window's first row, and it is then kept for later calls.
    if (m_winStart < 0) {
        const SqlFilter f = currentFilter();
        QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + m_def->sqlName + QStringLiteral(" t WHERE ") +
                      joinAnd({f.where, keyCondition("<")});
        QSqlQuery& q = m_db.execCached(sql, f.binds + keyValues(m_win.first()));
        m_winStart = q.next() ? q.value(0).toLongLong() : 0;
        q.finish();
    }
    return m_winStart + m_cur;
}

qint64 TTable::recordCount()
{
    checkActive();
    if (m_count < 0) {
        const SqlFilter f = currentFilter();
        if (f.nothing) {
            m_count = 0;
        } else {
            // A filter may supply its own count condition and binds, which are used in place of
            // its where clause and binds.
            const bool own = !f.countWhere.isEmpty();
            QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + m_def->sqlName + QStringLiteral(" t");
            if (!f.where.isEmpty())
                sql += QStringLiteral(" WHERE ") + (own ? f.countWhere : f.where);
            QSqlQuery& q = m_db.execCached(sql, own ? f.countBinds : f.binds);
            m_count = q.next() ? q.value(0).toLongLong() : 0;
            q.finish();
        }
    }
    return m_count;
}

// Starts a window at anchor, or just after it. Its position in the table is left unknown (-1), for
// recNo to count when it is needed.
void TTable::loadFrom(const Row& anchor, bool inclusive)
{
    const char* op = inclusive ? ">=" : ">";
    m_win = fetch(keyCondition(op), keyValues(anchor), false, Chunk);
    m_winStart = -1;
    m_winFromStart = false;
    m_winToEnd = m_win.size() < Chunk;
    m_bof = false;
    m_eof = m_win.isEmpty();
    setCurrentIndex(m_win.isEmpty() ? -1 : 0);
}

bool TTable::locate(const QStringList& fields, const QVariantList& values, bool caseInsensitive)
{
    checkBrowse();
    QStringList conds;
    QVariantList binds;
    for (int i = 0; i < fields.size(); ++i) {
        const int fi = m_def->fieldIndex(fields[i]);
        if (fi < 0)
            throw DbError(QStringLiteral("%1: Field '%2' not found").arg(tableName(), fields[i]));
        const FieldDef& fd = m_def->fields[fi];
        const QVariant v = convertInput(i < values.size() ? values[i] : QVariant(), fd.kind, 0);
        // Unique-key and order columns hold empty text instead of null, so a null search value is
        // compared to '' there. Other columns are tested with IS NULL.
        const bool notNullColumn = m_def->uniqueKey.contains(fd.name) || m_def->order.contains(fd.name);
        if (v.isNull() && !notNullColumn) {
            conds << QStringLiteral("t.") + fd.name + QStringLiteral(" IS NULL");
            continue;
        }
        if (caseInsensitive && isTextKind(fd.kind))
            conds << QStringLiteral("UPPER(t.") + fd.name + QStringLiteral(") = UPPER(?)");
        else
            conds << QStringLiteral("t.") + fd.name + QStringLiteral(" = ?");
        binds << (v.isNull() ? QVariant(QString(QLatin1String(""))) : v);
    }
    // Finds the first matching record in order, then moves the window to start there. With no
    // match, the window and the current record stay put.
    const QVector<Row> found = fetch(joinAnd(conds), binds, false, 1);
    if (found.isEmpty())
        return false;
    loadFrom(found.first(), true);
    return true;
}

bool TTable::findKey(const QVariantList& keyValues)
{
    if (m_def->uniqueKey.isEmpty())
        throw DbError(QStringLiteral("%1: the table has no key").arg(tableName()));
    // Falls back to locate when the order is not the unique key or the number of values differs
    // from the key's column count.
    if (!m_orderUnique || keyValues.size() != m_orderFields.size())
        return locate(m_def->uniqueKey, keyValues);
    // The key is the order: one read finds the record and the window after it.
    checkBrowse();
    QVariantList binds;
    for (int i = 0; i < keyValues.size(); ++i) {
        const QVariant v = convertInput(keyValues[i], m_def->fields[m_orderFields[i]].kind, 0);
        binds << (v.isNull() ? QVariant(QString(QLatin1String(""))) : Database::toStorage(v));
    }
    // One read finds the first row at or after the key. If that row's key is not exactly the one
    // asked for, the key does not exist and the window is left unchanged.
    QVector<Row> rows = fetch(keyCondition(">="), binds, false, Chunk);
    if (rows.isEmpty() || this->keyValues(rows.first()) != binds)
        return false;
    m_win = std::move(rows);
    m_winStart = -1;
    m_winFromStart = false;
    m_winToEnd = m_win.size() < Chunk;
    m_bof = m_eof = false;
    setCurrentIndex(0);
    return true;
}

void TTable::refresh()
{
    checkBrowse();
    invalidate();
    // Rereads from the current record onward. If that record and everything after it are gone, it
    // moves to the last record instead.
    if (m_cur >= 0) {
        const Row anchor = m_win[m_cur];
        loadFrom(anchor, true);
        if (m_win.isEmpty())
            last();
    } else {
        first();
    }
    Q_EMIT dataChanged();
}

qint64 TTable::bookmark() const
{
    // The bookmark is the row id. 0 means there is no current record, the same value readOne gives
    // for a missing record.
    if (m_state == DataSetState::Insert || m_cur < 0)
        return 0;
    return m_win[m_cur].rid;
}

bool TTable::gotoBookmark(qint64 bookmark)
{
    checkBrowse();
    if (m_cur >= 0) {
        for (int i = 0; i < m_win.size(); ++i)
            if (m_win[i].rid == bookmark) {
                setCurrentIndex(i);
                m_bof = m_eof = false;
                return true;
            }
    }
    // Reads the record by its row id and reloads the window from it. When the record is outside
    // the filter, the window still moves to the rows after its key and the call returns false.
    const Row r = readOne(bookmark);
    if (r.rid == 0)
        return false;
    loadFrom(r, true);
    return m_cur >= 0 && m_win[m_cur].rid == bookmark;
}

void TTable::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (active()) {
        invalidate();
        first();
        Q_EMIT dataChanged();
    }
}

const Row* TTable::currentRow() const
{
    // During an edit or insert, fields read the buffer. Otherwise they read the window's current
    // row, or nothing when there is none.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return &m_buffer;
    return m_cur >= 0 ? &m_win[m_cur] : nullptr;
}

QVariant TTable::bufferValue(int index) const
{
    const Row* r = currentRow();
    if (!r || index < 0 || index >= r->values.size())
        return QVariant();
    return r->values[index];
}

QVariant TTable::originalValue(int index) const
{
    // With no edit in progress, the old value is simply the current value.
    if (!m_hasOriginal)
        return bufferValue(index);
    if (index < 0 || index >= m_original.values.size())
        return QVariant();
    return m_original.values[index];
}

QVector<Row> TTable::rows(qint64 offset, int limit) { return fetchAt(offset, limit); }

// Selects only the key columns and skips offset rows, returning the key values of the row found
// there, or an empty list when there are fewer rows. The result is meant to be bound into a
// keyCondition for a following fetch.
QVariantList TTable::keyAt(const QString& extraWhere, const QVariantList& extraBinds, bool descending, qint64 offset)
{
    const SqlFilter f = currentFilter();
    if (f.nothing)
        return {};
    QString sql = QStringLiteral("SELECT ") + keyTuple().mid(1).chopped(1) + QStringLiteral(" FROM ") + m_def->sqlName +
                  QStringLiteral(" t");
    const QString where = joinAnd({f.where, extraWhere});
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += orderBy(descending) + QStringLiteral(" LIMIT 1 OFFSET ?");
    QSqlQuery& q = m_db.execCached(sql, f.binds + extraBinds + QVariantList{offset});
    if (!q.next()) {
        q.finish();
        return {};
    }
    Row r;
    r.values.resize(fieldCount());
    for (int k = 0; k < m_orderFields.size(); ++k) {
        const int i = m_orderFields[k];
        if (i < 0)
            r.rid = q.value(k).toLongLong();
        else
            r.values[i] = fromStorage(q.value(k), m_def->fields[i].kind);
    }
    q.finish();
    return keyValues(r);
}

// Reads limit rows starting at a zero-based position. It chooses the starting point that makes the
// database skip the fewest rows: the first record, the last record when the count is known, the
// window's edges, or a cached position. From a known row it reads forward with ">=" or backward
// with "<".
QVector<Row> TTable::fetchAt(qint64 position, int limit)
{
    if (position < 0 || limit <= 0)
        return {};
    // Each way of reading skips some records: the database walks every one of them.
    struct Way
    {
        const QVariantList* key = nullptr; // nullptr: from the first record, or back from the last
        bool backward = false;
        qint64 skip = 0;
        int limit = 0;
    };
    Way best{nullptr, false, position, limit};
    auto consider = [&](const Way& w) {
        if (w.skip < best.skip)
            best = w;
    };
    if (m_count >= 0 && position < m_count) {
        const qint64 end = std::min<qint64>(m_count, position + limit);
        // For example, a count of 1000 with position 950 and limit 100 reads rows 999 down to 950
        // backward from the end, skipping none.
        consider({nullptr, true, m_count - end, static_cast<int>(end - position)});
    }
    auto fromKnown = [&](qint64 at, const QVariantList& key) {
        // Forward, the known row is itself row at, so position - at rows are skipped. Backward,
        // the read starts just before at: a known row 1200 for position 1000 and limit 100 skips
        // 100 rows and reads rows 1099 down to 1000. A known row inside the wanted range is not
        // used.
        if (at <= position)
            consider({&key, false, position - at, limit});
        else if (at - position >= limit)
            consider({&key, true, at - position - limit, limit});
    };
    QVariantList first, last;
    if (m_winStart >= 0 && !m_win.isEmpty()) {
        first = keyValues(m_win.first());
        last = keyValues(m_win.last());
        fromKnown(m_winStart, first);
        fromKnown(m_winStart + m_win.size() - 1, last);
    }
    // The known positions nearest on either side.
    auto after = m_positions.lower_bound(position);
    if (after != m_positions.end())
        fromKnown(after->first, after->second);
    if (after != m_positions.begin()) {
        const auto before = std::prev(after);
        fromKnown(before->first, before->second);
    }

    QString from = best.key ? keyCondition(best.backward ? "<" : ">=") : QString();
    QVariantList fromBinds = best.key ? *best.key : QVariantList();
    // A long way is walked over the order key alone, which its index holds without the
    // rest of each record; then the rows are read from the record found there.
    constexpr qint64 longWay = 1000;
    QVariantList found;
    // For example, a skip of 5000 from the first record first finds the key of row 5000 with
    // keyAt, then reads from that key with no offset. Backward, "<=" makes the found row the first
    // one read.
    if (best.skip >= longWay) {
        found = keyAt(from, fromBinds, best.backward, best.skip);
        if (found.isEmpty())
            return {};
        from = keyCondition(best.backward ? "<=" : ">=");
        fromBinds = found;
        best.skip = 0;
    }
    QVector<Row> rows = fetch(from, fromBinds, best.backward, best.limit, best.skip);
    if (!rows.isEmpty()) {
        // A few hundred places are plenty for a grid's pages; the farthest go first.
        while (m_positions.size() > 500) {
            const auto lo = m_positions.begin();
            const auto hi = std::prev(m_positions.end());
            m_positions.erase(position - lo->first > hi->first - position ? lo : hi);
        }
        // Remembers the keys at both ends of this read for later jumps. post, deleteRecord and
        // invalidate clear these entries, since rows may shift.
        m_positions[position] = keyValues(rows.first());
        m_positions[position + rows.size() - 1] = keyValues(rows.last());
    }
    return rows;
}

void TTable::refreshLookups()
{
    const int nf = m_def->fields.size();
    for (int j = 0; j < m_def->lookups.size(); ++j) {
        const LookupDef& l = m_def->lookups[j];
        // A null key or a missing source row leaves the lookup null.
        const QVariant key = m_buffer.values[m_def->fieldIndex(l.keyField)];
        QVariant v;
        if (!key.isNull()) {
            QSqlQuery& q = m_db.execCached(
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1").arg(l.sourceField, l.sourceTable, l.sourceKey),
                {key});
            if (q.next())
                v = fromStorage(q.value(0), l.kind);
            q.finish();
        }
        if (l.kind == FieldKind::Alpha && l.width > 0 && !v.isNull() && v.toString().size() > l.width)
            v = v.toString().left(l.width);
        m_buffer.values[nf + j] = v;
    }
}

void TTable::setBufferValue(int index, const QVariant& v)
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        throw DbError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(tableName()));
    const int nf = m_def->fields.size();
    // Lookup columns, which lie past the stored fields, cannot be set. If the conversion throws,
    // the buffer is unchanged.
    if (index < 0 || index >= nf)
        throw DbError(QStringLiteral("Field '%1' cannot be modified").arg(fieldName(index)));
    const FieldDef& f = m_def->fields[index];
    m_buffer.values[index] = convertInput(v, f.kind, f.width);
    m_modified = true;
    for (const LookupDef& l : m_def->lookups)
        if (l.keyField.compare(f.name, Qt::CaseInsensitive) == 0) {
            refreshLookups();
            break;
        }
    Q_EMIT recordChanged();
}

void TTable::unlockCurrent()
{
    if (m_lockedRid != 0 && m_sessions)
        m_sessions->unlockRecord(m_def->sqlName, m_lockedRid);
    m_lockedRid = 0;
}

// Values count as the same only when they are equal and also agree on being null, so a null and a
// non-null value always differ.
bool TTable::sameValue(const QVariant& a, const QVariant& b) { return a == b && a.isNull() == b.isNull(); }

// The fields the user changed are those that differ from the window row the edit started from. For
// example, if the user changed Name while another copy changed City, the buffer keeps the new Name
// and takes the fresh City.
void TTable::rebase(const Row& fresh)
{
    // What the user changed stays; every other field shows the record as it is now,
    // which becomes what the edit started from.
    const Row& original = m_win[m_cur];
    for (int i = 0; i < m_def->fields.size(); ++i)
        if (sameValue(m_buffer.values[i], original.values[i]))
            m_buffer.values[i] = fresh.values[i];
    m_buffer.rid = fresh.rid;
    m_win[m_cur] = fresh;
    m_original = fresh;
    refreshLookups();
    if (beforeEdit) {
        // The rules remember the record the edit now starts from.
        m_state = DataSetState::Browse;
        try {
            beforeEdit(*this);
        } catch (...) {
            // State returns to Edit whether or not beforeEdit throws, so the edit is never left in
            // Browse.
            m_state = DataSetState::Edit;
            throw;
        }
        m_state = DataSetState::Edit;
    }
    Q_EMIT recordChanged();
}

// Always throws. It first rereads the record and rebases the buffer so the user sees its current
// values. Clearing m_lockedRid makes the next post call regainLock.
void TTable::refuseLostLock(qint64 rid)
{
    m_lockedRid = 0;
    const std::optional<QString> holder = m_sessions->otherLockHolder(m_def->sqlName, rid);
    const Row fresh = readOne(rid);
    if (fresh.rid == 0)
        throw DbError(QStringLiteral("Record/Key deleted.\nTable: %1").arg(tableName()));
    rebase(fresh);
    const QString who = holder && !holder->isEmpty() ? QStringLiteral("\nUser: ") + *holder : QString();
    throw DbError(QStringLiteral("Record lock taken over by another user meanwhile; the record was not saved."
                                 "\nTable: %1%2")
                      .arg(tableName(), who));
}

// Takes the lock again and rereads the record. If any stored field changed since the edit's
// starting point, the buffer is rebased and the post is refused, with the lock still held. The
// next post then compares against the rebased row.
void TTable::regainLock()
{
    const qint64 rid = m_buffer.rid;
    m_sessions->lockRecord(m_def->sqlName, m_def->fileName, rid);
    m_lockedRid = rid;
    Row fresh;
    try {
        fresh = readOne(rid);
    } catch (...) {
        // A failed read or a deleted record releases the lock just taken.
        unlockCurrent();
        throw;
    }
    if (fresh.rid == 0) {
        unlockCurrent();
        throw DbError(QStringLiteral("Record/Key deleted.\nTable: %1").arg(tableName()));
    }
    const Row& original = m_win[m_cur];
    for (int i = 0; i < m_def->fields.size(); ++i)
        if (!sameValue(fresh.values[i], original.values[i])) {
            // Changed again since the user was told: show it before writing over it.
            rebase(fresh);
            throw DbError(QStringLiteral("Record changed by another user meanwhile; the record was not saved.\n"
                                         "Table: %1")
                              .arg(tableName()));
        }
}

void TTable::edit()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    // Only Insert makes a record: a change with nothing on screen is refused.
    if (m_cur < 0)
        throw DbError(QStringLiteral("There is no record to change.\nTable: %1").arg(tableName()));
    // Lock, read the record as it is now, and only then run the rules on it: they
    // must not judge by what this copy showed before another copy changed it.
    const qint64 rid = m_win[m_cur].rid;
    if (m_sessions) {
        m_sessions->lockRecord(m_def->sqlName, m_def->fileName, rid);
        m_lockedRid = rid;
    }
    Row fresh;
    try {
        fresh = readOne(rid);
        if (fresh.rid == 0)
            throw DbError(QStringLiteral("Record/Key deleted.\nTable: %1").arg(tableName()));
        // The window shows the reread record even if beforeEdit then refuses the edit.
        m_win[m_cur] = fresh;
        if (beforeEdit)
            beforeEdit(*this);
    } catch (...) {
        // On any failure the lock is released and the table stays in Browse.
        unlockCurrent();
        throw;
    }
    m_buffer = fresh;
    m_original = fresh;
    m_hasOriginal = true;
    m_modified = false;
    m_state = DataSetState::Edit;
    Q_EMIT stateChanged();
    Q_EMIT recordChanged();
}

void TTable::insert()
{
    checkBrowse();
    // beforeInsert runs before the buffer is cleared. onNewRecord runs once the state is Insert,
    // so it can fill fields through setBufferValue, which needs Edit or Insert.
    if (beforeInsert)
        beforeInsert(*this);
    m_buffer = Row();
    m_buffer.values.resize(fieldCount());
    // The starting point of an insert is the all-null row, so every field that was set counts as
    // changed.
    m_original = m_buffer;
    m_hasOriginal = true;
    m_modified = false;
    m_state = DataSetState::Insert;
    if (onNewRecord)
        onNewRecord(*this);
    Q_EMIT stateChanged();
    Q_EMIT recordChanged();
}

// Returns false only when the held lock was lost before the update. Other failures throw, and for
// an insert rid receives the new row id through RETURNING.
bool TTable::write(bool inserting, qint64& rid)
{
    const int nf = m_def->fields.size();
    auto storageValue = [&](int i) {
        const FieldDef& f = m_def->fields[i];
        const QVariant v = m_buffer.values[i];
        const bool notNull = m_def->uniqueKey.contains(f.name) || m_def->order.contains(f.name);
        // A null text field of the key or order is stored as ''. Any other null is bound as a
        // typed null: Int for Logical, Number and AutoInc, and string otherwise.
        if (v.isNull() && notNull && f.kind == FieldKind::Alpha)
            return QVariant(QString(QLatin1String("")));
        if (v.isNull())
            return QVariant(f.kind == FieldKind::Logical || f.kind == FieldKind::Number || f.kind == FieldKind::AutoInc
                                ? QMetaType(QMetaType::Int)
                                : QMetaType(QMetaType::QString));
        return Database::toStorage(v);
    };

    Transaction tx(m_db); // the write and the release of the lock commit together
    try {
        if (inserting) {
            QStringList cols, marks;
            QVariantList binds;
            for (int i = 0; i < nf; ++i) {
                const FieldDef& f = m_def->fields[i];
                // A null AutoInc field is left out of the insert so the database assigns it; the
                // value comes back through RETURNING.
                if (f.kind == FieldKind::AutoInc && m_buffer.values[i].isNull())
                    continue;
                cols << f.name;
                marks << QStringLiteral("?");
                binds << storageValue(i);
            }
            QSqlQuery& q = m_db.execCached(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                               .arg(m_def->sqlName, cols.join(QStringLiteral(", ")),
                                                    marks.join(QStringLiteral(", ")), m_def->rowIdField),
                                           binds);
            if (q.next())
                rid = q.value(0).toLongLong();
            q.finish();
        } else if (m_sessions && !m_sessions->releaseHeldLock(m_def->sqlName, rid)) {
            // Another copy took this one for closed meanwhile and may have written
            // the record since: writing now could undo that.
            return false;
        } else {
            const Row& original = m_win[m_cur];
            QStringList sets;
            QVariantList binds;
            for (int i = 0; i < nf; ++i) {
                // Only fields that changed are written. With none changed no UPDATE runs, but the
                // lock's release still commits and onWrite still runs.
                if (m_buffer.values[i] == original.values[i] &&
                    m_buffer.values[i].isNull() == original.values[i].isNull())
                    continue;
                sets << m_def->fields[i].name + QStringLiteral(" = ?");
                binds << storageValue(i);
            }
            if (!sets.isEmpty()) {
                binds << rid;
                // The record gives its row identity back when it is still there: a
                // statement of another copy (a purge) may have deleted it meanwhile.
                // Counting changed rows is left to no driver.
                QSqlQuery& q =
                    m_db.execCached(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? RETURNING %3")
                                        .arg(m_def->sqlName, sets.join(QStringLiteral(", ")), m_def->rowIdField),
                                    binds);
                const bool found = q.next();
                q.finish();
                if (!found)
                    throw DbError(QStringLiteral("Record/Key deleted.\nTable: %1").arg(tableName()));
            }
        }
        if (onWrite)
            onWrite(*this);
    } catch (const DbError& e) {
        // A key violation is rethrown with keyViolationText's message, or a default one, keeping
        // the error code.
        if (e.isKeyViolation())
            throw DbError(keyViolationText ? keyViolationText(*this)
                                           : QStringLiteral("Key violation.\nTable: %1").arg(tableName()),
                          e.code());
        throw;
    }
    tx.commit();
    return true;
}

void TTable::post()
{
    checkActive();
    if (m_state == DataSetState::Browse)
        return;
    const bool inserting = m_state == DataSetState::Insert;
    // Posting again after the lock was lost: take it again first.
    if (!inserting && m_sessions && m_lockedRid == 0)
        regainLock();
    // Order matters: the lock is regained first, then beforePost sees the final buffer, then the
    // write runs.
    if (beforePost)
        beforePost(*this);

    qint64 rid = m_buffer.rid;
    if (!write(inserting, rid))
        refuseLostLock(rid);
    // write released the lock inside its transaction, so nothing is held any more.
    m_lockedRid = 0;
    const Row posted = readOne(rid);
    bool placed = false;
    // An edit that left the order key unchanged keeps the window and only replaces the current
    // row. An insert, or a changed key, repositions the window instead.
    if (!inserting && posted.rid != 0 && keyValues(posted) == keyValues(m_win[m_cur])) {
        m_win[m_cur] = posted;
        placed = true;
    }
    m_state = DataSetState::Browse;
    m_modified = false;
    // An edit of an unfiltered table does not change how many records it has.
    if (inserting || m_filtered)
        m_count = (inserting && !m_filtered && m_count >= 0) ? m_count + 1 : -1;
    if (!placed) {
        if (posted.rid != 0) {
            // The posted record stays current, followed by the records after it in order.
            QVector<Row> after = fetch(keyCondition(">"), keyValues(posted), false, Chunk);
            m_win.clear();
            m_win << posted << after;
            // After repositioning, the window's place in the table is unknown until recNo counts
            // it.
            m_winStart = -1;
            m_winFromStart = false;
            m_winToEnd = after.size() < Chunk;
            m_bof = m_eof = false;
            m_cur = 0;
        } else {
            // A posted record that cannot be read back, because it was deleted meanwhile, leads to
            // a full refresh instead.
            refresh();
        }
    }
    m_positions.clear(); // records moved, came or went
    Q_EMIT stateChanged();
    Q_EMIT recordChanged();
    Q_EMIT dataChanged();
    // The rules after the post still see what the edit started from; then it is gone.
    struct Forget
    {
        TTable& t;
        // Runs when afterPost returns or throws, so the starting point never outlives the post.
        ~Forget()
        {
            t.m_hasOriginal = false;
            t.m_original = Row();
        }
    } forget{*this};
    if (afterPost)
        afterPost(*this);
}

void TTable::cancel()
{
    checkActive();
    if (m_state == DataSetState::Browse)
        return;
    // Releases the lock and drops the buffer. The window is untouched, so the current record shows
    // its stored values again.
    unlockCurrent();
    m_state = DataSetState::Browse;
    m_modified = false;
    m_buffer = Row();
    m_original = Row();
    m_hasOriginal = false;
    Q_EMIT stateChanged();
    Q_EMIT recordChanged();
}

void TTable::deleteRecord()
{
    checkActive();
    // Deleting a record being inserted only cancels the insert. An edit is cancelled first and
    // then the stored record is deleted.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_state == DataSetState::Edit)
        cancel();
    if (m_cur < 0)
        throw DbError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(tableName()));
    // Lock first: a delete refused by another copy's lock changes nothing. Then the
    // rules and the delete, on the record as it is now, as one unit of work.
    const qint64 rid = m_win[m_cur].rid;
    if (m_sessions) {
        m_sessions->lockRecord(m_def->sqlName, m_def->fileName, rid);
        m_lockedRid = rid;
    }
    Row doomed;
    try {
        doomed = readOne(rid);
        if (doomed.rid == 0)
            throw DbError(QStringLiteral("Record/Key deleted.\nTable: %1").arg(tableName()));
        m_win[m_cur] = doomed;
        Transaction tx(m_db);
        // The lock's release and the delete commit together. If the lock was lost, nothing is
        // deleted.
        if (m_sessions && !m_sessions->releaseHeldLock(m_def->sqlName, rid))
            throw DbError(QStringLiteral("Record lock taken over by another user meanwhile; the record was not "
                                         "deleted.\nTable: %1")
                              .arg(tableName()));
        if (beforeDelete)
            beforeDelete(*this);
        QSqlQuery& q = m_db.execCached(
            QStringLiteral("DELETE FROM %1 WHERE %2 = ? RETURNING %2").arg(m_def->sqlName, m_def->rowIdField), {rid});
        const bool found = q.next();
        q.finish();
        if (!found)
            throw DbError(QStringLiteral("Record/Key deleted.\nTable: %1").arg(tableName()));
        tx.commit();
        m_lockedRid = 0;
    } catch (...) {
        // Any failure, including one from beforeDelete, releases the lock and leaves the window's
        // row in place.
        unlockCurrent();
        throw;
    }
    m_win.remove(m_cur);
    if (m_count > 0)
        --m_count;
    // The current index now points at the deleted record's successor. When the deleted record was
    // the window's last, the rows after its key are read.
    if (m_cur >= m_win.size()) {
        QVector<Row> after = fetch(keyCondition(">"), keyValues(doomed), false, Chunk);
        if (!after.isEmpty()) {
            // For example, with a start of 100 and 100 rows, deleting index 99 leaves 99 rows. The
            // next window starts at 199, where the records after the deleted one now lie.
            m_winStart = m_winStart >= 0 ? m_winStart + m_win.size() : -1;
            m_winFromStart = false;
            m_winToEnd = after.size() < Chunk;
            m_win = std::move(after);
            m_cur = 0;
        } else if (!m_win.isEmpty()) {
            // With nothing after it, the record before becomes current and eof is set.
            m_cur = static_cast<int>(m_win.size()) - 1;
            m_eof = true;
        } else {
            m_cur = -1;
            last();
        }
    }
    m_positions.clear(); // records moved, came or went
    Q_EMIT recordChanged();
    Q_EMIT dataChanged();
    if (afterDelete)
        afterDelete(*this);
}

// Reports a refused edit through talk and returns false. Exceptions other than DbError propagate.
bool editRecord(TTable& table, UserTalk& talk)
{
    try {
        table.edit();
        return true;
    } catch (const DbError& e) {
        talk.error(e.message());
    }
    return false;
}

} // namespace mw
