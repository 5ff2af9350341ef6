/*
 * Ties a DateEdit to a table's date field through FieldBinding. Typing marks the binding dirty and
 * begins an edit. Finishing the line edit commits its text. A day chosen with the calendar is
 * written at once as a QDate. showValue shows the field's stored text, and applyReadOnly passes
 * both flags to the DateEdit.
 */
#include "widgets/dateeditbinding.h"

#include "datastore/table.h"

#include "widgets/dateedit.h"

#include <QLineEdit>

#include <QScopedValueRollback>

namespace mw {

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
    // A pick made while the binding is busy is ignored; an unwritable field is redrawn with its
    // stored value.
    if (busy())
        return;
    if (!writable()) {
        show();
        return;
    }
    write(date);
}

} // namespace mw
