#pragma once
// Which controls of the window "Applicants For a Requisition" a user may use: one rule
// table keyed by the window's object names, over a context of the user's rights, the
// settings, the requisition on screen (its web address and whether it goes by e-mail)
// and the applicant of the current application.
//
// Save with the right to approve, edit or insert applications; Reviewed and Approved
// with the approve right; the applicant and the applied date with the edit or insert
// right; the interview date with CanModifyInterviewDate; the sent date with
// CanChangeSentDate; Approve All and Unapprove with CanApproveAll; Delete and Insert
// with their rights; View Web with a web address; Reload Web with HTTPAllowSendAsWeb
// for a requisition with a web address that does not go by e-mail; the modified-by
// controls shown with CanSeeModifiedBy. An application of a not-rehirable applicant,
// unless the settings allow sending those, is locked: its dates, review boxes and
// comments are off.

#include "datastore/logindata.h"
#include "shared/ruletable.h"

#include <QString>

namespace mw {

class TMerrowindData;

struct AppListContext
{
    TSecurityData rights;
    bool allowSendAsWeb = false;     // the setting HTTPAllowSendAsWeb
    bool allowNotRehireSend = false; // the setting AllowNotRehireSend
    QString webAddress;              // the requisition's WebAddress
    bool sendAsEMail = true;         // the requisition's SendAsEMail (empty counts as set)
    bool notRehire = false;          // the current application's applicant is not rehirable

    // The current application may not be reviewed, re-dated or commented.
    bool locked() const { return notRehire && !allowNotRehireSend; }
};

const RuleTable<AppListContext>& appListRules();

// The context of the data module's tables as they stand: the requisition table's
// current record and the application table's.
AppListContext appListContext(TMerrowindData& data);

} // namespace mw
