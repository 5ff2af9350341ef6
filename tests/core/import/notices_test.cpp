// New-application notices to the followers of job posting groups, sent to a real
// SMTP server and read back as they arrived.

#include "dbfixture.h"
#include "import/notices.h"
#include "scriptedtalk.h"
#include "smtpserver.h"

#include <QJsonArray>

using namespace mw;
using mwtest::ScriptedTalk;
using mwtest::SmtpServer;

namespace {

// Returns the body_text of one received message as its lines. One trailing line feed is dropped
// first, so a body that ends with a line end gives no empty last element: "a\nb\n" gives {"a",
// "b"}.
QStringList lines(const QJsonObject& message)
{
    QString body = message.value(QStringLiteral("body_text")).toString();
    if (body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    return body.split(QLatin1Char('\n'));
}

// Collects the message's rcpt_tos values in the order they were stored. These are the envelope
// recipients, so the test sees every address the mail went to, whatever the headers say.
QStringList envelope(const QJsonObject& message)
{
    QStringList to;
    for (const QJsonValue& v : message.value(QStringLiteral("rcpt_tos")).toArray())
        to << v.toString();
    return to;
}

} // namespace

class NoticesTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        mwtest::StoreTest::SetUp();
        // When the base fixture skipped this backend or already failed, the inserts below would
        // only pile up more failures.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The SMTP server must be running before the store is pointed at it, and its error
        // explains why it is not.
        ASSERT_TRUE(server.ok()) << server.error().toStdString();
        useSmtp(server, 3);
        // Notices go out only with InformUsers set. NothingWithoutTheSettingOrTheSendersAddress
        // turns it off again to show this.
        sql(QStringLiteral("UPDATE settings SET InformUsers = 1"));
        sql(QStringLiteral("UPDATE users SET EMailAddress = ?, UserName = ? WHERE UserID = ?"),
            {QStringLiteral("hr@example.com"), QStringLiteral("Human Resources"), QStringLiteral("SUPERVISOR")});
        // Each user case covers one rule of the recipient list. ANN has a forward address, CAROL
        // has no address, EVE's address is BOB's in other letter case, and DAVE follows all jobs.
        const struct
        {
            const char* id;
            const char* mail;
            const char* forward;
            bool all;
        } users[] = {
            {"ANN", "ann@example.com", "ann.desk@example.com", false},
            {"BOB", "bob@example.com", "", false},
            {"CAROL", "", "", false},              // follows, but has no address
            {"EVE", "BOB@example.com", "", false}, // the same address as BOB
            {"DAVE", "dave@example.com", "", true},
        };
        // The user name is the user ID, and every user gets security ID 1.
        for (const auto& u : users)
            sql(QStringLiteral(
                    "INSERT INTO users (UserID, UserName, EMailAddress, ForwardJobTo, NotifyAll, SecurityID) "
                    "VALUES (?, ?, ?, ?, ?, 1)"),
                {QLatin1String(u.id), QLatin1String(u.id), QLatin1String(u.mail), QLatin1String(u.forward), u.all});
        sql(QStringLiteral("INSERT INTO job_postings (JobPostingID, Description) VALUES (?, ?), (?, ?), (?, ?)"),
            {QStringLiteral("NUR"), QStringLiteral("Nursing"), QStringLiteral("IT"),
             QStringLiteral("Information Technology"), QStringLiteral("PARKS"), QStringLiteral("Parks")});
        sql(QStringLiteral("INSERT INTO notify_list (UserID, JobPostingID) VALUES ('ANN', 'NUR'), ('bob', 'NUR'), "
                           "('CAROL', 'NUR'), ('EVE', 'NUR'), ('ANN', 'IT'), ('BOB', 'PARKS'), ('DAVE', 'IT')"));
        // One case per requisition, with its counts of unreviewed and reviewed applications. PARKS
        // has no unreviewed ones and gets no notice. 007000 has no group and shows up only in the
        // all-jobs notice.
        const struct
        {
            const char* req;
            const char* group; // null: none
            const char* dept;
            bool filled;
            int unreviewed, reviewed;
        } reqs[] = {
            {"004411", "NUR", "6 West", false, 3, 1},   {"004412", "NUR", "ICU", true, 2, 0}, // filled: not told
            {"005000", "IT", "Help Desk", false, 1, 1}, {"006000", "PARKS", "Grounds", false, 0, 2},
            {"007000", nullptr, "Lost", false, 1, 0},
        };
        // Counts across all requisitions so that every application gets its own applicant ID: 11
        // in all (4, 2, 2, 2, 1).
        int applicant = 0;
        for (const auto& r : reqs) {
            sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID, Department, PositionFilled) "
                               "VALUES (?, ?, ?, ?)"),
                {QLatin1String(r.req),
                 r.group ? QVariant(QLatin1String(r.group)) : QVariant(QMetaType(QMetaType::QString)),
                 QLatin1String(r.dept), r.filled});
            // The first unreviewed application of each requisition gets a NULL Reviewed, the other
            // unreviewed ones 0, and the reviewed ones 1. So 004411 holds NULL, 0, 0, 1, and the
            // expected "Unreviewed = 3" shows that NULL counts as unreviewed. With no unreviewed
            // applications, as in PARKS, i == 0 is already a reviewed one and gets 1.
            for (int i = 0; i < r.unreviewed + r.reviewed; ++i)
                sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Reviewed) VALUES (?, ?, ?)"),
                    {QLatin1String(r.req), QString::number(++applicant),
                     i >= r.unreviewed ? QVariant(1)
                     : i == 0          ? QVariant(QMetaType(QMetaType::Int))
                                       : QVariant(0)});
        }
        // The settings are read again after the UPDATE so that the store sees InformUsers = 1. The
        // supervisor then logs in and becomes the sender.
        data->ReadSettings();
        ASSERT_TRUE(data->CheckUser(QStringLiteral("supervisor"), QString(), true));
    }

    // Built with the fixture, before SetUp, which checks that it started.
    SmtpServer server;
    // Records what the code says to the user and the errors it shows, and gives back the answers
    // the test queues with answer().
    ScriptedTalk talk;
};

