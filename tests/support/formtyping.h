#pragma once
// The round trip of a record form in tests: a value typed into a bound control as a
// user would (the text selected and typed over; a day as mm/dd/yyyy), and a stored
// column compared with what was typed, by the value's type.

#include "datastore/table.h"
#include "widgets/dateedit.h"

#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

namespace mwtest {

inline void typeInto(QWidget* control, const QVariant& value)
{
    const QString text =
        value.typeId() == QMetaType::QDate ? value.toDate().toString(QStringLiteral("MM/dd/yyyy")) : value.toString();
    if (auto* date = qobject_cast<mw::DateEdit*>(control)) {
        date->lineEdit()->setFocus();
        date->lineEdit()->selectAll();
        QTest::keyClicks(date->lineEdit(), text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        memo->setFocus();
        memo->selectAll();
        QTest::keyClicks(memo, text);
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
    } else {
        ADD_FAILURE() << "no way to type into " << (control ? control->objectName().toStdString() : "nothing");
    }
}

// Whether the stored column holds what was typed (a day, a flag, or text).
inline void expectStored(const QVariant& stored, const QVariant& typed, const QString& field)
{
    if (typed.typeId() == QMetaType::QDate)
        EXPECT_EQ(mw::TTable::fromStorage(stored, mw::FieldKind::Date).toDate(), typed.toDate()) << field.toStdString();
    else if (typed.typeId() == QMetaType::Bool)
        EXPECT_EQ(stored.toBool(), typed.toBool()) << field.toStdString();
    else
        EXPECT_EQ(stored.toString(), typed.toString()) << field.toStdString();
}

} // namespace mwtest
