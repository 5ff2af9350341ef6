/*
 * Narrows the data module to one requisition's applications and carries out what the applications
 * window's buttons do with them. RequisitionApplicationsScope saves the filter strings,
 * UnreviewedOnly and each of the three tables' filter switch and bookmark, narrows them to one
 * requisition number, and puts them back when it is destroyed. ApplicationList, while it lives,
 * wraps the application table's beforePost hook so that a post first runs postFault and throws
 * DbError on a fault before the earlier hook runs; its destructor puts the earlier hook back. Most
 * button methods post pending edits through postPending, check the requisition with
 * refusedRequisition, then change the table or hand off to the send, web or approval operations
 * and refresh the tables afterwards.
 */
#include "applicants/applicationlist.h"

#include "datastore/merrowinddata.h"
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

// Only a record being edited or inserted is posted; a table in browse state is left alone. A
// DbError from the post reaches the caller.
void postIfEditing(TTable& t)
{
    if (t.state() == DataSetState::Edit || t.state() == DataSetState::Insert)
        t.post();
}

} // namespace

RequisitionApplicationsScope::RequisitionApplicationsScope(TMerrowindData& data, const QString& reqNumber)
    : m_data(data)
    , m_postingGroupFilter(data.PostingGroupFilter)
    , m_reqNumberFilter(data.ReqNumberFilter)
    , m_unreviewedOnly(data.UnreviewedOnly)
{
    // Every table is posted before any filter is touched. If a post raises, the exception leaves
    // the constructor, so the destructor never runs and nothing needs restoring.
    TTable* tables[] = {&data.RequestionTable, &data.ApplicationTable, &data.ApplicantTable};
    for (TTable* t : tables)
        postIfEditing(*t); // raises, and nothing has changed, when it cannot be posted
    // The saved slots follow tables[] (requisition, application, applicant), and the destructor
    // walks them in that order.
    for (int i = 0; i < 3; ++i)
        m_saved[i] = {tables[i], tables[i]->filtered(), tables[i]->bookmark()};
    data.PostingGroupFilter.clear();
    data.ReqNumberFilter = reqNumber;
    // Switching a filter off and then on makes the table apply the new filter strings even when it
    // was already filtered. The applicant table is only switched off.
    data.ApplicationTable.setFiltered(false);
    data.ApplicationTable.setFiltered(true);
    data.RequestionTable.setFiltered(false);
    data.RequestionTable.setFiltered(true);
    data.ApplicantTable.setFiltered(false);
    // Puts both tables on their first record, so the window opens on the requisition and its first
    // application.
    data.RequestionTable.first();
    data.ApplicationTable.first();
}

// Each table is restored inside its own try, so a failure on one table neither stops the others
// nor throws out of the destructor.
RequisitionApplicationsScope::~RequisitionApplicationsScope()
{
    m_data.PostingGroupFilter = m_postingGroupFilter;
    m_data.ReqNumberFilter = m_reqNumberFilter;
    m_data.UnreviewedOnly = m_unreviewedOnly;
    for (const Saved& s : m_saved) {
        try {
            // An edit still open when the scope ends is cancelled rather than posted, so a
            // half-made record is not written as the scope closes.
            if (s.table->state() == DataSetState::Edit || s.table->state() == DataSetState::Insert)
                s.table->cancel();
            // Switching off first means that turning the filter back on applies the restored
            // strings; a table that was unfiltered is refreshed instead.
            s.table->setFiltered(false);
            if (s.filtered)
                s.table->setFiltered(true);
            else
                s.table->refresh();
            // A saved bookmark of zero is not gone to, and the table stays on whatever record the
            // refresh left current.
            if (s.bookmark != 0)
                s.table->gotoBookmark(s.bookmark);
        } catch (const std::exception&) {
            // The table is read again by the next window that shows it.
        }
    }
}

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

// The new hook throws DbError when postFault finds a fault, which stops the post before the
// earlier hook runs; otherwise it calls the earlier hook.
ApplicationList::ApplicationList(TMerrowindData& data, UserTalk& talk)
    : m_data(data)
    , m_talk(talk)
{
    TTable& apps = m_data.ApplicationTable;
    m_oldBeforePost = apps.beforePost;
    // The lambda captures this, so it must not outlive the object; the destructor puts the
    // previous hook back.
    apps.beforePost = [this](TTable& t) {
        if (const QString fault = postFault(t); !fault.isEmpty())
            throw DbError(fault);
        if (m_oldBeforePost)
            m_oldBeforePost(t);
    };
}

