/*
 * Binds a QPlainTextEdit to a memo field. Each text change reaches userChanged, and the text is
 * written by commit when the edit loses the focus, which an event filter on the edit catches.
 */
#include "widgets/memobinding.h"

#include "datastore/table.h"

#include <QEvent>
#include <QPlainTextEdit>

#include <QScopedValueRollback>

namespace mw {

MemoBinding::MemoBinding(QPlainTextEdit* edit, TTable* table, const QString& fieldName, ErrorSink onError)
    : FieldBinding(table, fieldName, edit, std::move(onError))
    , m_edit(edit)
{
    connect(edit, &QPlainTextEdit::textChanged, this, &MemoBinding::userChanged);
    edit->installEventFilter(this);
    start();
}

void MemoBinding::showValue()
{
    const QString text = hasRecord() ? field().asString() : QString();
    // setPlainText emits textChanged, which reaches userChanged, so the text is only set when it
    // differs.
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
    // The base filter still sees every event, focus-out included.
    return FieldBinding::eventFilter(watched, event);
}

} // namespace mw
