// The rules of the window "Applicants For a Requisition" over the demonstration
// users' profiles, the requisition's web delivery and the not-rehirable lock.

#include "forms/applistrules.h"

#include <gtest/gtest.h>

using namespace mw;

namespace {

// The demonstration profiles: ADMIN every right; JSMITH and MLOPEZ HR staff (approve,
// approve all, insert and edit applications, interview dates, see who changed them;
// no delete, no sent dates); VIEWER none.
TSecurityData rightsOf(const char* user)
{
    // Any name other than ADMIN and VIEWER gets the HR rights, so JSMITH and MLOPEZ get identical
    // rights and identical expected rows.
    TSecurityData r;
    if (QLatin1String(user) == QLatin1String("ADMIN")) {
        // The flags are pointers to each boolean member, so the administrator gets every flag
        // without naming any.
        for (bool TSecurityData::*flag : TSecurityData::flags())
            r.*flag = true;
    } else if (QLatin1String(user) != QLatin1String("VIEWER")) {
        r.CanApprove = r.CanApproveAll = r.CanInsertApplication = r.CanEditApplication = true;
        r.CanModifyInterviewDate = r.CanSeeModifiedBy = true;
    }
    return r;
}

// kOn, kWritable and kShown hold the same values, and kLocked is a disabled control. kHidden
// differs from kShown only in its second value.
const ControlState kOn{true, true, false};
const ControlState kOff{false, true, false};
const ControlState kWritable{true, true, false};
const ControlState kLocked{false, true, true};
const ControlState kShown{true, true, false};
const ControlState kHidden{true, false, false};

// The defaults give a requisition delivered on the web (allowed, not by e-mail, with a non-blank
// address) and an applicant who is not flagged not rehirable. So the web buttons are on and
// nothing is locked unless a test changes these fields.
AppListContext contextOf(const char* user, bool notRehire = false, bool allowNotRehireSend = false)
{
    AppListContext c;
    c.rights = rightsOf(user);
    c.allowSendAsWeb = true;
    c.sendAsEMail = false;
    c.webAddress = QStringLiteral("https://jobs.example.com/abcdefgh/index.htm");
    c.notRehire = notRehire;
    c.allowNotRehireSend = allowNotRehireSend;
    return c;
}

} // namespace

TEST(AppListRules, EachDemoUserGetsTheControlsOfHisRights)
{
    const struct
    {
        const char* user;
        // Each column is the expected state of a group of controls: Save, the review boxes, the
        // applicant fields, the interview date, the sent date, the bulk approve buttons, Delete,
        // Insert and the modified-by controls.
        ControlState save, review, applicant, interview, sent, bulk, del, insert, modifiedBy;
    } cases[] = {
        {"ADMIN", kOn, kWritable, kWritable, kWritable, kWritable, kOn, kOn, kOn, kShown},
        {"JSMITH", kOn, kWritable, kWritable, kWritable, kLocked, kOn, kOff, kOn, kShown},
        {"MLOPEZ", kOn, kWritable, kWritable, kWritable, kLocked, kOn, kOff, kOn, kShown},
        {"VIEWER", kOff, kLocked, kLocked, kLocked, kLocked, kOff, kOff, kOff, kHidden},
    };
    const auto& rules = appListRules();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const AppListContext context = contextOf(c.user);
        EXPECT_EQ(rules.stateOf(QStringLiteral("SaveB"), context), c.save);
        for (const char* name : {"ReviewedBox", "ApprovedBox"})
            EXPECT_EQ(rules.stateOf(QLatin1String(name), context), c.review) << name;
        for (const char* name : {"ApplicantIDEdit", "DispDate"})
            EXPECT_EQ(rules.stateOf(QLatin1String(name), context), c.applicant) << name;
        // FindApplicantB and ResetInterviewB are compared on enabled alone, following the
        // applicant and interview columns.
        EXPECT_EQ(rules.stateOf(QStringLiteral("FindApplicantB"), context).enabled, c.applicant.enabled);
        EXPECT_EQ(rules.stateOf(QStringLiteral("InterviewDate"), context), c.interview);
        EXPECT_EQ(rules.stateOf(QStringLiteral("ResetInterviewB"), context).enabled, c.interview.enabled);
        // Only ADMIN may write the sent date; the HR rights leave it locked.
        EXPECT_EQ(rules.stateOf(QStringLiteral("SemtDate"), context), c.sent);
        for (const char* name : {"ApproveAllB", "UnapproveB"})
            EXPECT_EQ(rules.stateOf(QLatin1String(name), context), c.bulk) << name;
        // Delete is on for ADMIN alone, because the HR rights set no delete flag.
        EXPECT_EQ(rules.stateOf(QStringLiteral("DeleteB"), context), c.del);
        EXPECT_EQ(rules.stateOf(QStringLiteral("InsertB"), context), c.insert);
        for (const char* name : {"ModifiedByLabel", "ModifiedByCombo", "ModifiedDate", "ReqModifiedByLabel",
                                 "ReqModifiedByCombo", "ReqModifiedDate"})
            EXPECT_EQ(rules.stateOf(QLatin1String(name), context), c.modifiedBy) << name;
        // The web buttons follow the requisition, whoever looks at it.
        EXPECT_EQ(rules.stateOf(QStringLiteral("ViewWebB"), context), kOn);
        EXPECT_EQ(rules.stateOf(QStringLiteral("ReloadWebB"), context), kOn);
    }
}

