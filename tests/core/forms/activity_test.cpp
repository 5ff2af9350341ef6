// The applicant activity window's rules for the demonstration users, and its
// operations on one applicant's applications: the exact applicant, the rights and a
// restricted user's groups checked by the operations themselves, and the application
// table given back as it was.

#include "applicants/applicationeditor.h"
#include "dbfixture.h"
#include "forms/activityrules.h"
#include "scriptedtalk.h"

#include <gtest/gtest.h>

using namespace mw;

namespace {

// The demonstration profiles (demo/demodata.cpp): Administrator has every right, HR
// Staff (JSMITH, and MLOPEZ restricted to HEALTH and PARKS) the office's, VIEWER none.
TSecurityData demoRights(const char* user)
{
    // Any user other than the three named below keeps r as constructed, which is how VIEWER and
    // its absence of rights are modelled here.
    TSecurityData r;
    const QString u = QLatin1String(user);
    if (u == QLatin1String("ADMIN")) {
        // Walks the pointer-to-member list that TSecurityData::flags() returns and sets each one,
        // so ADMIN holds exactly the flags that list names.
        for (bool TSecurityData::*flag : TSecurityData::flags())
            r.*flag = true;
    } else if (u == QLatin1String("JSMITH") || u == QLatin1String("MLOPEZ")) {
        // JSMITH and MLOPEZ get the same six flags; MLOPEZ's restriction to HEALTH and PARKS does
        // not come from here but from the restricted argument of the fixture's logOnAs.
        r.CanApprove = r.CanApproveAll = r.CanInsertApplication = r.CanEditApplication = true;
        r.CanSeeModifiedBy = r.CanModifyInterviewDate = true;
    }
    return r;
}

} // namespace

TEST(ActivityRules, EachDemoUserGetsTheControlsHisRightsAllow)
{
    struct Case
    {
        const char* user;
        bool notRehire;
        const char* control;
        ControlState state;
    };
    // Shorthands for the expected states; each row's state is compared with stateOf by equality,
    // so enabled, writable and visible states are only ever compared with their own kind.
    const ControlState on = enabledIf(true), off = enabledIf(false), writable = writableIf(true),
                       locked = writableIf(false), shown = visibleIf(true), hidden = visibleIf(false);
    // Each row gives the user, whether the applicant is not rehirable, the control name and the
    // state that control must take.
    const Case cases[] = {
        {"ADMIN", false, "SaveB", on},
        {"ADMIN", false, "DeleteB", on},
        {"ADMIN", false, "InsertB", on},
        {"ADMIN", false, "ReqNumberEdit", writable},
        {"ADMIN", false, "InterviewDate", writable},
        {"ADMIN", false, "ModifiedByCombo", shown},
        {"JSMITH", false, "SaveB", on},
        {"JSMITH", false, "DeleteB", off},
        {"JSMITH", false, "ApprovedBox", writable},
        {"JSMITH", false, "SendB", on},
        {"MLOPEZ", false, "DispDate", writable},
        {"MLOPEZ", false, "ResetInterviewB", on},
        {"VIEWER", false, "SaveB", off},
        {"VIEWER", false, "ReviewedBox", locked},
        {"VIEWER", false, "ReqNumberEdit", locked},
        {"VIEWER", false, "FindReqB", off},
        {"VIEWER", false, "InterviewDate", locked},
        {"VIEWER", false, "ApplicantModifiedByEdit", hidden},
        {"VIEWER", false, "SendB", on},
        // A not-rehirable applicant: viewed, commented and deleted, nothing else.
        {"ADMIN", true, "SendB", off},
        {"ADMIN", true, "InsertB", off},
        {"ADMIN", true, "ReqNumberEdit", locked},
        {"ADMIN", true, "ApprovedBox", locked},
        {"ADMIN", true, "InterviewDate", locked},
        {"ADMIN", true, "ResetInterviewB", off},
        {"ADMIN", true, "DeleteB", on},
        {"ADMIN", true, "SaveB", on},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.control + (c.notRehire ? " not rehirable" : ""));
        // The context starts from the user's rights with allowNotRehireSend false and the row's
        // not-rehirable flag.
        ActivityFormContext context{demoRights(c.user), false, c.notRehire};
        EXPECT_EQ(activityFormRules().stateOf(QLatin1String(c.control), context), c.state);
        // With allowNotRehireSend switched on, a not-rehirable context must give exactly the state
        // of a plain context with the same rights, so the switch undoes the whole freeze and
        // nothing else.
        context.allowNotRehireSend = true;
        if (c.notRehire) {
            EXPECT_EQ(activityFormRules().stateOf(QLatin1String(c.control), context),
                      activityFormRules().stateOf(QLatin1String(c.control), ActivityFormContext{context.rights}));
        }
    }
    // The applicant view has its own rule set; ModifiedByCombo is visible for each demo user
    // except VIEWER, the three who hold CanSeeModifiedBy.
    for (const char* user : {"ADMIN", "JSMITH", "MLOPEZ", "VIEWER"}) {
        SCOPED_TRACE(user);
        const bool sees = QLatin1String(user) != QLatin1String("VIEWER");
        EXPECT_EQ(applicantViewRules().stateOf(QStringLiteral("ModifiedByCombo"), {demoRights(user)}), visibleIf(sees));
    }
}

