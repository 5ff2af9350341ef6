// The data export: a requisition's applications saved as a text file or a workbook
// (read back, the workbook through LibreOffice), mailed to the department through a
// real SMTP server, and a job posting group's requisitions mailed one by one; what
// the user is told when a template is missing, the disk is full or the mail server
// is down, and that no temporary copy stays behind.

#include "dbfixture.h"
#include "scriptedtalk.h"
#include "smtpserver.h"
#include "tmpdirscope.h"

#include "delivery/dataexport.h"
#include "delivery/deptfiles.h"
#include "shared/platform.h"
#include "workbook.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/mount.h>

using namespace mw;
using mwtest::ScriptedTalk;
using mwtest::SmtpServer;
using mwtest::TmpDirScope;

namespace {

// Any earlier contents are replaced, so a test can rewrite a template between cases. On a failed
// open the assertion returns only from this helper and marks the current test failed, naming the
// path.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Reads a saved export as UTF-8 and splits it on CRLF, the line ending the templates use. The
// empty piece after the last CRLF is dropped, so "a\r\nb\r\n" gives {"a", "b"}. A file that cannot
// be opened yields a single marker line naming the path, so a failed comparison shows the cause
// instead of an empty list.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot open %1>").arg(path)};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Turns a captured message's plain-text body into lines: CRLF becomes LF and one trailing newline
// is chopped, so "x,\r\ny\r\n" gives {"x,", "y"}. These lines compare directly with the lines of
// the message template.
QStringList bodyLines(const QJsonObject& message)
{
    QString body = message.value(QStringLiteral("body_text")).toString();
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    return body.split(QLatin1Char('\n'));
}

// The workbook's first sheet as comma-separated lines, as LibreOffice reads it.
QStringList officeRows(const QString& workbook, const QString& scratch)
{
    // Without the converter the test fails rather than skips, since reading the workbook back is
    // what it checks.
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) {
        ADD_FAILURE() << "LibreOffice (soffice) is needed: install libreoffice-calc-nogui";
        return {};
    }
    QProcess p;
    // A private profile under the scratch directory keeps the conversion apart from any profile on
    // the machine. Headless and no-restore keep it from showing a window or a recovery prompt. The
    // output lands in scratch/csv.
    p.start(office, {QStringLiteral("-env:UserInstallation=file://") + scratch + QStringLiteral("/lo-profile"),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                     QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
                     scratch + QStringLiteral("/csv"), workbook});
    // Gives up after 120000 ms, so a hung conversion fails the test instead of blocking it.
    if (!p.waitForFinished(120000)) {
        ADD_FAILURE() << "LibreOffice did not end";
        return {};
    }
    // The converter names its output after the workbook's base name, so out/list.xls is read back
    // as scratch/csv/list.csv.
    QFile csv(scratch + QStringLiteral("/csv/") + QFileInfo(workbook).completeBaseName() + QStringLiteral(".csv"));
    if (!csv.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "LibreOffice could not convert the workbook";
        return {};
    }
    // Split on LF only; a trailing empty piece is dropped, as in fileLines.
    QStringList rows = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// The headlines the user is shown. Each failure test expects its error to begin with one of these,
// then a blank line, then the cause; the double space after "Error:" is part of the expected text.
const QString kNotCreated = QStringLiteral("Error:  Could Not Create Export File");
const QString kNotSent = QStringLiteral("Error:  Could Not Create Export File, Export File Not Sent To Department");

} // namespace

