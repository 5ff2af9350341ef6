#pragma once
// A grid's columns and the model of a table component's records for a view: rows
// are read a page at a time and only a few pages are kept, so a table of a million
// records costs no more than a small one.

#include "datastore/table.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVector>

#include <functional>
#include <optional>

namespace mw {

// One column of a grid: the field it shows, its header, its width in pixels (0: the
// view's default).
struct GridColumn
{
    GridColumn(const QString& fieldName, const QString& header = QString(), int pixels = 0)
        : field(fieldName)
        , caption(header)
        , width(pixels)
    {
    }
    QString field;
    QString caption; // empty: the field's name
    int width = 0;
};

// The records of a table for a view. Rows are read a page at a time and only a few
// pages are kept, so a table of a million records costs no more than a small one.
// Texts are as the fields give them (days mm/dd/yyyy); flags are check marks. The
// record being edited shows its unposted values; a record being inserted shows as an
// extra last row.
class TableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int PageSize = 100;
    static constexpr int MaxPages = 8;

    // Raises DbError naming a field the table does not have.
    TableModel(TTable* table, const QVector<GridColumn>& columns, QObject* parent = nullptr);

    TTable* table() const { return m_table; }
    const QVector<GridColumn>& columns() const { return m_columns; }
    int fieldIndexAt(int column) const { return m_fieldIndexes.value(column, -1); }
    // The row of the table's current record; -1 without one.
    int currentRow() const;
    // True while the model adds or removes the row of a record being inserted: the
    // view moves its current row then on its own, which chooses no record.
    bool reshaping() const { return m_reshaping; }
    // Forgets what was read and shows the table afresh.
    void reload();
    // Counts as the view scrolls: the rows are those read so far (a page at first)
    // and the view asks for the next page at the bottom, so a filter over a large
    // table shows its first rows without counting every record that passes.
    void setLazyCount(bool on);

    // A row's background colour from the values of some of its fields (in the order
    // named); nothing keeps the view's own. Rules of colour are core functions; this
    // only feeds them. Raises DbError naming a field the table does not have.
    using RowColour = std::function<std::optional<QColor>(const QVariantList& values)>;
    void setRowColour(const QStringList& fields, RowColour colour);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A value as a grid or an edit shows it: days mm/dd/yyyy, flags True/False.
    static QString displayText(const QVariant& value, FieldKind kind);

private:
    void tableDataChanged();
    void tableStateChanged();
    void tableRecordChanged();
    qint64 storedCount() const;
    const QVector<QVariant>* valuesAt(int row) const;
    int bufferRow() const; // the row that shows the edit buffer; -1 when none
    void rowChanged(int row);

    QPointer<TTable> m_table;
    QVector<GridColumn> m_columns;
    QVector<int> m_fieldIndexes;
    RowColour m_rowColour;
    QVector<int> m_colourIndexes;
    mutable qint64 m_count = -1;
    bool m_lazy = false;
    mutable bool m_allRead = false; // lazily counted: the last page has been read
    mutable QHash<qint64, QVector<Row>> m_pages;
    mutable QList<qint64> m_recent; // pages, most recently used last
    bool m_active = false;
    bool m_insertRow = false;
    bool m_reshaping = false;
    int m_bufferRow = -1;
};

} // namespace mw
