#pragma once
// The rights every window that changes applications checks when one is posted, as
// the post's first rule: inserting needs CanInsertApplication; changing one needs
// CanEditApplication, CanInsertApplication or CanApprove; reviewing or approving
// needs CanApprove, the interview date CanModifyInterviewDate; and while the
// applicant's not-rehirable lock holds (locked) neither may change. Each window adds
// the checks of its own fields.

#include "datastore/logindata.h"
#include "datastore/table.h"

#include <QString>

namespace mw {

class UserTalk;

// Whether the field of the record being posted differs from what the edit started
// from; for a record being inserted, whether it is filled.
bool fieldChanged(TTable& applications, const char* field);

// What the shared rules refuse in the post of the table's current application;
// empty when they let it through.
QString applicationRightsFault(TTable& applications, const TSecurityData& rights, const QString& user, bool locked);

// Empties the current application's interview date after the user said Yes to
// "Are You Sure You Want To Reset The Interview Date?": refused, told, without
// CanModifyInterviewDate or while the not-rehirable lock holds. Whether it was emptied
// (the record is left in editing for the window's save).
bool resetInterviewDate(TTable& applications, const TSecurityData& rights, const QString& user, bool locked,
                        UserTalk& talk);
QString resetInterviewQuestion();

} // namespace mw
