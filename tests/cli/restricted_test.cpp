// A user restricted to some job posting groups, as a real process: whatever the
// command, a requisition or group outside his groups is refused as not permitted
// (exit status 3) and nothing is sent, saved or written.

#include "datastore/passwords.h"
#include "dbfixture.h"
#include "programrun.h"
#include "smtpserver.h"

#include <QDir>
#include <QFile>

using namespace mw;
using mwtest::Ran;

// RUTH is restricted to the NUR job posting group and has full rights otherwise. One requisition
// in NUR and one in ICT let each command be tried on both sides of the restriction.
class RestrictedUserTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The mail server must be running before useSmtp points the settings at it; if it is not,
        // its error is shown.
        ASSERT_TRUE(smtp.ok()) << smtp.error().toStdString();
        useSmtp(smtp, 5);
        // InformUsers = 1 turns notices on, so a refused command that still mailed anything would
        // show in the server's message count.
        sql(QStringLiteral("UPDATE settings SET InformUsers = 1, HTTPAllowSendAsWeb = 0"));
        // CanSendAllJobs and CanImport on the profile mean a refusal can only come from the group
        // restriction, not from a missing right.
        sql(QStringLiteral("INSERT INTO security_profiles (Security, CanSendAllJobs, CanImport) VALUES ('All', 1, 1)"));
        const int all =
            scalar(QStringLiteral("SELECT SecurityID FROM security_profiles WHERE Security = 'All'")).toInt();
        // Restricted = 1, together with the single restrict_list row, limits RUTH to NUR. run()
        // passes "ruth" as the password through the environment.
        sql(QStringLiteral("INSERT INTO users (UserID, UserPassword, UserName, EMailAddress, SecurityID, Restricted) "
                           "VALUES ('RUTH', ?, 'Ruth', 'ruth@example.com', ?, 1)"),
            {passwords::hash(QStringLiteral("ruth")), all});
        sql(QStringLiteral("INSERT INTO restrict_list (UserID, JobPostingID) VALUES ('RUTH', 'NUR')"));
        sql(QStringLiteral("INSERT INTO job_postings (JobPostingID, Description) VALUES ('NUR', 'Nursing'), "
                           "('ICT', 'Computing')"));
        sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID, PositionTitle, EMailAddress, "
                           "SendAsEMail, PositionFilled, CloseDate) VALUES "
                           "('R1', 'NUR', 'Nurse', 'ward@example.com', 1, 0, '2099-12-31'), "
                           "('R2', 'ICT', 'Analyst', 'it@example.com', 1, 0, '2099-12-31')"));
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES ('000001', 'Abbott, Bo')"));
        // Both requisitions get an approved application from the same applicant, so R1 and R2
        // differ only in their group.
        sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Approved) VALUES ('R1', '000001', 1), "
                           "('R2', '000001', 1)"));
        useScanDirectory();
        // The export template goes in the scratch directory, which is the working directory of
        // every run. The QFile closes it when SetUp returns.
        QFile t(m_testDb->scratchDir() + QStringLiteral("/ExportList.txt"));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("%DETAIL%\n%APPID%,%APPNAME%\n");
    }
    Ran run(const QStringList& args)
    {
        // --yes is always appended so that a refusal comes from the permission check (status 3),
        // not from the confirmation question (status 2).
        return mwtest::runProgram(
            QStringList{QStringLiteral("run")} + args +
                QStringList{QStringLiteral("--yes"), QStringLiteral("--user"), QStringLiteral("RUTH"),
                            QStringLiteral("--database"), mwtest::databaseArgument(m_testDb->location())},
            m_testDb->scratchDir(), mwtest::programEnvironment(QStringLiteral("ruth"), m_testDb->scratchDir()));
    }
    QString out(const char* name) const { return m_testDb->scratchDir() + QLatin1Char('/') + QLatin1String(name); }

    mwtest::SmtpServer smtp;
};

TEST_P(RestrictedUserTest, RequisitionsAndGroupsOutsideHisGroupsAreNotPermitted)
{
    const struct
    {
        QStringList args;
        const char* says;
    } refused[] = {
        {{QStringLiteral("send"), QStringLiteral("R2"), QStringLiteral("--all")},
         "Requisition R2 Was Not Found Among Your Job Posting Groups."},
        {{QStringLiteral("send"), QStringLiteral("--group"), QStringLiteral("ICT")},
         "RUTH may not work with the job posting group ICT (not one of his groups)"},
        {{QStringLiteral("export"), QStringLiteral("R2"), QStringLiteral("--file"), QStringLiteral("r2.csv")},
         "Requisition R2 Was Not Found Among Your Job Posting Groups."},
        {{QStringLiteral("export"), QStringLiteral("R2"), QStringLiteral("--send")},
         "Requisition R2 Was Not Found Among Your Job Posting Groups."},
        {{QStringLiteral("export"), QStringLiteral("--group"), QStringLiteral("ict"), QStringLiteral("--send")},
         "RUTH may not work with the job posting group ict (not one of his groups)"},
        {{QStringLiteral("notify"), QStringLiteral("--group"), QStringLiteral("ICT")},
         "RUTH may not work with the job posting group ICT (not one of his groups)"},
        {{QStringLiteral("report"), QStringLiteral("requisition"), QStringLiteral("R2"), QStringLiteral("--pdf"),
          QStringLiteral("r2.pdf")},
         "Requisition R2 Was Not Found Among Your Job Posting Groups."},
    };
    // Each refused command must exit 3 with its message on stderr. The lower-case "ict" case shows
    // that the group is quoted as typed.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const Ran r = run(c.args);
        EXPECT_EQ(r.status, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
    // After all the refusals there is no CSV, no PDF and no mail.
    EXPECT_FALSE(QFile::exists(out("r2.csv")));
    EXPECT_FALSE(QFile::exists(out("r2.pdf")));
    EXPECT_EQ(smtp.messageCount(), 0);

    // His own group's requisition, in any letter case of the group.
    const Ran own =
        run({QStringLiteral("export"), QStringLiteral("R1"), QStringLiteral("--file"), QStringLiteral("r1.csv")});
    EXPECT_EQ(own.status, 0) << own.err.toStdString();
    EXPECT_TRUE(QFile::exists(out("r1.csv")));
    // The group typed as "nur" in lower case is accepted for NUR, and its --send export must reach
    // the mail server.
    const Ran group =
        run({QStringLiteral("export"), QStringLiteral("--group"), QStringLiteral("nur"), QStringLiteral("--send")});
    EXPECT_EQ(group.status, 0) << group.err.toStdString();
    EXPECT_TRUE(smtp.waitForMessages(1));
}

MW_INSTANTIATE_BACKENDS(RestrictedUserTest);
