// The one listing of the documents' directory that the scan, the purge and the scan
// reports share: what counts as a document under each option, and a directory that
// cannot be listed.

#include "shared/documentlisting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

using namespace mw;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QStringList idsOf(const DocumentListing& listing)
{
    QStringList ids;
    for (const DocumentEntry& d : listing.documents)
        ids << d.id;
    return ids;
}

} // namespace

TEST(DocumentListing, WhatCountsAsADocumentUnderEachOption)
{
    QTemporaryDir docs;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(docs.isValid() && elsewhere.isValid());
    const QString d = docs.path() + QLatin1Char('/');
    writeFile(d + QStringLiteral("00000003.pdf"), "abc");
    writeFile(d + QStringLiteral("00000001.PDF"), "abcde"); // the extension in another case
    writeFile(d + QStringLiteral("00000009.txt"), "x");     // another extension
    writeFile(d + QStringLiteral(".pdf"), "x");             // no identifier
    ASSERT_TRUE(QDir().mkdir(d + QStringLiteral("00000002.pdf")));
    writeFile(elsewhere.filePath(QStringLiteral("target.pdf")), "1234567");
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("target.pdf")), d + QStringLiteral("00000004.pdf")));
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("gone.pdf")), d + QStringLiteral("00000005.pdf")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), d + QStringLiteral("00000006.Pdf")));

    using Detail = ListingOptions::Detail;
    using Links = ListingOptions::Links;
    const struct
    {
        const char* name;
        ListingOptions options;
        QStringList ids; // in file-name order
    } cases[] = {
        // Names alone: every entry but a directory, links whatever they name.
        {"names, links followed",
         {Detail::Names, Links::Follow, true},
         {QStringLiteral("00000001"), QStringLiteral("00000003"), QStringLiteral("00000004"),
          QStringLiteral("00000005"), QStringLiteral("00000006")}},
        {"names, links not followed",
         {Detail::Names, Links::DoNotFollow, true},
         {QStringLiteral("00000001"), QStringLiteral("00000003")}},
        // Looked at: regular files, a link only to one and only when followed.
        {"sizes, links followed",
         {Detail::SizesAndDates, Links::Follow, true},
         {QStringLiteral("00000001"), QStringLiteral("00000003"), QStringLiteral("00000004")}},
        {"sizes, links not followed",
         {Detail::SizesAndDates, Links::DoNotFollow, true},
         {QStringLiteral("00000001"), QStringLiteral("00000003")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentListing listing = DocumentListing::list(docs.path(), QStringLiteral("pdf"), c.options);
        EXPECT_TRUE(listing.error.isEmpty()) << listing.error.toStdString();
        EXPECT_EQ(idsOf(listing), c.ids);
    }

    // What a listing that looks at the files knows of each: the name as on disk,
    // its bytes, the size and the time, the link's target's when followed.
    const DocumentListing looked = DocumentListing::list(docs.path(), QStringLiteral("pdf"));
    ASSERT_EQ(looked.documents.size(), 3);
    const DocumentEntry& upper = looked.documents.at(0);
    EXPECT_EQ(upper.fileName, QStringLiteral("00000001.PDF"));
    EXPECT_EQ(upper.name, QByteArray("00000001.PDF"));
    EXPECT_EQ(upper.size, 5);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(d + QStringLiteral("00000001.PDF")).constData(), &st), 0);
    EXPECT_EQ(upper.modified, QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec));
    EXPECT_EQ(looked.documents.at(2).size, 7);
    const DocumentListing names = DocumentListing::list(docs.path(), QStringLiteral("pdf"), {.detail = Detail::Names});
    EXPECT_EQ(names.documents.at(0).size, 0);
    EXPECT_FALSE(names.documents.at(0).modified.isValid());
}

TEST(DocumentListing, ADirectoryThatCannotBeListedGivesItsErrorAndNothingElse)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString missing = parent.filePath(QStringLiteral("scans"));
    const DocumentListing listing = DocumentListing::list(missing, QStringLiteral("pdf"));
    EXPECT_TRUE(listing.documents.isEmpty());
    EXPECT_EQ(listing.errorNumber, ENOENT);
    EXPECT_EQ(listing.error, QStringLiteral("The directory of the scanned applications, %1, cannot be listed: No such "
                                            "file or directory.")
                                 .arg(QDir::toNativeSeparators(missing)));

    DocumentDirectory dir(missing);
    EXPECT_FALSE(dir.isOpen());
    EXPECT_EQ(dir.fd(), -1);
    EXPECT_EQ(dir.openErrorNumber(), ENOENT);
    EXPECT_EQ(dir.list(QStringLiteral("pdf")).error, listing.error);
}

// The directory held open lists from its start each time, and its descriptor names
// the directory that was listed, even after the path names another.
TEST(DocumentListing, AnOpenDirectoryIsListedAndReachedThroughItsDescriptor)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString path = parent.filePath(QStringLiteral("scans"));
    ASSERT_TRUE(QDir().mkdir(path));
    writeFile(path + QStringLiteral("/00000001.pdf"), "a");
    DocumentDirectory dir(path);
    ASSERT_TRUE(dir.isOpen());
    EXPECT_EQ(idsOf(dir.list(QStringLiteral("pdf"))), QStringList{QStringLiteral("00000001")});
    EXPECT_EQ(idsOf(dir.list(QStringLiteral("pdf"))), QStringList{QStringLiteral("00000001")});

    ASSERT_TRUE(QDir().rename(path, parent.filePath(QStringLiteral("moved"))));
    ASSERT_TRUE(QDir().mkdir(path));
    writeFile(path + QStringLiteral("/00000002.pdf"), "b");
    struct stat st
    {
    };
    EXPECT_EQ(::fstatat(dir.fd(), "00000001.pdf", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_NE(::fstatat(dir.fd(), "00000002.pdf", &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(idsOf(dir.list(QStringLiteral("pdf"))), QStringList{QStringLiteral("00000001")});
}
