// The Reports menu's reports on both backends, read back from their PDFs: which
// records each lists, in which order, with which texts; the requisition status
// report's caption block; the scan reports against a real directory with the
// names that trip a careless reader.

#include "datedfile.h"
#include "dbfixture.h"
#include "pdftext.h"
#include "scriptedtalk.h"
#include "tmpdirscope.h"

#include "reports/reportset.h"
#include "shared/clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace mw;
using mwtest::ScriptedTalk;

namespace {

// The print time every report is made with; the header check below expects it back as "11/20/2026
// 9:30 AM".
const QDateTime kPrinted(QDate(2026, 11, 20), QTime(9, 30));
// A null QVariant of string type, bound as NULL for each flag a test leaves out.
const QVariant kNull = QVariant(QMetaType(QMetaType::QString));

} // namespace

// Each test runs once per backend, through the instantiation at the end of the file.
class ReportSetTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        // The base class goes first; a skipped backend or a failed base setup returns before any
        // directory is made.
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_out.isValid());
        ASSERT_TRUE(m_tmp.isValid());
        m_tmpdir = std::make_unique<mwtest::TmpDirScope>(m_tmp.path());
        // The scan tests write their documents under this path, so the scan reports read from it.
        m_scans.setPath(useScanDirectory());
    }
    void TearDown() override
    {
        // The scope is released before the base class tears down, the reverse of the order SetUp
        // built them in.
        m_tmpdir.reset();
        StoreTest::TearDown();
    }

    void applicant(const QString& id, const QString& name, const QVariantList& flags = {})
    {
        // flags: RIF, RIFExpires, VeteranPreference, NotRehire, NotRehireExpires, DoNotPurge, Comments, DateLoaded
        QVariantList values{id, name};
        // QList::value pads the flags to eight with kNull, so {1} gives RIF = 1 and NULL in the
        // other seven columns.
        for (int i = 0; i < 8; ++i)
            values << flags.value(i, kNull);
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, RIF, RIFExpires, VeteranPreference, NotRehire, "
                           "NotRehireExpires, DoNotPurge, Comments, DateLoaded) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            values);
    }
    void requisition(const QString& number, const QString& group, bool filled, bool marked, bool continuous,
                     const QString& web = QString())
    {
        // Title and department come from the number, e.g. "R3" gives "Title R3" and "Dept R3",
        // which the expected lines rely on.
        sql(QStringLiteral(
                "INSERT INTO requisitions (ReqNumber, JobPostingID, PositionTitle, Department, PositionFilled, "
                "PurgeReq, Continue, WebAddress) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {number, group, QStringLiteral("Title ") + number, QStringLiteral("Dept ") + number, filled, marked,
             continuous, web});
    }
    // The report's detail lines (after the headings), all pages; or the outcome when
    // no report was made.
    QStringList lines(const ReportRequest& request, QString* outcome = nullptr, QStringList* header = nullptr)
    {
        std::unique_ptr<Report> report;
        // Every report gets the fixed print time, so header dates do not depend on the clock.
        const OperationResult r = makeReport(*data, talk, request, kPrinted, report);
        if (outcome)
            *outcome = r.isFailed() ? r.error : r.outcomeName();
        // A declined or failed request makes no report, so there is no PDF to read.
        if (!r.isDone())
            return {};
        EXPECT_TRUE(report);
        // Each call writes the same file name, so only the last report is on disk.
        const QString file = m_out.filePath(QStringLiteral("report.pdf"));
        EXPECT_TRUE(report->writePdf(file, talk).isDone());
        QStringList out;
        const QList<QStringList> pages = mwtest::pdfPages(file);
        for (const QStringList& page : pages) {
            // The header ends with the headings: the line starting with the first heading.
            const QString first = report->definition().columns.value(0).heading;
            qsizetype at = 0;
            // When no line starts with the heading, at ends at page.size() and the page gives no
            // detail lines.
            while (at < page.size() && !page.at(at).startsWith(first))
                ++at;
            // Only the first page fills the header; later pages contribute detail lines only.
            if (header && header->isEmpty())
                *header = page.mid(0, at + 1);
            out << page.mid(at + 1);
        }
        return out;
    }

    ScriptedTalk talk;
    QTemporaryDir m_out;
    QDir m_scans;
    QTemporaryDir m_tmp;
    std::unique_ptr<mwtest::TmpDirScope> m_tmpdir;
};

