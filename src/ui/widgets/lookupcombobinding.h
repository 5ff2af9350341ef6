#pragma once
// A drop-down list bound to a field that holds a key.

#include "widgets/fieldbinding.h"

#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QVector>

class QComboBox;

namespace mw {

// One entry of a drop-down list: what it shows and the key written into the field.
struct LookupItem
{
    QString text;
    QVariant key;
};

// A drop-down list and a field that holds a key: the list comes from a column of
// another table (read again when that table changes) or is given. Choosing an entry
// writes its key.
class LookupComboBinding : public FieldBinding
{
    Q_OBJECT
public:
    LookupComboBinding(QComboBox* combo, TTable* table, const QString& fieldName, ErrorSink onError = {});
    QComboBox* comboBox() const { return m_combo; }

    // Keys from keyField of the source table, shown as displayField (empty: the key).
    void setSource(TTable* source, const QString& keyField, const QString& displayField = QString());
    void setItems(const QVector<LookupItem>& items);
    void setItems(const QStringList& keys); // each shown as itself
    void reloadItems();

protected:
    void showValue() override;
    void applyReadOnly(bool readOnly, bool disabled) override;

private:
    void chosen(int index);
    void fill(const QVector<LookupItem>& items);

    QComboBox* m_combo;
    QPointer<TTable> m_source;
    QString m_keyField;
    QString m_displayField;
    QMetaObject::Connection m_sourceConnection;
};

} // namespace mw
