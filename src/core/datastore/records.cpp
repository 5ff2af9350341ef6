/*
 * Fills program records from the database through TMerrowindData's long-lived query members, and
 * keeps a restricted user's view of job posting groups. Each loader that queries opens one bound
 * select on a shared query, copies what it needs, and closes the query before returning or before
 * handing off to another loader. A field the row leaves null or empty does not overwrite the
 * record, so the caller's value stays, except where a loader resets the record or always assigns.
 */
#include "datastore/records.h"

#include "datastore/merrowinddata.h"

namespace mw {

void TMerrowindData::LoadRequisition(const QString& reqNumber, TRequistionData& data)
{
    data.ReqNumber = reqNumber;
    // An empty number leaves the record with only that number set and skips the setting rules
    // below as well.
    if (reqNumber.isEmpty())
        return;
    TQuery& q = RequestionQuery;
    q.open(QStringLiteral("SELECT * FROM requisitions WHERE ReqNumber = ?"), {reqNumber});
    if (!q.eof()) {
        // has() treats a null or empty value as absent, so the helpers below change a member only
        // when the row holds something for it.
        auto has = [&](const char* f) { return !q.isNull(QLatin1String(f)); };
        auto text = [&](const char* f, QString& m) {
            if (has(f))
                m = q.asString(QLatin1String(f));
        };
        auto date = [&](const char* f, QString& m) {
            if (has(f))
                m = q.asDateText(QLatin1String(f));
        };
        auto flag = [&](const char* f, bool& m) {
            if (has(f))
                m = q.asBoolean(QLatin1String(f));
        };
        text("WebAddress", data.WebAddress);
        date("DatePosted", data.DatePosted);
        if (has("MessageToDept")) {
            QString v = q.asString(QStringLiteral("MessageToDept"));
            // Windows line breaks become plain ones before the split, so text stored as a, CR LF,
            // b gives two lines; a trailing break gives a last empty line.
            v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            data.MessageToDept = v.split(QLatin1Char('\n'));
        }
        flag("SendFirstData", data.SendFirstData);
        date("CloseDate", data.CloseDate);
        flag("SendAsEMail", data.SendAsEMail);
        flag("SendAsHTML", data.SendAsHTML);
        if (has("MaxFiles"))
            data.MaxFiles = q.asInteger(QStringLiteral("MaxFiles"));
        flag("ExemptPosition", data.ExemptPosition);
        text("EMailAddress", data.EMailAddress);
        text("PositionTitle", data.PositionTitle);
        flag("SelectionCriteria", data.SelectionCriteria);
        text("JobPostingID", data.JobPostingID);
        text("Department", data.Department);
        text("JobCode", data.JobCode);
        text("FTE", data.FTE);
        text("Contact", data.Contact);
        text("ContactPhone", data.ContactPhone);
        text("Address", data.Address);
        text("PositionUnderUF", data.PositionUnderUF);
        flag("PositionUnderU", data.PositionUnderU);
        flag("FinalSent", data.FinalSent);
        flag("PositionFilled", data.PositionFilled);
        flag("PurgeReq", data.PurgeReq);
    }
    // The site settings win over the stored requisition, and they apply whether or not a row was
    // found: no HTTP means no HTML, no sending as web forces e-mail, and without e-mail MaxFiles
    // drops to zero.
    if (!SystemInfo.HTTPAllowHTTP)
        data.SendAsHTML = false;
    if (!SystemInfo.HTTPAllowSendAsWeb && !data.SendAsEMail)
        data.SendAsEMail = true;
    if (!data.SendAsEMail)
        data.MaxFiles = 0;
    data.JobPostingID = data.JobPostingID.toUpper();
    q.close();
}

void TMerrowindData::readApplicant(const TQuery& q, TApplicantData& data)
{
    auto text = [&](const char* f, QString& m) {
        if (!q.isNull(QLatin1String(f)))
            m = q.asString(QLatin1String(f));
    };
    text("Name", data.Name);
    // Unlike the text fields, the flags and RIFExpires are always assigned, so an empty value
    // gives false or an empty date text.
    data.RIF = q.asBoolean(QStringLiteral("RIF"));
    data.RIFExpires = q.asDateText(QStringLiteral("RIFExpires"));
    data.VeteranPreference = q.asBoolean(QStringLiteral("VeteranPreference"));
    data.Scanned = q.asBoolean(QStringLiteral("Scanned"));
    text("Address1", data.Address1);
    text("Address2", data.Address2);
    text("Address3", data.Address3);
    text("Address4", data.Address4);
    text("City", data.City);
    text("State", data.State);
    text("Zip", data.Zip);
    text("Phone", data.Phone);
    text("Soc", data.Soc);
}

void TMerrowindData::LoadApplicant(const QString& applicantId, TApplicantData& data)
{
    // The record starts fresh, so an unknown applicant comes back with only its ID set.
    data = TApplicantData();
    data.ApplicantID = applicantId;
    TQuery& q = ApplicantQuery;
    q.open(QStringLiteral("SELECT * FROM applicants WHERE ApplicantID = ?"), {applicantId});
    if (!q.eof())
        readApplicant(q, data);
    q.close();
}

void TMerrowindData::LoadMainUser(const QString& group, TLoginData& data)
{
    if (group.isEmpty())
        return;
    TQuery& q = UserSettingsQuery;
    // Of several main users for the group, the one with the lowest rid is taken.
    q.open(QStringLiteral("SELECT UserID FROM users WHERE JobPostingID = ? AND MainUser = 1 ORDER BY rid"), {group});
    const bool found = !q.eof();
    const QString userId = found ? q.asString(QStringLiteral("UserID")) : QString();
    q.close();
    // Without a main user for the group, the record becomes a copy of the logged-in user's
    // LoginData.
    if (found)
        LoadUser(userId, data);
    else
        data = LoginData;
}

QString TMerrowindData::PostingGroupDescription(const QString& group)
{
    // This text is returned when the group has no row or its Description is empty.
    QString result = QStringLiteral("Job Posting ID Description Not Found");
    TQuery& q = JobPostingIDQuery;
    q.open(QStringLiteral("SELECT Description FROM job_postings WHERE JobPostingID = ? ORDER BY rid"), {group});
    if (!q.eof() && !q.isNull(QStringLiteral("Description")))
        result = q.asString(QStringLiteral("Description"));
    q.close();
    return result;
}

void TMerrowindData::NotifyAddresses(const QString& group, QStringList& addresses)
{
    // All UserIDs are gathered and the query closed before any LoadUser call, so the lookups run
    // with NotifyQuery already closed.
    QStringList users;
    TQuery& q = NotifyQuery;
    q.open(QStringLiteral("SELECT UserID FROM notify_list WHERE JobPostingID = ? ORDER BY RecordNumber"), {group});
    for (; !q.eof(); q.next())
        if (!q.isNull(QStringLiteral("UserID")))
            users << q.asString(QStringLiteral("UserID"));
    q.close();
    for (const QString& u : users) {
        TLoginData scratch;
        LoadUser(u, scratch);
        // A user's forwarding address, when set, replaces the user's own e-mail address; an empty
        // result is still appended.
        addresses << (scratch.ForwardJobTo.isEmpty() ? scratch.EMailAddress : scratch.ForwardJobTo);
    }
}

SqlList TMerrowindData::PermittedGroupsSQL() const
{
    // Gives an IN list with one placeholder per permitted group and the groups as its values, e.g.
    // A and B give (?, ?) with binds A, B.
    SqlList l;
    // With no groups the list still holds one placeholder, bound to -1, so the IN clause is never
    // empty.
    if (PermittedGroups.isEmpty()) {
        l.sql = QStringLiteral("(?)");
        l.binds << QStringLiteral("-1");
        return l;
    }
    l.sql = QLatin1Char('(') + QStringList(PermittedGroups.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
            QLatin1Char(')');
    for (const QString& g : PermittedGroups)
        l.binds << g;
    return l;
}

bool TMerrowindData::GroupPermitted(const QString& group) const
{
    // Unrestricted users may use any group; for restricted ones the group is trimmed and matched
    // without regard to letter case.
    return !LoginData.Restricted || PermittedGroups.contains(group.trimmed(), Qt::CaseInsensitive);
}

QString TMerrowindData::GroupRefusal(const QString& group) const
{
    return QStringLiteral("%1 may not work with the job posting group %2 (not one of his groups)")
        .arg(LoginData.UserID, group.trimmed());
}

void TMerrowindData::LoadPermittedRequisitions()
{
    // Unrestricted users keep ReqNumberList as it was; it is only rebuilt for restricted ones.
    if (!LoginData.Restricted)
        return;
    ReqNumberList.clear();
    const SqlList groups = PermittedGroupsSQL();
    TQuery& q = RequestionQuery;
    q.open(QStringLiteral("SELECT ReqNumber FROM requisitions WHERE JobPostingID IN ") + groups.sql +
               QStringLiteral(" ORDER BY ReqNumber"),
           groups.binds);
    for (; !q.eof(); q.next())
        ReqNumberList << q.asString(QStringLiteral("ReqNumber"));
    q.close();
}

void TMerrowindData::LoadReviewGroup(const QString& group)
{
    ReqNumberList.clear();
    // The group is stored uppercased before the empty check, so an empty group clears both the
    // list and ReviewPostingGroup.
    ReviewPostingGroup = group.toUpper();
    if (group.isEmpty())
        return;
    TQuery& q = RequestionQuery;
    q.open(QStringLiteral("SELECT ReqNumber FROM requisitions WHERE %1 = ? ORDER BY ReqNumber")
               .arg(upper(QStringLiteral("JobPostingID"))),
           {ReviewPostingGroup});
    for (; !q.eof(); q.next())
        ReqNumberList << q.asString(QStringLiteral("ReqNumber"));
    q.close();
}

} // namespace mw
