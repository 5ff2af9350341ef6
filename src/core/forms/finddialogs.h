#pragma once
// The rules of the pick dialogs (Find Applicant, Find Requisitions) and of the
// Move/Delete Scanned Application dialog: which buttons may be used, which search
// switch a "Search For" choice sets, and what the requisition picker offers a user.
// The dialogs apply what these give; nothing here opens a window.

#include "datastore/choices.h"
#include "shared/ruletable.h"

#include <QList>

namespace mw {

class TMerrowindData;

// The "Search For" choices of the applicant searches, in the order they are shown.
enum class ApplicantSearchField
{
    Name,
    ID,
    SSN,
    Phone
};

// Sets exactly the data module's search switch of field and clears the other three.
void setApplicantSearch(TMerrowindData& data, ApplicantSearchField field);

struct FindContext
{
    bool hasRecord = false;  // the grid shows a current record
    bool restricted = false; // the logged-on user is restricted to his job posting groups
};

// Find Applicant: OK (OKB) only with a record to return.
const RuleTable<FindContext>& appFindRules();
// Find Requisitions: the same, and "Restrict" only for a user who may see other
// groups than his own (a restricted user's is ticked for him).
const RuleTable<FindContext>& reqFindRules();

struct MoveDeleteContext
{
    bool newIdTyped = false; // the "New Applicant ID:" edit is not empty
};

// Move/Delete Scanned Application: Move (MoveB) only with a new identifier typed.
const RuleTable<MoveDeleteContext>& moveDeleteRules();

// The job posting groups Find Requisitions offers: every group for a user who is
// not restricted, only his permitted ones for a restricted user.
QList<Choice> findRequisitionGroups(TMerrowindData& data);

} // namespace mw
