// What the requisition window does with the current requisition, on both backends: a
// new requisition takes the next number and a web address only where web delivery
// is allowed; a delete takes the applications of that very number along, deletes
// nothing when the web server cannot remove the requisition's pages, and stays whole
// while another running copy holds the record; a restricted user's list and deletes
// keep to his groups; taking a requisition off e-mail gives it an address; only http
// and https addresses go to the browser.

#include "applicants/requisitionops.h"

#include "dbfixture.h"
#include "ftpserver.h"
#include "scriptedtalk.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace mw;
using mwtest::ScriptedTalk;

namespace {

// Each test starts with requisitions 123, 0123 and 1234 in HEALTH, with two applications each. A
// delete of 123 must leave the other two numbers, which contain it as text, untouched.
class RequisitionOpsTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char* req : {"123", "0123", "1234"}) {
            sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID, PositionTitle, Department) "
                               "VALUES (?, 'HEALTH', 'CLERK', 'Health')"),
                {QLatin1String(req)});
            for (const char* id : {"00000001", "00000002"})
                sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES (?, ?)"),
                    {QLatin1String(req), QLatin1String(id)});
        }
        data->RefreshTables();
    }

    int applications(const QString& req)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ReqNumber = ?"), {req}).toInt();
    }
    int requisitions(const QString& req)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM requisitions WHERE ReqNumber = ?"), {req}).toInt();
    }
    void goTo(const QString& req)
    {
        ASSERT_TRUE(data->RequestionTable.locate({QStringLiteral("ReqNumber")}, {req})) << req.toStdString();
    }
    QString location() const
    {
        const DatabaseLocation& l = m_testDb->location();
        return l.dialect == Dialect::SQLite ? l.directory : l.url;
    }
    // Each requisition is listed as group/number and the list is sorted, so a comparison does not
    // depend on the table's order.
    QStringList listed()
    {
        QStringList out;
        TTable& t = data->RequestionTable;
        for (t.first(); !t.eof(); t.next())
            out << t.value(QStringLiteral("JobPostingID")).toString() + QLatin1Char('/') +
                       t.value(QStringLiteral("ReqNumber")).toString();
        out.sort();
        return out;
    }

    ScriptedTalk talk;
};

} // namespace

