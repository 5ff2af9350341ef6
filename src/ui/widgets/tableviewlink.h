#pragma once
// Keeps a grid's selected row and its table's current record together, and sets
// the grid up for a table model.

#include "widgets/errorsink.h"
#include "widgets/tablemodel.h"

#include <QObject>
#include <QPointer>
#include <QTableView>

namespace mw {

// Keeps a view's selected row and the table's current record together: choosing a
// row moves the table there; moving the table selects its row. Lives as long as the
// view. Whole rows, one at a time, read-only cells.
class TableViewLink : public QObject
{
    Q_OBJECT
public:
    TableViewLink(QTableView* view, TableModel* model, ErrorSink onError = {});

    QTableView* view() const { return m_view; }
    TableModel* model() const { return m_model; }
    void setErrorSink(ErrorSink onError) { m_onError = std::move(onError); }
    // Selects the row of the table's current record.
    void showCurrent();

private:
    void rowChosen(const QModelIndex& current);
    void moveTable(int row);
    void moveToPending();

    QPointer<QTableView> m_view;
    QPointer<TableModel> m_model;
    ErrorSink m_onError;
    bool m_syncing = false;
    int m_pendingRow = -1;
};

// Sets the view up for the model and links the two.
TableViewLink* bindTableView(QTableView* view, TableModel* model, ErrorSink onError = {});

} // namespace mw
