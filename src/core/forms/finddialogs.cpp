/*
 * Supplies the button rules of the two find dialogs and the move/delete dialog. It also sets the
 * data module's applicant search switch and lists the groups for the requisition picker.
 */
#include "forms/finddialogs.h"

#include "datastore/merrowinddata.h"

namespace mw {

void setApplicantSearch(TMerrowindData& data, ApplicantSearchField field)
{
    // All four switches are assigned, not only the chosen one, so an earlier choice never stays
    // set beside the new one.
    data.SearchInName = field == ApplicantSearchField::Name;
    data.SearchInID = field == ApplicantSearchField::ID;
    data.SearchInSSN = field == ApplicantSearchField::SSN;
    data.SearchInPhone = field == ApplicantSearchField::Phone;
}

const RuleTable<FindContext>& appFindRules()
{
    // Each rule table below is a function-local static, built on the first call and returned by
    // reference.
    static const RuleTable<FindContext> rules{
        {"OKB", [](const FindContext& c) { return enabledIf(c.hasRecord); }},
    };
    return rules;
}

const RuleTable<FindContext>& reqFindRules()
{
    static const RuleTable<FindContext> rules{
        {"OKB", [](const FindContext& c) { return enabledIf(c.hasRecord); }},
        {"RestrictBox", [](const FindContext& c) { return enabledIf(!c.restricted); }},
    };
    return rules;
}

const RuleTable<MoveDeleteContext>& moveDeleteRules()
{
    static const RuleTable<MoveDeleteContext> rules{
        {"MoveB", [](const MoveDeleteContext& c) { return enabledIf(c.newIdTyped); }},
    };
    return rules;
}

// The list comes straight from permittedGroupChoices on the same data module.
QList<Choice> findRequisitionGroups(TMerrowindData& data) { return permittedGroupChoices(data); }

} // namespace mw
