// The requisition window's rules over the demonstration users (ADMIN: every right and
// supervisor; JSMITH and MLOPEZ: HR staff, MLOPEZ restricted to her groups; VIEWER: no
// right), the web delivery settings and the facts of the window.

#include "forms/jobreqrules.h"

#include <gtest/gtest.h>

using namespace mw;

namespace {

// Sets every flag through the member pointers that flags() returns.
TSecurityData adminRights()
{
    TSecurityData r;
    for (bool TSecurityData::*flag : TSecurityData::flags())
        r.*flag = true;
    return r;
}

// The HR staff's rights, shared by JSMITH and MLOPEZ. They set no delete flag, so Delete stays off
// for both.
TSecurityData hrStaffRights()
{
    TSecurityData r;
    r.CanImport = r.CanApprove = r.CanApproveAll = r.CanInsertApplicantData = r.CanEditApplicantData = true;
    r.CanInsertReqData = r.CanEditReqData = r.CanInsertApplication = r.CanEditApplication = true;
    r.CanScanForApps = r.CanSeeModifiedBy = r.CanModifyInterviewDate = r.CanProcessRIF = true;
    r.CanMarkOldApplicants = r.CanSendAllJobs = true;
    return r;
}

// The requisition's own data: writable for ADMIN and both HR users, locked for VIEWER.
const char* const kReqDataFields[] = {"JobPostingIDCombo", "JobCodeEdit", "PositionTitleEdit",
                                      "DateLoaded",        "ContactEdit", "ContactPhoneEdit",
                                      "FTEEdit",           "DatePosted",  "DepartmentEdit"};
// Every user may keep these up to date.
const char* const kAlwaysFields[] = {"CloseDate",    "EMailAddressEdit",  "AddressEdit",
                                     "MaxFilesSpin", "CommentsMemo",      "MessageToDeptMemo",
                                     "ContinueBox",  "PositionFilledBox", "PurgeReqBox"};

// kOn and kWritable hold the same values; the names only say how a control should look.
const ControlState kOn{true, true, false};
const ControlState kOff{false, true, false};
const ControlState kWritable{true, true, false};
const ControlState kLocked{false, true, true};

} // namespace

TEST(JobReqFormRules, EachDemoUserGetsHisControlsOnAStoredRequisition)
{
    const struct
    {
        const char* user;
        TSecurityData rights;
        bool restricted;
        // JSMITH and MLOPEZ share rights and differ only in restricted, which alone turns
        // RestrictBox off for MLOPEZ. The requisition number and web address stay writable only
        // with ADMIN's full rights.
        ControlState reqData, reqNumber, webAddress, criteria, insert, del, approveAll, save, restrict;
        bool allJobsShown;
    } cases[] = {
        {"ADMIN", adminRights(), false, kWritable, kWritable, kWritable, kWritable, kOn, kOn, kOn, kOn, kOn, true},
        {"JSMITH", hrStaffRights(), false, kWritable, kLocked, kLocked, kWritable, kOn, kOff, kOn, kOn, kOn, true},
        {"MLOPEZ", hrStaffRights(), true, kWritable, kLocked, kLocked, kWritable, kOn, kOff, kOn, kOn, kOff, true},
        {"VIEWER", TSecurityData(), false, kLocked, kLocked, kLocked, kLocked, kOff, kOff, kOff, kOff, kOn, false},
    };
    const auto& rules = jobReqFormRules();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        JobReqFormContext context;
        context.rights = c.rights;
        context.restricted = c.restricted;
        // A stored requisition that is not being inserted.
        context.hasRecord = true;
        for (const char* name : kReqDataFields)
            EXPECT_EQ(rules.stateOf(QLatin1String(name), context), c.reqData) << name;
        for (const char* name : kAlwaysFields)
            EXPECT_EQ(rules.stateOf(QLatin1String(name), context), kWritable) << name;
        EXPECT_EQ(rules.stateOf(QStringLiteral("ReqNumberEdit"), context), c.reqNumber);
        EXPECT_EQ(rules.stateOf(QStringLiteral("WebAddressEdit"), context), c.webAddress);
        EXPECT_EQ(rules.stateOf(QStringLiteral("SelectionCriteriaBox"), context), c.criteria);
        EXPECT_EQ(rules.stateOf(QStringLiteral("InsertB"), context), c.insert);
        EXPECT_EQ(rules.stateOf(QStringLiteral("DeleteB"), context), c.del);
        EXPECT_EQ(rules.stateOf(QStringLiteral("ApproveAllB"), context), c.approveAll);
        EXPECT_EQ(rules.stateOf(QStringLiteral("SaveB"), context), c.save);
        EXPECT_EQ(rules.stateOf(QStringLiteral("RestrictBox"), context), c.restrict);
        // All Jobs is hidden only for VIEWER. For every user it stays disabled until a group
        // filter is on.
        EXPECT_EQ(rules.stateOf(QStringLiteral("AllJobsB"), context).visible, c.allJobsShown);
        EXPECT_FALSE(rules.stateOf(QStringLiteral("AllJobsB"), context).enabled) << "no group chosen";
        context.groupFilter = true;
        EXPECT_EQ(rules.stateOf(QStringLiteral("AllJobsB"), context).enabled, true);
    }
}

TEST(JobReqFormRules, TheSettingsAndTheRecordOnScreenDecideTheRest)
{
    JobReqFormContext context;
    context.rights = hrStaffRights();
    const auto& rules = jobReqFormRules();
    // The one context is shared by every check below, so each part sees the settings and record
    // left by the part before it.
    const auto state = [&](const char* name) { return rules.stateOf(QLatin1String(name), context); };

    // The delivery boxes follow the web settings alone.
    for (bool web : {false, true})
        for (bool html : {false, true}) {
            // Each box follows its own setting and ignores the other. With web off and HTML on,
            // SendAsEMailBox is locked and SendAsHTMLBox is writable.
            context.allowSendAsWeb = web;
            context.allowHtml = html;
            EXPECT_EQ(state("SendAsEMailBox"), web ? kWritable : kLocked);
            EXPECT_EQ(state("SendAsHTMLBox"), html ? kWritable : kLocked);
        }

    // Nothing to act on: no record, or one not yet saved.
    const struct
    {
        const char* what;
        bool hasRecord, inserting;
        ControlState acting, save;
    } cases[] = {
        {"no requisition", false, false, kOff, kOff},
        {"a new one, unsaved", true, true, kOff, kOn},
        {"a stored one", true, false, kOn, kOn},
    };
    // The acting buttons need a stored requisition. Save needs only a record, so an unsaved new
    // one may be saved. Insert stays on for the HR rights in every case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        context.hasRecord = c.hasRecord;
        context.inserting = c.inserting;
        for (const char* name :
             {"AllApplicantsB", "UnsentB", "InitialFormsB", "FinalFormsB", "ApproveAllB", "ApplicantsB", "ExportB"})
            EXPECT_EQ(state(name), c.acting) << name;
        EXPECT_EQ(state("SaveB"), c.save);
        EXPECT_EQ(state("InsertB"), kOn);
    }

    // Approving alone is reason enough to save.
    context.rights = TSecurityData();
    context.rights.CanApprove = true;
    EXPECT_EQ(state("SaveB"), kOn);
}