TEST_P(RequisitionOpsTest, ANewRequisitionTakesTheNextNumberAndAWebAddressOnlyWithWebDelivery)
{
    sql(QStringLiteral("UPDATE settings SET HTTPWebAddress = 'http://jobs.example.com/', HTTPIndexName = 'index.htm', "
                       "DefaultMessageToDep = 'Please review'"));
    const struct
    {
        int counter;
        const char* number;
        bool web, html;
    } cases[] = {{7, "000007", false, true}, {1234567, "1234567", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        sql(QStringLiteral("UPDATE id_counters SET ReqStart = ?"), {c.counter});
        // The web setting decides WebAddress and, inverted, SendAsEMail. The HTML setting decides
        // SendAsHTML.
        sql(QStringLiteral("UPDATE settings SET HTTPAllowSendAsWeb = ?, HTTPAllowHTTP = ?"), {c.web, c.html});
        // The settings were changed with raw SQL, so they are read again before inserting.
        data->ReadSettings();
        EXPECT_EQ(insertRequisition(*data), QLatin1String(c.number));
        TTable& t = data->RequestionTable;
        EXPECT_EQ(t.state(), DataSetState::Insert) << "left for the user to complete";
        EXPECT_EQ(scalar(QStringLiteral("SELECT ReqStart FROM id_counters")).toInt(), c.counter + 1);
        EXPECT_EQ(t.value(QStringLiteral("DateLoaded")).toDate(), data->today());
        EXPECT_EQ(t.value(QStringLiteral("DatePosted")).toDate(), data->today());
        EXPECT_EQ(t.fieldByName(QStringLiteral("SendAsEMail")).asBoolean(), !c.web);
        EXPECT_EQ(t.fieldByName(QStringLiteral("SendAsHTML")).asBoolean(), c.html);
        EXPECT_FALSE(t.fieldByName(QStringLiteral("PurgeReq")).asBoolean());
        EXPECT_EQ(t.value(QStringLiteral("MessageToDept")).toString(), QStringLiteral("Please review"));
        const QString address = t.value(QStringLiteral("WebAddress")).toString();
        // The address must sit under the site's base address and end in the index page name. The
        // part in between is not checked.
        if (c.web)
            EXPECT_TRUE(address.startsWith(QStringLiteral("http://jobs.example.com/")) &&
                        address.endsWith(QStringLiteral("/index.htm")))
                << address.toStdString();
        else
            EXPECT_TRUE(address.isEmpty())
                << "a site without web delivery can delete it later: " << address.toStdString();
        // Posting saves the completed record.
        t.post();
        EXPECT_EQ(requisitions(QLatin1String(c.number)), 1);
    }
}

TEST_P(RequisitionOpsTest, DeleteTakesExactlyItsNumbersApplicationsOnlyAfterYes)
{
    goTo(QStringLiteral("123"));
    talk.answer({false});
    EXPECT_EQ(deleteRequisition(*data, talk), RequisitionDeletion::Declined);
    // Answering no leaves the requisition and its applications, and the one question asked is
    // deleteRequisitionQuestion.
    EXPECT_EQ(talk.questions(), QStringList{deleteRequisitionQuestion()});
    EXPECT_EQ(requisitions(QStringLiteral("123")), 1);
    EXPECT_EQ(applications(QStringLiteral("123")), 2);

    talk.answer({true});
    EXPECT_EQ(deleteRequisition(*data, talk), RequisitionDeletion::Deleted);
    EXPECT_EQ(requisitions(QStringLiteral("123")), 0);
    EXPECT_EQ(applications(QStringLiteral("123")), 0);
    // Deleting 123 leaves 0123 and 1234 and their applications whole.
    for (const char* other : {"0123", "1234"}) {
        EXPECT_EQ(requisitions(QLatin1String(other)), 1) << other;
        EXPECT_EQ(applications(QLatin1String(other)), 2) << other;
    }
    EXPECT_TRUE(talk.errors().isEmpty()) << talk.errors().join(QLatin1Char('\n')).toStdString();
}

TEST_P(RequisitionOpsTest, DeleteRemovesTheWebPagesFirstAndDeletesNothingWhenThatFails)
{
    mwtest::FtpServer ftp({mwtest::FtpServerOptions::Tls::None, false});
    ASSERT_TRUE(ftp.ok()) << ftp.error().toStdString();
    // The requisition's web address points at the test server's HTTP port under /jobs/. The page
    // is written into the matching folder under the FTP root, so removing the web pages has a real
    // target.
    const QString base = QStringLiteral("http://127.0.0.1:%1/jobs/").arg(ftp.httpPort());
    sql(QStringLiteral("UPDATE settings SET FTPHost = ?, FTPPort = ?, FTPUserName = ?, FTPPassword = ?, "
                       "FTPUploadDir = '/jobs/', FTPPassive = 1, FTPTimeout = 5, HTTPWebAddress = ?"),
        {ftp.host(), ftp.port(), ftp.user(), ftp.password(), base});
    data->ReadSettings();
    sql(QStringLiteral("UPDATE requisitions SET WebAddress = ? WHERE ReqNumber = '123'"),
        {base + QStringLiteral("abcdefgh/index.htm")});
    const QString dir = ftp.root() + QStringLiteral("/jobs/abcdefgh");
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile page(dir + QStringLiteral("/index.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("page");
    page.close();
    // The WebAddress was written with raw SQL, so the table is refreshed to see it.
    data->RequestionTable.refresh();

    // With connections refused, the web pages cannot be removed. The delete is then Kept, with
    // webRemovalFailedText as the last error, and neither the records nor the page change.
    ASSERT_TRUE(ftp.refuseConnections());
    goTo(QStringLiteral("123"));
    talk.answer({true});
    EXPECT_EQ(deleteRequisition(*data, talk), RequisitionDeletion::Kept);
    ASSERT_FALSE(talk.errors().isEmpty());
    EXPECT_EQ(talk.errors().last(), webRemovalFailedText());
    EXPECT_EQ(requisitions(QStringLiteral("123")), 1);
    EXPECT_EQ(applications(QStringLiteral("123")), 2) << "nothing is deleted when the pages stay";
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/index.htm")));

    // Once the server accepts connections again, the same delete goes through and removes the
    // folder along with the records.
    ASSERT_TRUE(ftp.reset());
    talk.clear();
    goTo(QStringLiteral("123"));
    talk.answer({true});
    EXPECT_EQ(deleteRequisition(*data, talk), RequisitionDeletion::Deleted)
        << talk.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_EQ(requisitions(QStringLiteral("123")), 0);
    EXPECT_EQ(applications(QStringLiteral("123")), 0);
}

TEST_P(RequisitionOpsTest, DeleteStaysWholeWhileAnotherCopyHoldsTheRequisition)
{
    QProcess holder;
    holder.start(QStringLiteral(MW_STOREPROBE), {location(), QStringLiteral("serve")});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("READY"));
    // The probe puts requisition 123 into editing and holds it there, and OK confirms it is being
    // held.
    holder.write("edit\trequisitions\tReqNumber\t123\n");
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("OK"));

    goTo(QStringLiteral("123"));
    talk.answer({true});
    EXPECT_EQ(deleteRequisition(*data, talk), RequisitionDeletion::Kept);
    ASSERT_EQ(talk.errors().size(), 1);
    EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("not deleted"))) << talk.errors().first().toStdString();
    EXPECT_EQ(requisitions(QStringLiteral("123")), 1);
    EXPECT_EQ(applications(QStringLiteral("123")), 2) << "the applications stay with the record";

    // Closing the probe's input ends it and releases the row.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    talk.answer({true});
    EXPECT_EQ(deleteRequisition(*data, talk), RequisitionDeletion::Deleted) << "the lock let go";
    EXPECT_EQ(applications(QStringLiteral("123")), 0);
}

