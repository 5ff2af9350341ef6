#pragma once
// A line edit bound to a text, number or date field.

#include "widgets/fieldbinding.h"

class QLineEdit;

namespace mw {

// A line edit and a text, number or date field (days typed as mm/dd/yyyy).
class LineEditBinding : public FieldBinding
{
    Q_OBJECT
public:
    LineEditBinding(QLineEdit* edit, TTable* table, const QString& fieldName, ErrorSink onError = {});
    QLineEdit* lineEdit() const { return m_edit; }

protected:
    void showValue() override;
    void applyReadOnly(bool readOnly, bool disabled) override;
    QVariant controlValue() const override;

private:
    QLineEdit* m_edit;
};

} // namespace mw
