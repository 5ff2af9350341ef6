// The applications of one requisition: the filters its openers set and give back,
// and the checks of the list's operations that need no server (the sends and the web
// reload against real servers are in the window's tests).

#include "applicants/applicationeditor.h"
#include "datastore/merrowinddata.h"
#include "dbfixture.h"
#include "scriptedtalk.h"

#include <gtest/gtest.h>

using namespace mw;

namespace {

// Requisition 123 is contained in 0123 and 1234 as text. 123 and 0123 are in HEALTH and 1234 is in
// PARKS. Requisition 123 has two applications, 0123 and 1234 one each, and none is reviewed or
// approved.
class ApplicationListTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // 123 lies inside 0123 and 1234: neither belongs to it.
        for (const auto& [req, group] : {std::pair{"123", "HEALTH"}, {"0123", "HEALTH"}, {"1234", "PARKS"}})
            sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, PositionTitle, JobPostingID) VALUES (?, 'X', ?)"),
                {QLatin1String(req), QLatin1String(group)});
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES ('00000001', 'ONE'), ('00000002', "
                           "'TWO')"));
        for (const auto& [req, id] :
             {std::pair{"123", "00000001"}, {"123", "00000002"}, {"0123", "00000001"}, {"1234", "00000002"}})
            sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Reviewed, Approved) "
                               "VALUES (?, ?, ?, ?)"),
                {QLatin1String(req), QLatin1String(id), false, false});
        data->RefreshTables();
    }
    // Moves the table's cursor to the end. The scope test relies on the bookmarks being given back
    // despite this.
    QStringList column(TTable& t, const char* field)
    {
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.value(QLatin1String(field)).toString();
        return out;
    }

    mwtest::ScriptedTalk talk;
};

} // namespace

TEST_P(ApplicationListTest, TheScopeHoldsExactlyTheRequisitionAndGivesEverythingBack)
{
    TTable& reqs = data->RequestionTable;
    TTable& apps = data->ApplicationTable;
    TTable& applicants = data->ApplicantTable;
    // Every filter and cursor is set to a value the scope must replace on entry and restore on
    // exit.
    data->PostingGroupFilter = QStringLiteral("PARKS");
    data->ReqNumberFilter = QStringLiteral("99");
    data->UnreviewedOnly = false;
    applicants.setFiltered(true);
    ASSERT_TRUE(reqs.findKey({QStringLiteral("1234")}));
    apps.last();
    // The requisition cursor is on 1234 and the application cursor on the last row. Both positions
    // are kept for the check after the scope ends.
    const qint64 reqMark = reqs.bookmark(), appMark = apps.bookmark();
    {
        RequisitionApplicationsScope scope(*data, QStringLiteral("123"));
        EXPECT_EQ(column(reqs, "ReqNumber"), QStringList{QStringLiteral("123")});
        // Only requisition 123 and its two applications are shown, and nothing from 0123 or 1234.
        EXPECT_EQ(column(apps, "ReqNumber"), QStringList(2, QStringLiteral("123")));
        EXPECT_TRUE(data->PostingGroupFilter.isEmpty());
        EXPECT_FALSE(applicants.filtered());
        // The window's Unreviewed box works inside the scope and is given back too.
        data->UnreviewedOnly = true;
        // The row is changed with raw SQL, and the filter is switched off and on again so that
        // both the new data and the Unreviewed box take effect. That leaves only 00000002.
        sql(QStringLiteral("UPDATE applications SET Reviewed = ? WHERE ApplicantID = '00000001'"), {true});
        apps.setFiltered(false);
        apps.setFiltered(true);
        EXPECT_EQ(column(apps, "ApplicantID"), QStringList{QStringLiteral("00000002")});
    }
    // When the scope is destroyed, the filter values and filtered states come back, and so do both
    // cursors, even though column() moved them.
    EXPECT_EQ(data->PostingGroupFilter, QStringLiteral("PARKS"));
    EXPECT_EQ(data->ReqNumberFilter, QStringLiteral("99"));
    EXPECT_FALSE(data->UnreviewedOnly);
    EXPECT_FALSE(reqs.filtered());
    EXPECT_FALSE(apps.filtered());
    EXPECT_TRUE(applicants.filtered());
    EXPECT_EQ(reqs.bookmark(), reqMark);
    EXPECT_EQ(apps.bookmark(), appMark);
}

