/*
 * Holds one applicant's applications, as the activity window edits them, on the data module's
 * shared application table. The constructor posts any pending edit, saves the table's filter,
 * bookmark, requisition list and beforePost handler, then filters the table to this applicant and
 * installs a check. The destructor puts all of that back. Each operation checks rights and
 * requisition groups itself and reports through the user talk, returning false when refused.
 * postFault is the single check on every post, whether it comes from save() or from the window
 * itself.
 */
#include "forms/applicantactivity.h"

#include "datastore/merrowinddata.h"
#include "datastore/query.h"
#include "forms/applicationrights.h"
#include "shared/identifiers.h"
#include "shared/usertalk.h"

namespace mw {

ApplicantActivity::ApplicantActivity(TMerrowindData& data, UserTalk& talk, const QString& applicantId)
    : m_data(data)
    , m_talk(talk)
{
    // The identifier is set before reloadApplicant, which keeps only the identifier and re-reads
    // everything else.
    m_applicant.ApplicantID = applicantId;
    TTable& apps = m_data.ApplicationTable;
    if (apps.state() == DataSetState::Edit || apps.state() == DataSetState::Insert)
        apps.post(); // raises, and nothing has changed, when it cannot be posted
    m_oldActivityId = m_data.ActivityApplicantID;
    // The requisition list is saved before LoadPermittedRequisitions may replace it, so the
    // destructor can restore the earlier list.
    m_oldReqNumbers = m_data.ReqNumberList;
    m_oldFiltered = apps.filtered();
    m_oldBookmark = apps.bookmark();
    if (m_data.LoginData.Restricted)
        m_data.LoadPermittedRequisitions();
    // An identifier no applicant can have still filters: it shows nothing.
    m_data.ActivityApplicantID = applicantId.isEmpty() ? QStringLiteral("\x01") : applicantId;
    // The filter is switched off first so that turning it on applies the new identifier, even when
    // the table was already filtered.
    apps.setFiltered(false);
    apps.setFiltered(true);
    apps.first();
    reloadApplicant();
    // Every post of an application while the window is open (Save, or the form posting
    // by itself when it loses the focus or closes) is checked first.
    m_oldBeforePost = apps.beforePost;
    apps.beforePost = [this](TTable& t) {
        if (const QString fault = postFault(t); !fault.isEmpty())
            throw DbError(fault);
        if (m_oldBeforePost)
            m_oldBeforePost(t);
    };
}

ApplicantActivity::~ApplicantActivity()
{
    TTable& apps = m_data.ApplicationTable;
    // The handler is restored before anything else, so no post from here on reaches this object's
    // checks.
    apps.beforePost = m_oldBeforePost;
    try {
        // A pending edit or insert is dropped, not posted.
        if (apps.state() == DataSetState::Edit || apps.state() == DataSetState::Insert)
            apps.cancel();
        m_data.ActivityApplicantID = m_oldActivityId;
        m_data.ReqNumberList = m_oldReqNumbers;
        // The filter is turned off and on again so the old identifier takes effect. An unfiltered
        // table is re-read instead.
        apps.setFiltered(false);
        if (m_oldFiltered)
            apps.setFiltered(true);
        else
            apps.refresh();
        // A zero bookmark is not restored.
        if (m_oldBookmark != 0)
            apps.gotoBookmark(m_oldBookmark);
    } catch (const std::exception&) {
        // The table is read again by the next window that shows it.
    }
}

void ApplicantActivity::reloadApplicant()
{
    const QString id = m_applicant.ApplicantID;
    // Resetting first means an identifier that no applicant has leaves found false and every field
    // empty.
    m_applicant = {};
    m_applicant.ApplicantID = id;
    TQuery q(m_data.database());
    q.add(QStringLiteral("SELECT a.Name, a.Soc, a.Scanned, a.NotRehire, a.ModifiedBy, a.ModifiedDate, u.UserName"));
    // The LEFT JOIN keeps the applicant even when ModifiedBy names no user. In that case UserName
    // is null and the raw identifier is shown.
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
        m_applicant.ModifiedBy = q.isNull(QStringLiteral("UserName")) ? q.asString(QStringLiteral("ModifiedBy"))
                                                                      : q.asString(QStringLiteral("UserName"));
        m_applicant.ModifiedDate = q.asDateText(QStringLiteral("ModifiedDate"));
    }
    q.close();
}

