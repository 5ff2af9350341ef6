/*
 * Binds a QLineEdit to one text, number or date field. The constructor caps the typed length from
 * the field's definition. textEdited reports user changes and editingFinished writes them.
 * showValue and controlValue carry the text each way.
 */
#include "widgets/lineeditbinding.h"

#include "datastore/table.h"

#include <QLineEdit>

#include <QScopedValueRollback>

namespace mw {

LineEditBinding::LineEditBinding(QLineEdit* edit, TTable* table, const QString& fieldName, ErrorSink onError)
    : FieldBinding(table, fieldName, edit, std::move(onError))
    , m_edit(edit)
{
    // An Alpha field with a positive width caps typing at that width, and a Date field at 10, the
    // length of mm/dd/yyyy. Any other kind, or an index past the table's fields, leaves the length
    // unbounded.
    const FieldKind kind = table->fieldKind(fieldIndex());
    const int nf = static_cast<int>(table->def().fields.size());
    if (fieldIndex() < nf && kind == FieldKind::Alpha && table->def().fields[fieldIndex()].width > 0)
        edit->setMaxLength(table->def().fields[fieldIndex()].width);
    else if (kind == FieldKind::Date)
        edit->setMaxLength(10);
    // textEdited fires only for the user's typing, never for setText, so showing a value is not
    // taken as a change.
    connect(edit, &QLineEdit::textEdited, this, &LineEditBinding::userChanged);
    connect(edit, &QLineEdit::editingFinished, this, &LineEditBinding::commit);
    start();
}

void LineEditBinding::showValue()
{
    const QString text = hasRecord() ? field().asString() : QString();
    // Setting the text only when it differs keeps the cursor where it is when the stored text
    // already matches.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void LineEditBinding::applyReadOnly(bool readOnly, bool disabled)
{
    m_edit->setReadOnly(readOnly);
    m_edit->setEnabled(!disabled);
}

QVariant LineEditBinding::controlValue() const { return m_edit->text(); }

} // namespace mw
