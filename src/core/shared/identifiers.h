#pragma once
// The rule every applicant identifier and requisition number obeys wherever it
// comes in (the import, a window, the command line, the database's own rules),
// because both become file and directory names: no path separator ("/" or "\"),
// no "..", no NUL or other control character. And text from outside made safe to
// show: control characters written as escapes.

#include <QString>
#include <QStringView>

namespace mw {

// Why value cannot be an identifier or a requisition number under this rule, as
// the end of a sentence ("contains a path separator"); empty when it can. The
// length and the blanks are the callers' own rules.
QString identifierFault(QStringView value);
inline bool isSafeIdentifier(QStringView value) { return identifierFault(value).isEmpty(); }

// text with every control character (below U+0020, U+007F, and the C1 controls)
// written as a C escape ("\n", "\t", "\x1b"), and every backslash doubled, so that
// a value from outside can be quoted in a message or on a terminal as it is.
QString printableText(QStringView text);

// text as a terminal may show it: every control character but the line end and the
// tab written as a C escape ("\x1b", "\r"), so that a stored name, a title or a
// server's reply can neither move the cursor nor recolour or clear the screen.
QString terminalText(QStringView text);

// The path of name inside directory when name is a plain file name (no separator,
// not "." or "..", no control character) and the path, links followed, stays
// inside the directory's own resolved path; empty otherwise. A path that does not
// exist yet is judged by its directory.
QString pathInside(const QString& directory, const QString& name);

} // namespace mw
