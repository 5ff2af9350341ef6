#pragma once
// A check box bound to a logical field.

#include "widgets/fieldbinding.h"

class QCheckBox;

namespace mw {

// A check box and a logical field; written when it is toggled.
class CheckBoxBinding : public FieldBinding
{
    Q_OBJECT
public:
    CheckBoxBinding(QCheckBox* box, TTable* table, const QString& fieldName, ErrorSink onError = {});
    QCheckBox* checkBox() const { return m_box; }

protected:
    void showValue() override;
    void applyReadOnly(bool readOnly, bool disabled) override;

private:
    void toggled(bool on);
    QCheckBox* m_box;
    Qt::FocusPolicy m_focusPolicy;
};

} // namespace mw