ApplicationList::~ApplicationList() { m_data.ApplicationTable.beforePost = m_oldBeforePost; }

// Empty when the requisition table has no current record; refusedRequisition turns that into
// "There is no requisition on screen."
QString ApplicationList::reqNumber()
{
    TTable& reqs = m_data.RequestionTable;
    return reqs.hasRecord() ? reqs.value(QStringLiteral("ReqNumber")).toString() : QString();
}

AppListContext ApplicationList::context() { return appListContext(m_data); }

QString ApplicationList::deleteQuestion()
{
    return QStringLiteral("Are You Sure You Want To Delete This Application?");
}
QString ApplicationList::resetQuestion() { return resetInterviewQuestion(); }
QString ApplicationList::reloadQuestion() { return QStringLiteral("Are You Sure You Want To Reload The Web Site?"); }
QString ApplicationList::noSentDateError() { return QStringLiteral("This Applicaion Does Not Have A Sent Date."); }
QString ApplicationList::noReviewDateError() { return QStringLiteral("Error, No Review Date Found"); }
QString ApplicationList::reloadedText() { return QStringLiteral("Web Site Reloaded"); }

bool ApplicationList::deny(const QString& text)
{
    m_talk.error(text);
    return false;
}

// Returns a refusal that has already been told to the user, or nullopt when the requisition may be
// worked with; callers stop on any engaged result. The group is read from the stored requisition,
// so an unposted edit of the requisition table is not what gets judged.
std::optional<OperationResult> ApplicationList::refusedRequisition(const QString& reqNumber)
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

// The requisition is posted before the application. If the requisition posts and the application
// then fails, the requisition stays posted and the method returns false.
bool ApplicationList::postPending()
{
    try {
        postIfEditing(m_data.RequestionTable);
        postIfEditing(m_data.ApplicationTable);
    } catch (const DbError& e) {
        return deny(e.message());
    }
    return true;
}

// The checks run in a set order: the shared rights check, then that the application stays in the
// filtered requisition, then the per-field rights, then the posting group. An insert skips the
// applicant, applied-date and comments checks, while the sent-date check applies to both inserts
// and edits.
QString ApplicationList::postFault(TTable& t)
{
    const TSecurityData& r = m_data.SecurityData;
    const QString user = m_data.LoginData.UserID;
    const bool inserting = t.state() == DataSetState::Insert;
    const bool locked = context().locked();
    if (const QString fault = applicationRightsFault(t, r, user, locked); !fault.isEmpty())
        return fault;
    auto changed = [&t](const char* field) { return fieldChanged(t, field); };
    const QString req = t.value(QStringLiteral("ReqNumber")).toString();
    // With ReqNumberFilter "123456", an application moved to "654321" is refused. An empty filter
    // allows any requisition.
    if (req != m_data.ReqNumberFilter && !m_data.ReqNumberFilter.isEmpty())
        return QStringLiteral("This window holds the applications of requisition %1 only.")
            .arg(printableText(m_data.ReqNumberFilter));
    // Either the edit right or the insert right lets a user change the applicant or the applied
    // date.
    const bool editRight = r.CanEditApplication || r.CanInsertApplication;
    if (!inserting && changed("ApplicantID") && !editRight)
        return QStringLiteral("%1 may not change the applicant of this application.").arg(user);
    if (!inserting && changed("DispDate") && (!editRight || locked))
        return QStringLiteral("%1 may not change the applied date of this application.").arg(user);
    if (changed("SemtDate") && (!r.CanChangeSentDate || locked))
        return QStringLiteral("%1 may not change the sent date of this application.").arg(user);
    if (!inserting && changed("Comments") && locked)
        return QStringLiteral("The applicant is not rehirable: the application cannot be changed.");
    // A restricted user's group comes from the stored requisition. A requisition number that is
    // not found yields an empty group, which GroupPermitted then judges.
    if (m_data.LoginData.Restricted) {
        QSqlQuery q =
            m_data.database().exec(QStringLiteral("SELECT JobPostingID FROM requisitions WHERE ReqNumber = ?"), {req});
        const QString group = q.next() ? q.value(0).toString() : QString();
        if (!m_data.GroupPermitted(group))
            return m_data.GroupRefusal(group) + QLatin1Char('.');
    }
    return {};
}

