/*
 * Checks identifiers against the file-name rule, escapes control characters for messages and
 * terminals, and resolves a name inside a directory without letting it lead outside. All of them
 * share isControl, which counts the C0 controls, DEL and U+0080..U+009F as control characters.
 */
#include "shared/identifiers.h"

#include <QDir>
#include <QFileInfo>

namespace mw {

namespace {

bool isControl(char16_t c) { return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0); }

} // namespace

QString identifierFault(QStringView value)
{
    for (const QChar c : value) {
        // NUL is tested first so that it gets its own wording, though isControl would also catch
        // it.
        if (c == QChar(0))
            return QStringLiteral("contains a NUL character");
        if (isControl(c.unicode()))
            return QStringLiteral("contains a control character");
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return QStringLiteral("contains a path separator");
    }
    // Any "..", even inside a name such as "a..b", is refused.
    if (value.contains(QLatin1String("..")))
        return QStringLiteral("contains \"..\"");
    return {};
}

QString printableText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Backslashes are doubled so that one in the input cannot pass for an escape made here.
        if (u == u'\\')
            out += QLatin1String("\\\\");
        else if (!isControl(u))
            out += c;
        else if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u == u'\t')
            out += QLatin1String("\\t");
        else
            out += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString terminalText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isControl(u) || u == u'\n' || u == u'\t')
            out += c;
        else if (u == u'\r')
            out += QLatin1String("\\r");
        else
            out += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString pathInside(const QString& directory, const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return {};
    for (const QChar c : name)
        if (isControl(c.unicode()))
            return {};
    const QString dir = directory.isEmpty() ? QDir::currentPath() : directory;
    // An empty canonical path means the directory does not exist, so nothing can be inside it.
    const QString root = QFileInfo(dir).canonicalFilePath();
    if (root.isEmpty())
        return {};
    const QString path = QDir(dir).filePath(name);
    const QFileInfo info(path);
    // A link, or a name that is one of the directory's own links, is judged by
    // where it ends up.
    const QString resolved = info.exists() || info.isSymLink() ? info.canonicalFilePath() : QString();
    if (info.exists() || info.isSymLink()) {
        if (resolved.isEmpty())
            return {};
        // The trailing separator keeps "/srv/hr2/x" from passing as inside "/srv/hr".
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (!resolved.startsWith(prefix))
            return {};
    }
    return path;
}

} // namespace mw
