// File information: the counts are the tables' records, every main table has storage
// of its own on either backend, the documents' total passes 4 GB without wrapping,
// and the texts round to thousands of bytes.

#include "access/fileinformation.h"

#include "dbfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace mw;

namespace {

class FileInformationTest : public mwtest::DemoStoreTest
{
};

void writeFile(const QString& path, qint64 size)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_TRUE(f.resize(size)) << path.toStdString(); // sparse: no disk spent
}

} // namespace

TEST_P(FileInformationTest, CountsAreTheRecordsAndEachTableHasStorage)
{
    const QList<TableInformation> tables = tableInformation(data->database());
    ASSERT_EQ(tables.size(), 4);
    for (const TableInformation& t : tables) {
        const QString sqlName = Schema::table(t.table).sqlName;
        SCOPED_TRACE(sqlName.toStdString());
        EXPECT_EQ(t.records, scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlName)).toLongLong());
        EXPECT_GT(t.bytes, 0);
    }
    EXPECT_GT(tables[0].records, 0) << "the demo data has applicants";
}

MW_INSTANTIATE_BACKENDS(FileInformationTest);

TEST(ScannedDocumentsTest, CountsTheDocumentsAndTotalsPast4GB)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 threeGB = 3'000'000'000LL;
    writeFile(dir.filePath(QStringLiteral("000001.pdf")), threeGB);
    writeFile(dir.filePath(QStringLiteral("000002.PDF")), threeGB);
    writeFile(dir.filePath(QStringLiteral("000003.pdf")), 1499);
    writeFile(dir.filePath(QStringLiteral("000004.txt")), 5000);       // another extension
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("000005.pdf"))); // a directory

    const DocumentInformation docs = scannedDocuments(dir.path() + QLatin1Char('/'), QStringLiteral(" pdf "));
    EXPECT_EQ(docs.files, 3);
    EXPECT_EQ(docs.bytes, 2 * threeGB + 1499);
    EXPECT_EQ(sizeText(docs.bytes), "6,000,001 K Bytes");

    const DocumentInformation none = scannedDocuments(dir.filePath(QStringLiteral("missing/")), QStringLiteral("pdf"));
    EXPECT_EQ(none.files, 0);
    EXPECT_EQ(none.bytes, 0);
}

TEST(FileInformationTextTest, CountsAndThousandsOfBytes)
{
    const struct
    {
        qint64 value;
        const char* count;
        const char* size;
    } cases[] = {
        {0, "0", "0 K Bytes"},
        {499, "499", "0 K Bytes"},
        {1499, "1,499", "1 K Bytes"},
        {2600, "2,600", "3 K Bytes"},
        {1234567, "1,234,567", "1,235 K Bytes"},
        {5'000'000'000LL, "5,000,000,000", "5,000,000 K Bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(countText(c.value), QLatin1String(c.count));
        EXPECT_EQ(sizeText(c.value), QLatin1String(c.size));
    }
}
