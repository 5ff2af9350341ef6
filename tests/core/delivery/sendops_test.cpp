// The send operations against a real mail server and a real FTP server with its
// HTTP view, on both backends: what the department received (messages, attachment
// sets byte for byte, links that serve the documents) and what the database says
// it received (sent dates, forms flags), before and after, when everything works
// and when anything fails, is cancelled or runs into a full disk.

#include "dbfixture.h"
#include "delivery/sendops.h"
#include "demo/demotemplates.h"
#include "ftpserver.h"
#include "mail/mailsend.h"
#include "scriptedtalk.h"
#include "shared/clock.h"
#include "shared/platform.h"
#include "smtpserver.h"
#include "tmpdirscope.h"
#include "web/ftppublisher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <sys/mount.h>

using namespace mw;
using mwtest::ScriptedTalk;
using mwtest::TmpDirScope;

namespace {

// The fixed day SetUp gives the program's clock, so every sent date the operations write is
// predictable; kTodayStored is that same day in the text form the SemtDate column holds, which is
// what dates() returns and what every expected map is built from.
const QDate kToday(2026, 11, 20);
const QString kTodayStored = QStringLiteral("2026-11-20");

// Lowercase hex SHA-256 of the bytes, the same form as the per-attachment "sha256" field the test
// mail server reports, so a document on disk can be compared with what arrived, byte for byte.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Filenames of a received message's attachments in the order the server recorded them; a message
// without an "attachments" array gives an empty list, which the tests read as "nothing attached".
QStringList attachmentNames(const QJsonObject& message)
{
    QStringList names;
    for (const QJsonValue& a : message.value(QStringLiteral("attachments")).toArray())
        names << a.toObject().value(QStringLiteral("filename")).toString();
    return names;
}

// Collects the target of every HREF="..." in the text, matching the attribute name in any letter
// case; only double-quoted values are found. The pattern is static, so it is compiled once for all
// calls.
QStringList hrefs(const QString& text)
{
    QStringList out;
    static const QRegularExpression href(QStringLiteral("HREF=\"([^\"]+)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    for (auto m = href.globalMatch(text); m.hasNext();)
        out << m.next().captured(1);
    return out;
}

} // namespace

// Runs each send operation against a live test mail server and a live FTP server with an HTTP
// view, once per database backend. SetUp points the program's settings at those servers and
// creates MAIL1 (by e-mail), WEB1 (web, HTML message) and WEB2 (web, plain message); each test
// then adds applications, runs a SendOperations method with a ScriptedTalk answering the
// questions, and checks the servers, the database and the temporary directory.
class SendOpsTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        mwtest::StoreTest::SetUp();
        // The base fixture may have skipped the backend or failed; nothing below may run then, and
        // returning here leaves m_oldDir empty, so TearDown does not touch the working directory.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Start-up errors of the servers are printed with their text, so a failed start is visible
        // at once rather than as a later timeout.
        ASSERT_TRUE(smtp.ok()) << smtp.error().toStdString();
        ASSERT_TRUE(ftp.ok()) << ftp.error().toStdString();
        ASSERT_TRUE(m_work.isValid());
        ASSERT_TRUE(m_tmp.isValid());
        // Points the program's temporary path at m_tmp for the whole test, so leftovers() inspects
        // a directory no other test uses; TearDown ends the redirection before the base teardown.
        m_tmpdir = std::make_unique<TmpDirScope>(m_tmp.path());
        // The templates are read from the working directory, as in the program.
        m_oldDir = QDir::currentPath();
        // The demo templates and form directories must exist before the directory change and
        // before the settings below name them.
        writeDemoTemplates(m_work.path());
        QDir::setCurrent(m_work.path());
        useSmtp(smtp, 5);
        // The directory where document() writes each applicant's PDF; file names are appended to
        // it directly.
        m_scans = useScanDirectory();
        // The HTTP view of the FTP root; it ends in "/jobs/" like FTPUploadDir, so a link built
        // from it names a file under jobs/ on the server, which served() relies on when it cuts
        // the link.
        m_base = QStringLiteral("http://127.0.0.1:%1/jobs/").arg(ftp.httpPort());
        const QString dir = m_work.path();
        // Every FTP, HTTP, subject and form-directory setting the operations read, aimed at the
        // test servers and at the demo template directories written above; MakeAppFlow is on,
        // which the final-forms case expects to add the flow files.
        sql(QStringLiteral(
                "UPDATE settings SET FTPHost = ?, FTPPort = ?, FTPUserName = ?, FTPPassword = ?, "
                "FTPUploadDir = '/jobs/', FTPPassive = 1, FTPTimeout = 5, HTTPWebAddress = ?, "
                "HTTPIndexName = 'index.htm', HTTPAllowSendAsWeb = 1, HTTPAllowHTTP = 1, SubjectSend = 'Applications', "
                "SubjectFirst = 'Initial Forms', SubjectLast = 'Final Forms', FilesSendFirst = ?, FilesSendLast = ?, "
                "ExemptFiles = ?, NonExemptFiles = ?, CustomMemo = 'Memo.txt', MakeAppFlow = 1, ExportAsExcel = 0"),
            {ftp.host(), ftp.port(), ftp.user(), ftp.password(), m_base,
             demoFormDirectory(dir, QStringLiteral("FilesSendFirst")),
             demoFormDirectory(dir, QStringLiteral("FilesSendLast")),
             demoFormDirectory(dir, QStringLiteral("ExemptFiles")),
             demoFormDirectory(dir, QStringLiteral("NonExemptFiles"))});
        // The settings live cached in data, so this read must follow the UPDATE; the forms test
        // reads again after changing CustomMemo and again after putting it back.
        data->ReadSettings();
        // The sender's address and name come from the login data, not from the settings table.
        data->LoginData.EMailAddress = QStringLiteral("hr@example.com");
        data->LoginData.UserName = QStringLiteral("Pat Hill");
        // Every date the operations stamp, compare or give back is taken from this clock, which
        // the stamp test later moves one day on.
        Clock::setToday(kToday);

        // MAIL1 is sent by e-mail with the documents attached and has no web address.
        requisition(QStringLiteral("MAIL1"), QStringLiteral("NUR"), true, false, QStringLiteral("dept@example.com"),
                    QString());
        // WEB1 is a web requisition with an HTML message; its web address names the index page in
        // directory aaaaaaaa under m_base, where its documents are uploaded.
        requisition(QStringLiteral("WEB1"), QStringLiteral("NUR"), false, true, QStringLiteral("web@example.com"),
                    m_base + QStringLiteral("aaaaaaaa/index.htm"));
        // WEB2 is the plain-text web requisition, published under bbbbbbbb.
        requisition(QStringLiteral("WEB2"), QStringLiteral("NUR"), false, false, QStringLiteral("web@example.com"),
                    m_base + QStringLiteral("bbbbbbbb/index.htm"));
    }
    void TearDown() override
    {
        // The working directory is process-wide, so it is put back before the next test; it is
        // only restored when SetUp got far enough to save it.
        if (!m_oldDir.isEmpty())
            QDir::setCurrent(m_oldDir);
        // Ends the temporary-path redirection while m_tmp still exists and before the base fixture
        // tears down.
        m_tmpdir.reset();
        mwtest::StoreTest::TearDown();
    }