// Of the four combinations, only not rehirable without permission locks. For example, notRehire
// true and allow false give locked true, so the six controls are kLocked and ResetInterviewB is
// kOff.
TEST(AppListRules, ANotRehirableApplicantsApplicationIsLockedUnlessTheSettingsAllowSendingIt)
{
    const char* const lockable[] = {"ReviewedBox",   "ApprovedBox", "DispDate",
                                    "InterviewDate", "SemtDate",    "CommentsMemo"};
    const auto& rules = appListRules();
    for (const bool notRehire : {false, true}) {
        for (const bool allow : {false, true}) {
            SCOPED_TRACE(testing::Message() << "not rehirable " << notRehire << ", allowed " << allow);
            // ADMIN is used so that every control would be writable if not for the lock.
            const AppListContext context = contextOf("ADMIN", notRehire, allow);
            const bool locked = notRehire && !allow;
            for (const char* name : lockable)
                EXPECT_EQ(rules.stateOf(QLatin1String(name), context), locked ? kLocked : kWritable) << name;
            EXPECT_EQ(rules.stateOf(QStringLiteral("ResetInterviewB"), context), locked ? kOff : kOn);
            // The applicant, Save, Delete and the sends are not part of the lock.
            EXPECT_EQ(rules.stateOf(QStringLiteral("ApplicantIDEdit"), context), kWritable);
            EXPECT_EQ(rules.stateOf(QStringLiteral("SaveB"), context), kOn);
            EXPECT_EQ(rules.stateOf(QStringLiteral("DeleteB"), context), kOn);
        }
    }
}

// View Web needs only a non-blank address. Reload Web also needs the web setting and a requisition
// not sent by e-mail. An address made only of blanks counts as none.
TEST(AppListRules, ReloadWebNeedsTheSettingAWebAddressAndARequisitionNotSentByEMail)
{
    const struct
    {
        const char* what;
        bool allowSendAsWeb, sendAsEMail;
        const char* address;
        bool viewWeb, reloadWeb;
    } cases[] = {
        {"web requisition", true, false, "https://jobs.example.com/a/index.htm", true, true},
        {"sent by e-mail", true, true, "https://jobs.example.com/a/index.htm", true, false},
        {"setting off", false, false, "https://jobs.example.com/a/index.htm", true, false},
        {"no web address", true, false, "", false, false},
        {"only blanks", true, false, "   ", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from JSMITH's defaults and overrides the three delivery facts for each case.
        AppListContext context = contextOf("JSMITH");
        context.allowSendAsWeb = c.allowSendAsWeb;
        context.sendAsEMail = c.sendAsEMail;
        context.webAddress = QLatin1String(c.address);
        EXPECT_EQ(appListRules().stateOf(QStringLiteral("ViewWebB"), context).enabled, c.viewWeb);
        EXPECT_EQ(appListRules().stateOf(QStringLiteral("ReloadWebB"), context).enabled, c.reloadWeb);
    }
}
