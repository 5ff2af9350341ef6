/*
 * Binds a spin box to a number field: a change of value reports a user change, finishing the edit
 * commits, and showValue puts the field into the box.
 */
#include "widgets/spinboxbinding.h"

#include "datastore/table.h"

#include <QSpinBox>

#include <QScopedValueRollback>

namespace mw {

SpinBoxBinding::SpinBoxBinding(QSpinBox* box, TTable* table, const QString& fieldName, ErrorSink onError)
    : FieldBinding(table, fieldName, box, std::move(onError))
    , m_box(box)
{
    connect(box, &QSpinBox::valueChanged, this, &SpinBoxBinding::userChanged);
    connect(box, &QSpinBox::editingFinished, this, &SpinBoxBinding::commit);
    start();
}

void SpinBoxBinding::showValue()
{
    // Signals are blocked, so showing the stored value is not taken as a user change.
    const QSignalBlocker block(m_box);
    const TField f = field();
    m_box->setValue(hasRecord() && !f.isNull() ? f.asInteger() : m_box->minimum());
}

void SpinBoxBinding::applyReadOnly(bool readOnly, bool disabled)
{
    m_box->setReadOnly(readOnly);
    m_box->setEnabled(!disabled);
}

QVariant SpinBoxBinding::controlValue() const { return m_box->value(); }

} // namespace mw
