#pragma once
// A date edit bound to a date field.

#include "widgets/fieldbinding.h"

#include <QDate>

namespace mw {

class DateEdit;

// A date edit and a date field: typed, or chosen with the calendar button.
class DateEditBinding : public FieldBinding
{
    Q_OBJECT
public:
    DateEditBinding(DateEdit* edit, TTable* table, const QString& fieldName, ErrorSink onError = {});
    DateEdit* dateEdit() const { return m_edit; }

protected:
    void showValue() override;
    void applyReadOnly(bool readOnly, bool disabled) override;
    QVariant controlValue() const override;

private:
    void picked(const QDate& date);
    DateEdit* m_edit;
};

} // namespace mw
