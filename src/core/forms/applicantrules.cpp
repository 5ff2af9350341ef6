/*
 * Builds the applicant window's control rules: a table keyed by object name, where each entry
 * turns an ApplicantFormContext into a control state. A second function reads that context from
 * the data module. Callers build the context first and then evaluate each entry against it.
 */
#include "forms/applicantrules.h"

#include "datastore/merrowinddata.h"

namespace mw {

namespace {

using C = const ApplicantFormContext&;

// Either right is enough. A user who may only insert applicants still gets every personal-data
// edit writable, on stored records as well as new ones.
bool mayChangePersonalData(C c) { return c.rights.CanInsertApplicantData || c.rights.CanEditApplicantData; }

// A stored applicant: one there is, and not one being inserted.
bool stored(C c) { return c.hasRecord && !c.inserting; }

// Shown to those who may see who changed a record last; never edited.
ControlState shownReadOnlyIf(bool on) { return {false, on, true}; }

} // namespace

const RuleTable<ApplicantFormContext>& applicantFormRules()
{
    // Built on the first call and shared after that. The lambdas capture nothing and read only the
    // context passed in. For example, the RIF and not-rehire expiry edits are writable for
    // everyone, and SaveB needs only a record, so an unsaved new applicant can be saved. DeleteB,
    // MoveB, ActivityB and ApplicationB need a stored applicant, and MoveB also needs a scanned
    // one.
    static const RuleTable<ApplicantFormContext> rules = {
        {"NameEdit", [](C c) { return writableIf(mayChangePersonalData(c)); }},
        {"ApplicantIDEdit", [](C c) { return writableIf(c.rights.Supervisor); }},
        {"Address1Edit", [](C c) { return writableIf(mayChangePersonalData(c)); }},
        {"Address2Edit", [](C c) { return writableIf(mayChangePersonalData(c)); }},
        {"Address3Edit", [](C c) { return writableIf(mayChangePersonalData(c)); }},
        {"CityEdit", [](C c) { return writableIf(mayChangePersonalData(c)); }},
        {"StateEdit", [](C c) { return writableIf(mayChangePersonalData(c)); }},
        {"ZipEdit", [](C c) { return writableIf(mayChangePersonalData(c)); }},
        {"PhoneEdit", [](C c) { return writableIf(mayChangePersonalData(c)); }},
        {"SocEdit", [](C c) { return writableIf(mayChangePersonalData(c)); }},
        {"PurgeDateEdit", [](C c) { return writableIf(mayChangePersonalData(c)); }},
        {"DateLoadedEdit", [](C c) { return writableIf(mayChangePersonalData(c)); }},
        {"RIFExpiresEdit", [](C) { return writableIf(true); }},
        {"NotRehireExpiresEdit", [](C) { return writableIf(true); }},
        {"ModifiedByLabel", [](C c) { return visibleIf(c.rights.CanSeeModifiedBy); }},
        {"ModifiedByCombo", [](C c) { return shownReadOnlyIf(c.rights.CanSeeModifiedBy); }},
        {"ModifiedDateEdit", [](C c) { return shownReadOnlyIf(c.rights.CanSeeModifiedBy); }},
        {"SaveB", [](C c) { return enabledIf(c.hasRecord); }},
        {"InsertB", [](C c) { return enabledIf(c.rights.CanInsertApplicantData); }},
        {"DeleteB", [](C c) { return enabledIf(c.rights.CanDeleteApplicantData && stored(c)); }},
        {"MoveB", [](C c) { return enabledIf(c.rights.CanDeleteApplicantData && stored(c) && c.scanned); }},
        {"ActivityB", [](C c) { return enabledIf(stored(c)); }},
        {"ApplicationB", [](C c) { return enabledIf(stored(c)); }},
    };
    return rules;
}

ApplicantFormContext applicantFormContext(TMerrowindData& data)
{
    TTable& t = data.ApplicantTable;
    ApplicantFormContext c;
    c.rights = data.SecurityData;
    // This is true for a new, unsaved row as well; stored() tells the two apart through inserting.
    c.hasRecord = t.active() && t.hasRecord();
    c.inserting = t.state() == DataSetState::Insert;
    // Scanned is read only when a record is current, so an inactive or empty table gives false
    // without touching a field.
    c.scanned = c.hasRecord && t.fieldByName(QStringLiteral("Scanned")).asBoolean();
    return c;
}

} // namespace mw
