// `merrowind run report` as a real process without a display: the PDF it writes
// read back with pdftotext and pdfinfo, and the command lines it refuses.

#include "dbfixture.h"
#include "pdftext.h"
#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace mw;
using mwtest::Ran;

// Runs the `run report` command against the backend's test database, with three applicants
// inserted so that the report has rows to sort, an empty date and dates to format.
class ReportCommandTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // A skipped backend or a failed base setup leaves no usable database, so no rows are
        // inserted.
        if (IsSkipped() || HasFatalFailure())
            return;
        useScanDirectory();
        // Rows go in as 3, 1, 2, so the report's order of 1, 2, 3 shows that it sorts by ID.
        // Abbott's empty expiry date gives a row with no date column. The stored dates 2027-02-28
        // and 2027-01-31 must come back as 02/28/2027 and 01/31/2027.
        const char* rows[][3] = {{"00000003", "Zeller, Ann", "2027-01-31"},
                                 {"00000001", "Abbott, Bo", ""},
                                 {"00000002", "Moss, Cy", "2027-02-28"}};
        for (auto& r : rows)
            sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, RIF, RIFExpires) VALUES (?, ?, 1, ?)"),
                {QLatin1String(r[0]), QLatin1String(r[1]), QLatin1String(r[2])});
    }
    // Every report command gets --database appended after its own arguments, and runs with the
    // scratch directory as its working directory.
    Ran run(const QStringList& args)
    {
        return mwtest::runProgram(
            QStringList{QStringLiteral("run"), QStringLiteral("report")} + args +
                QStringList{QStringLiteral("--database"), mwtest::databaseArgument(m_testDb->location())},
            m_testDb->scratchDir(), mwtest::programEnvironment());
    }
    QString out(const char* name) const { return m_testDb->scratchDir() + QLatin1Char('/') + QLatin1String(name); }
};

TEST_P(ReportCommandTest, WritesTheReportAsAPdfWithoutADisplay)
{
    const Ran r = run({QStringLiteral("rif"), QStringLiteral("--pdf"), out("rif.pdf")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // "3 lines" counts the three applicant rows, all on one page.
    EXPECT_EQ(r.out, QStringLiteral("Report Saved: %1 (1 page, 3 lines)\n").arg(out("rif.pdf")));
    const QList<QStringList> pages = mwtest::pdfPages(out("rif.pdf"));
    ASSERT_EQ(pages.size(), 1);
    // The page's first line is left out of the comparison. The expected lines join the columns
    // with '|', in ID order, not in insertion order.
    EXPECT_EQ(pages.at(0).mid(1),
              (QStringList{QStringLiteral("Merrowind Report|Page 1"), QStringLiteral("RIF Report"),
                           QStringLiteral("ID Number|Name|RIF Expires On|Veteran"),
                           QStringLiteral("00000001|Abbott, Bo"), QStringLiteral("00000002|Moss, Cy|02/28/2027"),
                           QStringLiteral("00000003|Zeller, Ann|01/31/2027")}));
    EXPECT_EQ(mwtest::pdfTitle(out("rif.pdf")), QStringLiteral("Merrowind RIF Report"));
}

TEST_P(ReportCommandTest, RefusesWhatMakesNoSenseAndSaysWhenThereIsNothingToReport)
{
    const struct
    {
        QStringList args;
        int status;
        const char* says;
    } cases[] = {
        {{QStringLiteral("payroll"), QStringLiteral("--pdf"), QStringLiteral("x.pdf")},
         1,
         "unknown report \"payroll\"\nusage: merrowind run report NAME [REQ | MM/DD/YYYY] --pdf FILE"},
        {{QStringLiteral("rif")}, 1, "give the file to write with --pdf FILE"},
        {{QStringLiteral("requisition"), QStringLiteral("--pdf"), QStringLiteral("x.pdf")},
         1,
         "requisition needs the requisition's number"},
        {{QStringLiteral("requisition"), QStringLiteral("R9"), QStringLiteral("--pdf"), QStringLiteral("x.pdf")},
         1,
         "Requisition R9 Was Not Found."},
        {{QStringLiteral("scan-activity"), QStringLiteral("2026-11-05"), QStringLiteral("--pdf"),
          QStringLiteral("x.pdf")},
         1,
         "\"2026-11-05\" Is Not A Date (mm/dd/yyyy)."},
        {{QStringLiteral("no-applicants"), QStringLiteral("--pdf"), QStringLiteral("x.pdf")},
         0,
         "There are no scanned applications: no report was made."},
    };
    // Each case checks the exit status and the message. The no-applicants case exits 0 yet still
    // must leave x.pdf unwritten, as the check after the loop requires for every case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const Ran r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        // The message is looked for in both streams together, since a refusal and the status-0
        // notice need not go to the same one.
        EXPECT_TRUE((r.err + r.out).contains(QLatin1String(c.says))) << (r.err + r.out).toStdString();
    }
    EXPECT_FALSE(QFile::exists(out("x.pdf")));
}

// Whatever stands at the path and is not a regular file stays as it was.
TEST_P(ReportCommandTest, WritesOnlyWhereNothingOrARegularFileIs)
{
    // Three things that are not regular files now stand at output paths: a FIFO, a directory, and
    // a symbolic link to a file that holds "kept".
    ASSERT_EQ(::mkfifo(QFile::encodeName(out("fifo.pdf")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkdir(out("dir.pdf")));
    QFile target(out("target.txt"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("kept");
    target.close();
    ASSERT_TRUE(QFile::link(out("target.txt"), out("link.pdf")));
    const struct
    {
        const char* name;
        const char* why;
    } cases[] = {
        {"fifo.pdf", "is not a regular file"}, {"dir.pdf", "is a directory"}, {"link.pdf", "is a symbolic link"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran r = run({QStringLiteral("rif"), QStringLiteral("--pdf"), out(c.name)});
        EXPECT_EQ(r.status, 1);
        // The path appears twice in the expected message, once after "as" and once before the
        // reason, because %1 is used twice.
        EXPECT_TRUE(r.err.contains(
            QStringLiteral("The report could not be saved as %1: %1 %2").arg(out(c.name), QLatin1String(c.why))))
            << r.err.toStdString();
    }
    EXPECT_EQ(QFileInfo(out("fifo.pdf")).isFile(), false);
    EXPECT_TRUE(QFileInfo(out("dir.pdf")).isDir());
    EXPECT_TRUE(QFileInfo(out("link.pdf")).isSymLink());
    // "kept" still being in the link's target shows that the link was refused, not written
    // through.
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "kept");
    // A regular file is replaced.
    const Ran r = run({QStringLiteral("rif"), QStringLiteral("--pdf"), out("target.txt")});
    // A regular file is overwritten even with a .txt name, and the result must read back as one
    // PDF page.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(mwtest::pdfPages(out("target.txt")).size(), 1);
}

MW_INSTANTIATE_BACKENDS(ReportCommandTest);