// A browsing record is put into edit so that post runs even when nothing changed, which means the
// beforePost checks always judge the current record.
bool ApplicationList::save()
{
    TTable& t = m_data.ApplicationTable;
    if (!t.hasRecord())
        return false;
    try {
        if (t.state() == DataSetState::Browse)
            t.edit();
        t.post(); // the checks above run as the post's first rule
    } catch (const DbError& e) {
        return deny(e.message());
    }
    // RefreshTables runs only after a successful post; a refused post returns before it.
    m_data.RefreshTables();
    return true;
}

bool ApplicationList::insertApplication()
{
    if (!m_data.SecurityData.CanInsertApplication)
        return deny(QStringLiteral("%1 may not insert applications.").arg(m_data.LoginData.UserID));
    const QString req = reqNumber();
    // A refusal converts to true here, and postPending runs only when the requisition passed. The
    // requisition is therefore checked and pending edits posted before the append.
    if (refusedRequisition(req) || !postPending())
        return false;
    TTable& t = m_data.ApplicationTable;
    const QDate today = m_data.today();
    t.append();
    // The placeholder is meant to be replaced by setApplicant before the record is saved.
    t.setValue(QStringLiteral("ApplicantID"), placeholderApplicant());
    t.setValue(QStringLiteral("ReqNumber"), req);
    t.setValue(QStringLiteral("Approved"), false);
    t.setValue(QStringLiteral("Reviewed"), false);
    t.setValue(QStringLiteral("DateLoaded"), today);
    t.setValue(QStringLiteral("LoadedbyPS"), false);
    t.setValue(QStringLiteral("DispDate"), today);
    // A null QVariant leaves the interview date empty.
    t.setValue(QStringLiteral("InterviewDate"), QVariant());
    return true;
}

bool ApplicationList::deleteApplication()
{
    TTable& t = m_data.ApplicationTable;
    if (!m_data.SecurityData.CanDeleteApplication)
        return deny(QStringLiteral("%1 may not delete applications.").arg(m_data.LoginData.UserID));
    // An unsaved insert is simply cancelled, with no question and no requisition check.
    if (t.state() == DataSetState::Insert) {
        t.cancel();
        return true;
    }
    if (!t.hasRecord() || refusedRequisition(reqNumber()) || !m_talk.ask(deleteQuestion()))
        return false;
    try {
        // An edit in progress is cancelled first, so deleteRecord acts from browse state.
        if (t.state() == DataSetState::Edit)
            t.cancel();
        t.deleteRecord();
    } catch (const DbError& e) {
        return deny(e.message());
    }
    return true;
}

// Only the field is set here. The change is judged at post time by postFault's applicant and group
// checks.
bool ApplicationList::setApplicant(const QString& applicantId)
{
    const TSecurityData& r = m_data.SecurityData;
    if (!(r.CanEditApplication || r.CanInsertApplication))
        return deny(
            QStringLiteral("%1 may not change the applicant of this application.").arg(m_data.LoginData.UserID));
    TTable& t = m_data.ApplicationTable;
    if (!t.hasRecord())
        return false;
    if (t.state() == DataSetState::Browse)
        t.edit();
    t.setValue(QStringLiteral("ApplicantID"), applicantId);
    return true;
}

// Ticking Approved sets Reviewed only when Reviewed is not already set; unticking changes nothing.
void ApplicationList::approvedTicked(bool approved)
{
    TTable& t = m_data.ApplicationTable;
    if (!approved || !t.hasRecord() || t.fieldByName(QStringLiteral("Reviewed")).asBoolean())
        return;
    if (t.state() == DataSetState::Browse)
        t.edit();
    t.setValue(QStringLiteral("Reviewed"), true);
}