ActivityFormContext ApplicantActivity::context() const
{
    ActivityFormContext c;
    // Rights and settings are copied on each call, so frozen() reflects the values at that moment.
    c.rights = m_data.SecurityData;
    c.allowNotRehireSend = m_data.SystemInfo.AllowNotRehireSend;
    c.notRehire = m_applicant.NotRehire;
    return c;
}

QString ApplicantActivity::deleteQuestion()
{
    return QStringLiteral("Are you sure you want to delete this applicant from this requistion?");
}

QString ApplicantActivity::resetQuestion() { return resetInterviewQuestion(); }

bool ApplicantActivity::refuse(const QString& text)
{
    m_talk.error(text);
    return false;
}

QString ApplicantActivity::requisitionFault(const QString& reqNumber)
{
    // For an unrestricted user every requisition is accepted, even one that does not exist.
    if (!m_data.LoginData.Restricted)
        return {};
    TQuery q(m_data.database());
    q.add(QStringLiteral("SELECT JobPostingID FROM requisitions WHERE ReqNumber = ?"));
    q.bind(reqNumber);
    q.open();
    const bool exists = !q.eof();
    const QString group = exists ? q.asString(QStringLiteral("JobPostingID")) : QString();
    q.close();
    // A requisition that does not exist gets the same "none of his groups" refusal as one outside
    // the user's groups.
    if (!exists)
        return QStringLiteral("%1 may not attach applications to requisition %2: it is in none of his groups.")
            .arg(m_data.LoginData.UserID, printableText(reqNumber));
    if (!m_data.GroupPermitted(group))
        return m_data.GroupRefusal(group) + QLatin1Char('.');
    return {};
}

bool ApplicantActivity::insertApplication()
{
    const TSecurityData& r = m_data.SecurityData;
    if (!r.CanInsertApplication)
        return refuse(QStringLiteral("%1 may not insert applications.").arg(m_data.LoginData.UserID));
    // The rights and frozen checks come before the existence check, so a frozen applicant is
    // refused even before the code looks at whether the applicant exists.
    if (context().frozen())
        return refuse(QStringLiteral("The applicant %1 is not rehirable: no application can be added.")
                          .arg(printableText(m_applicant.ApplicantID)));
    if (!m_applicant.found)
        return refuse(QStringLiteral("There is no applicant %1.").arg(printableText(m_applicant.ApplicantID)));
    TTable& t = m_data.ApplicationTable;
    const QDate today = m_data.today();
    t.append();
    // postFault runs requisitionFault on every insert. A restricted user therefore cannot post the
    // placeholder unless 000000 is a requisition in one of his groups.
    t.setValue(QStringLiteral("ReqNumber"), placeholderRequisition());
    t.setValue(QStringLiteral("ApplicantID"), m_applicant.ApplicantID);
    t.setValue(QStringLiteral("Approved"), false);
    t.setValue(QStringLiteral("Reviewed"), false);
    t.setValue(QStringLiteral("DateLoaded"), today);
    t.setValue(QStringLiteral("LoadedbyPS"), false);
    t.setValue(QStringLiteral("DispDate"), today);
    t.setValue(QStringLiteral("InterviewDate"), QVariant());
    return true;
}

bool ApplicantActivity::setRequisition(const QString& reqNumber)
{
    const TSecurityData& r = m_data.SecurityData;
    // This is the same condition as the dating rule, applied again here because the control may
    // still be enabled.
    if (!(r.CanEditApplication || r.CanInsertApplication) || context().frozen())
        return refuse(
            QStringLiteral("%1 may not change the requisition of this application.").arg(m_data.LoginData.UserID));
    if (const QString fault = requisitionFault(reqNumber); !fault.isEmpty())
        return refuse(fault);
    TTable& t = m_data.ApplicationTable;
    // Only a browsing record is put into edit. In insert state the value goes into the new record.
    if (t.state() == DataSetState::Browse)
        t.edit();
    t.setValue(QStringLiteral("ReqNumber"), reqNumber);
    return true;
}

