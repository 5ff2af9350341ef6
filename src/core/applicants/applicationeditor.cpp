/*
 * Drives the application windows, which work on ApplicationTable in two forms. The applicant form
 * refilters the table on ActivityApplicantID; the requisition form follows RequestionTable. Both
 * forms install a beforePost hook that runs postFault ahead of any earlier hook, so every post,
 * from any caller, passes the rights, window-scope and restricted-group checks. The destructor
 * puts the earlier hook back and, for the applicant form, restores the filter and position.
 * RequisitionApplicationsScope saves and restores the filters in the same way around work on one
 * requisition.
 */
#include "applicants/applicationeditor.h"

#include "datastore/merrowinddata.h"
#include "datastore/query.h"
#include "delivery/sendops.h"
#include "delivery/websend.h"
#include "forms/applicationrights.h"
#include "mail/mailsend.h"
#include "maintenance/flagprocesses.h"
#include "shared/datetext.h"
#include "shared/identifiers.h"
#include "shared/usertalk.h"
#include "web/ftppublisher.h"

#include <QSqlQuery>
#include <QUrl>

#include <memory>

namespace mw {

namespace {

// Only a record with pending changes is posted; a browsing or empty table is left alone. Post
// errors reach the caller.
void postIfEditing(TTable& t)
{
    if (t.state() == DataSetState::Edit || t.state() == DataSetState::Insert)
        t.post();
}

} // namespace

// The three filter settings are copied before anything changes, and the destructor writes them
// back.
RequisitionApplicationsScope::RequisitionApplicationsScope(TMerrowindData& data, const QString& reqNumber)
    : m_data(data)
    , m_postingGroupFilter(data.PostingGroupFilter)
    , m_reqNumberFilter(data.ReqNumberFilter)
    , m_unreviewedOnly(data.UnreviewedOnly)
{
    TTable* tables[] = {&data.RequestionTable, &data.ApplicationTable, &data.ApplicantTable};
    for (TTable* t : tables)
        postIfEditing(*t); // raises, and nothing has changed, when it cannot be posted
    // Each table's filtered flag and bookmark are saved in the order of tables[], one entry of
    // m_saved per table.
    for (int i = 0; i < 3; ++i)
        m_saved[i] = {tables[i], tables[i]->filtered(), tables[i]->bookmark()};
    // Clearing the posting group and setting the requisition number narrow the filters to this
    // requisition. Each table is switched off and on so that the new values are applied.
    data.PostingGroupFilter.clear();
    data.ReqNumberFilter = reqNumber;
    data.ApplicationTable.setFiltered(false);
    data.ApplicationTable.setFiltered(true);
    data.RequestionTable.setFiltered(false);
    data.RequestionTable.setFiltered(true);
    // ApplicantTable is only switched off, so it shows every applicant while the scope lasts.
    data.ApplicantTable.setFiltered(false);
    data.RequestionTable.first();
    data.ApplicationTable.first();
}

// This runs in a destructor, so each table's restore is wrapped and any failure is swallowed
// instead of thrown.
RequisitionApplicationsScope::~RequisitionApplicationsScope()
{
    m_data.PostingGroupFilter = m_postingGroupFilter;
    m_data.ReqNumberFilter = m_reqNumberFilter;
    m_data.UnreviewedOnly = m_unreviewedOnly;
    for (const Saved& s : m_saved) {
        try {
            // Unsaved changes made while the scope lasted are discarded, not posted.
            if (s.table->state() == DataSetState::Edit || s.table->state() == DataSetState::Insert)
                s.table->cancel();
            s.table->setFiltered(false);
            // A table that was unfiltered is refreshed instead, so it reads its rows again.
            if (s.filtered)
                s.table->setFiltered(true);
            else
                s.table->refresh();
            // A bookmark of 0 is taken as none, and the table keeps whatever position the refilter
            // gives it.
            if (s.bookmark != 0)
                s.table->gotoBookmark(s.bookmark);
        } catch (const std::exception&) {
            // The table is read again by the next window that shows it.
        }
    }
}

// Returns an empty string when the address may be opened, or else the message to show. A strict
// parse, a scheme of http or https in any letter case, and a non-empty host are all required, so a
// mailto or file address is refused, as is an http one without a host.
QString webViewFault(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return QStringLiteral("This requisition has no web address.");
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return QStringLiteral("The web address %1 is not an http or https address: it is not opened.")
            .arg(printableText(text));
    return {};
}

// In the requisition form no applicant is held, so reqNumber reads RequestionTable and locked
// follows the list context.
ApplicationEditor::ApplicationEditor(TMerrowindData& data, UserTalk& talk)
    : m_data(data)
    , m_talk(talk)
{
    checkEveryPost();
}

ApplicationEditor::ApplicationEditor(TMerrowindData& data, UserTalk& talk, const QString& applicantId)
    : m_data(data)
    , m_talk(talk)
    , m_holdsApplicant(true)
{
    m_applicant.ApplicantID = applicantId;
    TTable& apps = m_data.ApplicationTable;
    postIfEditing(apps); // raises, and nothing has changed, when it cannot be posted
    // The activity filter, the requisition list, and the table's filtered flag and bookmark are
    // saved for the destructor.
    m_oldActivityId = m_data.ActivityApplicantID;
    m_oldReqNumbers = m_data.ReqNumberList;
    m_oldFiltered = apps.filtered();
    m_oldBookmark = apps.bookmark();
    // For a restricted user, ReqNumberList is loaded with his permitted requisitions; the
    // destructor puts the old list back.
    if (m_data.LoginData.Restricted)
        m_data.LoadPermittedRequisitions();
    // An identifier no applicant can have still filters: it shows nothing.
    m_data.ActivityApplicantID = applicantId.isEmpty() ? QStringLiteral("\x01") : applicantId;
    // Switching the filter off and on applies the new ActivityApplicantID.
    apps.setFiltered(false);
    apps.setFiltered(true);
    apps.first();
    // The applicant's name, flags and modifier are read before the hook is installed, so postFault
    // sees NotRehire from the first post.
    reloadApplicant();
    checkEveryPost();
}

// Both forms restore the hook. Only the applicant form changed the filter, so the requisition form
// stops here.
ApplicationEditor::~ApplicationEditor()
{
    TTable& apps = m_data.ApplicationTable;
    apps.beforePost = m_oldBeforePost;
    if (!m_holdsApplicant)
        return;
    try {
        // Pending changes are cancelled, not posted, before the filter and position come back.
        if (apps.state() == DataSetState::Edit || apps.state() == DataSetState::Insert)
            apps.cancel();
        m_data.ActivityApplicantID = m_oldActivityId;
        m_data.ReqNumberList = m_oldReqNumbers;
        apps.setFiltered(false);
        if (m_oldFiltered)
            apps.setFiltered(true);
        else
            apps.refresh();
        if (m_oldBookmark != 0)
            apps.gotoBookmark(m_oldBookmark);
    } catch (const std::exception&) {
        // The table is read again by the next window that shows it.
    }
}

// Chains onto whatever beforePost was there. postFault runs first and throws DbError, which stops
// the post with its message; the earlier hook runs only when the checks pass. The lambda captures
// this, so the destructor must put m_oldBeforePost back before the editor goes.
void ApplicationEditor::checkEveryPost()
{
    TTable& apps = m_data.ApplicationTable;
    m_oldBeforePost = apps.beforePost;
    apps.beforePost = [this](TTable& t) {
        if (const QString fault = postFault(t); !fault.isEmpty())
            throw DbError(fault);
        if (m_oldBeforePost)
            m_oldBeforePost(t);
    };
}

// Every cached field is reset except the identifier, so an applicant that is not found leaves
// found false and the rest empty. The requisition form keeps only the identifier.
void ApplicationEditor::reloadApplicant()
{
    const QString id = m_applicant.ApplicantID;
    m_applicant = {};
    m_applicant.ApplicantID = id;
    if (!m_holdsApplicant)
        return;
    TQuery q(m_data.database());
    q.add(QStringLiteral("SELECT a.Name, a.Soc, a.Scanned, a.NotRehire, a.ModifiedBy, a.ModifiedDate, u.UserName"));
    q.add(QStringLiteral("FROM applicants a LEFT JOIN users u ON u.UserID = a.ModifiedBy"));
    q.add(QStringLiteral("WHERE a.ApplicantID = ?"));
    q.bind(id);
    q.open();
    if (!q.eof()) {
        m_applicant.found = true;
        m_applicant.Name = q.asString(QStringLiteral("Name"));
        m_applicant.Soc = q.asString(QStringLiteral("Soc"));
        m_applicant.Scanned = q.asBoolean(QStringLiteral("Scanned"));
        m_applicant.NotRehire = q.asBoolean(QStringLiteral("NotRehire"));
        // The LEFT JOIN keeps the applicant when ModifiedBy matches no user; the raw ModifiedBy is
        // then shown in place of a user name.
        m_applicant.ModifiedBy = q.isNull(QStringLiteral("UserName")) ? q.asString(QStringLiteral("ModifiedBy"))
                                                                      : q.asString(QStringLiteral("UserName"));
        m_applicant.ModifiedDate = q.asDateText(QStringLiteral("ModifiedDate"));
    }
    q.close();
}

// The applicant form gives the current application's requisition, the requisition form the
// requisition on screen. The result is empty when the table has no record.
QString ApplicationEditor::reqNumber()
{
    TTable& t = m_holdsApplicant ? m_data.ApplicationTable : m_data.RequestionTable;
    return t.hasRecord() ? t.value(QStringLiteral("ReqNumber")).toString() : QString();
}

AppListContext ApplicationEditor::listContext() { return appListContext(m_data); }

ActivityFormContext ApplicationEditor::activityContext() const
{
    ActivityFormContext c;
    c.rights = m_data.SecurityData;
    c.allowNotRehireSend = m_data.SystemInfo.AllowNotRehireSend;
    c.notRehire = m_applicant.NotRehire;
    return c;
}

// The applicant form is locked when the activity context is frozen by NotRehire and the rights;
// the requisition form follows the list context's lock.
bool ApplicationEditor::locked() { return m_holdsApplicant ? activityContext().frozen() : listContext().locked(); }

QString ApplicationEditor::deleteQuestion()
{
    return QStringLiteral("Are You Sure You Want To Delete This Application?");
}
QString ApplicationEditor::deleteFromRequisitionQuestion()
{
    return QStringLiteral("Are you sure you want to delete this applicant from this requistion?");
}
QString ApplicationEditor::resetQuestion() { return resetInterviewQuestion(); }
QString ApplicationEditor::reloadQuestion() { return QStringLiteral("Are You Sure You Want To Reload The Web Site?"); }
QString ApplicationEditor::noSentDateError() { return QStringLiteral("This Applicaion Does Not Have A Sent Date."); }
QString ApplicationEditor::noReviewDateError() { return QStringLiteral("Error, No Review Date Found"); }
QString ApplicationEditor::reloadedText() { return QStringLiteral("Web Site Reloaded"); }

// Tells the error and returns false, so a refusal reads as one return statement.
bool ApplicationEditor::deny(const QString& text)
{
    m_talk.error(text);
    return false;
}

// An empty optional means the requisition may be worked on; otherwise the result holds the refusal
// already told. Unlike requisitionFault, this checks every user, and first needs a requisition
// number and a stored requisition.
std::optional<OperationResult> ApplicationEditor::refusedRequisition(const QString& reqNumber)
{
    if (reqNumber.isEmpty())
        return refuse(m_talk, QStringLiteral("There is no requisition on screen."));
    QSqlQuery q = m_data.database().exec(QStringLiteral("SELECT JobPostingID FROM requisitions WHERE ReqNumber = ?"),
                                         {reqNumber});
    if (!q.next())
        return refuse(m_talk, QStringLiteral("Requisition %1 Was Not Found.").arg(printableText(reqNumber)));
    const QString group = q.value(0).toString();
    if (!m_data.GroupPermitted(group))
        return refuseNotPermitted(m_talk, m_data.GroupRefusal(group) + QLatin1Char('.'));
    return std::nullopt;
}

// Only a restricted user is checked. A number that matches no stored requisition refuses him, and
// an empty result means permitted.
QString ApplicationEditor::requisitionFault(const QString& reqNumber)
{
    if (!m_data.LoginData.Restricted)
        return {};
    QSqlQuery q = m_data.database().exec(QStringLiteral("SELECT JobPostingID FROM requisitions WHERE ReqNumber = ?"),
                                         {reqNumber});
    if (!q.next())
        return QStringLiteral("%1 may not attach applications to requisition %2: it is in none of his groups.")
            .arg(m_data.LoginData.UserID, printableText(reqNumber));
    const QString group = q.value(0).toString();
    if (!m_data.GroupPermitted(group))
        return m_data.GroupRefusal(group) + QLatin1Char('.');
    return {};
}

// The requisition form posts the requisition before the application. The first DbError is told and
// false is returned, so the caller stops before acting on unsaved data.
bool ApplicationEditor::postPending()
{
    try {
        if (!m_holdsApplicant)
            postIfEditing(m_data.RequestionTable);
        postIfEditing(m_data.ApplicationTable);
    } catch (const DbError& e) {
        return deny(e.message());
    }
    return true;
}

// Called from the beforePost hook with the record being posted. The first fault found becomes the
// post's DbError, and an empty result lets the post go on. The order is the general rights, the
// window's own applicant or requisition, the rights per changed field, then the restricted group.
QString ApplicationEditor::postFault(TTable& t)
{
    const TSecurityData& r = m_data.SecurityData;
    const QString user = m_data.LoginData.UserID;
    const bool inserting = t.state() == DataSetState::Insert;
    const bool isLocked = locked();
    if (const QString fault = applicationRightsFault(t, r, user, isLocked); !fault.isEmpty())
        return fault;
    auto changed = [&t](const char* field) { return fieldChanged(t, field); };
    const QString req = t.value(QStringLiteral("ReqNumber")).toString();
    // The applicant form posts only its applicant's applications. The requisition form posts only
    // those of ReqNumberFilter, when one is set.
    if (m_holdsApplicant) {
        if (t.value(QStringLiteral("ApplicantID")).toString() != m_applicant.ApplicantID)
            return QStringLiteral("This window holds the applications of %1 only.")
                .arg(printableText(m_applicant.ApplicantID));
    } else if (!m_data.ReqNumberFilter.isEmpty() && req != m_data.ReqNumberFilter) {
        return QStringLiteral("This window holds the applications of requisition %1 only.")
            .arg(printableText(m_data.ReqNumberFilter));
    }
    // Either the edit or the insert right lets a user change the applicant. Changing the
    // requisition or the applied date also needs an unlocked application. New records skip these
    // two checks.
    const bool editRight = r.CanEditApplication || r.CanInsertApplication;
    if (!inserting && changed("ApplicantID") && !editRight)
        return QStringLiteral("%1 may not change the applicant of this application.").arg(user);
    if (!inserting && (changed("ReqNumber") || changed("DispDate")) && (!editRight || isLocked))
        return QStringLiteral("%1 may not change the requisition or the applied date of this application.").arg(user);
    // The sent-date rule applies to new records as well.
    if (changed("SemtDate") && (!r.CanChangeSentDate || isLocked))
        return QStringLiteral("%1 may not change the sent date of this application.").arg(user);
    // The applicant's activity keeps a not-rehirable applicant's applications open to comments.
    if (!m_holdsApplicant && !inserting && changed("Comments") && isLocked)
        return QStringLiteral("The applicant is not rehirable: the application cannot be changed.");
    // Last, a restricted user may post only to a requisition in his groups.
    return requisitionFault(req);
}

// A browsing record is put into editing, so even an unchanged application passes postFault and any
// earlier hook.
bool ApplicationEditor::save()
{
    TTable& t = m_data.ApplicationTable;
    if (!t.hasRecord())
        return false;
    const bool inserting = t.state() == DataSetState::Insert;
    try {
        if (t.state() == DataSetState::Browse)
            t.edit();
        t.post(); // the checks above run as the post's first rule
    } catch (const DbError& e) {
        return deny(e.message());
    }
    const QString req = t.value(QStringLiteral("ReqNumber")).toString();
    // For a restricted user's newly saved application, ReqNumberList gains its requisition unless
    // it is already listed.
    if (inserting && m_data.LoginData.Restricted && !m_data.ReqNumberList.contains(req))
        m_data.ReqNumberList << req;
    // The record is already posted, so a refresh error is only told, and save still returns true.
    try {
        if (m_holdsApplicant)
            t.refresh();
        else
            m_data.RefreshTables();
    } catch (const DbError& e) {
        m_talk.error(e.message());
    }
    return true;
}

// A new record needs both an applicant and a requisition. The applicant form pairs its applicant
// with placeholderRequisition; the requisition form pairs the requisition on screen with
// placeholderApplicant.
bool ApplicationEditor::insertApplication()
{
    if (!m_data.SecurityData.CanInsertApplication)
        return deny(QStringLiteral("%1 may not insert applications.").arg(m_data.LoginData.UserID));
    QString applicant, req;
    if (m_holdsApplicant) {
        if (activityContext().frozen())
            return deny(QStringLiteral("The applicant %1 is not rehirable: no application can be added.")
                            .arg(printableText(m_applicant.ApplicantID)));
        if (!m_applicant.found)
            return deny(QStringLiteral("There is no applicant %1.").arg(printableText(m_applicant.ApplicantID)));
        applicant = m_applicant.ApplicantID;
        req = placeholderRequisition();
    } else {
        req = reqNumber();
        if (refusedRequisition(req))
            return false;
        applicant = placeholderApplicant();
    }
    // Pending edits are posted first; a refused post stops the insert with nothing appended.
    if (!postPending())
        return false;
    TTable& t = m_data.ApplicationTable;
    const QDate today = m_data.today();
    // The record stays in insert state. DispDate and DateLoaded default to today, and
    // InterviewDate is set null.
    t.append();
    t.setValue(QStringLiteral("ApplicantID"), applicant);
    t.setValue(QStringLiteral("ReqNumber"), req);
    t.setValue(QStringLiteral("Approved"), false);
    t.setValue(QStringLiteral("Reviewed"), false);
    t.setValue(QStringLiteral("DateLoaded"), today);
    t.setValue(QStringLiteral("LoadedbyPS"), false);
    t.setValue(QStringLiteral("DispDate"), today);
    t.setValue(QStringLiteral("InterviewDate"), QVariant());
    return true;
}

bool ApplicationEditor::deleteApplication()
{
    TTable& t = m_data.ApplicationTable;
    // This comes before the rights check, so even a user without the delete right can abandon a
    // new record.
    if (t.state() == DataSetState::Insert) {
        t.cancel(); // a new one not yet saved: nothing is deleted
        return true;
    }
    if (!m_data.SecurityData.CanDeleteApplication)
        return deny(QStringLiteral("%1 may not delete applications.").arg(m_data.LoginData.UserID));
    if (!t.hasRecord())
        return false;
    // The applicant form checks only the restricted-group rule; the requisition form also needs a
    // stored, permitted requisition.
    if (m_holdsApplicant) {
        if (const QString fault = requisitionFault(reqNumber()); !fault.isEmpty())
            return deny(fault);
    } else if (refusedRequisition(reqNumber())) {
        return false;
    }
    if (!m_talk.ask(m_holdsApplicant ? deleteFromRequisitionQuestion() : deleteQuestion()))
        return false;
    try {
        // Pending edits are dropped so that the stored record is what gets deleted.
        if (t.state() == DataSetState::Edit)
            t.cancel();
        t.deleteRecord();
    } catch (const DbError& e) {
        return deny(e.message());
    }
    return true;
}

// Only the right is checked here; the window-scope and other rules run when the record is posted.
bool ApplicationEditor::setApplicant(const QString& applicantId)
{
    const TSecurityData& r = m_data.SecurityData;
    if (!(r.CanEditApplication || r.CanInsertApplication))
        return deny(
            QStringLiteral("%1 may not change the applicant of this application.").arg(m_data.LoginData.UserID));
    return setField(QStringLiteral("ApplicantID"), applicantId);
}

// Unlike setApplicant, a locked application is refused here, and a restricted user's requisition
// is checked before the value is set.
bool ApplicationEditor::setRequisition(const QString& reqNumber)
{
    const TSecurityData& r = m_data.SecurityData;
    if (!(r.CanEditApplication || r.CanInsertApplication) || locked())
        return deny(
            QStringLiteral("%1 may not change the requisition of this application.").arg(m_data.LoginData.UserID));
    if (const QString fault = requisitionFault(reqNumber); !fault.isEmpty())
        return deny(fault);
    return setField(QStringLiteral("ReqNumber"), reqNumber);
}

// Ticking Approved also sets Reviewed when it is not yet set; clearing Approved leaves Reviewed as
// it is.
void ApplicationEditor::approvedTicked(bool approved)
{
    TTable& t = m_data.ApplicationTable;
    if (approved && t.hasRecord() && !t.fieldByName(QStringLiteral("Reviewed")).asBoolean())
        setField(QStringLiteral("Reviewed"), true);
}

// An invalid day changes nothing and returns false.
bool ApplicationEditor::setDate(const QString& field, const QDate& day)
{
    return day.isValid() && setField(field, day);
}

// A browsing record is put into editing before the value is set, so the change waits for save or
// postPending. Errors from edit or setValue are told.
bool ApplicationEditor::setField(const QString& field, const QVariant& value)
{
    TTable& t = m_data.ApplicationTable;
    if (!t.hasRecord())
        return false;
    try {
        if (t.state() == DataSetState::Browse)
            t.edit();
        t.setValue(field, value);
    } catch (const DbError& e) {
        return deny(e.message());
    }
    return true;
}

// Hands the shared reset rule this window's lock state, so both forms use one rule.
bool ApplicationEditor::resetInterviewDate()
{
    return mw::resetInterviewDate(m_data.ApplicationTable, m_data.SecurityData, m_data.LoginData.UserID, locked(),
                                  m_talk);
}

// Pending edits are posted, the mail setup is checked and the requisition is checked, in that
// order, before any application data is read. A refused requisition or an unsaved record therefore
// sends nothing.
OperationResult ApplicationEditor::send(Send which)
{
    if (!postPending())
        return OperationResult::failed(QStringLiteral("The application could not be saved."));
    if (!CheckMailSetup(m_data, m_talk))
        return OperationResult::declined();
    const QString req = reqNumber();
    if (std::optional<OperationResult> refused = refusedRequisition(req))
        return *refused;
    TTable& t = m_data.ApplicationTable;
    QString applicantId, sentDate;
    // Current and Resend need an application on screen. Resend is refused when SemtDate is null;
    // otherwise the day is handed to ResendApplications as text.
    if (which == Send::Current || which == Send::Resend) {
        if (!t.hasRecord())
            return refuse(m_talk, QStringLiteral("There is no application on screen."));
        applicantId = t.value(QStringLiteral("ApplicantID")).toString();
        const TField sent = t.fieldByName(QStringLiteral("SemtDate"));
        if (which == Send::Resend && sent.isNull())
            return refuse(m_talk, noSentDateError());
        sentDate = dateText(sent.asDate());
    }
    SendOperations ops(m_data, m_talk);
    // The caller's Extra is passed on to the send operations.
    ops.Extra = Extra;
    OperationResult result;
    switch (which) {
    case Send::All:
        result = ops.SendAllApplications(req);
        break;
    case Send::Unsent:
        result = ops.SendUnsentApplications(req);
        break;
    case Send::Current:
        result = ops.SendApplication(req, applicantId);
        break;
    case Send::Resend:
        result = ops.ResendApplications(req, sentDate);
        break;
    }
    // The table is refreshed whatever the result, so rows changed by the send are shown.
    m_data.ApplicationTable.refresh();
    return result;
}

OperationResult ApplicationEditor::reloadWeb(FtpPublisher* given)
{
    if (!postPending())
        return OperationResult::failed(QStringLiteral("The application could not be saved."));
    const QString req = reqNumber();
    if (std::optional<OperationResult> refused = refusedRequisition(req))
        return *refused;
    const AppListContext c = listContext();
    // Only a requisition delivered on the web, not sent as e-mail, and with a non-blank web
    // address can be reloaded.
    if (!c.allowSendAsWeb || c.sendAsEMail || c.webAddress.trimmed().isEmpty())
        return refuse(m_talk, QStringLiteral("Requisition %1 is not delivered on the web.").arg(printableText(req)));
    // The work lambda captures req by reference. It is run only inside runOperation, while req is
    // still alive.
    OperationSteps steps{reloadQuestion(), QStringLiteral("Please Wait, Reloading Web Site"), true, {}};
    steps.work = [this, &req, given](UserTalk& talk) {
        const PublisherInUse ftp(given, m_data, talk);
        ReloadReport report;
        ReloadWebApplications(m_data, talk, *ftp, req, report);
        // A cancel on the publisher is reported before anything else. Any failed file, or zero
        // requisitions reloaded, counts as failure, so success means every file reached the
        // server.
        if (ftp->cancelled())
            return OperationResult::cancelled(QStringLiteral("Web Site Reload Cancelled."));
        if (!report.failed.isEmpty() || report.requisitions == 0)
            return OperationResult::failed(
                QStringLiteral("The web pages of requisition %1 were not reloaded: not every file reached the server.")
                    .arg(printableText(req)));
        // The result carries the number of documents reloaded as its Documents count.
        return OperationResult::done(reloadedText()).count(QStringLiteral("Documents"), report.documents);
    };
    return runOperation(m_talk, steps);
}

OperationResult ApplicationEditor::approveAll()
{
    if (!m_data.SecurityData.CanApproveAll)
        return refuseNotPermitted(
            m_talk, QStringLiteral("%1 may not approve applications in bulk.").arg(m_data.LoginData.UserID));
    if (!postPending())
        return OperationResult::failed(QStringLiteral("The application could not be saved."));
    const QString req = reqNumber();
    if (std::optional<OperationResult> refused = refusedRequisition(req))
        return *refused;
    // The tables are refreshed only when the result reports changed data.
    OperationResult result = ApproveAllScanned(m_data, m_talk, req, QString());
    if (result.changedData())
        m_data.RefreshTables();
    return result;
}

OperationResult ApplicationEditor::unapprove()
{
    if (!m_data.SecurityData.CanApproveAll)
        return refuseNotPermitted(
            m_talk, QStringLiteral("%1 may not unapprove applications in bulk.").arg(m_data.LoginData.UserID));
    if (!postPending())
        return OperationResult::failed(QStringLiteral("The application could not be saved."));
    TTable& t = m_data.ApplicationTable;
    // The current application's ApprovedDate chooses which approvals are undone. With no record or
    // no approved date, the action is refused with noReviewDateError.
    const QDate approved = t.hasRecord() ? t.fieldByName(QStringLiteral("ApprovedDate")).asDate() : QDate();
    if (!approved.isValid())
        return refuse(m_talk, noReviewDateError());
    const QString req = reqNumber();
    if (std::optional<OperationResult> refused = refusedRequisition(req))
        return *refused;
    OperationResult result = UnapproveByApproveDate(m_data, m_talk, req, approved);
    if (result.changedData())
        m_data.RefreshTables();
    return result;
}

} // namespace mw
