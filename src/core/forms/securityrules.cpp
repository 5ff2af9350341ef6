/*
 * Decides which controls of the Security window are usable from three facts: the logged-on user's
 * profile, whether a saved profile row is current, and that row's stored number.
 * securityFormContext reads them from the data module's profile table and login data;
 * securityFormRules turns them into one state per control, nearly all through editable;
 * profileDeleteFault hands the delete check to profileActionRefusal, with the holders found by
 * profileHolders.
 */
#include "forms/securityrules.h"

#include "datastore/merrowinddata.h"

#include "datastore/adminrules.h"
#include "datastore/tablerules.h"

namespace mw {

namespace {

// Only profile 0 edits, and never profile 0 itself: user 0 with profile 3 selected may edit, user
// 0 with profile 0 selected may not, and a user of profile 2 edits nothing.
bool editable(const SecurityFormContext& c) { return c.userProfile == 0 && c.hasRecord && c.selectedProfile != 0; }

} // namespace

// Insert needs only profile 0, since a new profile has no row yet; SupervisorBox is read-only for
// everyone.
const RuleTable<SecurityFormContext>& securityFormRules()
{
    using C = const SecurityFormContext&;
    // One box per right that has a caption (TSecurityData::rights()); Supervisor never.
    static const RuleTable<SecurityFormContext> rules = {
        {"SecurityEdit", [](C c) { return writableIf(editable(c)); }},
        {"SaveB", [](C c) { return enabledIf(editable(c)); }},
        {"DeleteB", [](C c) { return enabledIf(editable(c)); }},
        {"InsertB", [](C c) { return enabledIf(c.userProfile == 0); }},
        {"SupervisorBox", [](C) { return writableIf(false); }},
        {"CanImportBox", [](C c) { return writableIf(editable(c)); }},
        {"CanApproveAllBox", [](C c) { return writableIf(editable(c)); }},
        {"CanApproveBox", [](C c) { return writableIf(editable(c)); }},
        {"CanSendAllJobsBox", [](C c) { return writableIf(editable(c)); }},
        {"CanChangeSentDateBox", [](C c) { return writableIf(editable(c)); }},
        {"CanAddUsersBox", [](C c) { return writableIf(editable(c)); }},
        {"CanChangeSystemBox", [](C c) { return writableIf(editable(c)); }},
        {"CanChangeGeneralBox", [](C c) { return writableIf(editable(c)); }},
        {"CanEditWebAddressBox", [](C c) { return writableIf(editable(c)); }},
        {"CanPurgeFilesBox", [](C c) { return writableIf(editable(c)); }},
        {"CanPackDatabaseBox", [](C c) { return writableIf(editable(c)); }},
        {"CanDeleteOldReqsBox", [](C c) { return writableIf(editable(c)); }},
        {"CanScanForAppsBox", [](C c) { return writableIf(editable(c)); }},
        {"CanMarkOldReqBox", [](C c) { return writableIf(editable(c)); }},
        {"CanRemoveFilledReqsBox", [](C c) { return writableIf(editable(c)); }},
        {"CanReloadWebBox", [](C c) { return writableIf(editable(c)); }},
        {"CanMarkOldApplicantsBox", [](C c) { return writableIf(editable(c)); }},
        {"CanInsertApplicantDataBox", [](C c) { return writableIf(editable(c)); }},
        {"CanDeleteApplicantDataBox", [](C c) { return writableIf(editable(c)); }},
        {"CanEditApplicantDataBox", [](C c) { return writableIf(editable(c)); }},
        {"CanInsertReqDataBox", [](C c) { return writableIf(editable(c)); }},
        {"CanEditReqDataBox", [](C c) { return writableIf(editable(c)); }},
        {"CanDeleteReqDataBox", [](C c) { return writableIf(editable(c)); }},
        {"CanInsertApplicationBox", [](C c) { return writableIf(editable(c)); }},
        {"CanEditApplicationBox", [](C c) { return writableIf(editable(c)); }},
        {"CanDeleteApplicationBox", [](C c) { return writableIf(editable(c)); }},
        {"CanViewSecurityBox", [](C c) { return writableIf(editable(c)); }},
        {"CanProcessRIFBox", [](C c) { return writableIf(editable(c)); }},
        {"CanSeeModifiedByBox", [](C c) { return writableIf(editable(c)); }},
        {"CanModifyInterviewDateBox", [](C c) { return writableIf(editable(c)); }},
    };
    return rules;
}

QString profileDeleteFault(Database& db, int securityId)
{
    // profileActionRefusal judges the delete, given the holders of securityId that profileHolders
    // reads from db; an empty answer allows it.
    return profileActionRefusal(0, securityId, ProfileAction::Delete, profileHolders(db, securityId));
}

SecurityFormContext securityFormContext(TMerrowindData& data)
{
    TTable& t = data.SecurityTable;
    SecurityFormContext c;
    c.userProfile = data.LoginData.SecurityID;
    // A row being inserted is not a selected profile, so the boxes stay read-only until it is
    // saved.
    c.hasRecord = t.hasRecord() && t.state() != DataSetState::Insert;
    if (c.hasRecord) {
        const TField id = t.fieldByName(QStringLiteral("SecurityID"));
        // The profile as stored: a number being typed does not unlock profile 0.
        const QString stored = TTable::textOf(id.oldValue(), id.kind());
        // The stored value, not the edited one: an empty value gives -1, and text that is not a
        // number gives 0 through toInt, which counts as profile 0.
        c.selectedProfile = stored.isEmpty() ? -1 : stored.toInt();
    }
    return c;
}

} // namespace mw
