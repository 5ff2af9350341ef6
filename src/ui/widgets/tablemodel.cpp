/*
 * Presents a table component's records to a view through a page cache. Rows are read PageSize at a
 * time into m_pages, at most MaxPages are kept, and m_recent orders them so that the least
 * recently used page goes first. The row count is read once and cached in m_count, or in lazy mode
 * grown page by page through canFetchMore and fetchMore. The table's signals do three things: they
 * reset the model, add or remove the extra row of a record being inserted, and repaint the row
 * showing the edit buffer, which is read from the table's current row and never from the cache.
 */
#include "widgets/tablemodel.h"

#include "datastore/table.h"

#include "widgets/tablefields.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>

#include <QScopedValueRollback>

namespace mw {

namespace {

// Row numbers are qint64 but the view takes int, so a count past INT_MAX shows as INT_MAX rows.
int clampRow(qint64 n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

} // namespace

TableModel::TableModel(TTable* table, const QVector<GridColumn>& columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_columns(columns)
{
    if (!table)
        throw DbError(QStringLiteral("A grid needs a table"));
    for (const GridColumn& c : m_columns)
        m_fieldIndexes << checkedField(table, c.field);
    m_active = table->active();
    // A table that is already inserting gets its extra row now; the stored count is read first so
    // the row's place is fixed before a view asks.
    m_insertRow = m_active && table->state() == DataSetState::Insert;
    if (m_insertRow)
        storedCount();
    m_bufferRow = bufferRow();
    connect(table, &TTable::dataChanged, this, &TableModel::tableDataChanged);
    connect(table, &TTable::stateChanged, this, &TableModel::tableStateChanged);
    connect(table, &TTable::recordChanged, this, &TableModel::tableRecordChanged);
}

QString TableModel::displayText(const QVariant& value, FieldKind kind) { return TTable::textOf(value, kind); }

qint64 TableModel::storedCount() const
{
    if (!m_table || !m_active)
        return 0;
    // In lazy mode the first count reads a single page: the one holding the current record when
    // browsing, otherwise page 0. For example, recNo 250 with PageSize 100 reads page 2 (rows 200
    // to 299), and a full page makes the count 300. The rows before that page are counted but are
    // read only when shown.
    if (m_count < 0 && m_lazy) {
        // The rows up to the current record's page: a table positioned far down
        // shows its current record at once.
        QVector<Row> rows;
        qint64 page = 0;
        try {
            if (m_table->state() == DataSetState::Browse && m_table->hasRecord())
                page = std::max<qint64>(0, m_table->recNo()) / PageSize;
            rows = m_table->rows(page * PageSize, PageSize);
        } catch (const DbError& e) {
            qWarning("%s", qUtf8Printable(e.message()));
            return 0;
        }
        m_count = page * PageSize + rows.size();
        // A page shorter than PageSize means the end of the table was reached.
        m_allRead = rows.size() < PageSize;
        m_pages.insert(page, std::move(rows));
        m_recent.removeOne(page);
        m_recent.append(page);
    }
    // Otherwise the full count is asked of the table once and cached until the next reset. A
    // DbError is logged and counts as no rows, and it leaves m_count at -1, so the next call asks
    // again.
    if (m_count < 0) {
        try {
            m_count = m_table->recordCount();
        } catch (const DbError& e) {
            qWarning("%s", qUtf8Printable(e.message()));
            return 0;
        }
    }
    return m_count;
}

int TableModel::bufferRow() const
{
    if (!m_table || !m_active)
        return -1;
    // In Edit the buffer is the current stored row. In Insert it is the extra row after the stored
    // ones, and only once the model has added that row.
    switch (m_table->state()) {
    case DataSetState::Edit:
        return clampRow(m_table->recNo());
    case DataSetState::Insert:
        return m_insertRow ? clampRow(storedCount()) : -1;
    default:
        return -1;
    }
}

int TableModel::currentRow() const
{
    if (!m_table || !m_active)
        return -1;
    if (m_table->state() == DataSetState::Insert)
        return m_insertRow ? clampRow(storedCount()) : -1;
    return clampRow(m_table->recNo());
}

void TableModel::reload() { tableDataChanged(); }

void TableModel::setLazyCount(bool on)
{
    // Switching the mode resets the model, so the count is taken again in the new way.
    m_lazy = on;
    tableDataChanged();
}

bool TableModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_lazy || !m_active)
        return false;
    storedCount();
    return !m_allRead;
}

void TableModel::fetchMore(const QModelIndex& parent)
{
    // Nothing is fetched while the extra insert row is shown, so its place just past the stored
    // rows does not change.
    if (!canFetchMore(parent) || m_insertRow)
        return;
    // The next page starts at the first unread row: with m_count 300 it is page 3, rows 300 to
    // 399.
    const qint64 page = (m_count + PageSize - 1) / PageSize;
    QVector<Row> rows;
    try {
        rows = m_table->rows(page * PageSize, PageSize);
    } catch (const DbError& e) {
        qWarning("%s", qUtf8Printable(e.message()));
        return;
    }
    m_allRead = rows.size() < PageSize;
    if (rows.isEmpty())
        return;
    // The new rows are announced at the old end before the count grows. Older pages are evicted
    // least recently used first, which keeps at most MaxPages after the insert.
    const int first = clampRow(m_count);
    const int added = static_cast<int>(rows.size());
    beginInsertRows(QModelIndex(), first, first + added - 1);
    while (m_pages.size() >= MaxPages && !m_recent.isEmpty())
        m_pages.remove(m_recent.takeFirst());
    m_pages.insert(page, std::move(rows));
    m_recent.append(page);
    m_count += added;
    endInsertRows();
}

void TableModel::setRowColour(const QStringList& fields, RowColour colour)
{
    QVector<int> indexes;
    // Every name is checked before anything is replaced, so a bad name leaves the old colour rule
    // in place.
    for (const QString& f : fields)
        indexes << checkedField(m_table, f);
    m_colourIndexes = indexes;
    m_rowColour = std::move(colour);
    // Only the background of the cells is repainted; rows and texts are unchanged.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

void TableModel::tableDataChanged()
{
    // A data change drops every cached page and the count. The model starts over inside one reset.
    beginResetModel();
    m_pages.clear();
    m_recent.clear();
    m_count = -1;
    m_allRead = false;
    m_active = m_table && m_table->active();
    m_insertRow = m_active && m_table->state() == DataSetState::Insert;
    if (m_insertRow)
        storedCount(); // the row of the new record stays where it is until it is posted
    endResetModel();
    // The buffer row is taken after the reset, so it is measured against the new count.
    m_bufferRow = bufferRow();
}

void TableModel::tableStateChanged()
{
    if (!m_table)
        return;
    // Opening or closing the table is a full reset; other state changes only add or remove the
    // insert row.
    if (m_table->active() != m_active) {
        tableDataChanged();
        return;
    }
    const bool inserting = m_table->state() == DataSetState::Insert;
    if (inserting != m_insertRow) {
        const int row = clampRow(storedCount());
        // While m_reshaping is set, the view link takes the moves of the current row as the
        // model's, not as a user's choice.
        const QScopedValueRollback<bool> reshaping(m_reshaping, true);
        if (inserting) {
            beginInsertRows(QModelIndex(), row, row);
            m_insertRow = true;
            endInsertRows();
        } else {
            // The removed row can no longer be the buffer row, so it is forgotten first and is not
            // repainted afterwards.
            if (m_bufferRow == row)
                m_bufferRow = -1;
            beginRemoveRows(QModelIndex(), row, row);
            m_insertRow = false;
            endRemoveRows();
        }
    }
    tableRecordChanged();
}

void TableModel::tableRecordChanged()
{
    const int row = bufferRow();
    // When the buffer moves, the row it left is repainted so that it shows its stored values
    // again. The buffer row itself is repainted every time, since its unposted values may have
    // changed.
    if (row != m_bufferRow) {
        const int old = m_bufferRow;
        m_bufferRow = row;
        rowChanged(old); // back to its stored values
    }
    rowChanged(m_bufferRow);
}

void TableModel::rowChanged(int row)
{
    if (row < 0 || row >= rowCount() || m_columns.isEmpty())
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, static_cast<int>(m_columns.size()) - 1));
}

