/*
 * Ties a table view to a TableModel and its table in both directions. showCurrent selects the
 * table's current record and scrolls to it, and a row the user chooses moves the table there.
 * m_syncing stops each direction from setting off the other while it works. A choice made during
 * an edit is put on the event queue, because moving posts the record and rereads the rows under
 * the view.
 */
#include "widgets/tableviewlink.h"

#include "datastore/table.h"

#include "widgets/tablefields.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopedValueRollback>

#include <exception>

namespace mw {

TableViewLink::TableViewLink(QTableView* view, TableModel* model, ErrorSink onError)
    : QObject(view)
    , m_view(view)
    , m_model(model)
    , m_onError(std::move(onError))
{
    // The grid selects whole rows, one at a time, and never edits cells: it only chooses a record.
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    if (QHeaderView* rows = view->verticalHeader())
        rows->hide();
    // A column of width 0 keeps the view's default width.
    for (int i = 0; i < model->columns().size(); ++i)
        if (model->columns()[i].width > 0)
            view->setColumnWidth(i, model->columns()[i].width);

    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { rowChosen(current); });
    // The model hears the table first (it was made first), so its rows are up to date here.
    if (TTable* t = model->table()) {
        connect(t, &TTable::recordChanged, this, &TableViewLink::showCurrent);
        connect(t, &TTable::stateChanged, this, &TableViewLink::showCurrent);
    }
    // A reset loses the selection, so it is set again from the table.
    connect(model, &QAbstractItemModel::modelReset, this, &TableViewLink::showCurrent);
    showCurrent();
}

TableViewLink* bindTableView(QTableView* view, TableModel* model, ErrorSink onError)
{
    return new TableViewLink(view, model, std::move(onError));
}

void TableViewLink::showCurrent()
{
    if (m_syncing || !m_view || !m_model)
        return;
    QItemSelectionModel* selection = m_view->selectionModel();
    // When the view has been given another model, this link leaves its selection alone.
    if (!selection || selection->model() != m_model)
        return;
    const QScopedValueRollback<bool> guard(m_syncing, true);
    const int row = m_model->currentRow();
    if (row < 0 || row >= m_model->rowCount() || m_model->columnCount() == 0) {
        selection->clear();
        return;
    }
    const QModelIndex current = selection->currentIndex();
    // Already on the row and selected: nothing is done, so the view does not scroll.
    if (current.row() == row && selection->isRowSelected(row, QModelIndex()))
        return;
    // The column the cursor was in is kept, so moving between records does not jump back to the
    // first column.
    const QModelIndex target = m_model->index(row, current.isValid() ? current.column() : 0);
    selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(target);
}

void TableViewLink::rowChosen(const QModelIndex& current)
{
    // Moves made by showCurrent, or by the model adding or removing the insert row, are not the
    // user's choices.
    if (m_syncing || !current.isValid() || !m_model || m_model->reshaping())
        return;
    TTable* t = m_model->table();
    if (!t || !t->active() || current.row() == m_model->currentRow())
        return;
    if (!isEditing(t)) {
        moveTable(current.row());
        return;
    }
    // Leaving the record posts it, and a post reads the rows again: that waits until
    // the view has finished with the click or key that chose the row.
    const bool queued = m_pendingRow >= 0;
    // Only the latest row is kept; one queued call serves every choice made before it runs.
    m_pendingRow = current.row();
    if (!queued)
        QMetaObject::invokeMethod(this, &TableViewLink::moveToPending, Qt::QueuedConnection);
}

void TableViewLink::moveToPending()
{
    const int row = m_pendingRow;
    m_pendingRow = -1;
    // When the table is already on the row, the view is only brought back in line with it.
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
        const QScopedValueRollback<bool> guard(m_syncing, true);
        try {
            // m_syncing is held during the move, so the table's own record signals do not run
            // showCurrent partway through; it runs once afterwards.
            t->moveTo(row);
        } catch (const DbError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            // A standard exception is reported too, with its text read in the local 8-bit
            // encoding.
            error = QString::fromLocal8Bit(e.what());
        }
    }
    showCurrent();
    if (!error.isEmpty()) {
        // The view may still select the row it was given once this returns.
        QMetaObject::invokeMethod(this, &TableViewLink::showCurrent, Qt::QueuedConnection);
        reportTo(m_onError, error);
    }
}

} // namespace mw
