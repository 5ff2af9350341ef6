// `merrowind run export` as a real process: a requisition's workbook saved where
// --file says and read back by LibreOffice, a job posting group's lists mailed to a
// real SMTP server, and the command lines it refuses.

#include "dbfixture.h"
#include "programrun.h"
#include "smtpserver.h"

#include "delivery/deptfiles.h"
#include "workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace mw;

namespace {

using mwtest::Ran;

} // namespace

class ExportCommandTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // When the base setup skipped the test or stopped on a fatal failure, the setup returns
        // here, so no statement runs against a store that is not there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A mail server that did not start ends the setup here, and its own error becomes the
        // message.
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        sql(QStringLiteral("UPDATE settings SET ExportAsExcel = 1"));
        useSmtp(server, 3);
        sql(QStringLiteral("UPDATE users SET EMailAddress = 'hr@example.com' WHERE UserID = 'SUPERVISOR'"));
        // Both requisitions belong to posting 'parks' and have the address R<n>@example.com. Only
        // R10 has Continue set, so MailsAGroupsLists expects --continuous to mail R10 alone. The
        // command line names the group PARKS, yet both rows are expected to be mailed.
        for (const char* req : {"R2", "R10"})
            sql(QStringLiteral(
                    "INSERT INTO requisitions (ReqNumber, JobPostingID, PositionTitle, EMailAddress, Continue) "
                    "VALUES (?, 'parks', 'Ranger', ?, ?)"),
                {QLatin1String(req), QStringLiteral("%1@example.com").arg(QLatin1String(req)),
                 QLatin1String(req) == QLatin1String("R10")});
        // The applicants are inserted with 000002 first, but the saved workbook is expected to
        // list 000001 first. The order therefore comes from the program, not from insertion. Each
        // name contains a comma, which the CSV read-back has to quote.
        const char* apps[][2] = {{"000002", "Zeller, Ann"}, {"000001", "Abbott, Bo"}};
        for (auto& a : apps) {
            sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES (?, ?)"),
                {QLatin1String(a[0]), QLatin1String(a[1])});
            sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Approved) VALUES ('R2', ?, 1)"),
                {QLatin1String(a[0])});
        }
        // Row 0 holds the requisition placeholders and row 2 the per-applicant ones. The expected
        // CSV in SavesARequisitionsWorkbookThatLibreOfficeReads shows what the export turns them
        // into.
        xls::Workbook book;
        xls::Sheet& s = book.firstSheet();
        s.setText(0, 0, QStringLiteral("Requisition %JOBNUMBER% %JOBTITLE%"));
        s.setText(1, 0, QStringLiteral("%DETAIL%"));
        s.setText(2, 0, QStringLiteral("%APPID%"));
        s.setText(2, 1, QStringLiteral("%APPNAME%"));
        // The same template is saved under both names. WritesOnlyWhereNothingOrARegularFileIs
        // links to Export.xls and later checks that its bytes are unchanged.
        for (const char* name : {"/ExportList.xls", "/Export.xls"})
            book.save(m_testDb->scratchDir() + QLatin1String(name));
    }

    QString location() const { return mwtest::databaseArgument(m_testDb->location()); }

    // The program in the directory of the templates, as the first-run supervisor.
    Ran run(QStringList args)
    {
        // The test's own options sit between "run export" and --database, so each case table lists
        // only the options it varies.
        args = QStringList{QStringLiteral("run"), QStringLiteral("export")} + args +
               QStringList{QStringLiteral("--database"), location()};
        // The scratch directory is the working directory, so a relative --file such as out.xls is
        // written there and the templates are found there too.
        return mwtest::runProgram(args, m_testDb->scratchDir(),
                                  mwtest::programEnvironment(QString(), m_testDb->scratchDir()));
    }

    // The server is built together with the fixture, before SetUp runs, so SetUp can already check
    // ok() and its error.
    mwtest::SmtpServer server;
};