TEST_P(ApplicationListTest, TheChecksBeforeTheOperationsRefuseWhatCannotBeDone)
{
    RequisitionApplicationsScope scope(*data, QStringLiteral("123"));
    ApplicationEditor list(*data, talk);
    ASSERT_EQ(list.reqNumber(), QStringLiteral("123"));

    // Without a mail set-up nothing is checked further: the readiness check speaks first.
    data->LoginData.EMailAddress.clear();
    EXPECT_TRUE(list.send(ApplicationEditor::Send::Resend).isDeclined());
    EXPECT_FALSE(talk.errors().contains(ApplicationEditor::noSentDateError()));
    data->LoginData.EMailAddress = QStringLiteral("hr@example.com");
    data->LoginData.SMTPServer = QStringLiteral("127.0.0.1");
    data->LoginData.SMTPPort = 25;
    talk.clear();
    // Once mail is set up, Resend on applications never sent fails with noSentDateError as the
    // only error.
    EXPECT_TRUE(list.send(ApplicationEditor::Send::Resend).isFailed());
    EXPECT_EQ(talk.errors(), QStringList{ApplicationEditor::noSentDateError()});

    // Never approved: nothing to unapprove, nothing changed, nothing asked.
    talk.clear();
    EXPECT_TRUE(list.unapprove().isFailed());
    EXPECT_EQ(talk.errors(), QStringList{ApplicationEditor::noReviewDateError()});
    EXPECT_TRUE(talk.questions().isEmpty());

    // A new application saved without an applicant keeps the placeholder.
    ASSERT_TRUE(list.insertApplication());
    EXPECT_TRUE(list.save());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ReqNumber = '123' AND ApplicantID = ?"),
                     {ApplicationEditor::placeholderApplicant()})
                  .toInt(),
              1);
}

TEST_P(ApplicationListTest, ARestrictedUserIsRefusedARequisitionOutsideHisGroups)
{
    // Mail and web delivery are both set up, and every application is approved with review and
    // sent dates. That way the rights check is the only thing left to refuse.
    data->LoginData.EMailAddress = QStringLiteral("hr@example.com");
    data->LoginData.SMTPServer = QStringLiteral("127.0.0.1");
    data->LoginData.SMTPPort = 25;
    data->SystemInfo.HTTPAllowSendAsWeb = true;
    sql(QStringLiteral("UPDATE requisitions SET SendAsEMail = ?, WebAddress = 'http://127.0.0.1/x/index.htm'"),
        {false});
    sql(QStringLiteral("UPDATE applications SET Approved = ?, ApprovedDate = '2026-01-05', SemtDate = '2026-01-06'"),
        {true});
    // The scope opens on 1234, a PARKS requisition, before the user is restricted to HEALTH. Each
    // operation must then check the group itself.
    RequisitionApplicationsScope scope(*data, QStringLiteral("1234"));
    // Restricted once the requisition is on screen: his list would not show it, and
    // each operation still checks the group itself.
    data->LoginData.Restricted = true;
    data->PermittedGroups = {QStringLiteral("HEALTH")};
    ApplicationEditor list(*data, talk);
    using Op = std::function<OperationResult()>;
    const std::pair<const char*, Op> operations[] = {
        {"send all", [&] { return list.send(ApplicationEditor::Send::All); }},
        {"send unsent", [&] { return list.send(ApplicationEditor::Send::Unsent); }},
        {"send one", [&] { return list.send(ApplicationEditor::Send::Current); }},
        {"resend", [&] { return list.send(ApplicationEditor::Send::Resend); }},
        {"reload web", [&] { return list.reloadWeb(nullptr); }},
        {"approve all", [&] { return list.approveAll(); }},
        {"unapprove", [&] { return list.unapprove(); }},
    };
    for (const auto& [what, op] : operations) {
        SCOPED_TRACE(what);
        talk.clear();
        const OperationResult r = op();
        // Each operation is refused for rights before any question, with one error that names the
        // PARKS group.
        EXPECT_TRUE(r.refusedRights);
        EXPECT_TRUE(talk.questions().isEmpty()) << "refused before anything is asked";
        ASSERT_EQ(talk.errors().size(), 1);
        EXPECT_TRUE(talk.errors().first().contains(QStringLiteral("PARKS"))) << talk.errors().first().toStdString();
    }
    // All four applications are still approved, so approveAll and unapprove changed nothing.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE Approved = ?"), {true}).toInt(), 4);
    // Inserting an application is refused as well.
    EXPECT_FALSE(list.insertApplication());
}

TEST(WebViewFault, OnlyHttpAndHttpsAddressesWithAHostAreOpened)
{
    const struct
    {
        const char* address;
        bool opened;
    } cases[] = {
        {"http://jobs.example.com/abc/index.htm", true},
        {"HTTPS://jobs.example.com/abc/", true},
        {"  https://jobs.example.com/  ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://jobs.example.com/abc", false},
        {"/home/hr/index.htm", false},
        {"http:///nohost", false},
        {"", false},
    };
    // An empty result means the address opens. The scheme is matched in any letter case and
    // surrounding spaces are trimmed. Other schemes, bare paths, a missing host and an empty
    // string are all refused.
    for (const auto& c : cases)
        EXPECT_EQ(webViewFault(QLatin1String(c.address)).isEmpty(), c.opened) << c.address;
    // The refusal message does not echo the escape character from the address.
    EXPECT_FALSE(webViewFault(QStringLiteral("file:///x\x1b[2J")).contains(QLatin1Char('\x1b')));
}

MW_INSTANTIATE_BACKENDS(ApplicationListTest);
