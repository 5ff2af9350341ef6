/*
 * Builds a composite date field: a line edit capped at ten characters beside a "..." button that
 * asks a caller-supplied picker for a day. date() parses the text with the table's date input
 * conversion. preset() picks the day the picker opens on. pickDate() shows the chosen day and
 * emits datePicked. The button is re-enabled or disabled whenever the picker or the read-only flag
 * changes.
 */
#include "widgets/dateedit.h"

#include "datastore/table.h"

#include "shared/clock.h"
#include "shared/datetext.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include <QScopedValueRollback>

namespace mw {

DateEdit::DateEdit(QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    m_edit->setMaxLength(10);
    m_button->setText(QStringLiteral("..."));
    m_button->setToolTip(QStringLiteral("Select Date"));
    // The button takes no focus, so clicking it leaves focus in the line edit.
    m_button->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::pickDate);
    updateButton();
}

QDate DateEdit::date() const
{
    try {
        // Text the conversion rejects becomes an invalid date rather than an error.
        return TTable::convertInput(m_edit->text(), FieldKind::Date, 0).toDate();
    } catch (const DbError&) {
        return QDate();
    }
}

void DateEdit::setDate(const QDate& d) { m_edit->setText(dateText(d)); }

void DateEdit::setPicker(Picker picker)
{
    m_picker = std::move(picker);
    updateButton();
}

QDate DateEdit::preset() const
{
    const QDate current = date();
    if (m_preset)
        return m_preset(current);
    return current.isValid() ? current : Clock::today();
}

void DateEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_edit->setReadOnly(readOnly);
    updateButton();
}

void DateEdit::updateButton() { m_button->setEnabled(!m_readOnly && m_picker); }

void DateEdit::pickDate()
{
    if (m_readOnly || !m_picker)
        return;
    const std::optional<QDate> chosen = m_picker(preset());
    if (!chosen || !chosen->isValid())
        return;
    setDate(*chosen);
    Q_EMIT datePicked(*chosen);
}

} // namespace mw