TEST_P(ExportCommandTest, SavesARequisitionsWorkbookThatLibreOfficeReads)
{
    // A relative --file path, reported back exactly as given.
    const Ran r = run({QStringLiteral("R2"), QStringLiteral("--file"), QStringLiteral("out.xls")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QString path = m_testDb->scratchDir() + QStringLiteral("/out.xls");
    EXPECT_EQ(r.out, QStringLiteral("Export File Saved: out.xls\n"));
    ASSERT_TRUE(QFileInfo::exists(path));

    // A missing soffice fails the test rather than skipping it, and the message names the package
    // to install.
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    ASSERT_FALSE(office.isEmpty()) << "LibreOffice (soffice) is needed: install libreoffice-calc-nogui";
    QProcess p;
    // The LibreOffice profile is kept under scratch/lo. The workbook is converted to CSV in
    // scratch/csv, named after its input with a .csv extension.
    p.start(office, {QStringLiteral("-env:UserInstallation=file://") + m_testDb->scratchDir() + QStringLiteral("/lo"),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                     QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
                     m_testDb->scratchDir() + QStringLiteral("/csv"), path});
    // Headless LibreOffice can be slow to start, so the wait allows up to 120000 ms.
    ASSERT_TRUE(p.waitForFinished(120000));
    QFile csv(m_testDb->scratchDir() + QStringLiteral("/csv/out.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << "LibreOffice could not convert the workbook";
    const QStringList rows = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'));
    // Only the first five rows are compared, so anything after them, such as more credit lines or
    // a final empty line, is ignored.
    ASSERT_GE(rows.size(), 5);
    // Every row ends in a comma because the sheet is two columns wide. For example, row 0 is
    // "Requisition R2 Ranger" with an empty second cell. Row 3 is fully empty, and row 4 starts
    // with the first credit line.
    EXPECT_EQ(rows.mid(0, 5),
              (QStringList{QStringLiteral("Requisition R2 Ranger,"), QStringLiteral("000001,\"Abbott, Bo\""),
                           QStringLiteral("000002,\"Zeller, Ann\""), QStringLiteral(","),
                           CreditLines().first() + QLatin1Char(',')}));
}

TEST_P(ExportCommandTest, MailsAGroupsLists)
{
    const struct
    {
        QStringList args;
        QStringList to;
    } cases[] = {
        {{"--group", "PARKS", "--send"}, {"R2@example.com", "R10@example.com"}},
        {{"--group", "PARKS", "--continuous", "--send"}, {"R10@example.com"}},
    };
    // seen counts messages over both runs. The server keeps the first run's two messages, so the
    // second run waits for 2 + 1 = 3 messages, and its message is read as number 3.
    int seen = 0;
    for (const auto& c : cases) {
        const Ran r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Files Sent: %1").arg(c.to.size()))) << r.out.toStdString();
        ASSERT_TRUE(server.waitForMessages(seen + int(c.to.size())));
        for (const QString& to : c.to) {
            // Messages are numbered from 1, which is why seen is incremented before message() is
            // called. Recipients are expected in the order listed in the case, R2 before R10.
            const QJsonObject m = server.message(++seen);
            EXPECT_EQ(m.value(QStringLiteral("rcpt_tos")).toArray().first().toString(), to);
            EXPECT_EQ(m.value(QStringLiteral("attachments"))
                          .toArray()
                          .first()
                          .toObject()
                          .value(QStringLiteral("filename"))
                          .toString(),
                      QStringLiteral("Applican.xls"));
        }
    }
    // No message arrives beyond those the cases account for.
    EXPECT_EQ(server.messageCount(), seen);
}

TEST_P(ExportCommandTest, RefusesCommandLinesThatMakeNoSense)
{
    // Each case is a command line the program must reject with status 1. The expected phrase only
    // has to appear somewhere in stderr.
    const struct
    {
        QStringList args;
        const char* said;
    } cases[] = {
        {{"R2"}, "give either --file PATH or --send"},
        {{"R2", "--file", "a.xls", "--send"}, "give either --file PATH or --send"},
        {{"--send"}, "give either a requisition number or --group"},
        {{"--group", "PARKS", "--file", "a.xls"}, "a group's lists are mailed (--send), not saved"},
        {{"NOPE", "--send"}, "there is no requisition NOPE"},
        {{"R2", "--dry-run", "--send"}, "export does not take --dry-run"},
        {{"R2", "--file", "a.xlsx"}, "the extension of a.xlsx chooses what is made: .xls for a workbook"},
        {{"R2", "--file", "a"}, "the extension of a chooses what is made"},
    };
    for (const auto& c : cases) {
        const Ran r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << r.err.toStdString();
    }
    // A rejected command line neither mails anything nor leaves any file behind. a.csv is checked
    // as well, although no case names it.
    EXPECT_EQ(server.messageCount(), 0);
    for (const char* name : {"a", "a.xls", "a.xlsx", "a.csv"})
        EXPECT_FALSE(QFileInfo::exists(m_testDb->scratchDir() + QLatin1Char('/') + QLatin1String(name))) << name;
}

// The file is written at the path given, and its extension, not the general
// settings, chooses a workbook or text.
TEST_P(ExportCommandTest, TheFilesExtensionChoosesWhatIsMade)
{
    // A text template with CRLF line ends. It is the one expected to drive the .csv and .TXT
    // outputs.
    QFile text(m_testDb->scratchDir() + QStringLiteral("/ExportList.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Requisition %JOBNUMBER%\r\n%DETAIL%\r\n%APPID%,%APPNAME%\r\n");
    text.close();
    const struct
    {
        bool excelSetting;
        const char* file;
        bool workbook;
    } cases[] = {
        {true, "list.csv", false},
        {true, "list.TXT", false},
        {false, "book.xls", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case sets ExportAsExcel to the opposite of what its extension selects, so only the
        // extension can explain the kind of file produced.
        sql(QStringLiteral("UPDATE settings SET ExportAsExcel = ?"), {c.excelSetting});
        const Ran r = run({QStringLiteral("R2"), QStringLiteral("--file"), QLatin1String(c.file)});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QStringLiteral("Export File Saved: %1\n").arg(QLatin1String(c.file)));
        QFile made(m_testDb->scratchDir() + QLatin1Char('/') + QLatin1String(c.file));
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        const QByteArray bytes = made.readAll();
        // A workbook is recognised by its leading bytes. Text is checked by its first two lines,
        // where the name is written unquoted.
        if (c.workbook)
            EXPECT_TRUE(bytes.startsWith("\xD0\xCF\x11\xE0")) << "a workbook";
        else
            EXPECT_TRUE(bytes.startsWith("Requisition R2\r\n000001,Abbott, Bo\r\n")) << bytes.left(80).toStdString();
    }
    // QStringList::sort is case-sensitive, so "list.TXT" comes before "list.csv" ('T' < 'c'). The
    // list also shows the names were kept exactly as given, with no other file matching list.* or
    // book.*.
    QStringList made = QDir(m_testDb->scratchDir()).entryList({QStringLiteral("list.*"), QStringLiteral("book.*")});
    made.sort();
    EXPECT_EQ(made, (QStringList{QStringLiteral("book.xls"), QStringLiteral("list.TXT"), QStringLiteral("list.csv")}));
}

// A FIFO or a link at the path is left as it is; the file is not written anywhere else.
TEST_P(ExportCommandTest, WritesOnlyWhereNothingOrARegularFileIs)
{
    const QString dir = m_testDb->scratchDir();
    // A FIFO that only the owner can read or write stands where the first export would go.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/fifo.xls")).constData(), 0600), 0);
    // link.xls is a symbolic link to the template Export.xls. Writing through it would overwrite
    // the template.
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/Export.xls"), dir + QStringLiteral("/link.xls")));
    // The template's bytes are captured before the runs. If the file cannot be opened they are
    // empty, and the final comparison would then fail against the real file.
    const QByteArray templateBytes = [&] {
        QFile f(dir + QStringLiteral("/Export.xls"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const char* name : {"fifo.xls", "link.xls"}) {
        SCOPED_TRACE(name);
        const Ran r = run({QStringLiteral("R2"), QStringLiteral("--file"), QLatin1String(name)});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Error:  Could Not Create Export File"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(name))) << r.err.toStdString();
    }
    // The FIFO was not replaced by a regular file.
    EXPECT_FALSE(QFileInfo(dir + QStringLiteral("/fifo.xls")).isFile());
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/link.xls")).isSymLink());
    QFile kept(dir + QStringLiteral("/Export.xls"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The link's target is byte for byte what it was, so nothing was written through the link.
    EXPECT_EQ(kept.readAll(), templateBytes);
}

// Mailing needs the department's address: without one the command says so and
// nothing is sent.
TEST_P(ExportCommandTest, ARequisitionWithoutAnAddressIsNotMailedAndTheErrorSaysWhy)
{
    // An address made of a single space counts as having no address.
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID, PositionTitle, EMailAddress) "
                       "VALUES ('R3', 'lakes', 'Warden', ' ')"));
    const Ran r = run({QStringLiteral("R3"), QStringLiteral("--send")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Requisition R3 has no e-mail address"))) << r.err.toStdString();
    EXPECT_EQ(server.messageCount(), 0);
}

MW_INSTANTIATE_BACKENDS(ExportCommandTest);