// The heading that opens the body of every notice.
const QString kFirst = QStringLiteral("New Applicants Have Been Added To the following Job Requisitions");

TEST_P(NoticesTest, EachGroupsFollowersAndTheAllJobsUsersHearOfUnreviewedApplications)
{
    // A run over all groups. Messages arrive in the order NUR, IT, all-jobs, and the server
    // numbers them from 1.
    Notices n(*data, talk);
    n.NotifyPostingGroups();
    // A group run talks to nobody. On failure the errors are joined so the cause shows.
    EXPECT_TRUE(talk.said().isEmpty()) << talk.errors().join(QLatin1Char('|')).toStdString();
    // Waiting for three and then checking the count exactly shows that no fourth notice, for
    // PARKS, was sent.
    ASSERT_TRUE(server.waitForMessages(3));
    ASSERT_EQ(server.messageCount(), 3) << "PARKS has nothing unreviewed";
    const QJsonObject nur = server.message(1), it = server.message(2), all = server.message(3);

    EXPECT_EQ(nur.value(QStringLiteral("subject")).toString(), QStringLiteral("New Applicants Loaded For Nursing"));
    // ANN gets it at her forward address. BOB and EVE share one address, which appears once, and
    // CAROL, with no address, is left out.
    EXPECT_EQ(envelope(nur), (QStringList{QStringLiteral("ann.desk@example.com"), QStringLiteral("bob@example.com")}))
        << "forwarding, one address once, nobody without one";
    // The body has the heading, a line of one blank, then one line per unfilled requisition in the
    // form "group number department   (Unreviewed = n)". The filled 004412 is absent.
    EXPECT_EQ(lines(nur),
              (QStringList{kFirst, QStringLiteral(" "), QStringLiteral("NUR 004411 6 West   (Unreviewed = 3)")}));
    EXPECT_EQ(nur.value(QStringLiteral("from")).toString(), QStringLiteral("Human Resources <hr@example.com>"));

    EXPECT_EQ(it.value(QStringLiteral("subject")).toString(),
              QStringLiteral("New Applicants Loaded For Information Technology"));
    // ANN follows IT through her forward address and DAVE follows it directly. DAVE also gets the
    // all-jobs notice below.
    EXPECT_EQ(envelope(it), (QStringList{QStringLiteral("ann.desk@example.com"), QStringLiteral("dave@example.com")}));
    EXPECT_EQ(lines(it),
              (QStringList{kFirst, QStringLiteral(" "), QStringLiteral("IT 005000 Help Desk   (Unreviewed = 1)")}));

    EXPECT_EQ(all.value(QStringLiteral("subject")).toString(),
              QStringLiteral("New Applicants Loaded For All Know Jobs"));
    // Only users with NotifyAll get the all-jobs notice.
    EXPECT_EQ(envelope(all), QStringList{QStringLiteral("dave@example.com")});
    // All unfilled requisitions with unreviewed applications are listed. The group-less 007000
    // comes first as a line with only its count, then IT, then NUR.
    EXPECT_EQ(lines(all), (QStringList{kFirst, QStringLiteral(" "), QStringLiteral("      (Unreviewed = 1)"),
                                       QStringLiteral("IT 005000 Help Desk   (Unreviewed = 1)"),
                                       QStringLiteral("NUR 004411 6 West   (Unreviewed = 3)")}));
    EXPECT_TRUE(n.result().isDone());
    // Each notice that went out counts once under "Notices Sent".
    EXPECT_EQ(n.result().countOf(QStringLiteral("Notices Sent")), 3);
}

