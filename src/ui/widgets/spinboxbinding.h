#pragma once
// A spin box bound to a number field.

#include "widgets/fieldbinding.h"

class QSpinBox;

namespace mw {

// A spin box and a number field; an empty field shows the box's minimum.
class SpinBoxBinding : public FieldBinding
{
    Q_OBJECT
public:
    SpinBoxBinding(QSpinBox* box, TTable* table, const QString& fieldName, ErrorSink onError = {});
    QSpinBox* spinBox() const { return m_box; }

protected:
    void showValue() override;
    void applyReadOnly(bool readOnly, bool disabled) override;
    QVariant controlValue() const override;

private:
    QSpinBox* m_box;
};

} // namespace mw
