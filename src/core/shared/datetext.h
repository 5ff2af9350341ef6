#pragma once
// A day as the program writes it for people and for the HR system's files:
// mm/dd/yyyy ("05/11/2026"), an invalid date as an empty text; and read back.

#include <QDate>
#include <QString>

namespace mw {

inline QString dateText(const QDate& day) { return day.toString(QStringLiteral("MM/dd/yyyy")); }

// A day written mm/dd/yyyy (blanks around it ignored); an invalid date for anything else.
inline QDate dateFromText(const QString& text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("MM/dd/yyyy"));
}

} // namespace mw
