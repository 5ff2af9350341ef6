#pragma once
// A "Job Posting ID:" drop-down of the job posting groups the logged-on user may see
// (all of them, or a restricted user's own), each shown by its description, with an
// empty first choice for no group. The group's identifier is the item's data.

#include <QString>

class QComboBox;

namespace mw {

class TMerrowindData;
class UserTalk;

// Fills the drop-down again, keeping the group chosen (or choosing `choose` when
// given), matched in any letter case. A database failure is told and leaves the
// empty choice only.
void fillGroupCombo(QComboBox* combo, TMerrowindData& data, UserTalk& talk, const QString& choose = QString());
// The group chosen; empty for none.
QString chosenGroup(const QComboBox* combo);

} // namespace mw