TEST_P(ReportSetTest, EachListShowsItsRecordsInAFixedOrder)
{
    // The one date every expiry in this test uses, printed as 05/01/2027.
    const QDate d(2027, 5, 1);
    //            RIF   expires  vet    NR    NRexp  DNP   comment
    applicant(QStringLiteral("A3"), QStringLiteral("Baker, Ann"), {1, d, 0, 0, kNull, 0});
    // A1 shares its name with A3: the lists put it first, by ID, although it was added later; its
    // null RIF expiry leaves no text, so its RIF line has three fields.
    applicant(QStringLiteral("A1"), QStringLiteral("Baker, Ann"), {1, kNull, 1, 1, d, 1, QStringLiteral("keep her")});
    applicant(QStringLiteral("A2"), QStringLiteral("Adams, Bo"), {1, d, 1, 0, kNull, 0});
    // A4 has no RIF, so it is missing from the RIF list but present in the Veteran, Not Rehirable
    // and Do Not Purge lists.
    applicant(QStringLiteral("A4"), QStringLiteral("Cole, Cy"), {0, kNull, 1, 1, d, 1});
    // Requisitions are added out of number order; every requisition list below comes out by number
    // (R2 before R3, R1 before R4), not by group.
    requisition(QStringLiteral("R3"), QStringLiteral("NUR"), true, false, true, QStringLiteral("http://x/a/index.htm"));
    requisition(QStringLiteral("R1"), QStringLiteral("PARKS"), true, true, false);
    requisition(QStringLiteral("R2"), QStringLiteral("ADM"), true, false, true);
    // R4 is marked but not filled, so it appears only in the marked list.
    requisition(QStringLiteral("R4"), QStringLiteral("ADM"), false, true, false);

    const struct
    {
        ReportKind kind;
        QStringList expected;
    } cases[] = {
        {ReportKind::RIF,
         {QStringLiteral("A2|Adams, Bo|05/01/2027|True"), QStringLiteral("A1|Baker, Ann|True"),
          QStringLiteral("A3|Baker, Ann|05/01/2027|False")}},
        {ReportKind::Veteran,
         {QStringLiteral("A2|Adams, Bo|True|05/01/2027"), QStringLiteral("A1|Baker, Ann|True"),
          QStringLiteral("A4|Cole, Cy|False")}},
        {ReportKind::NotRehirable,
         {QStringLiteral("A1|Baker, Ann|05/01/2027|True|True"), QStringLiteral("A4|Cole, Cy|05/01/2027|True|False")}},
        {ReportKind::DoNotPurge, {QStringLiteral("A1|Baker, Ann|keep her"), QStringLiteral("A4|Cole, Cy")}},
        // Filled and marked: listed as marked only.
        {ReportKind::Filled, {QStringLiteral("ADM|R2|Title R2|Dept R2"), QStringLiteral("NUR|R3|Title R3|Dept R3")}},
        {ReportKind::MarkedForDeletion,
         {QStringLiteral("PARKS|R1|Title R1|Dept R1"), QStringLiteral("ADM|R4|Title R4|Dept R4")}},
        {ReportKind::Continuous,
         {QStringLiteral("ADM|R2|Title R2|Dept R2"), QStringLiteral("NUR|R3|Title R3|Dept R3|http://x/a/index.htm")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(reportName(c.kind).toStdString());
        // The request holds the kind, then a requisition number and a date, both left empty for
        // these lists.
        EXPECT_EQ(lines({c.kind, {}, {}}), c.expected);
    }

    QStringList header;
    // Only the header is wanted here; the detail lines were checked above.
    lines({ReportKind::RIF, {}, {}}, nullptr, &header);
    // The header is the printed time, the title with the page number, the report's name, and last
    // the headings line.
    EXPECT_EQ(header,
              (QStringList{QStringLiteral("11/20/2026 9:30 AM"), QStringLiteral("Merrowind Report|Page 1"),
                           QStringLiteral("RIF Report"), QStringLiteral("ID Number|Name|RIF Expires On|Veteran")}));
}

TEST_P(ReportSetTest, TheRequisitionStatusReportShowsItsRequisitionAndItsApplications)
{
    requisition(QStringLiteral("R1"), QStringLiteral("NUR"), true, false, false);
    requisition(QStringLiteral("R2"), QStringLiteral("NUR"), false, false, false);
    // Only R1 gets these flags, which come back as "Yes" in its caption block.
    sql(QStringLiteral("UPDATE requisitions SET ExemptPosition = 1, FinalSent = 1 WHERE ReqNumber = 'R1'"));
    applicant(QStringLiteral("A2"), QStringLiteral("Baker, Ann"), {0, kNull, 1});
    applicant(QStringLiteral("A1"), QStringLiteral("Baker, Ann"), {1});
    sql(QStringLiteral("UPDATE applicants SET Scanned = 1 WHERE ApplicantID = 'A1'"));
    // A1's application has no date sent; NULL flags leave their cells empty, so A1's line has no
    // date.
    sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Approved, Reviewed, SemtDate) VALUES "
                       "('R1', 'A2', 1, 1, '2026-11-05'), ('R1', 'A1', 0, 0, NULL)"));

    QStringList header;
    // Both applicants share a name and are listed by ID, A1 before A2, whatever order they were
    // added in.
    EXPECT_EQ(lines({ReportKind::Requisition, QStringLiteral("R1"), {}}, nullptr, &header),
              (QStringList{QStringLiteral("A1|Baker, Ann|False|False|True|True"),
                           QStringLiteral("A2|Baker, Ann|11/05/2026|True|True|True|False")}));
    EXPECT_EQ(
        header.mid(2),
        (QStringList{QStringLiteral("Job Requisition Status"),
                     QStringLiteral("Requisition: R1|Position Title: Title R1|Department: Dept R1"),
                     QStringLiteral("Exempt Position: Yes|Selection Criteria Sent: No|Underutilized: No"),
                     QStringLiteral("Position Filled: Yes|Delete Reqisition: No|Initital Forms Sent: No"),
                     QStringLiteral("Final Forms Sent: Yes"),
                     QStringLiteral("ID Number|Applicant Name|Date Sent|Reviewed|Approved|Scanned|Veteran|RIF")}));

    // Without applications: the header and the block only.
    QString outcome;
    // R2 exists but has no applications: the report is made with no detail lines and the outcome
    // is "done".
    EXPECT_TRUE(lines({ReportKind::Requisition, QStringLiteral("R2"), {}}, &outcome).isEmpty());
    EXPECT_EQ(outcome, QStringLiteral("done"));
    // A number that does not exist prints nothing.
    EXPECT_TRUE(lines({ReportKind::Requisition, QStringLiteral("R9"), {}}, &outcome).isEmpty());
    // A failed request gives its error text as the outcome.
    EXPECT_EQ(outcome, QStringLiteral("Requisition R9 Was Not Found."));
}