TEST_P(RequisitionOpsTest, ARestrictedUserKeepsToHisGroups)
{
    // HEALTHX shares the HEALTH prefix, and health differs from HEALTH only in letter case, so
    // both group matching rules are put to the test.
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID) VALUES ('200', 'HEALTHX'), "
                       "('201', 'PARKS'), ('202', 'POLICE'), ('203', 'health')"));
    data->RefreshTables();
    TTable& t = data->RequestionTable;

    // Unrestricted: the chosen group is a prefix.
    data->PostingGroupFilter = QStringLiteral("health");
    t.setFiltered(true);
    EXPECT_EQ(listed(),
              (QStringList{QStringLiteral("HEALTH/0123"), QStringLiteral("HEALTH/123"), QStringLiteral("HEALTH/1234"),
                           QStringLiteral("HEALTHX/200"), QStringLiteral("health/203")}));

    data->LoginData.Restricted = true;
    data->PermittedGroups = {QStringLiteral("HEALTH"), QStringLiteral("PARKS")};
    // The filter is switched off and on again so that the new restriction is applied.
    t.setFiltered(false);
    t.setFiltered(true);
    // Once restricted, the prefix still applies but only his groups are kept. Group matching
    // ignores letter case, so health/203 stays in and HEALTHX drops out.
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("HEALTH/0123"), QStringLiteral("HEALTH/123"),
                                     QStringLiteral("HEALTH/1234"), QStringLiteral("health/203")}))
        << "the prefix covers HEALTHX, which is not his";
    data->PostingGroupFilter.clear();
    t.setFiltered(false);
    t.setFiltered(true);
    // With no group chosen, the three HEALTH rows, health/203 and PARKS/201 make up the five.
    EXPECT_EQ(listed().size(), 5) << "no group chosen: all of his groups, and no other";
    EXPECT_FALSE(listed().contains(QStringLiteral("POLICE/202")));

    // A requisition of another group is not his to delete, however it is reached.
    data->LoginData.Restricted = false;
    t.setFiltered(false);
    goTo(QStringLiteral("202"));
    data->LoginData.Restricted = true;
    talk.answer({true});
    EXPECT_EQ(deleteRequisition(*data, talk), RequisitionDeletion::Kept);
    EXPECT_EQ(requisitions(QStringLiteral("202")), 1);
    ASSERT_EQ(talk.errors().size(), 1);
    EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("POLICE"))) << talk.errors().first().toStdString();
}

