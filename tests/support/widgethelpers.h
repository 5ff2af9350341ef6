#pragma once
// Small helpers of the window tests: a list of strings from literals, the texts a combo
// box or a list widget shows, and the help file the program ships (docs/Merrowind.hlp),
// copied where a test wants the program to find it.
//
//   EXPECT_EQ(mwtest::itemsOf(box), mwtest::strings({"Nursing", "Parks"}));
//   ASSERT_TRUE(mwtest::copyHelpFile(dir.path()));

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QString>
#include <QStringList>

#include <initializer_list>

#ifndef MW_SHIPPED_HELP_FILE
#error "MW_SHIPPED_HELP_FILE must name docs/Merrowind.hlp (the window tests' support library defines it)"
#endif

namespace mwtest {

inline QStringList strings(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out << QLatin1String(s);
    return out;
}

inline QStringList itemsOf(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

inline QStringList itemsOf(const QListWidget* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->item(i)->text();
    return out;
}

// The help file in the source tree's docs/.
inline QString shippedHelpFile() { return QStringLiteral(MW_SHIPPED_HELP_FILE); }

// Copies the shipped help file into dir under its own name, the one the program looks for
// in its working directory; false when that fails.
inline bool copyHelpFile(const QString& dir)
{
    const QString file = shippedHelpFile();
    return QFile::copy(file, QDir(dir).filePath(QFileInfo(file).fileName()));
}

} // namespace mwtest