// The scan reports: one listing of a real directory with capitals, a nameless
// applicant, a ";" in a name, a directory named like a document, a file of
// another extension.
TEST_P(ReportSetTest, TheScanReportsCompareTheDirectoryWithTheApplicants)
{
    const QDate today(2026, 11, 20);
    const QDate before(2026, 10, 2);
    // The scan activity report and the "N/A"-less dates below depend on this fixed day.
    Clock::setToday(today);
    applicant(QStringLiteral("00000001"), QStringLiteral("Zeller; Ann"),
              {0, kNull, 0, 0, kNull, 0, kNull, QDate(2026, 9, 1)});
    // A nameless applicant's scan activity line has no name field: "00000002|10".
    applicant(QStringLiteral("00000002"), QString()); // nameless, document today
    applicant(QStringLiteral("00000003"), QStringLiteral("Abbott, Bo"),
              {0, kNull, 0, 0, kNull, 0, kNull, QDate(2026, 9, 3)});
    applicant(QStringLiteral("00000004"), QStringLiteral("Cole, Cy")); // no document, no date loaded
    // Its document is aB12.pdf: the ID matches in either case, so Ab12 appears in neither
    // comparison list.
    applicant(QStringLiteral("Ab12"), QStringLiteral("Dee, Di"));      // document in other letters
    const QString s = m_scans.path() + QLatin1Char('/');
    mwtest::writeDatedFile(s + QStringLiteral("00000001.PDF"), 1234567, today);
    mwtest::writeDatedFile(s + QStringLiteral("00000002.pdf"), 10, today);
    mwtest::writeDatedFile(s + QStringLiteral("000777.pdf"), 2048, today); // no applicant
    mwtest::writeDatedFile(s + QStringLiteral("000888.pdf"), 999, before); // no applicant, earlier
    mwtest::writeDatedFile(s + QStringLiteral("aB12.pdf"), 5, before);
    // A .txt file and a directory named like a PDF are not documents, so 00000004 and 00000003
    // count as having none.
    mwtest::writeDatedFile(s + QStringLiteral("00000004.txt"), 5, today); // not a document
    ASSERT_TRUE(QDir().mkdir(s + QStringLiteral("00000003.pdf")));        // not a document either

    // Only files dated today are listed: 000888 and aB12 are earlier, and sizes print with
    // thousands separators (1234567 gives 1,234,567).
    EXPECT_EQ(lines({ReportKind::ScanActivity, {}, today}),
              (QStringList{QStringLiteral("00000002|10"), QStringLiteral("000777|Not Found In Database|2,048"),
                           QStringLiteral("00000001|Zeller; Ann|1,234,567")}));
    // A day with no documents still makes a report, with the single line "Nothing To Report".
    EXPECT_EQ(lines({ReportKind::ScanActivity, {}, QDate(2026, 1, 1)}),
              QStringList{QStringLiteral("Nothing To Report")});
    QStringList header;
    lines({ReportKind::ScanActivity, {}, today}, nullptr, &header);
    // The chosen day appears somewhere in the header; on failure the whole header is printed.
    EXPECT_TRUE(header.contains(QStringLiteral("11/20/2026"))) << header.join(QLatin1Char('\n')).toStdString();

    // Applicants without a document: 00000003 has only a directory and 00000004 only a .txt; a
    // NULL date loaded prints "N/A".
    EXPECT_EQ(lines({ReportKind::NoApplications, {}, {}}),
              (QStringList{QStringLiteral("00000003|Abbott, Bo|09/03/2026"), QStringLiteral("00000004|Cole, Cy|N/A")}));
    // Documents without an applicant, each with its file date and size.
    EXPECT_EQ(lines({ReportKind::NoApplicants, {}, {}}),
              (QStringList{QStringLiteral("000777|11/20/2026|2,048"), QStringLiteral("000888|10/02/2026|999")}));

    // Every document has its applicant: one line says so.
    ASSERT_TRUE(QFile::remove(s + QStringLiteral("000777.pdf")));
    // Every remaining document now matches an applicant.
    ASSERT_TRUE(QFile::remove(s + QStringLiteral("000888.pdf")));
    EXPECT_EQ(lines({ReportKind::NoApplicants, {}, {}}), QStringList{QStringLiteral("Nothing To Report")});
}

