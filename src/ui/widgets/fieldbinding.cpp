#include "widgets/fieldbinding.h"

#include "datastore/table.h"

#include "widgets/tablefields.h"

#include <QScopedValueRollback>
#include <QWidget>

#include <exception>

namespace mw {

FieldBinding::FieldBinding(TTable* table, const QString& fieldName, QWidget* control, ErrorSink onError)
    : QObject(control)
    , m_table(table)
    , m_fieldIndex(checkedField(table, fieldName))
    , m_control(control)
    , m_onError(std::move(onError))
{
    connect(table, &TTable::recordChanged, this, &FieldBinding::tableChanged);
    connect(table, &TTable::stateChanged, this, &FieldBinding::tableChanged);
}

QString FieldBinding::fieldName() const { return m_table ? m_table->fieldName(m_fieldIndex) : QString(); }

bool FieldBinding::writable() const { return m_table && !isReadOnly() && !field().isLookup() && hasRecord(); }

void FieldBinding::applyState()
{
    m_recordShown = hasRecord();
    applyReadOnly(!writable(), isReadOnly() || !m_recordShown);
}

bool FieldBinding::hasRecord() const { return m_table && m_table->active() && m_table->hasRecord(); }

void FieldBinding::start()
{
    applyState();
    show();
}

void FieldBinding::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (readOnly)
        m_dirty = false;
    applyState();
    if (!m_dirty)
        show();
}

void FieldBinding::setRuledReadOnly(bool readOnly)
{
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
    m_dirty = false;
    show();
}

void FieldBinding::show()
{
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
    if (m_dirty && isEditing(m_table))
        return;
    m_dirty = false;
    show();
}

void FieldBinding::fail(const QString& message)
{
    m_dirty = false;
    show();
    const QScopedValueRollback<bool> guard(m_reporting, true);
    reportTo(m_onError, message);
}

bool FieldBinding::beginEdit()
{
    if (!writable()) {
        m_dirty = false;
        show();
        return false;
    }
    if (isEditing(m_table))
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
    if (busy() || m_dirty)
        return;
    m_dirty = true;
    beginEdit();
}

bool FieldBinding::commit()
{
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
    const QList<FieldBinding*> bindings = window->findChildren<FieldBinding*>();
    for (FieldBinding* b : bindings)
        ok = b->commit() && ok;
    return ok;
}

} // namespace mw
