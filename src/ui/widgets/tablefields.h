#pragma once
// What the data-aware controls ask of a table component: whether it is being edited,
// a field's index (raising DbError naming a field the table does not have), and
// whether two values are the same key.

#include "datastore/table.h"
#include "widgets/errorsink.h"

#include <QString>
#include <QVariant>

namespace mw {

inline bool isEditing(const TTable* t)
{
    return t && (t->state() == DataSetState::Edit || t->state() == DataSetState::Insert);
}

inline int checkedField(const TTable* t, const QString& name)
{
    if (!t)
        throw DbError(QStringLiteral("No table for field '%1'").arg(name));
    const int i = t->fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(t->tableName(), name));
    return i;
}

// Keys compare by their text, so a number and its digits are the same key.
inline bool sameKey(const QVariant& a, const QVariant& b)
{
    const bool aNull = a.isNull() || a.toString().isEmpty();
    const bool bNull = b.isNull() || b.toString().isEmpty();
    if (aNull || bNull)
        return aNull == bNull;
    return a.toString() == b.toString();
}

} // namespace mw