// Each test gets a database holding eight requisitions, two applicants on requisition 100 and a
// local SMTP server. exporter() builds a configured DataExport, and opened records every file the
// export would open.
class DataExportTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Stops when the base fixture skipped or failed fatally, since every step below needs its
        // database.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        // Held for the whole test and released in TearDown before the base teardown.
        tmp = std::make_unique<TmpDirScope>(m_testDb->scratchDir());
        templates = m_testDb->scratchDir() + QStringLiteral("/templates");
        out = m_testDb->scratchDir() + QStringLiteral("/out");
        QDir().mkpath(templates);
        QDir().mkpath(out);
        // In these templates, the line after %DETAIL% is repeated once per application and the
        // %DETAIL% line itself is not written. ExportList.txt serves the list export and
        // Export.txt the continuous one, as the expected files in SavesATextFileAndOpensIt show.
        writeFile(templates + QStringLiteral("/ExportList.txt"),
                  "Applicants of %JOBNUMBER% %JOBTITLE%\r\n\"ID\",\"Name\",\"Approved\"\r\n%DETAIL%\r\n"
                  "\"%APPID%\",\"%APPNAME%\",%APPAPPROVED%\r\nEnd of list for %CONTACT%\r\n");
        writeFile(templates + QStringLiteral("/Export.txt"),
                  "Continuous %JOBNUMBER%\r\n%DETAIL%\r\n%APPID%;%APPNAME%\r\n");

        // The default message has three CRLF-separated lines, which Setup is expected to split
        // into Message.
        useSmtp(server, 3);
        sql(QStringLiteral("UPDATE settings SET HTTPAllowHTTP = 1, DefaultContinueMessage = ?"),
            {QStringLiteral(
                "Dear %CONTACT%,\r\nthe list for %JOBNUMBER% is attached.\r\nSee http://example.com/jobs for more.")});
        // The mailed From header is expected to combine this user's name and address.
        sql(QStringLiteral("UPDATE users SET EMailAddress = ?, UserName = ? WHERE UserID = ?"),
            {QStringLiteral("hr@example.com"), QStringLiteral("Human Resources"), QStringLiteral("SUPERVISOR")});
        // The group column varies in letter case ("admin", "Admin", "ADMIN") and has near-misses,
        // "OTHER" and "ADMINS", that must not match. The numbers are chosen so that ordering
        // matters: the expected order is 3, 20, 0050, 100, A9, A10. Only 100 and 3 are continuous
        // within the group, and only 100 takes HTML.
        const struct
        {
            const char* req;
            const char* group;
            bool continuous;
            bool html;
        } reqs[] = {
            {"100", "admin", true, true},    {"20", "ADMIN", false, false},  {"3", "Admin", true, false},
            {"0050", "ADMIN", false, false}, {"7", "OTHER", true, false},    {"8", "ADMINS", true, false},
            {"A9", "ADMIN", false, false},   {"A10", "ADMIN", false, false},
        };
        // Each requisition is marked for e-mail and gets its own department address built from its
        // number, which the mail tests match against the recipient.
        for (const auto& r : reqs)
            sql(QStringLiteral(
                    "INSERT INTO requisitions (ReqNumber, JobPostingID, PositionTitle, Contact, EMailAddress, "
                    "Continue, SendAsEMail, SendAsHTML) VALUES (?, ?, ?, ?, ?, ?, 1, ?)"),
                {QLatin1String(r.req), QLatin1String(r.group), QStringLiteral("Gardener"), QStringLiteral("Pat Lee"),
                 QStringLiteral("dept%1@example.com").arg(QLatin1String(r.req)), r.continuous, r.html});
        const struct
        {
            const char* id;
            const char* name;
            bool approved;
        } apps[] = {{"000002", "Zeller, Ann", false}, {"000001", "Abbott, Bo", true}};
        for (const auto& a : apps) {
            sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES (?, ?)"),
                {QLatin1String(a.id), QLatin1String(a.name)});
            sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Approved) VALUES (?, ?, ?)"),
                {QStringLiteral("100"), QLatin1String(a.id), a.approved});
        }
        // The settings are read only after the updates above, so the exporter sees the message and
        // e-mail flags. The user check must pass for the rest to be meaningful.
        data->ReadSettings();
        ASSERT_TRUE(data->CheckUser(QStringLiteral("supervisor"), QString(), true));
    }
    void TearDown() override
    {
        // Released before the base fixture's own teardown.
        tmp.reset();
        StoreTest::TearDown();
    }

    // ExportAsExcel is set on the shared settings before construction, so it chooses the extension
    // Setup puts on SaveFileTo. The flag stays set for later calls in the same test. OpenFile is
    // replaced so files are recorded in opened, not shown. Every exporter is set up for group
    // ADMIN and requisition 100.
    std::unique_ptr<DataExport> exporter(bool excel = false)
    {
        data->SystemInfo.ExportAsExcel = excel;
        auto e = std::make_unique<DataExport>(*data, talk);
        e->TemplateDir = templates;
        e->OpenFile = [this](const QString& path) { opened << path; };
        e->Setup(QStringLiteral("ADMIN"), QStringLiteral("ADMIN"), QStringLiteral("100"));
        return e;
    }
    // What the exports left in the temporary directory.
    QStringList leftInTemp() const
    {
        // Hidden entries are listed too, so a leftover dot-file also counts as left behind.
        return QDir(TempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    SmtpServer server;
    ScriptedTalk talk;
    std::unique_ptr<TmpDirScope> tmp;
    QString templates;
    QString out;
    QStringList opened;
};

// SaveFileTo joins DefaultDirForFiles, the requisition number and an extension chosen by
// ExportAsExcel. A directory without a trailing slash gets one, "/srv/exports/" is not doubled,
// and an empty directory leaves the bare name "100.xls".
TEST_P(DataExportTest, SetupFillsTheCaptionsTheMessageAndTheSavePath)
{
    const struct
    {
        const char* dir;
        bool excel;
        const char* path;
    } cases[] = {
        {"/srv/exports", false, "/srv/exports/100.csv"}, // joined with a separator
        {"/srv/exports/", true, "/srv/exports/100.xls"},
        {"", true, "100.xls"},
    };
    for (const auto& c : cases) {
        data->SystemInfo.DefaultDirForFiles = QLatin1String(c.dir);
        const auto e = exporter(c.excel);
        EXPECT_EQ(e->SaveFileTo, QLatin1String(c.path)) << c.dir;
        EXPECT_EQ(e->ExportAllCaption,
                  QStringLiteral("Export All Continuous Recruitment Jobs For Job Posting ID: ADMIN"));
        EXPECT_EQ(e->ExportAllJobsCaption, QStringLiteral("Export All Jobs For Job Posting ID: ADMIN"));
        EXPECT_EQ(e->Message.size(), 3);
        EXPECT_EQ(e->Message.value(0), QStringLiteral("Dear %CONTACT%,"));
        EXPECT_EQ(e->Group(), QStringLiteral("ADMIN"));
        EXPECT_EQ(e->ReqNumber(), QStringLiteral("100"));
    }
    // With no default message, Message is empty; the default window runs from today to 30 days on.
    sql(QStringLiteral("UPDATE settings SET DefaultContinueMessage = NULL"));
    auto e = exporter();
    EXPECT_TRUE(e->Message.isEmpty());
    EXPECT_EQ(e->StartDate, data->today());
    EXPECT_EQ(e->EndDate, data->today().addDays(30));
}

// The extension is matched without regard to case, and a trailing space is ignored ("a.Txt " is
// Text). Only the last component counts: "/srv/x.csv/a" has none and "a.csv.htm" ends in .htm, so
// both fall back to Settings, as do .xlsx and a bare name. This needs no database, so it is a
// plain test.
TEST(ExportFileKind, TheExtensionChoosesAWorkbookOrText)
{
    using Kind = DataExport::FileKind;
    const struct
    {
        const char* path;
        Kind kind;
    } cases[] = {
        {"/srv/a.xls", Kind::Workbook},   {"A.XLS", Kind::Workbook},     {"a.csv", Kind::Text},
        {"a.Txt ", Kind::Text},           {"a.xlsx", Kind::Settings},    {"a", Kind::Settings},
        {"/srv/x.csv/a", Kind::Settings}, {"a.csv.htm", Kind::Settings},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportFileKind(QLatin1String(c.path)), c.kind) << c.path;
}

// The dialog filter and proposed name are fixed, whatever the settings.
TEST_P(DataExportTest, TheSaveDialogFiltersCommaDelimitedFiles)
{
    EXPECT_EQ(ExportFileFilter(), QStringLiteral("Comma Delimited (*.csv);;All Files (*)"));
    EXPECT_EQ(ExportProposedFileName(), QStringLiteral("Applicant.csv"));
}

// Text exports: the path takes the extension of the file made, the file is the
// template filled in name order, and it is opened; one with no application is
// written and opened just the same.
TEST_P(DataExportTest, SavesATextFileAndOpensIt)
{
    // "all" lists both applications, "approved" keeps only 000001, and "continuous" uses the
    // second template. In every case 000001 comes first.
    const struct
    {
        const char* name;
        bool approvedOnly;
        bool continuous;
        QStringList lines;
    } cases[] = {
        {"all",
         false,
         false,
         {"Applicants of 100 Gardener", "\"ID\",\"Name\",\"Approved\"", "\"000001\",\"Abbott, Bo\",Yes",
          "\"000002\",\"Zeller, Ann\",No", "End of list for Pat Lee"}},
        {"approved",
         true,
         false,
         {"Applicants of 100 Gardener", "\"ID\",\"Name\",\"Approved\"", "\"000001\",\"Abbott, Bo\",Yes",
          "End of list for Pat Lee"}},
        {"continuous", false, true, {"Continuous 100", "000001;Abbott, Bo", "000002;Zeller, Ann"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = exporter();
        e->ApprovedOnly = c.approvedOnly;
        e->Continuous = c.continuous;
        // The path is given as .xls while the settings ask for text, so the export must rename it
        // to .csv and never create the .xls.
        e->SaveFileTo = out + QStringLiteral("/") + QLatin1String(c.name) + QStringLiteral(".xls");
        const OperationResult r = e->Export();
        ASSERT_TRUE(r.isDone()) << r.error.toStdString();
        const QString path = out + QStringLiteral("/") + QLatin1String(c.name) + QStringLiteral(".csv");
        EXPECT_EQ(e->SaveFileTo, path);
        EXPECT_EQ(opened.value(opened.size() - 1), path);
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/") + QLatin1String(c.name) + QStringLiteral(".xls")));
        QStringList expected = c.lines;
        // Every text file ends with a blank line and then the credit lines.
        expected << QString() << CreditLines();
        EXPECT_EQ(fileLines(path), expected);
    }
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('|')).toStdString();
    // The first wait message the user saw is the one shown while the file is made.
    EXPECT_EQ(talk.waits().value(0), QStringLiteral("Please Wait, Creating Export File"));
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(QLatin1Char(' ')).toStdString();

    // No application matches: the header and the trailer are written and opened.
    auto e = exporter();
    e->ApprovedOnly = true;
    e->SaveFileTo = out + QStringLiteral("/none.csv");
    // With no application approved, the detail line yields nothing.
    sql(QStringLiteral("UPDATE applications SET Approved = 0"));
    const OperationResult r = e->Export();
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(opened.last(), out + QStringLiteral("/none.csv"));
    // Only the first three lines are checked; the credit lines follow them.
    EXPECT_EQ(fileLines(out + QStringLiteral("/none.csv")).mid(0, 3),
              (QStringList{QStringLiteral("Applicants of 100 Gardener"), QStringLiteral("\"ID\",\"Name\",\"Approved\""),
                           QStringLiteral("End of list for Pat Lee")}));
}

// A comma-separated file takes each value as a cell: its quotes doubled, and a value
// a spreadsheet would take for a formula kept as text.
TEST_P(DataExportTest, ACommaSeparatedValueStaysOneCellAndNeverAFormula)
{
    // A name that starts with "=" and holds quotes checks formula protection and quote doubling
    // together. A comma inside the second name must stay in one quoted cell.
    sql(QStringLiteral("UPDATE applicants SET Name = ? WHERE ApplicantID = '000001'"),
        {QStringLiteral("=HYPERLINK(\"http://x.invalid\";\"click\")")});
    sql(QStringLiteral("UPDATE applicants SET Name = ? WHERE ApplicantID = '000002'"),
        {QStringLiteral("Zeller \"Zed\", Ann")});
    auto e = exporter();
    e->SaveFileTo = out + QStringLiteral("/hostile.csv");
    const OperationResult r = e->Export();
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    const QStringList lines = fileLines(out + QStringLiteral("/hostile.csv"));
    // The formula gets a leading apostrophe inside the quotes, and each embedded quote is doubled
    // ("" for ").
    EXPECT_EQ(lines.mid(2, 2),
              (QStringList{QStringLiteral("\"000001\",\"'=HYPERLINK(\"\"http://x.invalid\"\";\"\"click\"\")\",Yes"),
                           QStringLiteral("\"000002\",\"Zeller \"\"Zed\"\", Ann\",No")}));
    // A leading "-", "+" or "@" is treated like "=". csvValue adds no surrounding quotes itself;
    // those come from the template.
    for (const char* cell : {"-1+2", "+1", "@SUM(A1)"})
        EXPECT_EQ(csvValue(QLatin1String(cell)), QLatin1Char('\'') + QLatin1String(cell));
    EXPECT_EQ(csvValue(QStringLiteral("Abbott, Bo")), QStringLiteral("Abbott, Bo"));
}

TEST_P(DataExportTest, SavesAWorkbookThatLibreOfficeReads)
{
    // A workbook template built in code: a header at row 0, the %DETAIL% marker at row 1, the
    // repeated field row at row 2 and a contact line at row 3.
    xls::Workbook book;
    xls::Sheet& s = book.firstSheet();
    s.setText(0, 0, QStringLiteral("Applicants of %JOBNUMBER%"));
    s.setText(1, 0, QStringLiteral("%DETAIL%"));
    s.setText(2, 0, QStringLiteral("%APPID%"));
    s.setText(2, 1, QStringLiteral("%APPNAME%"));
    s.setText(2, 2, QStringLiteral("%APPAPPROVED%"));
    s.setText(3, 0, QStringLiteral("Contact %CONTACT%"));
    book.save(templates + QStringLiteral("/ExportList.xls"));

    // With ExportAsExcel set, the .csv given here is saved as list.xls.
    auto e = exporter(true);
    e->SaveFileTo = out + QStringLiteral("/list.csv");
    const OperationResult r = e->Export();
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    const QString path = out + QStringLiteral("/list.xls");
    EXPECT_EQ(opened, QStringList{path});
    const QStringList rows = officeRows(path, m_testDb->scratchDir());
    ASSERT_GE(rows.size(), 5);
    // The marker row is gone, the two applications take its place, and every row reads back as
    // three columns. A blank row then separates the content from the credit line.
    EXPECT_EQ(rows.mid(0, 5),
              (QStringList{QStringLiteral("Applicants of 100,,"), QStringLiteral("000001,\"Abbott, Bo\",Yes"),
                           QStringLiteral("000002,\"Zeller, Ann\",No"), QStringLiteral("Contact Pat Lee,,"),
                           QStringLiteral(",,")}));
    EXPECT_EQ(rows.value(5), CreditLines().first() + QStringLiteral(",,"));
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(QLatin1Char(' ')).toStdString();
}

// Mailed to the department: the message's placeholders filled, plain text for a
// department that takes HTML too (the message carries a file), the file attached
// under its fixed name, and no copy left.
TEST_P(DataExportTest, MailsTheFileToTheDepartment)
{
    // Only SendToDept is set, so the file is mailed rather than saved or opened.
    auto e = exporter();
    e->SendToDept = true;
    const OperationResult r = e->Export();
    ASSERT_TRUE(r.isDone()) << r.error.toStdString() << talk.errors().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(r.countOf(QStringLiteral("Files Sent")), 1);
    ASSERT_TRUE(server.waitForMessages(1));
    const QJsonObject m = server.message(1);
    // The subject joins the group and the requisition number with no separator ("ADMIN" + "100"),
    // followed by the title.
    EXPECT_EQ(m.value(QStringLiteral("subject")).toString(), QStringLiteral("Export Data For Req#: ADMIN100 Gardener"));
    EXPECT_EQ(m.value(QStringLiteral("from")).toString(), QStringLiteral("Human Resources <hr@example.com>"));
    EXPECT_EQ(m.value(QStringLiteral("rcpt_tos")).toArray().first().toString(), QStringLiteral("dept100@example.com"));
    // Requisition 100 takes HTML, yet the body is compared as plain text, with its placeholders
    // filled.
    EXPECT_EQ(bodyLines(m),
              (QStringList{QStringLiteral("Dear Pat Lee,"), QStringLiteral("the list for 100 is attached."),
                           QStringLiteral("See http://example.com/jobs for more.")}));
    const QJsonArray attachments = m.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(attachments.size(), 1);
    // The attachment carries this fixed name, not the requisition number, and must be larger than
    // 100 bytes, so it holds real content.
    EXPECT_EQ(attachments.first().toObject().value(QStringLiteral("filename")).toString(),
              QStringLiteral("Applican.csv"));
    EXPECT_GT(attachments.first().toObject().value(QStringLiteral("size")).toInt(), 100);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(QLatin1Char(' ')).toStdString();
}

// A group's requisitions, whatever the letter case of their group, each to its own
// department, in number order; the continuous-recruitment box takes only those.
TEST_P(DataExportTest, MailsAGroupsRequisitionsInNumberOrder)
{
    // allJobs sends all six ADMIN requisitions, whatever their letter case and in number order:
    // 0050 sorts as 50, and A9 comes before A10. ExportAll keeps only the continuous ones, 3 and
    // 100.
    const struct
    {
        bool all;
        bool allJobs;
        QStringList reqs;
    } cases[] = {
        {false, true, {"3", "20", "0050", "100", "A9", "A10"}},
        {true, false, {"3", "100"}},
    };
    // The server is not reset between cases, so messages are counted on from the first case; the
    // second case's first message is number 7.
    int seen = 0;
    for (const auto& c : cases) {
        auto e = exporter();
        e->ExportAll = c.all;
        e->ExportAllJobs = c.allJobs;
        EXPECT_EQ(e->PostingGroupRequisitions(), c.reqs);
        const OperationResult r = e->Export();
        // Each requisition is counted as one file sent and mailed to its own department address.
        ASSERT_TRUE(r.isDone()) << r.error.toStdString() << talk.errors().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(r.countOf(QStringLiteral("Files Sent")), c.reqs.size());
        ASSERT_TRUE(server.waitForMessages(seen + int(c.reqs.size())));
        for (const QString& req : c.reqs) {
            const QJsonObject m = server.message(++seen);
            EXPECT_EQ(m.value(QStringLiteral("rcpt_tos")).toArray().first().toString(),
                      QStringLiteral("dept%1@example.com").arg(req));
            EXPECT_TRUE(m.value(QStringLiteral("subject")).toString().endsWith(req + QStringLiteral(" Gardener")));
        }
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(QLatin1Char(' ')).toStdString();
}

// What goes wrong is told with its cause; nothing is opened, sent or left behind.
TEST_P(DataExportTest, FailuresAreToldWithTheirCause)
{
    // Each case clears the errors shown, rewrites the template and then sets up its own fault.
    const struct
    {
        const char* name;
        bool send;
        bool removeTemplate;
        bool serverDown;
        QString told;
        QString cause;
    } cases[] = {
        {"template missing, save", false, true, false, kNotCreated, QStringLiteral("ExportList.txt is missing")},
        {"template missing, send", true, true, false, kNotSent, QStringLiteral("ExportList.txt is missing")},
        {"server down", true, false, true, QStringLiteral("Error: E-Mail Not Sent"), QString()},
        {"no such folder", false, false, false, kNotCreated, QStringLiteral("/nowhere/at/all/x.csv")},
        {"no file name", false, false, false, kNotCreated, QStringLiteral("No file name was given.")},
        {"no department address", true, false, false, QStringLiteral("Error:  Export File Not Sent To Department"),
         QStringLiteral("Requisition 100 has no e-mail address")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        talk.clear();
        // The address case gives requisition 100 an address of only spaces, which must count as no
        // address; every other case restores a real one.
        sql(QStringLiteral("UPDATE requisitions SET EMailAddress = ? WHERE ReqNumber = '100'"),
            {QLatin1String(c.name).endsWith(QLatin1String("address")) ? QStringLiteral("  ")
                                                                      : QStringLiteral("dept100@example.com")});
        writeFile(templates + QStringLiteral("/ExportList.txt"), "%DETAIL%\r\n%APPID%\r\n");
        if (c.removeTemplate)
            QFile::remove(templates + QStringLiteral("/ExportList.txt"));
        if (c.serverDown) {
            ASSERT_TRUE(server.refuseConnections());
        }
        auto e = exporter();
        e->SendToDept = c.send;
        // A directory that does not exist, a path ending in "/" (a folder with no file name), or
        // an ordinary file in out.
        e->SaveFileTo = QLatin1String(c.name).startsWith(QLatin1String("no such"))
                            ? QStringLiteral("/nowhere/at/all/x.csv")
                        : QLatin1String(c.name).startsWith(QLatin1String("no file")) ? out + QStringLiteral("/")
                                                                                     : out + QStringLiteral("/x.csv");
        const OperationResult r = e->Export();
        EXPECT_TRUE(r.isFailed());
        ASSERT_EQ(talk.errors().size(), 1) << talk.errors().join(QLatin1Char('|')).toStdString();
        const QString told = talk.errors().first();
        // The cause must follow the headline after a blank line, not replace it.
        EXPECT_TRUE(told.startsWith(c.told + QStringLiteral("\n\n"))) << told.toStdString();
        EXPECT_TRUE(told.contains(c.cause)) << told.toStdString();
        EXPECT_GT(told.size(), c.told.size() + 2) << "the cause is told";
        // No case may leave x.csv in out, not even one that failed after starting to write.
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/x.csv")));
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(QLatin1Char(' ')).toStdString();
        // Reset after every case, including one whose server refused connections.
        ASSERT_TRUE(server.reset());
    }
    EXPECT_EQ(server.messageCount(), 0);
}

// A full disk, where the file is saved and where a mailed file is made.
TEST_P(DataExportTest, AFullDiskIsToldAndLeavesNothing)
{
    // An 8 KiB tmpfs gives a real full-disk error. Mounting needs privileges, so the test skips
    // without them.
    QTemporaryDir small;
    if (::mount("tmpfs", QFile::encodeName(small.path()).constData(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "a small file system needs mount rights";
    // Enough applications for a file larger than the file system.
    writeFile(templates + QStringLiteral("/ExportList.txt"),
              "%DETAIL%\r\n%APPID%,%APPNAME%,%APPADDRESS1%,%APPCITY%,%APPSTATE%,%APPZIP%,%APPPHONE%,padding to make "
              "each line long\r\n");
    // 300 more applications on requisition 100, with IDs A00000 to A00299. With the padded
    // template line they make a file well over 8 KiB.
    for (int i = 0; i < 300; ++i) {
        const QString id = QStringLiteral("A%1").arg(i, 5, 10, QLatin1Char('0'));
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES (?, ?)"),
            {id, QStringLiteral("Name ") + id});
        sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES ('100', ?)"), {id});
    }
    {
        // Saving straight onto the small file system must fail without leaving the file or any
        // part of it there.
        auto e = exporter();
        e->SaveFileTo = small.path() + QStringLiteral("/big.csv");
        EXPECT_TRUE(e->Export().isFailed());
        ASSERT_EQ(talk.errors().size(), 1);
        EXPECT_TRUE(talk.errors().first().startsWith(kNotCreated + QStringLiteral("\n\n")));
        EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("No space left on device")))
            << talk.errors().first().toStdString();
        EXPECT_TRUE(QDir(small.path()).isEmpty()) << "neither the file nor a part of it";
        EXPECT_TRUE(leftInTemp().isEmpty());
    }
    talk.clear();
    {
        // The temporary directory now points at the small file system, so the copy made for
        // mailing is what fills it, and the send headline is shown.
        TmpDirScope full(small.path());
        auto e = exporter();
        e->SendToDept = true;
        EXPECT_TRUE(e->Export().isFailed());
        ASSERT_EQ(talk.errors().size(), 1);
        EXPECT_TRUE(talk.errors().first().startsWith(kNotSent + QStringLiteral("\n\n")));
        EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("No space left on device")))
            << talk.errors().first().toStdString();
        EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(QLatin1Char(' ')).toStdString();
    }
    // A lazy detach unmounts even if something still holds the file system.
    EXPECT_EQ(::umount2(QFile::encodeName(small.path()).constData(), MNT_DETACH), 0);
    EXPECT_EQ(server.messageCount(), 0);
}

// More rows than a workbook sheet holds: told, nothing written.
TEST_P(DataExportTest, MoreRowsThanASheetHoldsAreToldNotRaised)
{
    // The applications fill the sheet's last two rows: the credit lines have no room.
    xls::Workbook rows;
    // A 65536-row sheet (rows 0 to 65535) with the marker and field rows at its last two rows.
    rows.firstSheet().setText(0, 0, QStringLiteral("Applicants"));
    // The two applications take rows 65534 and 65535, leaving no row for the credit lines, so the
    // export must report the 65536-row limit.
    rows.firstSheet().setText(65534, 0, QStringLiteral("%DETAIL%"));
    rows.firstSheet().setText(65535, 0, QStringLiteral("%APPID%"));
    rows.save(templates + QStringLiteral("/ExportList.xls"));

    auto e = exporter(true);
    e->SaveFileTo = out + QStringLiteral("/big.xls");
    const OperationResult r = e->Export();
    ASSERT_TRUE(r.isFailed());
    ASSERT_EQ(talk.errors().size(), 1);
    EXPECT_TRUE(talk.errors().first().startsWith(kNotCreated + QStringLiteral("\n\n")));
    EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("65536 rows"))) << talk.errors().first().toStdString();
    // On that failure neither the workbook nor the opened record may appear.
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/big.xls")));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(leftInTemp().isEmpty());
}

// Runs every TEST_P above once for each database backend.
MW_INSTANTIATE_BACKENDS(DataExportTest);