// CanApprove with every other flag off: Save and the Approved box open, while the requisition
// field stays locked.
TEST(ActivityRules, TheApproveRightAloneEnablesSave)
{
    TSecurityData approver;
    approver.CanApprove = true;
    const ActivityFormContext c{approver};
    EXPECT_EQ(activityFormRules().stateOf(QStringLiteral("SaveB"), c), enabledIf(true));
    EXPECT_EQ(activityFormRules().stateOf(QStringLiteral("ApprovedBox"), c), writableIf(true));
    EXPECT_EQ(activityFormRules().stateOf(QStringLiteral("ReqNumberEdit"), c), writableIf(false));
}

namespace {

// Three requisitions in the groups HEALTH, PARKS and ADMIN, three applicants, one of them not
// rehirable, and four applications spread over them.
class ActivityTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const auto& [req, group] : {std::pair{"100001", "HEALTH"}, {"100002", "PARKS"}, {"100003", "ADMIN"}})
            sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, PositionTitle, JobPostingID) VALUES (?, 'X', ?)"),
                {QLatin1String(req), QLatin1String(group)});
        // 0001234 is contained in 00012345: the activity of the first must not show the second's.
        for (const auto& [id, name, notRehire] : {std::tuple{"0001234", "SHORT, ANN", false},
                                                  {"00012345", "LONGER, BOB", false},
                                                  {"0009999", "NO, MORE", true}})
            sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, NotRehire) VALUES (?, ?, ?)"),
                {QLatin1String(id), QLatin1String(name), notRehire});
        // 0001234 applies to 100001 (HEALTH) and 100003 (ADMIN), 00012345 to 100002 (PARKS),
        // 0009999 to 100001.
        for (const auto& [req, id] :
             {std::pair{"100001", "0001234"}, {"100003", "0001234"}, {"100002", "00012345"}, {"100001", "0009999"}})
            sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Reviewed, Approved) "
                               "VALUES (?, ?, ?, ?)"),
                {QLatin1String(req), QLatin1String(id), false, false});
        // The inserts went straight to the database, so the program's tables are refreshed before
        // any test reads them.
        data->RefreshTables();
    }

    // Logs on by setting the user, the restricted flag, the demo rights and the permitted groups;
    // only a restricted user gets HEALTH and PARKS, any other gets an empty list.
    void logOnAs(const char* user, bool restricted = false)
    {
        data->LoginData.UserID = QLatin1String(user);
        data->LoginData.Restricted = restricted;
        data->SecurityData = demoRights(user);
        data->PermittedGroups =
            restricted ? QStringList{QStringLiteral("HEALTH"), QStringLiteral("PARKS")} : QStringList{};
    }
    // Reads the application table from first row to eof as "requisition/applicant" pairs and
    // leaves the cursor on the first row, not where it was.
    QStringList shownRequisitions()
    {
        QStringList out;
        TTable& t = data->ApplicationTable;
        for (t.first(); !t.eof(); t.next())
            out << t.value(QStringLiteral("ReqNumber")).toString() + QLatin1Char('/') +
                       t.value(QStringLiteral("ApplicantID")).toString();
        t.first();
        return out;
    }
    // Counts rows in the database rather than in the table, so it shows only what a save actually
    // stored.
    int applications(const char* id)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ApplicantID = ?"), {QLatin1String(id)})
            .toInt();
    }

    mwtest::ScriptedTalk talk;
};

} // namespace

