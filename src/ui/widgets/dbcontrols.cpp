/*
 * Connects table data to Qt widgets. TableModel presents a TTable as a paged, cached item model,
 * adding one row while a record is inserted and reading the current record from the table's edit
 * buffer. TableViewLink keeps a QTableView's selection and the table's current record in step in
 * both directions. FieldBinding and its subclasses tie one control to one field: a user change
 * marks the binding dirty and begins an edit, commit writes the control's value, and table signals
 * redraw the control unless an edit holds a dirty value. Errors go to an ErrorSink, or to qWarning
 * without one.
 */
#include "widgets/dbcontrols.h"
#include "shared/datetext.h"

#include "shared/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSet>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <exception>

namespace mw {

namespace {

void report(const ErrorSink& sink, const QString& message)
{
    if (sink)
        sink(message);
    else
        qWarning("%s", qUtf8Printable(message));
}

// Qt models count rows with int, so larger counts are capped at INT_MAX.
int clampRow(qint64 n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

// True only in Edit or Insert state; a null table counts as not editing.
bool editing(const TTable* t) { return t && (t->state() == DataSetState::Edit || t->state() == DataSetState::Insert); }

// Resolves a field name to its index, throwing DbError for a null table or an unknown name, so
// grids and bindings fail when they are built rather than later.
int checkedField(const TTable* t, const QString& name)
{
    if (!t)
        throw DbError(QStringLiteral("No table for field '%1'").arg(name));
    const int i = t->fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(t->tableName(), name));
    return i;
}

// Keys compare by their text, so a number and its digits are the same key.
bool sameKey(const QVariant& a, const QVariant& b)
{
    // Null and empty text both mean "no key": two of them match, and neither matches a real key.
    // For example QVariant() equals "", "" does not equal 0, and 5 equals "5".
    const bool aNull = a.isNull() || a.toString().isEmpty();
    const bool bNull = b.isNull() || b.toString().isEmpty();
    if (aNull || bNull)
        return aNull == bNull;
    return a.toString() == b.toString();
}

} // namespace

// ---------------------------------------------------------------------------
// TableModel

TableModel::TableModel(TTable* table, const QVector<GridColumn>& columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_columns(columns)
{
    // Every column's field is resolved here, so a bad field name throws before any signal is
    // connected.
    if (!table)
        throw DbError(QStringLiteral("A grid needs a table"));
    for (const GridColumn& c : m_columns)
        m_fieldIndexes << checkedField(table, c.field);
    m_active = table->active();
    // While inserting, an extra row sits after the stored rows. The count is read first, so the
    // insert row's position is fixed from the start.
    m_insertRow = m_active && table->state() == DataSetState::Insert;
    if (m_insertRow)
        storedCount();
    m_bufferRow = bufferRow();
    connect(table, &TTable::dataChanged, this, &TableModel::tableDataChanged);
    connect(table, &TTable::stateChanged, this, &TableModel::tableStateChanged);
    connect(table, &TTable::recordChanged, this, &TableModel::tableRecordChanged);
}

QString TableModel::displayText(const QVariant& value, FieldKind kind) { return TTable::textOf(value, kind); }

// The stored row count is cached in m_count, where -1 means unknown. In lazy mode one page is read
// instead of counting: the page holding the current record when browsing, else page 0. The count
// becomes that page's start plus its rows. For example, with a page size of 100, recNo 230 gives
// page 2; if it holds 37 rows the count is 237 and all is read. A read error logs and returns 0
// without caching, so the next call tries again.
qint64 TableModel::storedCount() const
{
    if (!m_table || !m_active)
        return 0;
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
    // With an unknown count this is reached only outside lazy mode, and the full count is asked of
    // the table.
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

// The row whose values come from the table's current record buffer rather than the page cache.
// That is the current record's row while editing, or the trailing insert row while inserting. In
// every other case it is -1.
int TableModel::bufferRow() const
{
    if (!m_table || !m_active)
        return -1;
    switch (m_table->state()) {
    case DataSetState::Edit:
        return clampRow(m_table->recNo());
    case DataSetState::Insert:
        return m_insertRow ? clampRow(storedCount()) : -1;
    default:
        return -1;
    }
}

// The row the view should select: the insert row while inserting, else the table's record number,
// capped. It is -1 when the table is inactive.
int TableModel::currentRow() const
{
    if (!m_table || !m_active)
        return -1;
    if (m_table->state() == DataSetState::Insert)
        return m_insertRow ? clampRow(storedCount()) : -1;
    return clampRow(m_table->recNo());
}

void TableModel::reload() { tableDataChanged(); }

// Switching modes drops the cache and count and resets the model.
void TableModel::setLazyCount(bool on)
{
    m_lazy = on;
    tableDataChanged();
}

// Only top-level lists of an active, lazy model fetch more. storedCount may read the first page
// here, and m_allRead then tells whether more rows remain.
bool TableModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_lazy || !m_active)
        return false;
    storedCount();
    return !m_allRead;
}

void TableModel::fetchMore(const QModelIndex& parent)
{
    // Skipped while the insert row is shown, since that row sits at storedCount() and appending
    // would move it.
    if (!canFetchMore(parent) || m_insertRow)
        return;
    // The next page starts at the known count, rounded up to a page boundary. For example, 300
    // known rows with a page size of 100 give page 3, rows 300 to 399.
    const qint64 page = (m_count + PageSize - 1) / PageSize;
    QVector<Row> rows;
    try {
        rows = m_table->rows(page * PageSize, PageSize);
    } catch (const DbError& e) {
        qWarning("%s", qUtf8Printable(e.message()));
        return;
    }
    // A short page marks the end even when it is empty; an empty page adds no rows.
    m_allRead = rows.size() < PageSize;
    if (rows.isEmpty())
        return;
    const int first = clampRow(m_count);
    const int added = static_cast<int>(rows.size());
    beginInsertRows(QModelIndex(), first, first + added - 1);
    // The least recently used pages are evicted, so at most MaxPages stay cached.
    while (m_pages.size() >= MaxPages && !m_recent.isEmpty())
        m_pages.remove(m_recent.takeFirst());
    m_pages.insert(page, std::move(rows));
    m_recent.append(page);
    m_count += added;
    endInsertRows();
}

// Field names are checked before anything is stored, so a bad name throws and keeps the old
// colouring. The colour function gets these fields' values in the given order.
void TableModel::setRowColour(const QStringList& fields, RowColour colour)
{
    QVector<int> indexes;
    for (const QString& f : fields)
        indexes << checkedField(m_table, f);
    m_colourIndexes = indexes;
    m_rowColour = std::move(colour);
    // Every cell's background is redrawn with the new rule.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

void TableModel::tableDataChanged()
{
    // A full reset clears the cache, the count and the end-of-data flag, and re-reads the active
    // and insert state.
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
    m_bufferRow = bufferRow();
}

// A change in the active state needs a full reset. Entering or leaving Insert adds or removes only
// the insert row at storedCount(). m_reshaping stays true while those rows change.
void TableModel::tableStateChanged()
{
    if (!m_table)
        return;
    if (m_table->active() != m_active) {
        tableDataChanged();
        return;
    }
    const bool inserting = m_table->state() == DataSetState::Insert;
    if (inserting != m_insertRow) {
        const int row = clampRow(storedCount());
        const QScopedValueRollback<bool> reshaping(m_reshaping, true);
        if (inserting) {
            beginInsertRows(QModelIndex(), row, row);
            m_insertRow = true;
            endInsertRows();
        } else {
            // The buffer row is the one being removed, so there is no old row left to redraw.
            if (m_bufferRow == row)
                m_bufferRow = -1;
            beginRemoveRows(QModelIndex(), row, row);
            m_insertRow = false;
            endRemoveRows();
        }
    }
    tableRecordChanged();
}

// When the buffer row moves, the row it left is redrawn so it shows its cached stored values
// again. The current buffer row is redrawn in every case, since its values may have changed.
void TableModel::tableRecordChanged()
{
    const int row = bufferRow();
    if (row != m_bufferRow) {
        const int old = m_bufferRow;
        m_bufferRow = row;
        rowChanged(old); // back to its stored values
    }
    rowChanged(m_bufferRow);
}

void TableModel::rowChanged(int row)
{
    // Rows that are out of range, and models with no columns, emit nothing.
    if (row < 0 || row >= rowCount() || m_columns.isEmpty())
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, static_cast<int>(m_columns.size()) - 1));
}

