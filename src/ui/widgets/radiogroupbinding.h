#pragma once
// The radio buttons of a container bound to a field holding one of their values.

#include "widgets/fieldbinding.h"

#include <QList>
#include <QStringList>

class QRadioButton;

namespace mw {

// The radio buttons inside a container (a group box) and a field holding one of a
// list of values, one per button in the order of the buttons. Choosing a button
// writes its value; a value no button has checks none.
class RadioGroupBinding : public FieldBinding
{
    Q_OBJECT
public:
    // Without values each button stands for its own text (without the "&").
    // Raises DbError when the container has no buttons or the values do not match them.
    RadioGroupBinding(QWidget* group, TTable* table, const QString& fieldName, const QStringList& values = {},
                      ErrorSink onError = {});
    const QList<QRadioButton*>& buttons() const { return m_buttons; }
    const QStringList& values() const { return m_values; }

protected:
    void showValue() override;
    void applyReadOnly(bool readOnly, bool disabled) override;

private:
    void chosen(int index);
    QWidget* m_group;
    QList<QRadioButton*> m_buttons;
    QStringList m_values;
    QList<Qt::FocusPolicy> m_focusPolicies;
};

} // namespace mw
