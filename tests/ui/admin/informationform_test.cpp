// File Information on the demonstration data: each row shows the table's records and
// its storage, and the documents' row fills once the listing off the window's thread
// has ended, with the count and total size of the documents in the directory.

#include "admin/informationform.h"

#include "common/helpsystem.h"
#include "dbfixture.h"
#include "findchild.h"
#include "waitfor.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace mw;
using mwtest::child;

namespace {

class InformationFormTest : public mwtest::DemoStoreTest
{
protected:
    HelpSystem help{QString()};
};

} // namespace

TEST_P(InformationFormTest, ShowsTheTablesAndTheDocuments)
{
    const QString dir = useScanDirectory();
    for (const auto& [name, size] : {std::pair{"000001.pdf", 1499}, {"000002.pdf", 2600}, {"000003.doc", 9000}}) {
        QFile f(dir + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }

    TInformationForm form(*data, help);
    EXPECT_EQ(form.windowTitle(), "File Information");
    EXPECT_EQ(child<QLabel>(&form, "DocumentsCountLabel")->text(), "Searching");
    form.show();

    const struct
    {
        const char* row;
        const char* table;
    } rows[] = {
        {"Applicants", "applicants"},
        {"Applications", "applications"},
        {"Requisitions", "requisitions"},
        {"EMail", "dept_contacts"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        const qint64 records =
            scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(r.table))).toLongLong();
        const QByteArray row(r.row);
        EXPECT_EQ(child<QLabel>(&form, (row + "CountLabel").constData())->text(), countText(records));
        EXPECT_TRUE(child<QLabel>(&form, (row + "SizeLabel").constData())->text().endsWith(QLatin1String(" K Bytes")));
    }
    EXPECT_TRUE(mwtest::waitForValue([&] { return child<QLabel>(&form, "DocumentsCountLabel")->text(); },
                                     QStringLiteral("2"), "the count of documents"));
    EXPECT_EQ(child<QLabel>(&form, "DocumentsSizeLabel")->text(), "4 K Bytes");

    child<QPushButton>(&form, "OKB")->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

MW_INSTANTIATE_BACKENDS(InformationFormTest);