// The buffer row reads the table's current record. Other rows come from the page cache, with the
// page read on a miss. For example, with a page size of 100, row 237 is page 2, index 37. Returns
// nullptr when inactive, past the stored count, on a read error or past a short page. The pointer
// is used at once, because a later page read may evict its page.
const QVector<QVariant>* TableModel::valuesAt(int row) const
{
    if (!m_table || !m_active || row < 0)
        return nullptr;
    if (row == m_bufferRow) {
        const Row* r = m_table->currentRow();
        return r ? &r->values : nullptr;
    }
    if (row >= storedCount())
        return nullptr;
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
    if (i >= it->size())
        return nullptr;
    return &it->at(i).values;
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // The insert row adds one to the stored rows.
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
    // Each column maps to a table field index resolved in the constructor.
    const int fi = m_fieldIndexes[index.column()];
    const FieldKind kind = m_table->fieldKind(fi);
    switch (role) {
    // Logical fields are centred, and numbers and auto-increments are right-aligned.
    case Qt::TextAlignmentRole:
        if (kind == FieldKind::Logical)
            return QVariant(static_cast<int>(Qt::AlignCenter));
        if (kind == FieldKind::Number || kind == FieldKind::AutoInc)
            return QVariant(static_cast<int>(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant();
    case Qt::BackgroundRole: {
        if (!m_rowColour)
            return QVariant();
        // The row's chosen field values go to the colour function; no function, no values or no
        // colour leaves the default background.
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
    // Logical fields answer only CheckStateRole and other fields only DisplayRole, so a check cell
    // shows no text.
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
        // The header uses the caption when set, else the table's field name, else the column's
        // field text when there is no table.
        return c.caption.isEmpty() ? m_table ? m_table->fieldName(m_fieldIndexes[section]) : c.field : c.caption;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are never editable in the grid, so changes go through bound controls or the table.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// ---------------------------------------------------------------------------
// TableViewLink

TableViewLink::TableViewLink(QTableView* view, TableModel* model, ErrorSink onError)
    : QObject(view)
    , m_view(view)
    , m_model(model)
    , m_onError(std::move(onError))
{
    // The link is a child of the view, so it is destroyed with it. The view gets single whole-row
    // selection, no editing and no row header. Columns with a positive width are sized to it.
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    if (QHeaderView* rows = view->verticalHeader())
        rows->hide();
    for (int i = 0; i < model->columns().size(); ++i)
        if (model->columns()[i].width > 0)
            view->setColumnWidth(i, model->columns()[i].width);

    // A row chosen in the view moves the table, and table moves, state changes and model resets
    // move the selection.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { rowChosen(current); });
    // The model hears the table first (it was made first), so its rows are up to date here.
    if (TTable* t = model->table()) {
        connect(t, &TTable::recordChanged, this, &TableViewLink::showCurrent);
        connect(t, &TTable::stateChanged, this, &TableViewLink::showCurrent);
    }
    connect(model, &QAbstractItemModel::modelReset, this, &TableViewLink::showCurrent);
    // The first selection follows the table's current record.
    showCurrent();
}

TableViewLink* bindTableView(QTableView* view, TableModel* model, ErrorSink onError)
{
    return new TableViewLink(view, model, std::move(onError));
}

void TableViewLink::showCurrent()
{
    // m_syncing stops the selection change made here from returning through rowChosen as a table
    // move.
    if (m_syncing || !m_view || !m_model)
        return;
    QItemSelectionModel* selection = m_view->selectionModel();
    // Nothing is done when the view's selection belongs to another model.
    if (!selection || selection->model() != m_model)
        return;
    const QScopedValueRollback<bool> guard(m_syncing, true);
    const int row = m_model->currentRow();
    // Having no current row, or one past the rows or with no columns, clears the selection.
    if (row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0) {
        selection->clear();
        return;
    }
    const QModelIndex current = selection->currentIndex();
    if (current.row() == row && selection->isRowSelected(row, QModelIndex()))
        return;
    // The current column is kept when there is one, else the first column, and the row is scrolled
    // into view.
    const QModelIndex target = m_model->index(row, current.isValid() ? current.column() : 0);
    selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(target);
}

void TableViewLink::rowChosen(const QModelIndex& current)
{
    // Choices made while syncing, or while the model adds or removes its insert row, are not user
    // moves.
    if (m_syncing || !current.isValid() || !m_model || m_model->reshaping())
        return;
    TTable* t = m_model->table();
    if (!t || !t->active() || current.row() == m_model->currentRow())
        return;
    // While browsing the table moves at once.
    if (!editing(t)) {
        moveTable(current.row());
        return;
    }
    // Leaving the record posts it, and a post reads the rows again: that waits until
    // the view has finished with the click or key that chose the row.
    const bool queued = m_pendingRow >= 0;
    // Only the latest choice is kept, and one queued call serves every choice made before it runs.
    m_pendingRow = current.row();
    if (!queued)
        QMetaObject::invokeMethod(this, &TableViewLink::moveToPending, Qt::QueuedConnection);
}

// Runs after the view's event is done. It moves only if the table is not already on the pending
// row; otherwise it only reselects.
void TableViewLink::moveToPending()
{
    const int row = m_pendingRow;
    m_pendingRow = -1;
    if (row >= 0 && m_model && row != m_model->currentRow())
        moveTable(row);
    else
        showCurrent();
}

void TableViewLink::moveTable(int row)
{
    TTable* t = m_model ? m_model->table() : nullptr;
    if (!t)
        return;
    QString error;
    {
        // Signals from the move are not echoed back into the selection while it runs.
        const QScopedValueRollback<bool> guard(m_syncing, true);
        try {
            t->moveTo(row);
        } catch (const DbError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
    }
    // Selects the row the table really stands on, which is still the old row when the move failed.
    showCurrent();
    if (!error.isEmpty()) {
        // The view may still select the row it was given once this returns.
        QMetaObject::invokeMethod(this, &TableViewLink::showCurrent, Qt::QueuedConnection);
        report(m_onError, error);
    }
}

// ---------------------------------------------------------------------------
// DateEdit

DateEdit::DateEdit(QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this))
{
    // Edit and button sit edge to edge with 2 pixels between, and the edit takes the spare width.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    m_edit->setMaxLength(10);
    m_button->setText(QStringLiteral("..."));
    m_button->setToolTip(QStringLiteral("Select Date"));
    m_button->setFocusPolicy(Qt::NoFocus);
    // Focus given to the widget goes to its line edit.
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::pickDate);
    updateButton();
}

QDate DateEdit::date() const
{
    try {
        return TTable::convertInput(m_edit->text(), FieldKind::Date, 0).toDate();
    } catch (const DbError&) {
        return QDate();
    }
}

void DateEdit::setDate(const QDate& d) { m_edit->setText(dateText(d)); }

void DateEdit::setPicker(Picker picker)
{
    m_picker = std::move(picker);
    updateButton();
}

// A preset rule overrides the default. It receives the parsed day, which is invalid when the text
// is empty or not a day.
QDate DateEdit::preset() const
{
    const QDate current = date();
    if (m_preset)
        return m_preset(current);
    return current.isValid() ? current : Clock::today();
}

void DateEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_edit->setReadOnly(readOnly);
    updateButton();
}

void DateEdit::updateButton() { m_button->setEnabled(!m_readOnly && m_picker); }

void DateEdit::pickDate()
{
    // pickDate is public, so it checks again here even though the button is disabled in these
    // cases.
    if (m_readOnly || !m_picker)
        return;
    const std::optional<QDate> chosen = m_picker(preset());
    // A cancelled or invalid choice leaves the edit as it was.
    if (!chosen || !chosen->isValid())
        return;
    setDate(*chosen);
    Q_EMIT datePicked(*chosen);
}

// ---------------------------------------------------------------------------
// FieldBinding

FieldBinding::FieldBinding(TTable* table, const QString& fieldName, QWidget* control, ErrorSink onError)
    : QObject(control)
    , m_table(table)
    , m_fieldIndex(checkedField(table, fieldName))
    , m_control(control)
    , m_onError(std::move(onError))
{
    // The binding is a child of its control, so it is deleted with it. The field name was checked
    // before these connections are made.
    connect(table, &TTable::recordChanged, this, &FieldBinding::tableChanged);
    connect(table, &TTable::stateChanged, this, &FieldBinding::tableChanged);
}

QString FieldBinding::fieldName() const { return m_table ? m_table->fieldName(m_fieldIndex) : QString(); }

// Writing needs a table, no read-only flag, a field that is not a lookup, and a current record.
bool FieldBinding::writable() const { return m_table && !isReadOnly() && !field().isLookup() && hasRecord(); }

// m_recordShown remembers whether a record was there, so tableChanged reapplies state only when
// that changes. A control is read-only when not writable, and disabled when read-only or without a
// record. A lookup field is therefore read-only but still enabled.
void FieldBinding::applyState()
{
    m_recordShown = hasRecord();
    applyReadOnly(!writable(), isReadOnly() || !m_recordShown);
}

bool FieldBinding::hasRecord() const { return m_table && m_table->active() && m_table->hasRecord(); }

// Each subclass calls this at the end of its constructor, once its control pointer is set, because
// applyReadOnly and showValue are virtual.
void FieldBinding::start()
{
    applyState();
    show();
}

void FieldBinding::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // Becoming read-only drops unsaved typing, while becoming writable keeps a dirty value on
    // screen.
    if (readOnly)
        m_dirty = false;
    applyState();
    if (!m_dirty)
        show();
}

void FieldBinding::setRuledReadOnly(bool readOnly)
{
    // Kept apart from m_readOnly, with the same handling of unsaved typing.
    m_ruledReadOnly = readOnly;
    if (readOnly)
        m_dirty = false;
    applyState();
    // What the user is typing stays while the control stays writable.
    if (!m_dirty)
        show();
}

void FieldBinding::refresh()
{
    // Unsaved typing is dropped and the stored value is shown.
    m_dirty = false;
    show();
}

void FieldBinding::show()
{
    // m_showing is set for the whole of showValue and is restored even if it throws.
    const QScopedValueRollback<bool> guard(m_showing, true);
    showValue();
}

void FieldBinding::tableChanged()
{
    // Nothing to change without a record: the control is greyed until there is one.
    if (hasRecord() != m_recordShown)
        applyState();
    // A change the user is making stays while the record is being edited; when the
    // table leaves the record or the edit ends, the control shows what is stored.
    if (m_dirty && editing(m_table))
        return;
    // Otherwise any typing is discarded and the stored value is shown.
    m_dirty = false;
    show();
}

void FieldBinding::fail(const QString& message)
{
    // The stored value is shown before the report. m_reporting stays set while the sink runs.
    m_dirty = false;
    show();
    const QScopedValueRollback<bool> guard(m_reporting, true);
    report(m_onError, message);
}

// Returns true when the table is already in Edit or Insert state, or when edit() succeeds. It
// returns false when not writable, redrawing the stored value, or when edit() throws, which is
// reported through fail.
bool FieldBinding::beginEdit()
{
    if (!writable()) {
        m_dirty = false;
        show();
        return false;
    }
    if (editing(m_table))
        return true;
    try {
        m_table->edit();
        return true;
    } catch (const DbError& e) {
        fail(e.message());
    } catch (const std::exception& e) {
        fail(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void FieldBinding::userChanged()
{
    // Only the first change of a run begins the edit; later keystrokes find m_dirty set and
    // return.
    if (busy() || m_dirty)
        return;
    m_dirty = true;
    beginEdit();
}

bool FieldBinding::commit()
{
    // Having nothing to write counts as success, so commitBindings is not failed by untouched
    // controls.
    if (busy() || !m_dirty)
        return true;
    return write(controlValue());
}

bool FieldBinding::write(const QVariant& value)
{
    m_dirty = true; // the edit about to begin must not show the stored value over the new one
    if (!beginEdit())
        return false;
    try {
        // On failure, fail() has already cleared the dirty flag and redrawn the stored value.
        field().setValue(value);
    } catch (const DbError& e) {
        fail(e.message());
        return false;
    } catch (const std::exception& e) {
        fail(QString::fromLocal8Bit(e.what()));
        return false;
    }
    m_dirty = false;
    show(); // as the field took it: a day in full, a text cut to its width
    return true;
}

bool commitBindings(QObject* window)
{
    bool ok = true;
    if (!window)
        return ok;
    // Every FieldBinding below the window is committed.
    const QList<FieldBinding*> bindings = window->findChildren<FieldBinding*>();
    for (FieldBinding* b : bindings)
        ok = b->commit() && ok;
    return ok;
}

// ---------------------------------------------------------------------------
// LineEditBinding

LineEditBinding::LineEditBinding(QLineEdit* edit, TTable* table, const QString& fieldName, ErrorSink onError)
    : FieldBinding(table, fieldName, edit, std::move(onError))
    , m_edit(edit)
{
    const FieldKind kind = table->fieldKind(fieldIndex());
    const int nf = static_cast<int>(table->def().fields.size());
    // Alpha fields with a positive width limit input to that width, and date fields limit it to
    // ten characters. The nf check keeps the definition lookup in range.
    if (fieldIndex() < nf && kind == FieldKind::Alpha && table->def().fields[fieldIndex()].width > 0)
        edit->setMaxLength(table->def().fields[fieldIndex()].width);
    else if (kind == FieldKind::Date)
        edit->setMaxLength(10);
    // Typing marks the binding dirty, and Return or losing focus commits.
    connect(edit, &QLineEdit::textEdited, this, &LineEditBinding::userChanged);
    connect(edit, &QLineEdit::editingFinished, this, &LineEditBinding::commit);
    start();
}

void LineEditBinding::showValue()
{
    const QString text = hasRecord() ? field().asString() : QString();
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void LineEditBinding::applyReadOnly(bool readOnly, bool disabled)
{
    m_edit->setReadOnly(readOnly);
    m_edit->setEnabled(!disabled);
}

QVariant LineEditBinding::controlValue() const { return m_edit->text(); }

// ---------------------------------------------------------------------------
// MemoBinding

MemoBinding::MemoBinding(QPlainTextEdit* edit, TTable* table, const QString& fieldName, ErrorSink onError)
    : FieldBinding(table, fieldName, edit, std::move(onError))
    , m_edit(edit)
{
    // A plain text edit has no editingFinished, so the event filter's focus-out is what commits.
    connect(edit, &QPlainTextEdit::textChanged, this, &MemoBinding::userChanged);
    edit->installEventFilter(this);
    start();
}

void MemoBinding::showValue()
{
    const QString text = hasRecord() ? field().asString() : QString();
    // The text is set only when it differs, because setPlainText also resets the caret and undo
    // history.
    if (m_edit->toPlainText() != text)
        m_edit->setPlainText(text);
}

void MemoBinding::applyReadOnly(bool readOnly, bool disabled)
{
    m_edit->setReadOnly(readOnly);
    m_edit->setEnabled(!disabled);
}

QVariant MemoBinding::controlValue() const { return m_edit->toPlainText(); }

bool MemoBinding::eventFilter(QObject* watched, QEvent* event)
{
    // While the edit is being destroyed it is no longer a QPlainTextEdit, and there is
    // nothing left to read.
    if (event->type() == QEvent::FocusOut && qobject_cast<QPlainTextEdit*>(watched))
        commit();
    return FieldBinding::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// CheckBoxBinding

CheckBoxBinding::CheckBoxBinding(QCheckBox* box, TTable* table, const QString& fieldName, ErrorSink onError)
    : FieldBinding(table, fieldName, box, std::move(onError))
    , m_box(box)
    , m_focusPolicy(box->focusPolicy())
{
    // The box's own focus policy was saved on construction so that leaving read-only restores it.
    connect(box, &QCheckBox::toggled, this, &CheckBoxBinding::toggled);
    start();
}

// Without a record the box shows unchecked.
void CheckBoxBinding::showValue() { m_box->setChecked(hasRecord() && field().asBoolean()); }

void CheckBoxBinding::applyReadOnly(bool readOnly, bool disabled)
{
    // A check box cannot be read-only by itself: it takes no clicks and no focus.
    m_box->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
    m_box->setFocusPolicy(readOnly ? Qt::NoFocus : m_focusPolicy);
    m_box->setEnabled(!disabled);
}

// A toggle is written at once with no separate commit; an unwritable field undoes it by showing
// the stored value.
void CheckBoxBinding::toggled(bool on)
{
    if (busy())
        return;
    if (!writable()) {
        show();
        return;
    }
    write(on);
}

// ---------------------------------------------------------------------------
// DateEditBinding

DateEditBinding::DateEditBinding(DateEdit* edit, TTable* table, const QString& fieldName, ErrorSink onError)
    : FieldBinding(table, fieldName, edit, std::move(onError))
    , m_edit(edit)
{
    connect(edit->lineEdit(), &QLineEdit::textEdited, this, &DateEditBinding::userChanged);
    connect(edit->lineEdit(), &QLineEdit::editingFinished, this, &DateEditBinding::commit);
    connect(edit, &DateEdit::datePicked, this, &DateEditBinding::picked);
    start();
}

void DateEditBinding::showValue()
{
    const QString text = hasRecord() ? field().asString() : QString();
    if (m_edit->lineEdit()->text() != text)
        m_edit->lineEdit()->setText(text);
}

void DateEditBinding::applyReadOnly(bool readOnly, bool disabled)
{
    m_edit->setReadOnly(readOnly);
    m_edit->setEnabled(!disabled);
}

QVariant DateEditBinding::controlValue() const { return m_edit->lineEdit()->text(); }

void DateEditBinding::picked(const QDate& date)
{
    if (busy())
        return;
    if (!writable()) {
        show();
        return;
    }
    write(date);
}

// ---------------------------------------------------------------------------
// LookupComboBinding

LookupComboBinding::LookupComboBinding(QComboBox* combo, TTable* table, const QString& fieldName, ErrorSink onError)
    : FieldBinding(table, fieldName, combo, std::move(onError))
    , m_combo(combo)
{
    // activated fires only for user choices, so setting the index in showValue writes nothing.
    connect(combo, &QComboBox::activated, this, &LookupComboBinding::chosen);
    start();
}

void LookupComboBinding::setSource(TTable* source, const QString& keyField, const QString& displayField)
{
    // Both names are checked before the old source is dropped, so a bad name leaves the binding as
    // it was.
    checkedField(source, keyField);
    if (!displayField.isEmpty())
        checkedField(source, displayField);
    disconnect(m_sourceConnection);
    m_source = source;
    m_keyField = keyField;
    m_displayField = displayField;
    // The list reloads whenever the source's data changes.
    m_sourceConnection = connect(source, &TTable::dataChanged, this, &LookupComboBinding::reloadItems);
    reloadItems();
}

void LookupComboBinding::setItems(const QVector<LookupItem>& items)
{
    // Fixed items replace any source, and its connection is cut so its changes no longer refill
    // the list.
    disconnect(m_sourceConnection);
    m_source = nullptr;
    fill(items);
}

void LookupComboBinding::setItems(const QStringList& keys)
{
    QVector<LookupItem> items;
    // Each key also serves as its own display text.
    for (const QString& k : keys)
        items << LookupItem{k, k};
    setItems(items);
}

// Reads the source in pages of 500 until a short page. It keeps the first row for each key text
// and skips empty keys. The shown text is the display field, or the key when none is set, while
// the stored key is the raw value. A read error is logged and the items read so far are kept. An
// inactive source empties the list.
void LookupComboBinding::reloadItems()
{
    if (!m_source)
        return;
    QVector<LookupItem> items;
    if (m_source->active()) {
        const int keyIndex = m_source->fieldIndex(m_keyField);
        const int textIndex = m_displayField.isEmpty() ? keyIndex : m_source->fieldIndex(m_displayField);
        const FieldKind keyKind = m_source->fieldKind(keyIndex);
        const FieldKind textKind = m_source->fieldKind(textIndex);
        QSet<QString> seen;
        constexpr int Page = 500;
        try {
            for (qint64 offset = 0;; offset += Page) {
                const QVector<Row> rows = m_source->rows(offset, Page);
                for (const Row& r : rows) {
                    const QString key = TableModel::displayText(r.values.value(keyIndex), keyKind);
                    if (key.isEmpty() || seen.contains(key))
                        continue;
                    seen.insert(key);
                    items << LookupItem{TableModel::displayText(r.values.value(textIndex), textKind),
                                        r.values.value(keyIndex)};
                }
                if (rows.size() < Page)
                    break;
            }
        } catch (const DbError& e) {
            report(nullptr, e.message());
        }
    }
    fill(items);
}

void LookupComboBinding::fill(const QVector<LookupItem>& items)
{
    {
        // Signals are blocked while the list is rebuilt, and refresh then drops typing and
        // reselects the field's key.
        const QSignalBlocker block(m_combo);
        m_combo->clear();
        for (const LookupItem& item : items)
            m_combo->addItem(item.text, item.key);
    }
    refresh();
}

// Selects the first item whose key matches the field by sameKey, so an item with an empty key
// matches an empty field. An editable combo shows the field's text for a key not in the list.
// Otherwise an unmatched key selects nothing.
void LookupComboBinding::showValue()
{
    const QSignalBlocker block(m_combo);
    const QVariant key = hasRecord() ? field().value() : QVariant();
    int found = -1;
    for (int i = 0; i < m_combo->count() && found < 0; ++i)
        if (sameKey(m_combo->itemData(i), key))
            found = i;
    if (found < 0 && !key.isNull() && m_combo->isEditable()) {
        m_combo->setCurrentIndex(-1);
        m_combo->setEditText(field().asString());
        return;
    }
    m_combo->setCurrentIndex(found);
}

void LookupComboBinding::applyReadOnly(bool readOnly, bool disabled)
{
    // A drop-down list has no read-only state of its own.
    m_combo->setEnabled(!readOnly && !disabled);
}

void LookupComboBinding::chosen(int index)
{
    if (busy() || index < 0)
        return;
    if (!writable()) {
        show();
        return;
    }
    const QVariant key = m_combo->itemData(index);
    // Choosing the item that already matches writes nothing, so no edit is begun.
    if (hasRecord() && sameKey(key, field().value()))
        return;
    write(key);
}

// ---------------------------------------------------------------------------
// SpinBoxBinding

SpinBoxBinding::SpinBoxBinding(QSpinBox* box, TTable* table, const QString& fieldName, ErrorSink onError)
    : FieldBinding(table, fieldName, box, std::move(onError))
    , m_box(box)
{
    // valueChanged marks the binding dirty on typing or arrows, and editingFinished commits.
    connect(box, &QSpinBox::valueChanged, this, &SpinBoxBinding::userChanged);
    connect(box, &QSpinBox::editingFinished, this, &SpinBoxBinding::commit);
    start();
}

void SpinBoxBinding::showValue()
{
    // Signals are blocked so setting the value does not mark the binding dirty.
    const QSignalBlocker block(m_box);
    const TField f = field();
    // A null field, or no record, shows the box's minimum.
    m_box->setValue(hasRecord() && !f.isNull() ? f.asInteger() : m_box->minimum());
}

void SpinBoxBinding::applyReadOnly(bool readOnly, bool disabled)
{
    m_box->setReadOnly(readOnly);
    m_box->setEnabled(!disabled);
}

QVariant SpinBoxBinding::controlValue() const { return m_box->value(); }

// ---------------------------------------------------------------------------
// RadioGroupBinding

RadioGroupBinding::RadioGroupBinding(QWidget* group, TTable* table, const QString& fieldName, const QStringList& values,
                                     ErrorSink onError)
    : FieldBinding(table, fieldName, group, std::move(onError))
    , m_group(group)
    , m_buttons(group->findChildren<QRadioButton*>())
    , m_values(values)
{
    // Needs at least one radio button below the group. Without given values, each button's text
    // with & marks removed is its value, so "&Yes" becomes "Yes". Values and buttons must then be
    // equal in number.
    if (m_buttons.isEmpty())
        throw DbError(QStringLiteral("%1: no radio buttons for field '%2'").arg(group->objectName(), fieldName));
    if (m_values.isEmpty())
        for (const QRadioButton* b : std::as_const(m_buttons))
            m_values << b->text().remove(QLatin1Char('&'));
    if (m_values.size() != m_buttons.size())
        throw DbError(QStringLiteral("%1: %2 values for %3 radio buttons of field '%4'")
                          .arg(group->objectName())
                          .arg(m_values.size())
                          .arg(m_buttons.size())
                          .arg(fieldName));
    for (int i = 0; i < m_buttons.size(); ++i) {
        // Each button's own focus policy is kept so leaving read-only can restore it.
        m_focusPolicies << m_buttons[i]->focusPolicy();
        // clicked comes from the user alone (mouse or keyboard), never from showing a value.
        connect(m_buttons[i], &QRadioButton::clicked, this, [this, i] { chosen(i); });
    }
    start();
}

void RadioGroupBinding::showValue()
{
    // The field's text is compared with each value; with no match every button is left unchecked.
    const QVariant key = hasRecord() ? QVariant(field().asString()) : QVariant();
    for (int i = 0; i < m_buttons.size(); ++i) {
        QRadioButton* b = m_buttons[i];
        const QSignalBlocker block(b);
        // Unchecking the checked button of an exclusive group needs the exclusion off.
        const bool exclusive = b->autoExclusive();
        b->setAutoExclusive(false);
        b->setChecked(sameKey(m_values[i], key));
        b->setAutoExclusive(exclusive);
    }
}

void RadioGroupBinding::applyReadOnly(bool readOnly, bool disabled)
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        // Read-only buttons take no clicks or focus, and the whole group is disabled only when the
        // disabled flag is passed.
        m_buttons[i]->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
        m_buttons[i]->setFocusPolicy(readOnly ? Qt::NoFocus : m_focusPolicies[i]);
    }
    m_group->setEnabled(!disabled);
}

void RadioGroupBinding::chosen(int index)
{
    if (busy())
        return;
    // An unwritable field or an index out of range redraws the stored choice.
    if (!writable() || index < 0 || index >= m_values.size()) {
        show();
        return;
    }
    // Clicking the value already stored writes nothing.
    if (hasRecord() && sameKey(m_values[index], field().asString()))
        return;
    write(m_values[index]);
}

} // namespace mw
