/*
 * Binds a combo box to a key field: each entry's item data holds the key and its text holds what
 * is shown. Entries come from a source table, which is read in pages and read again whenever that
 * table emits dataChanged. They can also come from a given list, which drops the source link.
 * showValue selects the entry whose key matches the field, and chosen writes the activated entry's
 * key. fill rebuilds the entries with signals blocked, then calls refresh.
 */
#include "widgets/lookupcombobinding.h"

#include "datastore/table.h"

#include "widgets/tablefields.h"
#include "widgets/tablemodel.h"

#include <QComboBox>
#include <QSet>

#include <QScopedValueRollback>

namespace mw {

LookupComboBinding::LookupComboBinding(QComboBox* combo, TTable* table, const QString& fieldName, ErrorSink onError)
    : FieldBinding(table, fieldName, combo, std::move(onError))
    , m_combo(combo)
{
    // activated fires only on the user's choice, never on setCurrentIndex, so showing a value
    // writes nothing.
    connect(combo, &QComboBox::activated, this, &LookupComboBinding::chosen);
    start();
}

void LookupComboBinding::setSource(TTable* source, const QString& keyField, const QString& displayField)
{
    checkedField(source, keyField);
    if (!displayField.isEmpty())
        checkedField(source, displayField);
    // The old source's connection goes first, so only one table triggers reloads.
    disconnect(m_sourceConnection);
    m_source = source;
    m_keyField = keyField;
    m_displayField = displayField;
    m_sourceConnection = connect(source, &TTable::dataChanged, this, &LookupComboBinding::reloadItems);
    reloadItems();
}

void LookupComboBinding::setItems(const QVector<LookupItem>& items)
{
    disconnect(m_sourceConnection);
    m_source = nullptr;
    fill(items);
}

void LookupComboBinding::setItems(const QStringList& keys)
{
    QVector<LookupItem> items;
    for (const QString& k : keys)
        items << LookupItem{k, k};
    setItems(items);
}

void LookupComboBinding::reloadItems()
{
    if (!m_source)
        return;
    QVector<LookupItem> items;
    if (m_source->active()) {
        const int keyIndex = m_source->fieldIndex(m_keyField);
        // With no display field, the key column is also the shown text.
        const int textIndex = m_displayField.isEmpty() ? keyIndex : m_source->fieldIndex(m_displayField);
        const FieldKind keyKind = m_source->fieldKind(keyIndex);
        const FieldKind textKind = m_source->fieldKind(textIndex);
        // Blank keys and repeated keys are skipped, and the first row with a key gives its text.
        // For example, keys A, A and '' yield one entry.
        QSet<QString> seen;
        constexpr int Page = 500;
        try {
            // Rows are read 500 at a time, and a page shorter than 500 is the last one. For
            // example, 1200 rows are read as 500, 500 and 200, while exactly 1000 rows take a
            // third, empty read.
            for (qint64 offset = 0;; offset += Page) {
                const QVector<Row> rows = m_source->rows(offset, Page);
                for (const Row& r : rows) {
                    const QString key = TableModel::displayText(r.values.value(keyIndex), keyKind);
                    if (key.isEmpty() || seen.contains(key))
                        continue;
                    seen.insert(key);
                    // The shown text is formatted, but the key stays the raw stored value, so
                    // writing it puts back what the source holds.
                    items << LookupItem{TableModel::displayText(r.values.value(textIndex), textKind),
                                        r.values.value(keyIndex)};
                }
                if (rows.size() < Page)
                    break;
            }
        } catch (const DbError& e) {
            // On a read failure the error is reported, and the list is still filled with the rows
            // read before it.
            reportTo(nullptr, e.message());
        }
    }
    fill(items);
}

void LookupComboBinding::fill(const QVector<LookupItem>& items)
{
    {
        // Blocked so that clearing and adding emit no index changes while the list is half built.
        const QSignalBlocker block(m_combo);
        m_combo->clear();
        for (const LookupItem& item : items)
            m_combo->addItem(item.text, item.key);
    }
    refresh();
}

void LookupComboBinding::showValue()
{
    const QSignalBlocker block(m_combo);
    const QVariant key = hasRecord() ? field().value() : QVariant();
    int found = -1;
    for (int i = 0; i < m_combo->count() && found < 0; ++i)
        if (sameKey(m_combo->itemData(i), key))
            found = i;
    // A key that is not among the entries shows as edit text with no entry selected in an editable
    // box. Otherwise index -1 leaves the box blank.
    if (found < 0 && !key.isNull() && m_combo->isEditable()) {
        m_combo->setCurrentIndex(-1);
        m_combo->setEditText(field().asString());
        return;
    }
    m_combo->setCurrentIndex(found);
}

void LookupComboBinding::applyReadOnly(bool readOnly, bool disabled)
{
    // A drop-down list has no read-only state of its own.
    m_combo->setEnabled(!readOnly && !disabled);
}

void LookupComboBinding::chosen(int index)
{
    if (busy() || index < 0)
        return;
    // A choice that may not be written is dropped, and show() runs instead.
    if (!writable()) {
        show();
        return;
    }
    const QVariant key = m_combo->itemData(index);
    // Choosing the entry already stored writes nothing.
    if (hasRecord() && sameKey(key, field().value()))
        return;
    write(key);
}

} // namespace mw
