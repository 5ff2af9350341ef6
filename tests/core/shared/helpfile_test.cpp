// The help file is taken from the first of its places that holds it, and when none
// does the Help menu's text says where it was looked for.

#include "shared/helpfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mw;

namespace {

bool touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("<html></html>") > 0;
}

} // namespace

TEST(HelpFile, TheFirstPlaceHoldingTheFileWinsAndOnlyAFileThereCounts)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir dir(root.path());
    for (const char* sub : {"db", "work", "work/sub"})
        ASSERT_TRUE(dir.mkpath(QLatin1String(sub)));
    const QString db = dir.filePath(QStringLiteral("db"));
    const QString work = dir.filePath(QStringLiteral("work"));
    const QList<HelpPlace> places = {{QStringLiteral("beside the database"), db},
                                     {QStringLiteral("in the working directory"), work}};

    EXPECT_EQ(locateHelpFile(places), QString());
    EXPECT_EQ(
        helpMissingText(places),
        QStringLiteral("No help: Merrowind.hlp is not beside the database (%1) nor in the working directory (%2).")
            .arg(QDir::toNativeSeparators(db), QDir::toNativeSeparators(work)));

    ASSERT_TRUE(dir.mkpath(QStringLiteral("db/Merrowind.hlp"))); // a folder of that name is no help file
    ASSERT_TRUE(touch(dir.filePath(QStringLiteral("work/sub/Merrowind.hlp"))));
    EXPECT_EQ(locateHelpFile(places), QString());

    ASSERT_TRUE(touch(dir.filePath(QStringLiteral("work/Merrowind.hlp"))));
    EXPECT_EQ(locateHelpFile(places), dir.filePath(QStringLiteral("work/Merrowind.hlp")));

    ASSERT_TRUE(QDir(db).rmdir(QStringLiteral("Merrowind.hlp")));
    ASSERT_TRUE(touch(dir.filePath(QStringLiteral("db/Merrowind.hlp"))));
    EXPECT_EQ(locateHelpFile(places), dir.filePath(QStringLiteral("db/Merrowind.hlp"))) << "beside the database first";
}

// A database on a server has no folder: its place is left out, not looked in.
TEST(HelpFile, APlaceWithoutAFolderIsLeftOut)
{
    const QList<HelpPlace> places = {{QStringLiteral("beside the database"), QString()},
                                     {QStringLiteral("in the working directory"), QStringLiteral("/nowhere/x")}};
    EXPECT_EQ(locateHelpFile(places), QString());
    EXPECT_EQ(helpMissingText(places),
              QStringLiteral("No help: Merrowind.hlp is not in the working directory (/nowhere/x)."));
    EXPECT_EQ(helpMissingText({}), QStringLiteral("No help: there is no place to look for Merrowind.hlp."));
}