void ApplicantActivity::approvedTicked(bool approved)
{
    TTable& t = m_data.ApplicationTable;
    // Unticking leaves Reviewed as it is. Reviewed is written only when it is not already true.
    if (!approved || !t.hasRecord() || t.value(QStringLiteral("Reviewed")).toBool())
        return;
    if (t.state() == DataSetState::Browse)
        t.edit();
    t.setValue(QStringLiteral("Reviewed"), true);
}

QString ApplicantActivity::postFault(TTable& t)
{
    const TSecurityData& r = m_data.SecurityData;
    const QString user = m_data.LoginData.UserID;
    // The state is read before any check, because the checks below differ between inserts and
    // edits.
    const bool inserting = t.state() == DataSetState::Insert;
    const bool frozen = context().frozen();
    if (const QString fault = applicationRightsFault(t, r, user, frozen); !fault.isEmpty())
        return fault;
    auto changed = [&t](const char* field) { return fieldChanged(t, field); };
    // This refuses a post whose ApplicantID was changed to another applicant's.
    if (t.value(QStringLiteral("ApplicantID")).toString() != m_applicant.ApplicantID)
        return QStringLiteral("This window holds the applications of %1 only.")
            .arg(printableText(m_applicant.ApplicantID));
    // Existing applications only; inserts are checked at the next step. A change to DispDate alone
    // does not trigger the requisition check.
    if (!inserting && (changed("ReqNumber") || changed("DispDate")) &&
        (!(r.CanEditApplication || r.CanInsertApplication) || frozen))
        return QStringLiteral("%1 may not change the requisition or the applied date of this application.").arg(user);
    if (inserting || changed("ReqNumber"))
        return requisitionFault(t.value(QStringLiteral("ReqNumber")).toString());
    return {};
}

bool ApplicantActivity::save()
{
    TTable& t = m_data.ApplicationTable;
    if (!t.hasRecord())
        return false;
    // The state is taken before post, since a successful post leaves insert state.
    const bool inserting = t.state() == DataSetState::Insert;
    try {
        // The record is put into edit so that post always runs, and the beforePost checks run with
        // it, even when nothing was typed.
        if (t.state() == DataSetState::Browse)
            t.edit();
        t.post(); // the checks above run as the post's first rule
    } catch (const DbError& e) {
        return refuse(e.message());
    }
    const QString reqNumber = t.value(QStringLiteral("ReqNumber")).toString();
    // For a restricted user, the requisition of a newly inserted application is added to the list,
    // once only.
    if (inserting && m_data.LoginData.Restricted && !m_data.ReqNumberList.contains(reqNumber))
        m_data.ReqNumberList << reqNumber;
    t.refresh();
    return true;
}

bool ApplicantActivity::deleteApplication()
{
    TTable& t = m_data.ApplicationTable;
    if (!m_data.SecurityData.CanDeleteApplication)
        return refuse(QStringLiteral("%1 may not delete applications.").arg(m_data.LoginData.UserID));
    // An unposted insert is not deleted here; the call returns false without a message.
    if (!t.hasRecord() || t.state() == DataSetState::Insert)
        return false;
    // A restricted user may delete only applications whose requisition is in one of his groups.
    if (const QString fault = requisitionFault(t.value(QStringLiteral("ReqNumber")).toString()); !fault.isEmpty())
        return refuse(fault);
    if (!m_talk.ask(deleteQuestion()))
        return false;
    try {
        // Any pending edit is dropped before the record is deleted.
        if (t.state() == DataSetState::Edit)
            t.cancel();
        t.deleteRecord();
    } catch (const DbError& e) {
        return refuse(e.message());
    }
    return true;
}

bool ApplicantActivity::resetInterviewDate()
{
    // The shared reset takes the frozen flag from the current context, so it follows the same rule
    // as the window's interview controls.
    return mw::resetInterviewDate(m_data.ApplicationTable, m_data.SecurityData, m_data.LoginData.UserID,
                                  context().frozen(), m_talk);
}

} // namespace mw
