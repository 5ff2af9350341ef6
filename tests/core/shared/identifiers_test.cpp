// The identifier rule, escaping for messages and paths kept inside a directory.

#include "shared/identifiers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mw;

TEST(IdentifierRule, RefusesWhatWouldLeaveADirectory)
{
    struct Case
    {
        QString value;
        bool safe;
    };
    // Empty is accepted here; "a..b" is refused for its "..", even with no separator; NUL, tab,
    // ESC and the C1 control U+0085 are refused like separators.
    const Case cases[] = {
        {QStringLiteral("000123"), true},
        {QStringLiteral("AB-12 x.y"), true},
        {QString(), true}, // emptiness is the callers' rule
        {QStringLiteral("../etc/passwd"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("a..b"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("/abs"), false},
        {QString(QStringLiteral("ab")) + QChar(0) + QStringLiteral("c"), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("\x1b[31mred"), false},
        {QString(QChar(0x85)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSafeIdentifier(c.value), c.safe) << c.value.toStdString();
    // "../x" holds both a separator and "..", and the separator fault is the one reported.
    EXPECT_EQ(identifierFault(QStringLiteral("../x")), QStringLiteral("contains a path separator"));
    EXPECT_EQ(identifierFault(QStringLiteral("x..")), QStringLiteral("contains \"..\""));
}

TEST(IdentifierRule, PrintableTextEscapesControlCharacters)
{
    EXPECT_EQ(printableText(QStringLiteral("plain text")), QStringLiteral("plain text"));
    EXPECT_EQ(printableText(QStringLiteral("\x1b[2Ja\tb\r\n")), QStringLiteral("\\x1b[2Ja\\tb\\r\\n"));
    EXPECT_EQ(printableText(QString(QChar(0)) + QStringLiteral("\\")), QStringLiteral("\\x00\\\\"));
}

TEST(IdentifierRule, PathInsideFollowsLinksOnlyWithinTheDirectory)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString docs = root.filePath(QStringLiteral("docs"));
    ASSERT_TRUE(QDir().mkpath(docs + QStringLiteral("/sub")));
    auto write = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    write(docs + QStringLiteral("/1.pdf"));
    write(root.filePath(QStringLiteral("secret.pdf")));
    ASSERT_TRUE(QFile::link(docs + QStringLiteral("/1.pdf"), docs + QStringLiteral("/2.pdf")));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("secret.pdf")), docs + QStringLiteral("/3.pdf")));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("gone.pdf")), docs + QStringLiteral("/4.pdf")));

    // The result is the directory joined with the name, and it comes back for a file that does not
    // exist yet (new.pdf).
    EXPECT_EQ(pathInside(docs, QStringLiteral("1.pdf")), docs + QStringLiteral("/1.pdf"));
    EXPECT_EQ(pathInside(docs, QStringLiteral("2.pdf")), docs + QStringLiteral("/2.pdf")); // link inside
    EXPECT_EQ(pathInside(docs, QStringLiteral("new.pdf")), docs + QStringLiteral("/new.pdf"));
    // A trailing slash on the directory gives no doubled slash.
    EXPECT_EQ(pathInside(docs + QStringLiteral("/"), QStringLiteral("1.pdf")), docs + QStringLiteral("/1.pdf"));
    // The secret file exists, but its link leads out of the directory, so the result is empty.
    EXPECT_TRUE(pathInside(docs, QStringLiteral("3.pdf")).isEmpty()); // link out of the directory
    EXPECT_TRUE(pathInside(docs, QStringLiteral("4.pdf")).isEmpty()); // dangling link
    EXPECT_TRUE(pathInside(docs, QStringLiteral("../secret.pdf")).isEmpty());
    EXPECT_TRUE(pathInside(docs, QStringLiteral("..")).isEmpty());
    // The path would land inside the directory, yet ".." in the name is refused anyway.
    EXPECT_TRUE(pathInside(docs, QStringLiteral("sub/../1.pdf")).isEmpty());
    // A directory that does not exist gives an empty result even for a plain name.
    EXPECT_TRUE(pathInside(root.filePath(QStringLiteral("missing")), QStringLiteral("1.pdf")).isEmpty());
}
