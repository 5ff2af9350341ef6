// The Export Data window: its boxes follow one another as the user ticks them, the
// browse button starts the save dialog where the field points, and Export saves the
// file, shows its path and closes the window; a failed export is told and leaves
// it open.

#include "common/helpsystem.h"
#include "datastore/merrowinddata.h"
#include "dbfixture.h"
#include "delivery/exportdata.h"
#include "findchild.h"
#include "scriptedtalk.h"
#include "smtpserver.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace mw;
using mwtest::child;

// Fixture with one requisition, R5 in posting group PARKS, holding a single application, a default
// continuation message, the scratch directory as default file folder, and an export template
// there.
class ExportDataFormTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Stops here when the base setup skipped the test or failed, so nothing runs against a
        // missing store.
        if (IsSkipped() || HasFatalFailure())
            return;
        sql(QStringLiteral("UPDATE settings SET DefaultContinueMessage = 'Open until filled.', DefaultDirForFiles = ?"),
            {m_testDb->scratchDir()});
        sql(QStringLiteral(
            "INSERT INTO requisitions (ReqNumber, JobPostingID, PositionTitle) VALUES ('R5', 'PARKS', 'Ranger')"));
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES ('000001', 'Abbott, Bo')"));
        sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES ('R5', '000001')"));
        // Reloads the settings so the store sees the default message and folder written above.
        data->ReadSettings();
        QFile t(m_testDb->scratchDir() + QStringLiteral("/ExportList.txt"));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        // Template placeholders: the export writes "List %JOBNUMBER%" as "List R5" and the line
        // after %DETAIL% once per application, giving "000001,Abbott, Bo".
        t.write("List %JOBNUMBER%\r\n%DETAIL%\r\n%APPID%,%APPNAME%\r\n");
        t.close();
        m_oldDir = QDir::currentPath();
        // The previous directory is kept so TearDown can go back to it.
        QDir::setCurrent(m_testDb->scratchDir()); // the templates are in the working directory
    }
    void TearDown() override
    {
        // Empty when SetUp returned early, in which case the directory was never changed.
        if (!m_oldDir.isEmpty())
            QDir::setCurrent(m_oldDir);
        StoreTest::TearDown();
    }

    mwtest::ScriptedTalk talk;
    HelpSystem help{QString()};
    QString m_oldDir;
};

TEST_P(ExportDataFormTest, TheBoxesFollowOneAnother)
{
    TExportData form(*data, help, talk);
    form.Setup(QStringLiteral("PARKS"), QStringLiteral("PARKS"), QStringLiteral("R5"));
    auto* send = child<QCheckBox>(&form, "SendToDeptCheck");
    auto* all = child<QCheckBox>(&form, "ExportAll");
    auto* allJobs = child<QCheckBox>(&form, "ExportAllJobs");
    auto* path = child<QLineEdit>(&form, "SaveFileEdit");
    auto* browse = child<QToolButton>(&form, "BrowseBtn");
    EXPECT_EQ(all->text(), QStringLiteral("Export All Continuous Recruitment Jobs For Job Posting ID: PARKS"));
    EXPECT_EQ(allJobs->text(), QStringLiteral("Export All Jobs For Job Posting ID: PARKS"));
    EXPECT_EQ(child<QPlainTextEdit>(&form, "MessageMemo")->toPlainText(), QStringLiteral("Open until filled."));
    // Default target is the default folder plus the requisition number and ".csv", in native
    // separators.
    EXPECT_EQ(path->text(), QDir::toNativeSeparators(m_testDb->scratchDir() + QStringLiteral("/R5.csv")));
    // The end date starts 30 days after the start date.
    EXPECT_EQ(child<QDateEdit>(&form, "EndDate")->date(), child<QDateEdit>(&form, "StartDate")->date().addDays(30));

    // Ticking export-all also ticks sending and turns off the path field and its browse button.
    all->setChecked(true);
    EXPECT_TRUE(send->isChecked());
    EXPECT_FALSE(path->isEnabled());
    EXPECT_FALSE(browse->isEnabled());
    allJobs->setChecked(true);
    // The two "all" boxes exclude each other: ticking one clears the other.
    EXPECT_FALSE(all->isChecked());
    allJobs->setChecked(false);
    EXPECT_TRUE(send->isChecked()) << "clearing a group box changes nothing else";
    all->setChecked(true);
    send->setChecked(false);
    // Unticking sending clears export-all and gives the path field and browse button back.
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(path->isEnabled());
    EXPECT_TRUE(browse->isEnabled());

    auto* useDates = child<QCheckBox>(&form, "UseDatesCheck");
    EXPECT_FALSE(child<QDateEdit>(&form, "StartDate")->isEnabled());
    useDates->setChecked(true);
    EXPECT_TRUE(child<QDateEdit>(&form, "StartDate")->isEnabled());
    EXPECT_TRUE(child<QDateEdit>(&form, "EndDate")->isEnabled());

    QStringList started;
    // Stands in for the save dialog: the start it was given is recorded, and the start
    // "Applicant.csv" is answered with an empty string, as a cancelled dialog would.
    form.pickSaveFile = [&started](const QString& start) {
        started << start;
        return start == QLatin1String("Applicant.csv") ? QString() : QStringLiteral("/tmp/chosen.csv");
    };
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(path->text(), QStringLiteral("/tmp/chosen.csv"));
    path->clear();
    // With the field empty, browsing starts from "Applicant.csv" instead of a path.
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(started, (QStringList{QDir::toNativeSeparators(m_testDb->scratchDir() + QStringLiteral("/R5.csv")),
                                    QStringLiteral("Applicant.csv")}));
    EXPECT_TRUE(path->text().isEmpty()) << "a cancelled dialog changes nothing";
}