    void requisition(const QString& number, const QString& group, bool byMail, bool html, const QString& address,
                     const QString& web, bool firstSent = true, bool criteria = true)
    {
        // Inserts one open, unfilled requisition whose message to the department holds %CONTACT%
        // and %JOBTITLE%; the send fills them, and the tests look for the filled job title in the
        // body. An empty address or web address is bound as a typed NULL, not an empty string. The
        // defaults mark initial forms as sent and selection criteria as submitted, so neither
        // stops a send unless a test turns it off.
        sql(QStringLiteral(
                "INSERT INTO requisitions (ReqNumber, JobPostingID, Department, PositionTitle, EMailAddress, "
                "WebAddress, SendFirstData, FinalSent, SelectionCriteria, SendAsEMail, SendAsHTML, "
                "PositionFilled, ExemptPosition, CloseDate, MessageToDept) "
                "VALUES (?, ?, 'Ward 6', 'Nurse', ?, ?, ?, 0, ?, ?, ?, 0, 0, '2026-12-31', "
                "'Dear %CONTACT%,\nhere are the applicants for %JOBTITLE%.')"),
            {number, group, address.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(address),
             web.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(web), firstSent, criteria, byMail,
             html});
    }
    // size -1: no document on disk. sent: an invalid date for none.
    void application(const QString& req, const QString& applicant, bool approved, const QDate& sent, int size,
                     const QVariant& dispDate = QDate(2026, 11, 1), bool veteran = false)
    {
        // An applicant may apply to several requisitions; the applicant row is inserted only on
        // the first call, so later calls keep the first Scanned and veteran values and only add
        // the application and, if sized, the document.
        if (scalar(QStringLiteral("SELECT COUNT(*) FROM applicants WHERE ApplicantID = ?"), {applicant}).toInt() == 0)
            sql(QStringLiteral(
                    "INSERT INTO applicants (ApplicantID, Name, Scanned, VeteranPreference) VALUES (?, ?, ?, ?)"),
                {applicant, QStringLiteral("Name of ") + applicant, size >= 0, veteran});
        // sent and dispDate are bound as given; callers pass an invalid QDate or a null QDate
        // variant to mean no date.
        sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Approved, SemtDate, DispDate) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {req, applicant, approved, sent, dispDate});
        // With size -1 no file is written, which the operations then report as a missing document.
        if (size < 0)
            return;
        // Deterministic bytes mixing the index with the identifier's length and last character, so
        // different applicants get different documents and rewriting one recreates exactly the
        // same bytes. Example: for "A1" (length 2, last character code 49) byte 0 is (0 + 14 + 49)
        // % 256 = 63. back() needs a non-empty identifier.
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 31 + applicant.size() * 7 + applicant.back().unicode()) % 256);
        // Opening write-only truncates a document that already exists, so a rewrite never keeps
        // old trailing bytes.
        QFile f(document(applicant));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString document(const QString& applicant) const { return m_scans + applicant + QStringLiteral(".pdf"); }
    static QByteArray contents(const QString& path)
    {
        // An unreadable or deleted file gives an empty array, so a vanished document compares as
        // empty content instead of failing here.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every application's sent date of a requisition, "" for none.
    QMap<QString, QString> dates(const QString& req)
    {
        // Keyed by applicant, so comparing two maps ignores row order; a NULL SemtDate becomes an
        // empty string through toString, matching QString() in the expected maps.
        QMap<QString, QString> out;
        QSqlQuery q = data->database().exec(
            QStringLiteral("SELECT ApplicantID, SemtDate FROM applications WHERE ReqNumber = ?"), {req});
        while (q.next())
            out.insert(q.value(0).toString(), q.value(1).toString());
        return out;
    }
    bool flag(const QString& req, const char* field)
    {
        // The column name is spliced into the SQL text, so only the literal column names the tests
        // pass go in; any non-zero value reads as set.
        return scalar(QStringLiteral("SELECT %1 FROM requisitions WHERE ReqNumber = ?").arg(QLatin1String(field)),
                      {req})
                   .toInt() != 0;
    }
    // What lies in the program's temporary directory: nothing after an operation.
    QStringList leftovers() const
    {
        // Hidden entries are listed too, so a half-written dot-file left by a failed copy would
        // show; "." and ".." are excluded so an untouched directory gives an empty list.
        return QDir(TempPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The attachments of a message checked against the documents: names in order.
    void expectDocuments(const QJsonObject& message, const QStringList& applicants)
    {
        // Expected names are each identifier plus ".pdf", compared in order; the hashes that
        // follow tie each attachment to the document on disk.
        QStringList names;
        for (const QString& a : applicants)
            names << a + QStringLiteral(".pdf");
        EXPECT_EQ(attachmentNames(message), names);
        const QJsonArray list = message.value(QStringLiteral("attachments")).toArray();
        // Bounded by both lists, so an attachment count that differs is reported by the name check
        // above rather than by reading past either list.
        for (int i = 0; i < list.size() && i < applicants.size(); ++i)
            EXPECT_EQ(list.at(i).toObject().value(QStringLiteral("sha256")).toString(),
                      sha256(contents(document(applicants.at(i)))))
                << applicants.at(i).toStdString();
    }
    // A web path on the server, as the department's browser gets it.
    QByteArray served(const QString& link, int* status)
    {
        // A link outside the HTTP view's base would make the cut below meaningless, so it is
        // reported first.
        EXPECT_TRUE(link.startsWith(m_base)) << link.toStdString();
        // m_base ends in "/jobs/"; dropping all but its last five characters keeps "jobs/" and
        // what follows, the relative path httpGet takes. Example: m_base + "aaaaaaaa/x.pdf"
        // becomes "jobs/aaaaaaaa/x.pdf".
        return ftp.httpGet(link.mid(m_base.size() - 5), status);
    }

    // The standard applications of MAIL1: every kind a selection must tell apart.
    void mailApplications()
    {
        // Deletes every application, of every requisition, so each call yields the same seven rows
        // whatever an earlier case sent or dated.
        sql(QStringLiteral("DELETE FROM applications"));
        // A1: approved, never sent, document present; the plain candidate for every selection.
        application(QStringLiteral("MAIL1"), QStringLiteral("A1"), true, QDate(), 3000);
        // A2: approved, sent on an earlier day, veteran; the resend of that day picks it, and it
        // is the only applicant whose line shows " Veteran".
        application(QStringLiteral("MAIL1"), QStringLiteral("A2"), true, QDate(2026, 11, 5), 2500, QDate(2026, 11, 1),
                    true);
        // A3: not approved and never sent; no selection in the cases attaches it, and sending it
        // alone is refused.
        application(QStringLiteral("MAIL1"), QStringLiteral("A3"), false, QDate(), 2000);
        // A4: approved and unsent, but its DispDate lies after kToday; the cases expect neither
        // "unsent" nor "all" to attach it.
        application(QStringLiteral("MAIL1"), QStringLiteral("A4"), true, QDate(), 1000, QDate(2027, 1, 15));
        // A5: approved and unsent with a NULL DispDate, which the cases expect to be sent.
        application(QStringLiteral("MAIL1"), QStringLiteral("A5"), true, QDate(), 1500,
                    QVariant(QMetaType(QMetaType::QDate)));
        // A6: not approved but sent on the same earlier day as A2; the resend of that day includes
        // it all the same.
        application(QStringLiteral("MAIL1"), QStringLiteral("A6"), false, QDate(2026, 11, 5), 1200);
        // A7: approved and already sent today; "all" sends it again, "unsent" leaves it out.
        application(QStringLiteral("MAIL1"), QStringLiteral("A7"), true, kToday, 1800);
    }
    // Each row's SemtDate exactly as mailApplications leaves it, in stored form; tests copy this
    // map and overwrite the entries they expect to change.
    QMap<QString, QString> mailDatesBefore() const
    {
        return {{QStringLiteral("A1"), QString()},   {QStringLiteral("A2"), QStringLiteral("2026-11-05")},
                {QStringLiteral("A3"), QString()},   {QStringLiteral("A4"), QString()},
                {QStringLiteral("A5"), QString()},   {QStringLiteral("A6"), QStringLiteral("2026-11-05")},
                {QStringLiteral("A7"), kTodayStored}};
    }

    // Records each received message as JSON (subject, recipients, body, attachments with hashes)
    // and can be armed to refuse, drop or stall; the tests call reset() after a fault before
    // counting messages or sending again.
    mwtest::SmtpServer smtp;
    // Built without TLS; besides FTP it serves its files over HTTP, giving the links the
    // department would open.
    mwtest::FtpServer ftp{{mwtest::FtpServerOptions::Tls::None, true}};
    // Records every question, error, warning and information the operations show, and answers
    // questions from the list given to answer().
    ScriptedTalk talk;
    // The program's working directory during a test: the templates, the form directories and files
    // written outside the scan directory.
    QTemporaryDir m_work;
    QString m_scans;
    QTemporaryDir m_tmp;
    // Held by pointer so it is created only after SetUp's checks pass and destroyed explicitly in
    // TearDown, ahead of the base teardown.
    std::unique_ptr<TmpDirScope> m_tmpdir;
    QString m_oldDir;
    QString m_base;
};

// ---------------------------------------------------------------- the sent dates

// A stamp is given back exactly: no date, an earlier date, the very day of the
// stamp; also on the next day, and never over a date changed since.
TEST_P(SendOpsTest, AStampIsGivenBackExactlyAlsoAfterMidnight)
{
    mailApplications();
    // Stamps four existing rows and one identifier that has no row under MAIL1; A3 is unapproved
    // and A7 already carries today, yet both are stamped, since SetSentDate takes the list as
    // given.
    const SentStamp stamp = SetSentDate(*data,
                                        {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A7"),
                                         QStringLiteral("A3"), QStringLiteral("NOT-THERE")},
                                        QStringLiteral("MAIL1"));
    EXPECT_EQ(stamp.day, kToday);
    // Only identifiers with a row are remembered with their previous dates: four of the five.
    EXPECT_EQ(stamp.previous.size(), 4);
    QMap<QString, QString> stamped = mailDatesBefore();
    for (const char* a : {"A1", "A2", "A7", "A3"})
        stamped[QLatin1String(a)] = kTodayStored;
    EXPECT_EQ(dates(QStringLiteral("MAIL1")), stamped);
    // An empty list stamps nothing and gives back an empty stamp.
    EXPECT_TRUE(SetSentDate(*data, {}, QStringLiteral("MAIL1")).isEmpty());

    // Someone dates A3 otherwise meanwhile; the clock passes midnight.
    sql(QStringLiteral("UPDATE applications SET SemtDate = '2026-11-25' WHERE ApplicantID = 'A3'"));
    // The undo runs on the next day, so it has to find rows by the stamp's own day rather than by
    // the clock's today.
    Clock::setToday(kToday.addDays(1));
    // Of the four remembered rows, A3 no longer holds the stamp's day and is left with its new
    // date, and A7 gives nothing back, which leaves A1 and A2.
    EXPECT_EQ(ClearSentDate(*data, stamp), 2) << "A7 had the stamp's day already";
    QMap<QString, QString> back = mailDatesBefore();
    back[QStringLiteral("A3")] = QStringLiteral("2026-11-25");
    EXPECT_EQ(dates(QStringLiteral("MAIL1")), back);
    // No row carries the stamp any longer, so a second undo changes nothing.
    EXPECT_EQ(ClearSentDate(*data, stamp), 0) << "given back once";
}

// ---------------------------------------------------------------- by e-mail

// Each application operation on an e-mail requisition: the documents it attaches,
// byte for byte, and the dates it records.
TEST_P(SendOpsTest, EachApplicationOperationSendsItsSelectionAndDatesExactlyThat)
{
    using Op = std::function<OperationResult(SendOperations&)>;
    // One case per operation: what it runs, the applicants whose documents the single message
    // carries in order, those whose date becomes today, and the one error expected when it fails
    // (null when it succeeds).
    const struct
    {
        const char* name;
        Op run;
        QStringList attached; // empty: no message
        QStringList stamped;  // today's date afterwards
        const char* error;    // the error told, when it fails
    } cases[] = {
        {"unsent",
         [](SendOperations& s) { return s.SendUnsentApplications(QStringLiteral("MAIL1")); },
         {QStringLiteral("A1"), QStringLiteral("A5")},
         {QStringLiteral("A1"), QStringLiteral("A5")},
         nullptr},
        {"all",
         [](SendOperations& s) { return s.SendAllApplications(QStringLiteral("MAIL1")); },
         {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A5"), QStringLiteral("A7")},
         {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A5"), QStringLiteral("A7")},
         nullptr},
        {"one applicant",
         [](SendOperations& s) { return s.SendApplication(QStringLiteral("MAIL1"), QStringLiteral("A1")); },
         {QStringLiteral("A1")},
         {QStringLiteral("A1")},
         nullptr},
        {"one not approved",
         [](SendOperations& s) { return s.SendApplication(QStringLiteral("MAIL1"), QStringLiteral("A3")); },
         {},
         {},
         "Application Not Approved for Sending"},
        {"resend a day",
         [](SendOperations& s) { return s.ResendApplications(QStringLiteral("MAIL1"), QStringLiteral("11/05/2026")); },
         {QStringLiteral("A2"), QStringLiteral("A6")},
         {},
         nullptr},
        {"resend a day without sends",
         [](SendOperations& s) { return s.ResendApplications(QStringLiteral("MAIL1"), QStringLiteral("01/02/2020")); },
         {},
         {},
         "No Applications Are Available For Sending\nRequisition: MAIL1 Nurse\nDepartment: Ward 6"},
    };
    // Messages the server should hold so far; failing cases send none, so the count only grows on
    // success.
    int messages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same seven applications with their original dates, whatever
        // the previous case changed.
        mailApplications();
        talk.clear();
        // One Yes, for the confirmation each of these operations asks before sending.
        talk.answer({true});
        SendOperations send(*data, talk);
        const OperationResult r = c.run(send);
        QMap<QString, QString> expected = mailDatesBefore();
        for (const QString& a : c.stamped)
            expected[a] = kTodayStored;
        EXPECT_EQ(dates(QStringLiteral("MAIL1")), expected);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
        // A failure shows exactly its one error and no message reaches the server, while the dates
        // stay as mailApplications left them.
        if (c.error) {
            EXPECT_TRUE(r.isFailed());
            EXPECT_EQ(talk.errors(), QStringList{QLatin1String(c.error)});
            EXPECT_EQ(smtp.messageCount(), messages);
            continue;
        }
        ASSERT_TRUE(r.isDone()) << r.error.toStdString() << talk.errors().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(r.countOf(QStringLiteral("Applications Sent")), c.attached.size());
        // The server takes messages asynchronously, so the test waits for this case's message
        // before reading it.
        ASSERT_TRUE(smtp.waitForMessages(++messages));
        const QJsonObject m = smtp.message(messages);
        // The subject is SubjectSend, then the group and number run together, then the position
        // title.
        EXPECT_EQ(m.value(QStringLiteral("subject")).toString(), QStringLiteral("Applications Req#: NURMAIL1 Nurse"));
        // MAIL1 has a single address, so a message with any other recipient count is wrong.
        EXPECT_EQ(m.value(QStringLiteral("rcpt_tos")).toArray().size(), 1);
        expectDocuments(m, c.attached);
        const QString body = m.value(QStringLiteral("body_text")).toString();
        // The template's %JOBTITLE% is filled from the requisition's PositionTitle.
        EXPECT_TRUE(body.contains(QStringLiteral("here are the applicants for Nurse."))) << body.toStdString();
        for (const QString& a : c.attached)
            EXPECT_TRUE(body.contains(a + QStringLiteral(" Name of ") + a)) << body.toStdString();
        // Only A2 is a veteran, so the marker shows exactly when A2 is among the attachments.
        EXPECT_EQ(body.contains(QStringLiteral(" Veteran")), c.attached.contains(QStringLiteral("A2")));
    }
    // The server holds no message beyond those counted.
    EXPECT_EQ(smtp.messageCount(), messages);
}

// The scan marks a document in any letter case of its name as the applicant's: the
// send finds it the same way. A name that leads out of the documents directory is
// no document, and its application is not dated.
TEST_P(SendOpsTest, DocumentsNamedInAnyLetterCaseAreSentAndLinksOutAreNot)
{
    // Rows only: size -1 writes no document under the exact identifier, so the files written
    // below, in other letter cases, are the only candidates.
    sql(QStringLiteral("DELETE FROM applications"));
    for (const char* id : {"AB12", "cd34", "OUT1"})
        application(QStringLiteral("MAIL1"), QLatin1String(id), true, QDate(), -1);
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(bytes);
    };
    // Both the base name and the extension differ in case from the identifier and from ".pdf".
    write(m_scans + QStringLiteral("ab12.PDF"), "the document of AB12");
    write(m_scans + QStringLiteral("CD34.Pdf"), "the document of cd34");
    // A file outside the scan directory, reached through a symbolic link named exactly as OUT1's
    // document would be.
    write(m_work.filePath(QStringLiteral("secret.pdf")), "not a document");
    ASSERT_TRUE(QFile::link(m_work.filePath(QStringLiteral("secret.pdf")), m_scans + QStringLiteral("OUT1.pdf")));

    talk.answer({true, true}); // send; and send without OUT1's
    SendOperations send(*data, talk);
    const OperationResult r = send.SendUnsentApplications(QStringLiteral("MAIL1"));
    ASSERT_TRUE(r.isDone()) << r.error.toStdString() << talk.errors().join(QLatin1Char('|')).toStdString();
    // Two questions: the confirmation, then the missing-document warning, which has to name OUT1
    // because its link does not count as a document.
    ASSERT_EQ(talk.questions().size(), 2);
    EXPECT_TRUE(talk.questions().at(1).contains(QStringLiteral("Name of OUT1")))
        << talk.questions().at(1).toStdString();
    ASSERT_TRUE(smtp.waitForMessages(1));
    const QJsonObject m = smtp.message(1);
    // The attachments keep the files' own names, not names built from the identifiers.
    EXPECT_EQ(attachmentNames(m), (QStringList{QStringLiteral("ab12.PDF"), QStringLiteral("CD34.Pdf")}));
    const QJsonArray list = m.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).toObject().value(QStringLiteral("sha256")).toString(), sha256("the document of AB12"));
    EXPECT_EQ(list.at(1).toObject().value(QStringLiteral("sha256")).toString(), sha256("the document of cd34"));
    // OUT1 sent nothing, so it keeps no date.
    EXPECT_EQ(dates(QStringLiteral("MAIL1")), (QMap<QString, QString>{{QStringLiteral("AB12"), kTodayStored},
                                                                      {QStringLiteral("cd34"), kTodayStored},
                                                                      {QStringLiteral("OUT1"), QString()}}));
}

