// The applicant window's rules over the demonstration profiles (administrator and
// supervisor, HR staff, viewer) and the facts of the applicant on screen.

#include "forms/applicantrules.h"

#include <gtest/gtest.h>

using namespace mw;

namespace {

enum class Profile
{
    Administrator, // ADMIN: every right, supervisor
    HRStaff,       // JSMITH, MLOPEZ: insert and edit applicants, see who changed them; no delete
    Viewer,        // VIEWER: no right
};

// Administrator sets every flag by walking the member pointers that flags() returns. HRStaff sets
// three flags, and Viewer keeps a default-constructed TSecurityData.
TSecurityData rightsOf(Profile p)
{
    TSecurityData r;
    if (p == Profile::Administrator) {
        for (bool TSecurityData::*flag : TSecurityData::flags())
            r.*flag = true;
    } else if (p == Profile::HRStaff) {
        r.CanInsertApplicantData = r.CanEditApplicantData = r.CanSeeModifiedBy = true;
    }
    return r;
}

const char* const kPersonalFields[] = {"NameEdit", "Address1Edit",  "Address2Edit",  "Address3Edit",
                                       "CityEdit", "StateEdit",     "ZipEdit",       "PhoneEdit",
                                       "SocEdit",  "PurgeDateEdit", "DateLoadedEdit"};

// kOn and kWritable hold the same three values, as do kLocked and kShownReadOnly; the names only
// say how a control should look. kHidden differs from kShownReadOnly in its second value alone,
// the one the ModifiedByLabel check reads as visible.
const ControlState kOn{true, true, false};
const ControlState kOff{false, true, false};
const ControlState kWritable{true, true, false};
const ControlState kLocked{false, true, true};
const ControlState kShownReadOnly{false, true, true};
const ControlState kHidden{false, false, true};

} // namespace

TEST(ApplicantFormRules, EachProfileGetsItsControlsOnAStoredApplicant)
{
    const struct
    {
        Profile profile;
        ControlState personal, applicantId, insert, del, modifiedBy;
    } cases[] = {
        {Profile::Administrator, kWritable, kWritable, kOn, kOn, kShownReadOnly},
        {Profile::HRStaff, kWritable, kLocked, kOn, kOff, kShownReadOnly},
        {Profile::Viewer, kLocked, kLocked, kOff, kOff, kHidden},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.profile));
        // A stored, scanned applicant that is not being inserted, in the same field order as the
        // record cases below.
        const ApplicantFormContext context{rightsOf(c.profile), true, false, true};
        const auto& rules = applicantFormRules();
        for (const char* name : kPersonalFields)
            EXPECT_EQ(rules.stateOf(QLatin1String(name), context), c.personal) << name;
        EXPECT_EQ(rules.stateOf(QStringLiteral("ApplicantIDEdit"), context), c.applicantId);
        EXPECT_EQ(rules.stateOf(QStringLiteral("InsertB"), context), c.insert);
        EXPECT_EQ(rules.stateOf(QStringLiteral("DeleteB"), context), c.del);
        // Move expects the Delete column because this applicant is scanned. HRStaff and Viewer
        // lack the delete right, so they get kOff for both.
        EXPECT_EQ(rules.stateOf(QStringLiteral("MoveB"), context), c.del) << "the applicant is scanned";
        EXPECT_EQ(rules.stateOf(QStringLiteral("ModifiedByCombo"), context), c.modifiedBy);
        EXPECT_EQ(rules.stateOf(QStringLiteral("ModifiedDateEdit"), context), c.modifiedBy);
        // Only visibility is compared for the label. It shows for Administrator and HRStaff, who
        // have CanSeeModifiedBy, and hides for Viewer.
        EXPECT_EQ(rules.stateOf(QStringLiteral("ModifiedByLabel"), context).visible, c.modifiedBy.visible);
        // Every user may keep the flags' expiry days, the comments and the flags, and save.
        for (const char* name : {"RIFExpiresEdit", "NotRehireExpiresEdit", "CommentsMemo", "RIFBox", "NotRehireBox"})
            EXPECT_EQ(rules.stateOf(QLatin1String(name), context), kWritable) << name;
        EXPECT_EQ(rules.stateOf(QStringLiteral("SaveB"), context), kOn);
    }
}

TEST(ApplicantFormRules, TheRecordOnScreenDecidesDeleteMoveActivityAndApplication)
{
    const struct
    {
        const char* what;
        bool hasRecord, inserting, scanned;
        ControlState save, del, move, activity;
    } cases[] = {
        {"scanned applicant", true, false, true, kOn, kOn, kOn, kOn},
        {"applicant without a document", true, false, false, kOn, kOn, kOff, kOn},
        {"new applicant not yet saved", true, true, false, kOn, kOff, kOff, kOff},
        {"no applicant at all", false, false, false, kOff, kOff, kOff, kOff},
    };
    // Every profile meets every record case, so the expectations split into those that follow the
    // record alone and those that also need CanDeleteApplicantData.
    for (const Profile profile : {Profile::Administrator, Profile::HRStaff, Profile::Viewer}) {
        const TSecurityData rights = rightsOf(profile);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(static_cast<int>(profile));
            const ApplicantFormContext context{rights, c.hasRecord, c.inserting, c.scanned};
            const auto& rules = applicantFormRules();
            const bool mayDelete = rights.CanDeleteApplicantData;
            // Save follows the record only: even Viewer, with no right, may save, and no profile
            // may save without a record.
            EXPECT_EQ(rules.stateOf(QStringLiteral("SaveB"), context), c.save);
            // Without the delete right, Delete and Move are off whatever the record. With it, a
            // scanned stored applicant enables both, one without a document enables only Delete,
            // and an unsaved new one enables neither.
            EXPECT_EQ(rules.stateOf(QStringLiteral("DeleteB"), context), mayDelete ? c.del : kOff);
            EXPECT_EQ(rules.stateOf(QStringLiteral("MoveB"), context), mayDelete ? c.move : kOff);
            // Activity and Application need a stored applicant, so an unsaved new one disables
            // them for every profile.
            EXPECT_EQ(rules.stateOf(QStringLiteral("ActivityB"), context), c.activity);
            EXPECT_EQ(rules.stateOf(QStringLiteral("ApplicationB"), context), c.activity);
        }
    }
}
