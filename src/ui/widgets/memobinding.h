#pragma once
// A plain text edit bound to a memo field.

#include "widgets/fieldbinding.h"

class QPlainTextEdit;

namespace mw {

// A plain text edit and a memo field; written when the edit loses the focus.
class MemoBinding : public FieldBinding
{
    Q_OBJECT
public:
    MemoBinding(QPlainTextEdit* edit, TTable* table, const QString& fieldName, ErrorSink onError = {});
    QPlainTextEdit* textEdit() const { return m_edit; }

protected:
    void showValue() override;
    void applyReadOnly(bool readOnly, bool disabled) override;
    QVariant controlValue() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* m_edit;
};

} // namespace mw