// sendAsEMailCleared returns whether a web address was given. An address is given only when web
// delivery is allowed, the position is not filled and the address is empty.
TEST_P(RequisitionOpsTest, TakingARequisitionOffEMailGivesItAWebAddressOnlyWhenItNeedsOne)
{
    sql(QStringLiteral("UPDATE settings SET HTTPWebAddress = 'http://jobs.example.com/', HTTPIndexName = 'index.htm'"));
    const struct
    {
        const char* what;
        bool allowWeb, filled;
        const char* address;
        bool given;
    } cases[] = {
        {"a web site, no address", true, false, "", true},
        {"no web delivery", false, false, "", false},
        {"filled", true, true, "", false},
        {"an address already", true, false, "http://jobs.example.com/keepthis/index.htm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sql(QStringLiteral("UPDATE settings SET HTTPAllowSendAsWeb = ?"), {c.allowWeb});
        data->ReadSettings();
        sql(QStringLiteral("UPDATE requisitions SET WebAddress = ?, PositionFilled = ? WHERE ReqNumber = '123'"),
            {QLatin1String(c.address), c.filled});
        // The requisition was changed with raw SQL, so it is refreshed before the call.
        data->RequestionTable.refresh();
        goTo(QStringLiteral("123"));
        EXPECT_EQ(sendAsEMailCleared(*data), c.given);
        const QString address = data->RequestionTable.value(QStringLiteral("WebAddress")).toString();
        if (c.given)
            EXPECT_TRUE(address.startsWith(QStringLiteral("http://jobs.example.com/"))) << address.toStdString();
        else
            EXPECT_EQ(address, QLatin1String(c.address));
        // Cancel discards whatever the call left pending, so each case starts from the values
        // written by SQL.
        data->RequestionTable.cancel();
    }
}

MW_INSTANTIATE_BACKENDS(RequisitionOpsTest);

TEST(BrowserAddress, OnlyHttpAndHttpsAddressesOpen)
{
    const struct
    {
        const char* address;
        bool opens;
    } cases[] = {
        {"http://jobs.example.com/abcdefgh/index.htm", true},
        {"HTTPS://jobs.example.com/x", true},
        {"  https://jobs.example.com/x  ", true},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"smb://server/share", false},
        {"", false},
    };
    // An empty result means the address opens. Only http and https with a host open, in any letter
    // case and with surrounding spaces trimmed.
    for (const auto& c : cases)
        EXPECT_EQ(browserAddressFault(QLatin1String(c.address)).isEmpty(), c.opens) << c.address;
    EXPECT_FALSE(browserAddressFault(QStringLiteral("file:///x\x1b[2J")).contains(QChar(0x1b)))
        << "no control character is echoed";
}

TEST(RequisitionWarnings, OnlyTheProcessIndicatorsWarn)
{
    // PurgeReq and PositionFilled each warn with their own message, while ExemptPosition gives no
    // warning.
    EXPECT_TRUE(indicatorWarning(QStringLiteral("PurgeReq")).contains(QStringLiteral("delete process")));
    EXPECT_TRUE(indicatorWarning(QStringLiteral("PositionFilled")).contains(QStringLiteral("removed from the web")));
    EXPECT_TRUE(indicatorWarning(QStringLiteral("ExemptPosition")).isEmpty());
}
