/*
 * Binds the radio buttons found under a group widget to one field, with each button standing for
 * one value, either given or taken from its text. A click writes that button's value. showValue
 * checks the button whose value matches the field's text and unchecks the rest.
 */
#include "widgets/radiogroupbinding.h"

#include "datastore/table.h"

#include "widgets/tablefields.h"

#include <QRadioButton>

#include <QScopedValueRollback>

namespace mw {

RadioGroupBinding::RadioGroupBinding(QWidget* group, TTable* table, const QString& fieldName, const QStringList& values,
                                     ErrorSink onError)
    : FieldBinding(table, fieldName, group, std::move(onError))
    , m_group(group)
    , m_buttons(group->findChildren<QRadioButton*>())
    , m_values(values)
{
    if (m_buttons.isEmpty())
        throw DbError(QStringLiteral("%1: no radio buttons for field '%2'").arg(group->objectName(), fieldName));
    // With no values given, each button's text without its '&' marks is its value. For example,
    // '&Yes' gives 'Yes'.
    if (m_values.isEmpty())
        for (const QRadioButton* b : std::as_const(m_buttons))
            m_values << b->text().remove(QLatin1Char('&'));
    // Values pair with buttons by position, so the counts must match.
    if (m_values.size() != m_buttons.size())
        throw DbError(QStringLiteral("%1: %2 values for %3 radio buttons of field '%4'")
                          .arg(group->objectName())
                          .arg(m_values.size())
                          .arg(m_buttons.size())
                          .arg(fieldName));
    for (int i = 0; i < m_buttons.size(); ++i) {
        // Each button's own focus policy is kept so that leaving read-only can restore it.
        m_focusPolicies << m_buttons[i]->focusPolicy();
        // clicked comes from the user alone (mouse or keyboard), never from showing a value.
        connect(m_buttons[i], &QRadioButton::clicked, this, [this, i] { chosen(i); });
    }
    start();
}

void RadioGroupBinding::showValue()
{
    // The field is compared as text, and with no record no button is checked.
    const QVariant key = hasRecord() ? QVariant(field().asString()) : QVariant();
    for (int i = 0; i < m_buttons.size(); ++i) {
        QRadioButton* b = m_buttons[i];
        const QSignalBlocker block(b);
        // Unchecking the checked button of an exclusive group needs the exclusion off.
        const bool exclusive = b->autoExclusive();
        b->setAutoExclusive(false);
        b->setChecked(sameKey(m_values[i], key));
        b->setAutoExclusive(exclusive);
    }
}

void RadioGroupBinding::applyReadOnly(bool readOnly, bool disabled)
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        // A read-only group stays enabled but lets clicks pass through and takes no focus.
        m_buttons[i]->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
        m_buttons[i]->setFocusPolicy(readOnly ? Qt::NoFocus : m_focusPolicies[i]);
    }
    m_group->setEnabled(!disabled);
}

void RadioGroupBinding::chosen(int index)
{
    if (busy())
        return;
    if (!writable() || index < 0 || index >= m_values.size()) {
        show();
        return;
    }
    if (hasRecord() && sameKey(m_values[index], field().asString()))
        return;
    write(m_values[index]);
}

} // namespace mw