const QVector<QVariant>* TableModel::valuesAt(int row) const
{
    if (!m_table || !m_active || row < 0)
        return nullptr;
    // The buffer row shows the table's current record, unposted edits included, and never comes
    // from the cache.
    if (row == m_bufferRow) {
        const Row* r = m_table->currentRow();
        return r ? &r->values : nullptr;
    }
    if (row >= storedCount())
        return nullptr;
    // For example, row 345 is on page 3 at offset 45. A missing page is read whole, after evicting
    // pages until fewer than MaxPages remain.
    const qint64 page = row / PageSize;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        QVector<Row> rows;
        try {
            rows = m_table->rows(page * PageSize, PageSize);
        } catch (const DbError& e) {
            qWarning("%s", qUtf8Printable(e.message()));
            return nullptr;
        }
        while (m_pages.size() >= MaxPages && !m_recent.isEmpty())
            m_pages.remove(m_recent.takeFirst());
        it = m_pages.insert(page, std::move(rows));
        m_recent.append(page);
    } else if (m_recent.last() != page) {
        m_recent.removeOne(page);
        m_recent.append(page);
    }
    const qint64 i = row - page * PageSize;
    // A row past the end of a short page gives no values.
    if (i >= it->size())
        return nullptr;
    return &it->at(i).values;
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // The insert row comes after all the stored rows.
    return clampRow(storedCount() + (m_insertRow ? 1 : 0));
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_table || index.column() >= m_columns.size())
        return QVariant();
    const int fi = m_fieldIndexes[index.column()];
    const FieldKind kind = m_table->fieldKind(fi);
    switch (role) {
    case Qt::TextAlignmentRole:
        if (kind == FieldKind::Logical)
            return QVariant(static_cast<int>(Qt::AlignCenter));
        if (kind == FieldKind::Number || kind == FieldKind::AutoInc)
            return QVariant(static_cast<int>(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant();
    case Qt::BackgroundRole: {
        if (!m_rowColour)
            return QVariant();
        const QVector<QVariant>* values = valuesAt(index.row());
        if (!values)
            return QVariant();
        QVariantList picked;
        for (int i : m_colourIndexes)
            picked << values->value(i);
        const std::optional<QColor> colour = m_rowColour(picked);
        return colour ? QVariant(*colour) : QVariant();
    }
    case Qt::DisplayRole:
    case Qt::CheckStateRole:
        break;
    default:
        return QVariant();
    }
    // Logical fields answer only CheckStateRole and the others only DisplayRole, so a flag shows
    // as a check mark with no text. A null flag is unchecked.
    if ((role == Qt::CheckStateRole) != (kind == FieldKind::Logical))
        return QVariant();
    const QVector<QVariant>* values = valuesAt(index.row());
    if (!values || fi >= values->size())
        return QVariant();
    const QVariant& v = values->at(fi);
    if (role == Qt::CheckStateRole)
        return QVariant(static_cast<int>(!v.isNull() && v.toBool() ? Qt::Checked : Qt::Unchecked));
    return displayText(v, kind);
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size()) {
        const GridColumn& c = m_columns[section];
        // The header is the caption, or else the table's name of the column's field, or else the
        // name the column was given.
        return c.caption.isEmpty() ? m_table ? m_table->fieldName(m_fieldIndexes[section]) : c.field : c.caption;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace mw