TEST_P(ReportSetTest, ScanReportsWithNothingToCompareOrAnUnreadableDirectoryMakeNoReport)
{
    QString outcome;
    // No documents: "No Applicants" is not made; no applicants: "No Applications" is not.
    EXPECT_TRUE(lines({ReportKind::NoApplicants, {}, {}}, &outcome).isEmpty());
    // With no documents at all, the report is declined rather than made empty.
    EXPECT_EQ(outcome, QStringLiteral("declined"));
    EXPECT_TRUE(lines({ReportKind::NoApplications, {}, {}}, &outcome).isEmpty());
    EXPECT_EQ(outcome, QStringLiteral("declined"));

    // A directory that cannot be listed does not make every applicant look unscanned.
    applicant(QStringLiteral("00000001"), QStringLiteral("Abbott, Bo"));
    // The settings row points at a missing directory, and ReadSettings reloads it so the reports
    // use that path.
    sql(QStringLiteral("UPDATE settings SET FileLocation = '/nonexistent/scans/'"));
    data->ReadSettings();
    for (const ReportKind kind : {ReportKind::NoApplications, ReportKind::NoApplicants, ReportKind::ScanActivity}) {
        SCOPED_TRACE(reportName(kind).toStdString());
        // All three scan reports fail with the listing's error text, and none of them lists
        // anything.
        EXPECT_TRUE(lines({kind, {}, QDate(2026, 11, 20)}, &outcome).isEmpty());
        EXPECT_TRUE(outcome.startsWith(QLatin1String("The directory of the scanned applications, /nonexistent/scans/, "
                                                     "cannot be listed: No such file or directory.")))
            << outcome.toStdString();
    }
}

// Runs every test of the fixture on each backend.
MW_INSTANTIATE_BACKENDS(ReportSetTest);