TEST_P(NoticesTest, OneUserHearsAtHisOwnAddressUnlessHeFollowsAllJobs)
{
    {
        Notices n(*data, talk);
        // Notifying one user uses the user's own address, not the forward address. ANN follows NUR
        // and IT, so she gets two messages.
        n.NotifyUser(QStringLiteral("ann"));
    }
    ASSERT_TRUE(server.waitForMessages(2));
    for (int i : {1, 2})
        EXPECT_EQ(envelope(server.message(i)), QStringList{QStringLiteral("ann@example.com")});
    EXPECT_EQ(server.message(1).value(QStringLiteral("subject")).toString(),
              QStringLiteral("New Applicants Loaded For Nursing"));

    // DAVE now follows NUR as well as all jobs, yet only one more message is expected.
    sql(QStringLiteral("INSERT INTO notify_list (UserID, JobPostingID) VALUES ('DAVE', 'NUR')"));
    Notices n(*data, talk);
    n.NotifyUser(QStringLiteral("DAVE"));
    ASSERT_TRUE(server.waitForMessages(3));
    EXPECT_EQ(server.messageCount(), 3) << "a user who follows all jobs gets the all-jobs notice only";
    EXPECT_EQ(server.message(3).value(QStringLiteral("subject")).toString(),
              QStringLiteral("New Applicants Loaded For All Know Jobs"));

    // A user without an address fails the call, and the user is told why.
    EXPECT_TRUE(notifyOneUser(*data, talk, QStringLiteral("CAROL")).isFailed());
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Error: This Employee Does Not Have An E-Mail Address!")});
}

TEST_P(NoticesTest, NothingWithoutTheSettingOrTheSendersAddress)
{
    // With the setting off and read back in, neither the group run nor the one-user run sends
    // anything or says anything. notifyAll reports itself declined rather than failed.
    sql(QStringLiteral("UPDATE settings SET InformUsers = 0"));
    data->ReadSettings();
    Notices off(*data, talk);
    off.NotifyPostingGroups();
    off.NotifyUser(QStringLiteral("ANN"));
    EXPECT_TRUE(talk.said().isEmpty());
    EXPECT_TRUE(notifyAll(*data, talk).isDeclined());

    sql(QStringLiteral("UPDATE settings SET InformUsers = 1"));
    data->ReadSettings();
    // The logged-in user's address is the sender. Without it, no notice can go out.
    data->LoginData.EMailAddress.clear();
    Notices n(*data, talk);
    n.NotifyPostingGroups();
    // The result is a failure, not an empty success, so an unattended caller can tell that nothing
    // was sent.
    EXPECT_TRUE(n.result().isFailed()) << "no notice went out: a nightly job must hear it";
    EXPECT_EQ(n.result().error, QStringLiteral("Your E-Mail Address Has Not Been Setup"));
    // Clears what the talk recorded and queues a yes as the answer to its first question.
    talk.clear();
    talk.answer({true});
    EXPECT_TRUE(notifyAll(*data, talk).isFailed());
    EXPECT_EQ(talk.errors(), QStringList{QStringLiteral("Your E-Mail Address Has Not Been Setup")}) << "told once";
    // No attempt reached the server in any of the runs above.
    EXPECT_EQ(server.messageCount(), 0);
}

// With the mail server down the run does not wait out a time-out per group: the
// rest are skipped, and the result says so once, with the first failure's cause.
TEST_P(NoticesTest, AServerThatIsDownIsTriedOnce)
{
    // The server is still running but refuses new connections, so every send fails at connect.
    ASSERT_TRUE(server.refuseConnections());
    talk.answer({true});
    const OperationResult r = notifyAll(*data, talk);
    EXPECT_TRUE(r.isFailed());
    EXPECT_EQ(r.countOf(QStringLiteral("Notices Sent")), 0);
    // All three notices count as not sent. Together with the single error, this shows that the
    // later groups were skipped rather than each tried again.
    EXPECT_EQ(r.countOf(QStringLiteral("Notices Not Sent")), 3);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("The mail server could not be reached: 3 notice(s)")))
        << r.error.toStdString();
    EXPECT_EQ(talk.errors(), QStringList{r.error}) << "told once, in one box";
    // More than one line feed: the error text goes on past its first line with the cause of the
    // first failure.
    EXPECT_GT(r.error.count(u'\n'), 1) << "with the cause: " << r.error.toStdString();
}

// A run that sends says what it sent, and to whom.
TEST_P(NoticesTest, ARunThatSendsSaysWhatItSentAndToWhom)
{
    // Queues a yes answer so that the run goes ahead.
    talk.answer({true});
    const OperationResult r = notifyAll(*data, talk);
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    ASSERT_GT(r.countOf(QStringLiteral("Notices Sent")), 0);
    // The result text names what was sent and at least one recipient address.
    EXPECT_TRUE(r.text.contains(QStringLiteral("sent, to "))) << r.text.toStdString();
    EXPECT_TRUE(r.text.contains(QLatin1Char('@'))) << r.text.toStdString();
}

// Runs every test of this fixture once per database backend.
MW_INSTANTIATE_BACKENDS(NoticesTest);
