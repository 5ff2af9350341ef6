#pragma once
// The binding of a single control to a field of a table component's current record:
// it shows the field and follows the table as it moves or changes state. The first
// change the user makes puts the table into editing (so the record lock is taken at
// once); the value itself is written when the control finishes editing. A failure
// (a lock held by another user, a value the field does not take) puts the stored
// value back into the control and goes to the window's error sink. Without a current
// record the control is read-only and disabled: a change never makes a record. Each
// kind of control has its binding, a class of its own.

#include "datastore/table.h"
#include "widgets/errorsink.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

class QWidget;

namespace mw {

class FieldBinding : public QObject
{
    Q_OBJECT
public:
    TTable* table() const { return m_table; }
    int fieldIndex() const { return m_fieldIndex; }
    QString fieldName() const;
    QWidget* control() const { return m_control; }

    // A read-only binding disables its control, makes it read-only and never edits
    // the record. Lookup fields are always read-only (their control stays enabled).
    // Without a current record every control is read-only and disabled: a change
    // never makes a record.
    void setReadOnly(bool readOnly);
    // Read-only by the form's rules (rights, settings, the record on screen), besides
    // and apart from setReadOnly: the rules cannot make a read-only binding writable.
    void setRuledReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly || m_ruledReadOnly; }
    bool writable() const;

    void setErrorSink(ErrorSink onError) { m_onError = std::move(onError); }

    // Shows the field of the current record, dropping an unwritten change.
    void refresh();
    // Writes an unwritten change now (before posting from a menu or a shortcut that
    // leaves the focus where it is). False when it failed (and was reported).
    virtual bool commit();

protected:
    // Raises DbError naming a field the table does not have.
    FieldBinding(TTable* table, const QString& fieldName, QWidget* control, ErrorSink onError);

    // Puts the value of the current record into the control.
    virtual void showValue() = 0;
    // Makes the control read-only (no change possible) and, when disabled, grey.
    virtual void applyReadOnly(bool readOnly, bool disabled) = 0;
    // Called by each kind of binding once its control is set up.
    void start();
    // The control's value as it would be written. Controls that write at once (a
    // check box, a list, a picked day) never leave a change unwritten.
    virtual QVariant controlValue() const { return QVariant(); }
    // The user began to change a control that is written later (by commit): the
    // table goes into editing now, so the record lock is taken at once.
    void userChanged();

    TField field() const { return TField(m_table, m_fieldIndex); }
    bool hasRecord() const;
    // The user began to change the control: the table goes into editing. On failure the
    // stored value is shown again and the error reported.
    bool beginEdit();
    // Writes the control's value into the record, editing first when needed.
    bool write(const QVariant& value);
    void fail(const QString& message);
    // Shows the stored value (without taking the control's signals for user changes).
    void show();
    bool busy() const { return m_showing || m_reporting; }

    bool m_dirty = false; // the control holds a change not yet written

private:
    void tableChanged();
    // Sets the control's read-only and grey look from the flags and the record.
    void applyState();

    QPointer<TTable> m_table;
    int m_fieldIndex;
    QWidget* m_control;
    ErrorSink m_onError;
    bool m_readOnly = false;
    bool m_ruledReadOnly = false;
    bool m_recordShown = false; // the table had a record when the state was applied
    bool m_showing = false;
    bool m_reporting = false;
};

// Writes every unwritten change of the bindings inside a window. False when one failed.
bool commitBindings(QObject* window);

} // namespace mw