// An invalid day is ignored. The field name is used as given, and a chosen SemtDate or DispDate is
// still judged when the record is posted.
bool ApplicationList::setDate(const QString& field, const QDate& day)
{
    TTable& t = m_data.ApplicationTable;
    if (!t.hasRecord() || !day.isValid())
        return false;
    if (t.state() == DataSetState::Browse)
        t.edit();
    t.setValue(field, day);
    return true;
}

bool ApplicationList::resetInterviewDate()
{
    // Hands the shared reset the lock state taken from context().locked().
    return mw::resetInterviewDate(m_data.ApplicationTable, m_data.SecurityData, m_data.LoginData.UserID,
                                  context().locked(), m_talk);
}

// The steps run in this order: post pending edits, check the mail setup, check the requisition,
// then for Current and Resend read the current application's applicant and sent date. Resend needs
// a sent date; Current reads one but passes only the applicant.
OperationResult ApplicationList::send(Send which)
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
    // The application table is re-read whatever the send's result.
    m_data.ApplicationTable.refresh();
    return result;
}

OperationResult ApplicationList::reloadWeb(FtpPublisher* given)
{
    if (!postPending())
        return OperationResult::failed(QStringLiteral("The application could not be saved."));
    const QString req = reqNumber();
    if (std::optional<OperationResult> refused = refusedRequisition(req))
        return *refused;
    const AppListContext c = context();
    // Only a requisition allowed on the web, not delivered by e-mail and with a non-blank web
    // address is reloaded.
    if (!c.allowSendAsWeb || c.sendAsEMail || c.webAddress.trimmed().isEmpty())
        return refuse(m_talk, QStringLiteral("Requisition %1 is not delivered on the web.").arg(printableText(req)));
    OperationSteps steps{reloadQuestion(), QStringLiteral("Please Wait, Reloading Web Site"), true, {}};
    steps.work = [this, &req, given](UserTalk& talk) {
        std::unique_ptr<FtpPublisher> own;
        // When no publisher is given, one is made for this run and destroyed when the work
        // returns.
        FtpPublisher* ftp = given;
        if (!ftp) {
            own = std::make_unique<FtpPublisher>(m_data, talk);
            ftp = own.get();
        }
        ReloadReport report;
        ReloadWebApplications(m_data, talk, *ftp, req, report);
        if (ftp->cancelled())
            return OperationResult::cancelled(QStringLiteral("Web Site Reload Cancelled."));
        // A report with any failed file, or with zero requisitions, counts as failed. For example,
        // three documents up and one failed gives failed, not done.
        if (!report.failed.isEmpty() || report.requisitions == 0)
            return OperationResult::failed(
                QStringLiteral("The web pages of requisition %1 were not reloaded: not every file reached the server.")
                    .arg(printableText(req)));
        return OperationResult::done(reloadedText()).count(QStringLiteral("Documents"), report.documents);
    };
    return runOperation(m_talk, steps);
}

// Rights are checked before anything is posted, so a user without CanApproveAll changes nothing.
// The tables are refreshed only when the result reports changed data.
OperationResult ApplicationList::approveAll()
{
    if (!m_data.SecurityData.CanApproveAll)
        return refuseNotPermitted(
            m_talk, QStringLiteral("%1 may not approve applications in bulk.").arg(m_data.LoginData.UserID));
    if (!postPending())
        return OperationResult::failed(QStringLiteral("The application could not be saved."));
    const QString req = reqNumber();
    if (std::optional<OperationResult> refused = refusedRequisition(req))
        return *refused;
    OperationResult result = ApproveAllScanned(m_data, m_talk, req, QString());
    if (result.changedData())
        m_data.RefreshTables();
    return result;
}

// The current application's ApprovedDate picks the day, and every application of the requisition
// approved on that day is set back. No current record, or an empty date, gives the no-review-date
// error before the requisition is even checked.
OperationResult ApplicationList::unapprove()
{
    if (!m_data.SecurityData.CanApproveAll)
        return refuseNotPermitted(
            m_talk, QStringLiteral("%1 may not unapprove applications in bulk.").arg(m_data.LoginData.UserID));
    if (!postPending())
        return OperationResult::failed(QStringLiteral("The application could not be saved."));
    TTable& t = m_data.ApplicationTable;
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