// Every way the mail can fail after the list was made: the user hears the failure
// with its cause, no application keeps a date it did not earn (the earlier dates
// of "All Applicants", today's included, stay as they were), nothing is left in
// the temporary directory, and the same run afterwards goes through.
TEST_P(SendOpsTest, AFailedMailLeavesEveryDateAsItWasAndTheRunCanBeRepeated)
{
    // fault arms the server and returns whether that worked; cancelAfter, when not negative, goes
    // to the talk's cancelAfter; told is the prefix the first error must start with; cancelled
    // chooses between a cancelled and a failed outcome.
    const struct
    {
        const char* name;
        std::function<bool(mwtest::SmtpServer&)> fault;
        bool removeDocument; // A5's document disappears while the attachments are copied
        int cancelAfter;
        const char* told; // the error's first lines
        bool cancelled;
    } cases[] = {
        {"mail server down", [](mwtest::SmtpServer& s) { return s.refuseConnections(); }, false, -1,
         "Error: E-Mail Not Sent\n\nCould Not Connect To Mail Server.", false},
        {"recipient refused",
         [](mwtest::SmtpServer& s) { return s.refuseRecipient(QStringLiteral("dept@example.com")); }, false, -1,
         "Error: E-Mail Not Sent\n\nCould Not Find Recipent dept@example.com On Mail Server.", false},
        {"sender refused", [](mwtest::SmtpServer& s) { return s.refuseSender(550); }, false, -1,
         "Error: E-Mail Not Sent\n\nThe E-Mail Could Not Be Sent to The Mail Server.", false},
        {"connection lost in the data", [](mwtest::SmtpServer& s) { return s.dropDuringData(4000); }, false, -1,
         "Error: E-Mail Not Sent\n\nThe E-Mail Could Not Be Sent to The Mail Server.", false},
        {"document gone since the list was made", [](mwtest::SmtpServer&) { return true; }, true, -1,
         "Error: E-Mail Not Sent\n\nCould Not Find File Attachment:A5.pdf", false},
        {"cancelled while the server keeps us waiting", [](mwtest::SmtpServer& s) { return s.silentGreeting(); }, false,
         3, "Error: E-Mail Not Sent\n\nSending Was Cancelled.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mailApplications();
        // A false return is a set-up failure of the test, not the case under test.
        ASSERT_TRUE(c.fault(smtp));
        const int before = smtp.messageCount();
        ScriptedTalk told;
        told.answer({true});
        if (c.cancelAfter >= 0)
            told.cancelAfter(c.cancelAfter);
        SendOperations send(*data, told);
        const QString gone = document(QStringLiteral("A5"));
        if (c.removeDocument)
            send.ShowMail = [gone](MailSend& m) {
                m.ShowStep = [gone](const QString& step) {
                    if (step == QStringLiteral("Copying File: ") + gone)
                        QFile::remove(gone);
                };
            };
        const OperationResult r = send.SendAllApplications(QStringLiteral("MAIL1"));
        // Cancellation is an outcome of its own, so a cancelled run must not also report as
        // failed.
        EXPECT_EQ(c.cancelled ? r.isCancelled() : r.isFailed(), true) << r.outcomeName().toStdString();
        ASSERT_FALSE(told.errors().isEmpty());
        EXPECT_TRUE(told.errors().first().startsWith(QLatin1String(c.told))) << told.errors().first().toStdString();
        // Nothing is counted as sent, not even part of the selection.
        EXPECT_EQ(r.countOf(QStringLiteral("Applications Sent")), 0);
        // The dates are exactly as before, A2's earlier date and A7's day included.
        EXPECT_EQ(dates(QStringLiteral("MAIL1")), mailDatesBefore());
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
        // The fault is cleared first; the count is read after, so a message accepted despite the
        // failure would still show.
        ASSERT_TRUE(smtp.reset());
        EXPECT_EQ(smtp.messageCount(), before) << "a message went out";

        // Repeated as it is, the run goes through.
        if (c.removeDocument)
            application(QStringLiteral("NONE"), QStringLiteral("A5"), false, QDate(), 1500);
        // A fresh talk for the repeat; in the removed-document case A5's document has just been
        // rewritten with the same bytes, the NONE row only carrying that call since A5's applicant
        // row already exists.
        ScriptedTalk again;
        again.answer({true});
        // The same call as the failed one, with nothing changed but the fault.
        const OperationResult ok = SendOperations(*data, again).SendAllApplications(QStringLiteral("MAIL1"));
        EXPECT_TRUE(ok.isDone()) << again.errors().join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(smtp.waitForMessages(before + 1));
        // All four eligible documents arrive in one message, each byte for byte.
        expectDocuments(smtp.message(before + 1),
                        {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A5"), QStringLiteral("A7")});
        // A2's earlier date is replaced now, so it was only kept above because nothing was sent.
        EXPECT_EQ(dates(QStringLiteral("MAIL1")).value(QStringLiteral("A2")), kTodayStored);
    }
}

// A message that reached only some of its recipients, or a split run whose last
// set was refused: what reached the department is recorded, nothing else.
TEST_P(SendOpsTest, WhatReachedTheDepartmentIsRecordedAndNothingElse)
{
    // Sets of at most 4000 bytes: P1, P2, then P3 alone; the server takes no message
    // over 8000 bytes, so the third set is refused.
    sql(QStringLiteral("UPDATE requisitions SET MaxFiles = 4000 WHERE ReqNumber = 'MAIL1'"));
    // P1 and P2 together weigh 6000, over the 4000 limit per set, so each goes in a set of its
    // own; P3's 9000 exceeds both that limit and the server's 8000.
    application(QStringLiteral("MAIL1"), QStringLiteral("P1"), true, QDate(), 3000);
    application(QStringLiteral("MAIL1"), QStringLiteral("P2"), true, QDate(), 3000);
    application(QStringLiteral("MAIL1"), QStringLiteral("P3"), true, QDate(), 9000);
    ASSERT_TRUE(smtp.sizeLimit(8000));
    talk.answer({true});
    OperationResult r = SendOperations(*data, talk).SendUnsentApplications(QStringLiteral("MAIL1"));
    // The run fails on the third message, though the first two have already arrived.
    EXPECT_TRUE(r.isFailed());
    // Only the two delivered applications are counted, in two messages.
    EXPECT_EQ(r.countOf(QStringLiteral("Applications Sent")), 2);
    EXPECT_EQ(r.countOf(QStringLiteral("Messages Sent")), 2);
    ASSERT_TRUE(smtp.waitForMessages(2));
    expectDocuments(smtp.message(1), {QStringLiteral("P1")});
    expectDocuments(smtp.message(2), {QStringLiteral("P2")});
    // The second message's subject carries the set number.
    EXPECT_TRUE(
        smtp.message(2).value(QStringLiteral("subject")).toString().endsWith(QStringLiteral(" Attachment Set: 1")));
    EXPECT_EQ(dates(QStringLiteral("MAIL1")), (QMap<QString, QString>{{QStringLiteral("P1"), kTodayStored},
                                                                      {QStringLiteral("P2"), kTodayStored},
                                                                      {QStringLiteral("P3"), QString()}}));
    // The user is told which applications reached the department despite the failure and are
    // dated.
    EXPECT_TRUE(talk.informations().contains(QStringLiteral(
        "2 of 3 Application(s) Reached The Department Before The Failure And Are Recorded As Sent: P1, P2")));

    // Two addresses, one refused: the department has the message at the other.
    ASSERT_TRUE(smtp.reset());
    ASSERT_TRUE(smtp.refuseRecipient(QStringLiteral("gone@example.com")));
    // MaxFiles 0 and a reset server: P3 now goes in one message that the size no longer stops.
    sql(QStringLiteral("UPDATE requisitions SET MaxFiles = 0, EMailAddress = 'dept@example.com, gone@example.com' "
                       "WHERE ReqNumber = 'MAIL1'"));
    talk.clear();
    talk.answer({true});
    r = SendOperations(*data, talk).SendUnsentApplications(QStringLiteral("MAIL1"));
    // The run still counts as failed because one recipient was refused.
    EXPECT_TRUE(r.isFailed());
    EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("Could Not Find Recipent gone@example.com")));
    ASSERT_TRUE(smtp.waitForMessages(3));
    expectDocuments(smtp.message(3), {QStringLiteral("P3")});
    // P3 reached the other address, so it is dated even though the run failed.
    EXPECT_EQ(dates(QStringLiteral("MAIL1")).value(QStringLiteral("P3")), kTodayStored);
}

// The temporary directory's disk is full: the cause is told, nothing is sent, no
// date is recorded, nothing partial stays.
TEST_P(SendOpsTest, AFullDiskStopsTheSendWithItsCause)
{
    QTemporaryDir small;
    // A 64k tmpfs gives a real "No space left on device"; mounting needs privileges, so the test
    // skips without them.
    if (::mount("tmpfs", QFile::encodeName(small.path()).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small file system needs mount rights";
    application(QStringLiteral("MAIL1"), QStringLiteral("F1"), true, QDate(), 1000);
    // F1 fits in 64k; F2's 200000 bytes do not, so copying it fails partway.
    application(QStringLiteral("MAIL1"), QStringLiteral("F2"), true, QDate(), 200000);
    {
        // Redirects the temporary path only inside this block, so the redirection ends before the
        // unmount.
        TmpDirScope full(small.path());
        talk.answer({true});
        const OperationResult r = SendOperations(*data, talk).SendUnsentApplications(QStringLiteral("MAIL1"));
        EXPECT_TRUE(r.isFailed());
        ASSERT_FALSE(talk.errors().isEmpty());
        EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("No space left on device")))
            << talk.errors().first().toStdString();
        // The partly copied file must have been removed as well.
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    }
    // A lazy unmount detaches the file system even if something still holds it open.
    EXPECT_EQ(::umount2(QFile::encodeName(small.path()).constData(), MNT_DETACH), 0);
    // Nothing was sent and neither application is dated.
    EXPECT_EQ(smtp.messageCount(), 0);
    EXPECT_EQ(dates(QStringLiteral("MAIL1")),
              (QMap<QString, QString>{{QStringLiteral("F1"), QString()}, {QStringLiteral("F2"), QString()}}));
}

// ---------------------------------------------------------------- on the web

// A web requisition, HTML and plain: the documents are on the server under small
// letters, every link of the message and of the index page serves its document
// (identifiers in capitals included), and only what went out is dated and linked.
TEST_P(SendOpsTest, WebLinksServeTheirDocumentsAndTheIndexLinksWhatWasSent)
{
    // The same checks for the HTML message (WEB1) and the plain one (WEB2).
    for (const QString& req : {QStringLiteral("WEB1"), QStringLiteral("WEB2")}) {
        SCOPED_TRACE(req.toStdString());
        const bool html = req == QLatin1String("WEB1");
        const QString dir = html ? QStringLiteral("aaaaaaaa") : QStringLiteral("bbbbbbbb");
        // An identifier with capitals; the server listing below expects its uploaded file in small
        // letters.
        const QString upper = html ? QStringLiteral("Ab0042") : QStringLiteral("Cd0099");
        const QString digits = html ? QStringLiteral("00000007") : QStringLiteral("00000017");
        const QString absent = html ? QStringLiteral("00000008") : QStringLiteral("00000018");
        const QString old = html ? QStringLiteral("00000009") : QStringLiteral("00000019");
        application(req, upper, true, QDate(), 5000);
        application(req, digits, true, QDate(), 70000);
        // No document: named in the warning, neither uploaded nor dated.
        application(req, absent, true, QDate(), -1); // no document: named in the warning
        application(req, old, false, QDate(), 100);  // not approved: neither sent nor linked
        talk.clear();
        // Two Yes answers: the confirmation and the missing-document warning.
        talk.answer({true, true});
        const int before = smtp.messageCount();
        const OperationResult r = SendOperations(*data, talk).SendUnsentApplications(req);
        ASSERT_TRUE(r.isDone()) << talk.errors().join(QLatin1Char('|')).toStdString()
                                << talk.informations().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(talk.questions().value(1), QStringLiteral("Warning\n\nCould Not Find Applications For The  Following "
                                                            "Applicants\nName of ") +
                                                 absent + QStringLiteral("\n\nDo You Still Want To Send ?"));
        EXPECT_EQ(r.countOf(QStringLiteral("Documents Missing")), 1);
        // The listing is sorted and holds the two sent documents and the uploaded index page,
        // nothing else.
        EXPECT_EQ(ftp.entries(QStringLiteral("jobs/") + dir),
                  (QStringList{digits + QStringLiteral(".pdf"), upper.toLower() + QStringLiteral(".pdf"),
                               QStringLiteral("index.htm")}));
        EXPECT_EQ(dates(req),
                  (QMap<QString, QString>{
                      {upper, kTodayStored}, {digits, kTodayStored}, {absent, QString()}, {old, QString()}}));

        // The message: no attachment, a link to each document that serves it.
        ASSERT_TRUE(smtp.waitForMessages(before + 1));
        const QJsonObject m = smtp.message(before + 1);
        // A web message links the documents rather than attaching them.
        EXPECT_TRUE(attachmentNames(m).isEmpty());
        const QString body = m.value(QStringLiteral("body_text")).toString();
        QStringList links;
        if (html) {
            // Only links under m_base point at documents; the message's other links are left out.
            links = hrefs(body).filter(m_base); // the footing's own links aside
        } else {
            // In plain text each document appears as a bare URL ending in .pdf.
            static const QRegularExpression url(QStringLiteral("(http://\\S+\\.pdf)"));
            for (auto it = url.globalMatch(body); it.hasNext();)
                links << it.next().captured(1);
            EXPECT_TRUE(body.contains(upper + QStringLiteral(" Name of ") + upper)) << "the line shows the identifier";
        }
        // One link per sent document; the missing and unapproved applicants have none.
        ASSERT_EQ(links.size(), 2) << body.toStdString();
        for (const QString& link : std::as_const(links)) {
            int status = 0;
            const QByteArray bytes = served(link, &status);
            EXPECT_EQ(status, 200) << link.toStdString();
            // The link for the digits identifier contains it; the other link must be the
            // capitalised one, served from its lower-case file.
            const QString applicant = link.contains(digits) ? digits : upper;
            // The served bytes equal the local document exactly.
            EXPECT_EQ(bytes, contents(document(applicant))) << link.toStdString();
        }

        // The index page links exactly the sent documents, and they serve too.
        int status = 0;
        // The index page is fetched through the HTTP view, as the department's browser would.
        const QString page =
            QString::fromUtf8(ftp.httpGet(QStringLiteral("jobs/") + dir + QStringLiteral("/index.htm"), &status));
        EXPECT_EQ(status, 200);
        QStringList linked;
        // Only links under m_base count, and each must serve.
        for (const QString& link : hrefs(page))
            if (link.startsWith(m_base)) {
                linked << link;
                int s = 0;
                served(link, &s);
                EXPECT_EQ(s, 200) << link.toStdString();
            }
        EXPECT_EQ(linked.size(), 2) << page.toStdString();
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
    }
}

// On the web, a failure anywhere: told with its cause, no mail unless the
// documents are all up, no date, and an index page that links nothing unsent;
// repeated, the run goes through.
TEST_P(SendOpsTest, AFailedWebSendLeavesNoDateAndNoLinkToWhatWasNotSent)
{
    // One application went out before: the index page links it.
    application(QStringLiteral("WEB1"), QStringLiteral("00000001"), true, QDate(), 4000);
    talk.answer({true});
    // A first successful send, so the index page exists and links 00000001 before any failure is
    // tried.
    ASSERT_TRUE(SendOperations(*data, talk).SendUnsentApplications(QStringLiteral("WEB1")).isDone())
        << talk.errors().join(QLatin1Char('|')).toStdString()
        << talk.informations().join(QLatin1Char('|')).toStdString();
    // The page's bytes after that send; every failure below must leave exactly these.
    const QByteArray firstIndex = ftp.file(QStringLiteral("jobs/aaaaaaaa/index.htm"));
    ASSERT_EQ(hrefs(QString::fromUtf8(firstIndex)).filter(QStringLiteral("00000001.pdf")).size(), 1);
    // The application each failing case tries, and fails, to send.
    application(QStringLiteral("WEB1"), QStringLiteral("00000002"), true, QDate(), 6000);

    // fault arms a server or the files and returns whether that worked; prepare installs hooks on
    // the SendOperations; mailExpected marks the case whose upload succeeds so the failure lies in
    // the mail; told is a fragment looked for in the errors and warnings.
    const struct
    {
        const char* name;
        std::function<bool()> fault;
        std::function<void(SendOperations&)> prepare;
        bool mailExpected; // the documents were up: the failure is the mail's
        const char* told;  // part of what the user is told
        bool cancelled;
    } cases[] = {
        {"the server keeps no file", [this] { return ftp.diskFull(-1); }, {}, false, "452", false},
        {"no FTP connection", [this] { return ftp.refuseConnections(); }, {}, false, "Connection Failed", false},
        {"the connection is cut in the upload",
         [this] { return ftp.dropStor(-1); },
         {},
         false,
         "Not All The Files Where Uploaded",
         false},
        {"document gone since the list was made", [] { return true; },
         [this](SendOperations& s) {
             // The document vanishes as its upload is reported, so it never reaches the server
             // whole.
             const QString gone = document(QStringLiteral("00000002"));
             s.ShowFtp = [gone](FtpPublisher& p) {
                 p.ShowStatus = [gone](const QString& status) {
                     if (status == QStringLiteral("Uploading File: ") + gone)
                         QFile::remove(gone);
                 };
             };
         },
         false, "Not on the server whole", false},
        {"no index template",
         [this] {
             // Renaming the index template away makes the page impossible to build.
             return QFile::rename(m_work.filePath(QStringLiteral("deptindex.htm")),
                                  m_work.filePath(QStringLiteral("deptindex.old")));
         },
         {},
         false,
         "no template \"deptindex.htm\"",
         false},
        {"cancelled in the upload", [] { return true; },
         [](SendOperations& s) { s.ShowFtp = [](FtpPublisher& p) { p.StopRequested = [] { return true; }; }; }, false,
         nullptr, true},
        {"mail server down after the upload",
         [this] { return smtp.refuseConnections(); },
         {},
         true,
         "Could Not Connect To Mail Server.",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.fault());
        const int before = smtp.messageCount();
        ScriptedTalk told;
        told.answer({true});
        SendOperations send(*data, told);
        if (c.prepare)
            c.prepare(send);
        const OperationResult r = send.SendUnsentApplications(QStringLiteral("WEB1"));
        EXPECT_EQ(c.cancelled ? r.isCancelled() : r.isFailed(), true) << r.outcomeName().toStdString();
        if (c.told) {
            // The cause may reach the user as an error or as a warning, so both are searched.
            const QString all = (told.errors() + told.warnings()).join(QLatin1Char('|'));
            EXPECT_TRUE(all.contains(QLatin1String(c.told))) << all.toStdString();
        }
        EXPECT_EQ(dates(QStringLiteral("WEB1")).value(QStringLiteral("00000002")), QString());
        // The page is byte for byte as before: it was not rewritten to link the unsent document.
        EXPECT_EQ(ftp.file(QStringLiteral("jobs/aaaaaaaa/index.htm")), firstIndex) << "the page changed";
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
        // Both servers drop their faults before the next case.
        ASSERT_TRUE(ftp.reset());
        ASSERT_TRUE(smtp.reset());
        // Puts the index template back; in cases that did not rename it this rename fails and
        // changes nothing.
        QFile::rename(m_work.filePath(QStringLiteral("deptindex.old")),
                      m_work.filePath(QStringLiteral("deptindex.htm")));
        // Rewrites a deleted document with its same bytes; the NONE row only carries the call.
        if (!QFile::exists(document(QStringLiteral("00000002"))))
            application(QStringLiteral("NONE"), QStringLiteral("00000002"), false, QDate(), 6000);
        // No message went out, including the case where the documents were up and the mail server
        // refused.
        EXPECT_EQ(smtp.messageCount(), before) << (c.mailExpected ? "the mail was refused" : "a mail went out");
        // Removes any copy of the document a partial upload left on the server, so every case
        // starts from the same server.
        QFile::remove(ftp.root() + QStringLiteral("/jobs/aaaaaaaa/00000002.pdf"));
    }

    // Repeated: the document goes up, the mail goes out, the date and the link follow.
    ScriptedTalk again;
    again.answer({true});
    // The same call with every fault cleared.
    ASSERT_TRUE(SendOperations(*data, again).SendUnsentApplications(QStringLiteral("WEB1")).isDone())
        << again.errors().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dates(QStringLiteral("WEB1")).value(QStringLiteral("00000002")), kTodayStored);
    const QString page = QString::fromUtf8(ftp.file(QStringLiteral("jobs/aaaaaaaa/index.htm")));
    // The page now links both documents, 00000001 and 00000002.
    EXPECT_EQ(hrefs(page).filter(QStringLiteral(".pdf")).size(), 2) << page.toStdString();
}