TEST_P(ExportDataFormTest, ExportSavesOpensAndCloses)
{
    TExportData form(*data, help, talk);
    form.Setup(QStringLiteral("PARKS"), QStringLiteral("PARKS"), QStringLiteral("R5"));
    QStringList opened;
    // Records the file the form would open instead of opening it.
    form.openFile = [&opened](const QString& p) { opened << p; };
    auto* path = child<QLineEdit>(&form, "SaveFileEdit");
    path->setText(m_testDb->scratchDir() + QStringLiteral("/list.xls"));
    form.show();
    QTest::mouseClick(child<QPushButton>(&form, "ExportBtn"), Qt::LeftButton);
    // The extension typed is replaced: list.xls is saved as list.csv.
    const QString saved = m_testDb->scratchDir() + QStringLiteral("/list.csv");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(path->text(), saved);
    EXPECT_EQ(opened, QStringList{saved});
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("List R5\r\n000001,Abbott, Bo\r\n"));
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('|')).toStdString();
}

// Mailed under the Send E-Mail window, to a real SMTP server.
TEST_P(ExportDataFormTest, ExportMailsTheFileToTheDepartment)
{
    mwtest::SmtpServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    useSmtp(server, 3);
    sql(QStringLiteral("UPDATE users SET EMailAddress = 'hr@example.com' WHERE UserID = 'SUPERVISOR'"));
    sql(QStringLiteral("UPDATE requisitions SET EMailAddress = 'parks@example.com'"));
    // Logs on as the user whose address was set above, so the mail has a sender.
    ASSERT_TRUE(data->CheckUser(QStringLiteral("supervisor"), QString(), true));

    TExportData form(*data, help, talk);
    form.Setup(QStringLiteral("PARKS"), QStringLiteral("PARKS"), QStringLiteral("R5"));
    QStringList opened;
    form.openFile = [&opened](const QString& p) { opened << p; };
    child<QCheckBox>(&form, "SendToDeptCheck")->setChecked(true);
    form.show();
    QTest::mouseClick(child<QPushButton>(&form, "ExportBtn"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(server.waitForMessages(1));
    const QJsonObject m = server.message(1);
    // The posting ID and requisition number are joined with no separator, "PARKS" and "R5" giving
    // "PARKSR5", followed by the title.
    EXPECT_EQ(m.value(QStringLiteral("subject")).toString(), QStringLiteral("Export Data For Req#: PARKSR5 Ranger"));
    // The recipient is the requisition's address, not the user's.
    EXPECT_EQ(m.value(QStringLiteral("rcpt_tos")).toArray().first().toString(), QStringLiteral("parks@example.com"));
    EXPECT_EQ(m.value(QStringLiteral("attachments"))
                  .toArray()
                  .first()
                  .toObject()
                  .value(QStringLiteral("filename"))
                  .toString(),
              QStringLiteral("Applican.csv"));
    // A mailed export does not open the saved file.
    EXPECT_TRUE(opened.isEmpty());
}

MW_INSTANTIATE_BACKENDS(ExportDataFormTest);

// A failed export is told and leaves the window open with its choices.
TEST_P(ExportDataFormTest, AFailedExportIsToldAndTheWindowStays)
{
    TExportData form(*data, help, talk);
    form.Setup(QStringLiteral("PARKS"), QStringLiteral("PARKS"), QStringLiteral("R5"));
    child<QCheckBox>(&form, "SendToDeptCheck")->setChecked(true); // R5 has no e-mail address
    form.show();
    QTest::mouseClick(child<QPushButton>(&form, "ExportBtn"), Qt::LeftButton);
    // A failed export keeps the window shown, not accepted and still usable, with the user's
    // choices in place.
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(form.isEnabled());
    // Exactly one error is told, and it names the requisition lacking an address.
    ASSERT_EQ(talk.errors().size(), 1) << talk.errors().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("Requisition R5 has no e-mail address")))
        << talk.errors().first().toStdString();
}