// The editor opens on one applicant, and when it goes it must leave the shared application table
// filtered as before and on the same row.
TEST_P(ActivityTest, ShowsExactlyTheApplicantAndGivesTheTableBack)
{
    logOnAs("ADMIN");
    TTable& apps = data->ApplicationTable;
    // The cursor is put on another applicant's row first, so the bookmark check afterwards proves
    // the editor restores the position it found.
    ASSERT_TRUE(apps.locate({QStringLiteral("ReqNumber"), QStringLiteral("ApplicantID")},
                            {QStringLiteral("100002"), QStringLiteral("00012345")}));
    const qint64 before = apps.bookmark();
    {
        // Scoped so the editor is destroyed before the checks on the table it gives back.
        ApplicationEditor activity(*data, talk, QStringLiteral("0001234"));
        EXPECT_TRUE(activity.applicant().found);
        EXPECT_EQ(activity.applicant().Name, QStringLiteral("SHORT, ANN"));
        // Only two rows: 00012345's application on 100002 is left out although its identifier
        // begins with 0001234.
        EXPECT_EQ(shownRequisitions(),
                  (QStringList{QStringLiteral("100001/0001234"), QStringLiteral("100003/0001234")}));

        // An inserted application is this applicant's, never the longer identifier's.
        ASSERT_TRUE(activity.insertApplication());
        EXPECT_EQ(apps.value(QStringLiteral("ApplicantID")).toString(), QStringLiteral("0001234"));
        ASSERT_TRUE(activity.save()) << talk.errors().join(QLatin1Char('\n')).toStdString();
        // Three is the two existing applications plus the inserted one; the longer identifier
        // still has its single row.
        EXPECT_EQ(applications("0001234"), 3);
        EXPECT_EQ(applications("00012345"), 1);
        // The inserted row was saved without choosing a requisition; the query excludes the two
        // real ones, leaving the new row, which must hold "000000".
        EXPECT_EQ(scalar(QStringLiteral("SELECT ReqNumber FROM applications WHERE ApplicantID = ? AND ReqNumber "
                                        "NOT IN ('100001', '100003')"),
                         {QStringLiteral("0001234")})
                      .toString(),
                  QStringLiteral("000000"))
            << "saved without a requisition keeps the placeholder";
    }
    // After the editor's destructor the table is unfiltered, back on the bookmarked row, and the
    // activity applicant is cleared.
    EXPECT_FALSE(apps.filtered());
    EXPECT_EQ(apps.bookmark(), before);
    EXPECT_TRUE(data->ActivityApplicantID.isEmpty());

    // An applicant with no applications: an empty list, and Insert still works.
    sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES ('0005555', 'NEW, ONE')"));
    // An applicant with no rows gives an empty list, yet an insert still gets that applicant's
    // identifier.
    ApplicationEditor fresh(*data, talk, QStringLiteral("0005555"));
    EXPECT_TRUE(shownRequisitions().isEmpty());
    EXPECT_TRUE(fresh.insertApplication());
    EXPECT_EQ(apps.value(QStringLiteral("ApplicantID")).toString(), QStringLiteral("0005555"));
}

// VIEWER's empty rights plus CanApprove alone.
TEST_P(ActivityTest, AnApproverWithoutEditRightsSavesHisApprovalAndNothingElse)
{
    logOnAs("VIEWER");
    data->SecurityData.CanApprove = true;
    ApplicationEditor activity(*data, talk, QStringLiteral("0001234"));
    TTable& apps = data->ApplicationTable;
    apps.edit();
    apps.setValue(QStringLiteral("Approved"), true);
    // approvedTicked is the editor's reaction to the box; besides the Approved value set above, it
    // marks the row Reviewed.
    activity.approvedTicked(true);
    EXPECT_TRUE(apps.value(QStringLiteral("Reviewed")).toBool()) << "approving reviews too";
    ASSERT_TRUE(activity.save()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    // Exactly one row is approved and reviewed: the current one; 0001234's other application keeps
    // both false.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ApplicantID = '0001234' AND "
                                    "Approved = ? AND Reviewed = ?"),
                     {true, true})
                  .toInt(),
              1);

    // The requisition is not his to change, whatever the window allowed.
    apps.edit();
    // Changing the requisition needs an edit right this user lacks, so save refuses it with a
    // single error; setRequisition, insert and delete are refused too, and delete refuses before
    // asking any question.
    apps.setValue(QStringLiteral("ReqNumber"), QStringLiteral("100002"));
    EXPECT_FALSE(activity.save());
    ASSERT_EQ(talk.errors().size(), 1);
    EXPECT_TRUE(talk.errors()[0].contains(QStringLiteral("requisition"))) << talk.errors()[0].toStdString();
    EXPECT_FALSE(activity.setRequisition(QStringLiteral("100002")));
    EXPECT_FALSE(activity.insertApplication());
    EXPECT_FALSE(activity.deleteApplication());
    EXPECT_TRUE(talk.questions().isEmpty());
}