// ---------------------------------------------------------------- forms

// The forms: what each message carries, and the flag set only when every form
// reached the department.
TEST_P(SendOpsTest, FormsAreFlaggedOnlyWhenTheyReachedTheDepartment)
{
    // initial chooses SendInitialForms or SendFinalForms; fault prepares the failure; attached is
    // the exact attachment list of the one message, empty when nothing should arrive; told is the
    // error prefix expected.
    const struct
    {
        const char* name;
        bool initial;
        std::function<bool()> fault;
        QStringList attached; // empty: nothing arrives
        const char* told;
    } cases[] = {
        {"initial forms",
         true,
         [] { return true; },
         {QStringLiteral("Interview guide.txt"), QStringLiteral("Selection criteria.txt"), QStringLiteral("Memo.txt"),
          QStringLiteral("Non-exempt position checklist.txt")},
         nullptr},
        {"final forms with the flow files",
         false,
         [] { return true; },
         {QStringLiteral("Hiring decision.txt"), QStringLiteral("Reference check.txt"), QStringLiteral("Flow.txt"),
          QStringLiteral("Report.txt"), QStringLiteral("Applican.csv")},
         nullptr},
        {"initial forms, mail server down",
         true,
         [this] { return smtp.refuseConnections(); },
         {},
         "Error: E-Mail Not Sent\n\nCould Not Connect To Mail Server."},
        {"final forms, the only recipient refused",
         false,
         [this] { return smtp.refuseRecipient(QStringLiteral("dept@example.com")); },
         {},
         "Error: E-Mail Not Sent\n\nCould Not Find Recipent dept@example.com On Mail Server."},
        {"initial forms, no address",
         true,
         [this] {
             // With no address there is nobody to send to.
             sql(QStringLiteral("UPDATE requisitions SET EMailAddress = NULL WHERE ReqNumber = 'MAIL1'"));
             return true;
         },
         {},
         "Error: E-Mail Not Sent\n\nThe E-Mail Has No Valid Recipient."},
        {"initial forms, memo template missing",
         true,
         [this] {
             // The memo setting names a file that does not exist; settings are reread so the send
             // sees it.
             sql(QStringLiteral("UPDATE settings SET CustomMemo = 'Gone.txt'"));
             data->ReadSettings();
             return true;
         },
         {},
         "Cannot open file"},
        {"final forms, flow template missing",
         false,
         [this] { return QFile::remove(m_work.filePath(QStringLiteral("Flow.txt"))); },
         {},
         "Error: E-Mail Not Sent\n\nCould Not Find File Attachment:Flow.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are cleared and the single address restored each time, undoing what the
        // previous case changed.
        sql(QStringLiteral(
            "UPDATE requisitions SET SendFirstData = 0, FinalSent = 0, EMailAddress = 'dept@example.com' "
            "WHERE ReqNumber = 'MAIL1'"));
        ASSERT_TRUE(c.fault());
        const int before = smtp.messageCount();
        talk.clear();
        SendOperations send(*data, talk);
        const OperationResult r =
            c.initial ? send.SendInitialForms(QStringLiteral("MAIL1")) : send.SendFinalForms(QStringLiteral("MAIL1"));
        const char* field = c.initial ? "SendFirstData" : "FinalSent";
        // The operation's own flag follows delivery exactly: set only when the message arrived.
        EXPECT_EQ(flag(QStringLiteral("MAIL1"), field), !c.attached.isEmpty());
        // The other kind of forms is never flagged by this operation.
        EXPECT_FALSE(flag(QStringLiteral("MAIL1"), c.initial ? "FinalSent" : "SendFirstData"));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(QLatin1Char(' ')).toStdString();
        if (c.told) {
            EXPECT_TRUE(r.isFailed());
            ASSERT_FALSE(talk.errors().isEmpty());
            EXPECT_TRUE(talk.errors().first().startsWith(QLatin1String(c.told))) << talk.errors().first().toStdString();
        } else {
            EXPECT_TRUE(r.isDone()) << talk.errors().join(QLatin1Char('|')).toStdString();
            ASSERT_TRUE(smtp.waitForMessages(before + 1));
            const QJsonObject m = smtp.message(before + 1);
            EXPECT_EQ(attachmentNames(m), c.attached);
            // The subject is the forms' own subject setting, then the same requisition part as for
            // applications.
            EXPECT_EQ(m.value(QStringLiteral("subject")).toString(),
                      (c.initial ? QStringLiteral("Initial Forms") : QStringLiteral("Final Forms")) +
                          QStringLiteral(" Req#: NURMAIL1 Nurse"));
        }
        // Resets the server, puts the memo setting back and rewrites the templates, which restores
        // Flow.txt after the case that removed it.
        ASSERT_TRUE(smtp.reset());
        EXPECT_EQ(smtp.messageCount(), before + (c.attached.isEmpty() ? 0 : 1));
        sql(QStringLiteral("UPDATE settings SET CustomMemo = 'Memo.txt'"));
        data->ReadSettings();
        writeDemoTemplates(m_work.path());
    }
}

// Initial forms of a web requisition rewrite its index page.
TEST_P(SendOpsTest, InitialFormsOfAWebRequisitionUploadItsIndexPage)
{
    // No applications are involved; the forms alone bring the index page up.
    const OperationResult r = SendOperations(*data, talk).SendInitialForms(QStringLiteral("WEB1"));
    EXPECT_TRUE(r.isDone()) << talk.errors().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(flag(QStringLiteral("WEB1"), "SendFirstData"));
    EXPECT_TRUE(ftp.exists(QStringLiteral("jobs/aaaaaaaa/index.htm")));
    EXPECT_TRUE(leftovers().isEmpty());
}

// Extra files go with a web message as attachments; the message keeps the HTML
// body its requisition asks for and still links the documents.
TEST_P(SendOpsTest, ExtraFilesKeepAnHtmlWebMessageHtml)
{
    application(QStringLiteral("WEB1"), QStringLiteral("B1"), true, QDate(), 4000);
    const QString extra = m_work.filePath(QStringLiteral("Extra Notes.txt"));
    {
        QFile f(extra);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<b>not markup of the message</b>");
    }
    // Extra points at this object, which stays alive for the whole call below.
    ExtraFiles extras{{extra}};
    SendOperations ops(*data, talk);
    ops.Extra = &extras;
    talk.answer({true, true}); // send, and send the extra files
    const int before = smtp.messageCount();
    const OperationResult r = ops.SendUnsentApplications(QStringLiteral("WEB1"));
    ASSERT_TRUE(r.isDone()) << talk.errors().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(smtp.waitForMessages(before + 1));
    const QJsonObject m = smtp.message(before + 1);
    // The extra file's contents are not taken as the message body: the message stays HTML.
    EXPECT_EQ(m.value(QStringLiteral("body_type")).toString(), QStringLiteral("html"));
    EXPECT_EQ(attachmentNames(m), QStringList{QStringLiteral("Extra Notes.txt")});
    // One link, to B1's document.
    EXPECT_EQ(hrefs(m.value(QStringLiteral("body_text")).toString()).filter(m_base).size(), 1);
}

// A resend on the web puts the department's page up again, linking the resent
// documents, and leaves their sent dates as they were.
TEST_P(SendOpsTest, AWebResendPutsTheIndexPageUpAgain)
{
    // Both were sent on the same earlier day; the resend selects that day.
    application(QStringLiteral("WEB1"), QStringLiteral("C1"), true, QDate(2026, 11, 5), 3000);
    application(QStringLiteral("WEB1"), QStringLiteral("C2"), true, QDate(2026, 11, 5), 2000);
    // No index page before the resend, so whatever appears is the resend's own.
    ASSERT_FALSE(ftp.exists(QStringLiteral("jobs/aaaaaaaa/index.htm")));
    talk.answer({true});
    const OperationResult r =
        SendOperations(*data, talk).ResendApplications(QStringLiteral("WEB1"), QStringLiteral("11/05/2026"));
    ASSERT_TRUE(r.isDone()) << talk.errors().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(r.countOf(QStringLiteral("Applications Sent")), 2);
    // The dates stay as they were; a resend does not restamp.
    EXPECT_EQ(dates(QStringLiteral("WEB1")),
              (QMap<QString, QString>{{QStringLiteral("C1"), QStringLiteral("2026-11-05")},
                                      {QStringLiteral("C2"), QStringLiteral("2026-11-05")}}));
    int status = 0;
    const QString page = QString::fromUtf8(ftp.httpGet(QStringLiteral("jobs/aaaaaaaa/index.htm"), &status));
    ASSERT_EQ(status, 200);
    const QStringList linked = hrefs(page).filter(m_base);
    EXPECT_EQ(linked.size(), 2) << page.toStdString();
    for (const QString& link : linked) {
        int s = 0;
        served(link, &s);
        EXPECT_EQ(s, 200) << link.toStdString();
    }
}

// ---------------------------------------------------------------- questions

TEST_P(SendOpsTest, TheQuestionsAndRefusalsBeforeAnythingGoes)
{
    // The suffix several messages carry, naming the requisition and its department.
    const QString lines = QStringLiteral("\nRequisition: MAIL1 Nurse\nDepartment: Ward 6");
    mailApplications();
    // Selection criteria not submitted: told, nothing asked.
    sql(QStringLiteral("UPDATE requisitions SET SelectionCriteria = 0 WHERE ReqNumber = 'MAIL1'"));
    // With selection criteria not submitted, the send is refused before any question is asked.
    OperationResult r = SendOperations(*data, talk).SendUnsentApplications(QStringLiteral("MAIL1"));
    EXPECT_TRUE(r.isFailed());
    EXPECT_EQ(talk.errors(),
              QStringList{QStringLiteral("Selection Criteria Has Not Been Submited For This Requisition.") + lines});
    EXPECT_TRUE(talk.questions().isEmpty());
    sql(QStringLiteral("UPDATE requisitions SET SelectionCriteria = 1 WHERE ReqNumber = 'MAIL1'"));

    // No to the confirmation.
    talk.clear();
    // The talk is cleared and given no answers; the test expects that to decline the confirmation.
    r = SendOperations(*data, talk).SendAllApplications(QStringLiteral("MAIL1"));
    EXPECT_TRUE(r.isDeclined());
    EXPECT_EQ(talk.questions(), QStringList{QStringLiteral("Are You Sure You Want To Send All Applications?") + lines});
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Operation Aborted")});

    // A requisition that is not there.
    talk.clear();
    // An unknown requisition fails with its number named.
    EXPECT_TRUE(SendOperations(*data, talk).SendUnsentApplications(QStringLiteral("NOPE")).isFailed());
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Requisition NOPE Was Not Found.")});

    // Initial forms never sent: offered first; No goes on without them, Yes sends
    // them as a message of their own before the applications.
    sql(QStringLiteral("UPDATE requisitions SET SendFirstData = 0 WHERE ReqNumber = 'MAIL1'"));
    talk.clear();
    // No to the offer of initial forms, Yes to the confirmation: one message, A1's only.
    talk.answer({false, true});
    EXPECT_TRUE(SendOperations(*data, talk).SendApplication(QStringLiteral("MAIL1"), QStringLiteral("A1")).isDone());
    EXPECT_EQ(talk.questions().first(),
              QStringLiteral("Initial Forms Have Not Been Sent To The Department, Do You Wish To Send Them?") + lines);
    EXPECT_EQ(talk.questions().last(), QStringLiteral("Are You Sure You Want To Send This Application?"));
    ASSERT_TRUE(smtp.waitForMessages(1));
    EXPECT_FALSE(flag(QStringLiteral("MAIL1"), "SendFirstData"));
    talk.clear();
    // Yes twice: the initial forms go as message 2, then A5's document as message 3, and only now
    // is the flag set.
    talk.answer({true, true});
    EXPECT_TRUE(SendOperations(*data, talk).SendApplication(QStringLiteral("MAIL1"), QStringLiteral("A5")).isDone());
    ASSERT_TRUE(smtp.waitForMessages(3));
    EXPECT_TRUE(
        smtp.message(2).value(QStringLiteral("subject")).toString().startsWith(QStringLiteral("Initial Forms")));
    expectDocuments(smtp.message(3), {QStringLiteral("A5")});
    EXPECT_TRUE(flag(QStringLiteral("MAIL1"), "SendFirstData"));

    // A document missing: named; Yes sends the others and dates only them, No sends
    // nothing; for one applicant the warning ends it.
    mailApplications();
    // A5's document is gone after mailApplications, so the unsent selection has one missing
    // document.
    QFile::remove(document(QStringLiteral("A5")));
    const QString warning =
        QStringLiteral("Warning\n\nCould Not Find Applications For The  Following Applicants\nName of A5");
    talk.clear();
    // Yes to the confirmation, No to the warning: nothing goes and no date changes.
    talk.answer({true, false});
    EXPECT_TRUE(SendOperations(*data, talk).SendUnsentApplications(QStringLiteral("MAIL1")).isDeclined());
    EXPECT_EQ(talk.questions().last(), warning + QStringLiteral("\n\nDo You Still Want To Send ?"));
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Operation Aborted")});
    EXPECT_EQ(dates(QStringLiteral("MAIL1")), mailDatesBefore());
    talk.clear();
    // Yes to the warning sends A1 alone and dates only A1.
    talk.answer({true, true});
    r = SendOperations(*data, talk).SendUnsentApplications(QStringLiteral("MAIL1"));
    EXPECT_TRUE(r.isDone());
    EXPECT_EQ(r.countOf(QStringLiteral("Documents Missing")), 1);
    ASSERT_TRUE(smtp.waitForMessages(4));
    expectDocuments(smtp.message(4), {QStringLiteral("A1")});
    QMap<QString, QString> expected = mailDatesBefore();
    expected[QStringLiteral("A1")] = kTodayStored;
    EXPECT_EQ(dates(QStringLiteral("MAIL1")), expected);
    talk.clear();
    talk.answer({true});
    // For a single applicant the warning is an error and ends the run after the one confirmation.
    EXPECT_TRUE(SendOperations(*data, talk).SendApplication(QStringLiteral("MAIL1"), QStringLiteral("A5")).isFailed());
    EXPECT_EQ(talk.errors(), QStringList{warning});
    EXPECT_EQ(talk.questions().size(), 1);

    // No e-mail address: nothing goes, whatever the answer.
    sql(QStringLiteral("UPDATE requisitions SET EMailAddress = NULL WHERE ReqNumber = 'MAIL1'"));
    for (bool yes : {true, false}) {
        talk.clear();
        // Three answers: the confirmation, the missing-document warning, then the printer offer
        // given by yes.
        talk.answer({true, true, yes});
        r = SendOperations(*data, talk).SendAllApplications(QStringLiteral("MAIL1"));
        EXPECT_EQ(talk.questions().last(), QStringLiteral("No E-Mail Address Has Been Defined For This Requisition, "
                                                          "Send Information To Printer?") +
                                               lines);
        EXPECT_EQ(talk.errors().last(),
                  yes ? QStringLiteral("Warning, Applications Not Sent") : QStringLiteral("Operation Aborted"));
        // Yes to printing still fails, since nothing was sent; No declines.
        EXPECT_EQ(yes ? r.isFailed() : r.isDeclined(), true);
    }
    // Neither run sent anything, so the dates and the message count are as before.
    EXPECT_EQ(dates(QStringLiteral("MAIL1")), expected);
    EXPECT_EQ(smtp.messageCount(), 4);
    // The day must be given as mm/dd/yyyy; another form fails before anything is sent.
    EXPECT_TRUE(SendOperations(*data, talk)
                    .ResendApplications(QStringLiteral("MAIL1"), QStringLiteral("2026-11-05"))
                    .isFailed());
    EXPECT_EQ(talk.errors().last(), QStringLiteral("\"2026-11-05\" Is Not A Date (mm/dd/yyyy)."));
}

// All Jobs: the open requisitions of the groups that begin with the letters given,
// in any case, that have approved, scanned, unsent applications.
TEST_P(SendOpsTest, AllJobsSendsTheGroupsOpenRequisitionsWithNewApplications)
{
    // Group NURS also begins with "nu", so NURS2 belongs to the run.
    requisition(QStringLiteral("NURS2"), QStringLiteral("NURS"), true, false, QStringLiteral("nurs@example.com"),
                QString());
    requisition(QStringLiteral("FILLED"), QStringLiteral("NUR"), true, false, QStringLiteral("f@example.com"),
                QString());
    // FILLED is in the group but its position is filled, so it is skipped.
    sql(QStringLiteral("UPDATE requisitions SET PositionFilled = 1 WHERE ReqNumber = 'FILLED'"));
    requisition(QStringLiteral("IT1"), QStringLiteral("IT"), true, false, QStringLiteral("it@example.com"), QString());
    application(QStringLiteral("MAIL1"), QStringLiteral("G1"), true, QDate(), 100);
    // Already sent, so not new.
    application(QStringLiteral("MAIL1"), QStringLiteral("G2"), true, QDate(2026, 11, 1), 100);
    application(QStringLiteral("NURS2"), QStringLiteral("G3"), true, QDate(), 100);
    application(QStringLiteral("FILLED"), QStringLiteral("G4"), true, QDate(), 100);
    application(QStringLiteral("IT1"), QStringLiteral("G5"), true, QDate(), 100);

    // Two Yes answers, one confirmation per requisition sent.
    talk.answer({true, true});
    const OperationResult r = SendOperations(*data, talk).SendNewApplicationsForGroup(QStringLiteral("nu"));
    EXPECT_TRUE(r.isDone()) << talk.errors().join(QLatin1Char('|')).toStdString();
    // MAIL1 and NURS2, one new application each, in that order.
    EXPECT_EQ(r.countOf(QStringLiteral("Requisitions Sent")), 2);
    EXPECT_EQ(r.countOf(QStringLiteral("Applications Sent")), 2);
    EXPECT_EQ(talk.questions().size(), 2) << "each requisition asks its own";
    ASSERT_TRUE(smtp.waitForMessages(2));
    EXPECT_EQ(smtp.messageCount(), 2);
    expectDocuments(smtp.message(1), {QStringLiteral("G1")});
    expectDocuments(smtp.message(2), {QStringLiteral("G3")});
    EXPECT_EQ(dates(QStringLiteral("FILLED")).value(QStringLiteral("G4")), QString());
    EXPECT_EQ(dates(QStringLiteral("IT1")).value(QStringLiteral("G5")), QString());

    talk.clear();
    // Everything new went out above, so the run only informs and asks nothing.
    EXPECT_TRUE(SendOperations(*data, talk).SendNewApplicationsForGroup(QStringLiteral("nu")).isDone());
    EXPECT_EQ(talk.informations(), QStringList{QStringLiteral("No New Applications To Send")});
    EXPECT_TRUE(talk.questions().isEmpty());
}

// Runs every test of the fixture once per database backend.
MW_INSTANTIATE_BACKENDS(SendOpsTest);
