/*
 * Builds the rule table of the applicants-for-a-requisition window and reads the context it is
 * evaluated against. Shared predicates are local lambdas, captured by each rule that reuses them.
 * Most of them fold in locked(), so a not-rehirable applicant's application turns those controls
 * off even for a user with the rights. appListContext keeps the defaults wherever a table has no
 * current record.
 */
#include "forms/applistrules.h"

#include "datastore/merrowinddata.h"

namespace mw {

const RuleTable<AppListContext>& appListRules()
{
    using C = const AppListContext&;
    // editing and applicant need the same rights, but applicant ignores the lock. The applicant
    // identifier and Find therefore stay usable on a locked application.
    auto editing = [](C c) { return (c.rights.CanEditApplication || c.rights.CanInsertApplication) && !c.locked(); };
    auto applicant = [](C c) { return c.rights.CanEditApplication || c.rights.CanInsertApplication; };
    auto interview = [](C c) { return c.rights.CanModifyInterviewDate && !c.locked(); };
    auto sent = [](C c) { return c.rights.CanChangeSentDate && !c.locked(); };
    auto reviewing = [](C c) { return c.rights.CanApprove && !c.locked(); };
    // A web address of only spaces counts as none.
    auto viewWeb = [](C c) { return !c.webAddress.trimmed().isEmpty(); };
    auto seeModified = [](C c) { return visibleIf(c.rights.CanSeeModifiedBy); };
    // Built once, on the first call. Each predicate is copied into the rules that capture it, so
    // nothing refers to these locals after appListRules returns.
    static const RuleTable<AppListContext> rules = {
        {"SaveB",
         [](C c) {
             // Save needs any one of approve, edit or insert and ignores the lock, unlike most of
             // the fields it saves.
             return enabledIf(c.rights.CanApprove || c.rights.CanEditApplication || c.rights.CanInsertApplication);
         }},
        {"ReviewedBox", [reviewing](C c) { return writableIf(reviewing(c)); }},
        {"ApprovedBox", [reviewing](C c) { return writableIf(reviewing(c)); }},
        {"InterviewDate", [interview](C c) { return writableIf(interview(c)); }},
        {"ResetInterviewB", [interview](C c) { return enabledIf(interview(c)); }},
        {"ApplicantIDEdit", [applicant](C c) { return writableIf(applicant(c)); }},
        {"FindApplicantB", [applicant](C c) { return enabledIf(applicant(c)); }},
        {"DispDate", [editing](C c) { return writableIf(editing(c)); }},
        {"SemtDate", [sent](C c) { return writableIf(sent(c)); }},
        {"CommentsMemo", [](C c) { return writableIf(!c.locked()); }},
        {"ApproveAllB", [](C c) { return enabledIf(c.rights.CanApproveAll); }},
        {"UnapproveB", [](C c) { return enabledIf(c.rights.CanApproveAll); }},
        {"DeleteB", [](C c) { return enabledIf(c.rights.CanDeleteApplication); }},
        {"InsertB", [](C c) { return enabledIf(c.rights.CanInsertApplication); }},
        {"ViewWebB", [viewWeb](C c) { return enabledIf(viewWeb(c)); }},
        {"ReloadWebB", [viewWeb](C c) { return enabledIf(c.allowSendAsWeb && !c.sendAsEMail && viewWeb(c)); }},
        {"ReqModifiedByLabel", seeModified},
        {"ReqModifiedByCombo", seeModified},
        {"ReqModifiedDate", seeModified},
        {"ModifiedByLabel", seeModified},
        {"ModifiedByCombo", seeModified},
        {"ModifiedDate", seeModified},
    };
    return rules;
}

AppListContext appListContext(TMerrowindData& data)
{
    AppListContext c;
    c.rights = data.SecurityData;
    c.allowSendAsWeb = data.SystemInfo.HTTPAllowSendAsWeb;
    c.allowNotRehireSend = data.SystemInfo.AllowNotRehireSend;
    TTable& reqs = data.RequestionTable;
    // With no current requisition, webAddress stays empty and sendAsEMail stays true, so View Web
    // and Reload Web are off.
    if (reqs.active() && reqs.hasRecord()) {
        c.webAddress = reqs.value(QStringLiteral("WebAddress")).toString();
        const TField email = reqs.fieldByName(QStringLiteral("SendAsEMail"));
        // A null SendAsEMail counts as set, which keeps Reload Web off.
        c.sendAsEMail = email.isNull() || email.asBoolean();
    }
    TTable& apps = data.ApplicationTable;
    // Without a current application, notRehire stays false, so locked() is false.
    if (apps.active() && apps.hasRecord())
        c.notRehire = apps.fieldByName(QStringLiteral("NotRehire")).asBoolean();
    return c;
}

} // namespace mw