TEST_P(ActivityTest, ARestrictedUserWorksOnlyWithHisGroupsRequisitions)
{
    // Restricted to HEALTH and PARKS, with the delete right added so the delete questions below
    // are reached.
    logOnAs("MLOPEZ", true);
    data->SecurityData.CanDeleteApplication = true;
    ApplicationEditor activity(*data, talk, QStringLiteral("0001234"));
    EXPECT_EQ(shownRequisitions(), QStringList{QStringLiteral("100001/0001234")}) << "100003 is of ADMIN";

    ASSERT_TRUE(activity.insertApplication());
    // 100003 belongs to the ADMIN group, outside the permitted ones; the error names that group.
    EXPECT_FALSE(activity.setRequisition(QStringLiteral("100003")));
    ASSERT_EQ(talk.errors().size(), 1);
    EXPECT_TRUE(talk.errors()[0].contains(QStringLiteral("ADMIN"))) << talk.errors()[0].toStdString();
    // Typed into the field instead of chosen: the save refuses it all the same.
    data->ApplicationTable.setValue(QStringLiteral("ReqNumber"), QStringLiteral("100003"));
    EXPECT_FALSE(activity.save());
    // Nor does a post straight on the table, as the window makes when it loses the focus.
    EXPECT_THROW(data->ApplicationTable.post(), DbError);
    // Still two: the inserted row with 100003 was never stored.
    EXPECT_EQ(applications("0001234"), 2);
    // 100002 is in PARKS, a permitted group, so it is accepted and saved.
    ASSERT_TRUE(activity.setRequisition(QStringLiteral("100002")));
    ASSERT_TRUE(activity.save()) << talk.errors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(shownRequisitions(), (QStringList{QStringLiteral("100001/0001234"), QStringLiteral("100002/0001234")}));

    // Delete asks first; No keeps the application.
    talk.answer({false, true});
    // The first scripted answer, No, keeps the application; the second, Yes, lets the next delete
    // remove it, and both calls ask the same question.
    EXPECT_FALSE(activity.deleteApplication());
    EXPECT_EQ(applications("0001234"), 3);
    EXPECT_TRUE(activity.deleteApplication());
    EXPECT_EQ(applications("0001234"), 2);
    EXPECT_EQ(talk.questions(), QStringList(2, ApplicationEditor::deleteFromRequisitionQuestion()));
}

TEST_P(ActivityTest, ANotRehirableApplicantIsNotReviewedRedatedOrGivenApplications)
{
    logOnAs("ADMIN");
    ApplicationEditor activity(*data, talk, QStringLiteral("0009999"));
    // Frozen for a not-rehirable applicant while the system setting AllowNotRehireSend is not set.
    EXPECT_TRUE(activity.activityContext().frozen());
    EXPECT_FALSE(activity.insertApplication());
    EXPECT_FALSE(activity.resetInterviewDate());
    TTable& apps = data->ApplicationTable;
    apps.edit();
    apps.setValue(QStringLiteral("Approved"), true);
    // Approving is refused; cancel drops that edit so the following edit changes only the
    // comments, which a frozen applicant may still save.
    EXPECT_FALSE(activity.save());
    apps.cancel();
    apps.edit();
    apps.setValue(QStringLiteral("Comments"), QStringLiteral("Called back"));
    EXPECT_TRUE(activity.save()) << talk.errors().join(QLatin1Char('\n')).toStdString();

    // The same editor reads the setting again: turning it on unfreezes the applicant, after which
    // an interview date is saved, reset after one confirmation, and stored as NULL.
    data->SystemInfo.AllowNotRehireSend = true;
    EXPECT_FALSE(activity.activityContext().frozen());
    apps.edit();
    apps.setValue(QStringLiteral("InterviewDate"), QDate(2026, 5, 4));
    ASSERT_TRUE(activity.save());
    talk.answer({true});
    EXPECT_TRUE(activity.resetInterviewDate());
    EXPECT_EQ(talk.questions(), QStringList{ApplicationEditor::resetQuestion()});
    ASSERT_TRUE(activity.save());
    EXPECT_TRUE(
        scalar(QStringLiteral("SELECT InterviewDate FROM applications WHERE ApplicantID = '0009999'")).isNull());
}

// Runs every ActivityTest case once for each database backend.
MW_INSTANTIATE_BACKENDS(ActivityTest);
