/*
 * Binds a check box to a boolean field of a table through FieldBinding: the box shows the current
 * record's value, unchecked when there is no record, and each toggle by the user is written back.
 */
#include "widgets/checkboxbinding.h"

#include "datastore/table.h"

#include <QCheckBox>

#include <QScopedValueRollback>

namespace mw {

CheckBoxBinding::CheckBoxBinding(QCheckBox* box, TTable* table, const QString& fieldName, ErrorSink onError)
    : FieldBinding(table, fieldName, box, std::move(onError))
    , m_box(box)
    , m_focusPolicy(box->focusPolicy())
{
    connect(box, &QCheckBox::toggled, this, &CheckBoxBinding::toggled);
    start();
}

void CheckBoxBinding::showValue() { m_box->setChecked(hasRecord() && field().asBoolean()); }

void CheckBoxBinding::applyReadOnly(bool readOnly, bool disabled)
{
    // A check box cannot be read-only by itself: it takes no clicks and no focus.
    m_box->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
    m_box->setFocusPolicy(readOnly ? Qt::NoFocus : m_focusPolicy);
    m_box->setEnabled(!disabled);
}

void CheckBoxBinding::toggled(bool on)
{
    if (busy())
        return;
    // A toggle on a field that cannot be written is undone by showing the stored value again.
    if (!writable()) {
        show();
        return;
    }
    write(on);
}

} // namespace mw
