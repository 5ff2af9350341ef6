#include "datastore/logindata.h"

#include "datastore/merrowinddata.h"
#include "datastore/passwords.h"

namespace mw {

const QVector<SecurityRight>& TSecurityData::rights()
{
    static const QVector<SecurityRight> all = {
        {"Supervisor", &TSecurityData::Supervisor, "Supervisor"},
        {"CanImport", &TSecurityData::CanImport, "Import"},
        {"CanApproveAll", &TSecurityData::CanApproveAll, "Approve All"},
        {"CanApprove", &TSecurityData::CanApprove, "Can Approve"},
        {"CanSendAllJobs", &TSecurityData::CanSendAllJobs, "Send All Jobs"},
        {"CanChangeSentDate", &TSecurityData::CanChangeSentDate, "Change Sent Date"},
        {"CanAddUsers", &TSecurityData::CanAddUsers, "Add Users"},
        {"CanChangeSystem", &TSecurityData::CanChangeSystem, "Change System Settings"},
        {"CanChangeGeneral", &TSecurityData::CanChangeGeneral, "Change General Tab"},
        {"CanEditWebAddress", &TSecurityData::CanEditWebAddress, "Edit Web Address"},
        {"CanAddSecurity", &TSecurityData::CanAddSecurity, ""},
        {"CanPurgeFiles", &TSecurityData::CanPurgeFiles, "Purge Files"},
        {"CanPackDatabase", &TSecurityData::CanPackDatabase, "Pack Database"},
        {"CanDeleteOldReqs", &TSecurityData::CanDeleteOldReqs, "Delete Old Requisitions"},
        {"CanScanForApps", &TSecurityData::CanScanForApps, "Scan For Applications"},
        {"CanMarkOldReq", &TSecurityData::CanMarkOldReq, "Mark Old Requisitions"},
        {"CanRemoveFilledReqs", &TSecurityData::CanRemoveFilledReqs, "Remove Filled Requisitions"},
        {"CanReloadWeb", &TSecurityData::CanReloadWeb, "Reload Web Site"},
        {"CanMarkOldApplicants", &TSecurityData::CanMarkOldApplicants, "Mark Old Applications"},
        {"CanInsertApplicantData", &TSecurityData::CanInsertApplicantData, "Insert Applicants"},
        {"CanDeleteApplicantData", &TSecurityData::CanDeleteApplicantData, "Delete Applicants"},
        {"CanEditApplicantData", &TSecurityData::CanEditApplicantData, "Edit Applicants"},
        {"CanInsertReqData", &TSecurityData::CanInsertReqData, "Insert Requisitions"},
        {"CanEditReqData", &TSecurityData::CanEditReqData, "Edit Requisitions"},
        {"CanDeleteReqData", &TSecurityData::CanDeleteReqData, "Delete Requisitions"},
        {"CanInsertApplication", &TSecurityData::CanInsertApplication, "Insert Applications"},
        {"CanEditApplication", &TSecurityData::CanEditApplication, "Edit Applications"},
        {"CanDeleteApplication", &TSecurityData::CanDeleteApplication, "Delete Applications"},
        {"CanViewSecurity", &TSecurityData::CanViewSecurity, "View Security"},
        {"CanProcessRIF", &TSecurityData::CanProcessRIF, "Process RIF"},
        {"CanSeeModifiedBy", &TSecurityData::CanSeeModifiedBy, "Can See Modified By"},
        {"CanModifyInterviewDate", &TSecurityData::CanModifyInterviewDate, "Modify Interview Date"},
    };
    return all;
}

const QVector<bool TSecurityData::*>& TSecurityData::flags()
{
    static const QVector<bool TSecurityData::*> all = [] {
        QVector<bool TSecurityData::*> members;
        for (const SecurityRight& r : rights())
            members << r.member;
        return members;
    }();
    return all;
}

void TMerrowindData::LoadUser(const QString& userId, TLoginData& data)
{
    loadUserWhere(upper(QStringLiteral("UserID")) + QStringLiteral(" = ?"), userId.toUpper(), data);
}

void TMerrowindData::loadUserWhere(const QString& condition, const QVariant& bind, TLoginData& data)
{
    const QString keepId = data.UserID;
    data = TLoginData();
    data.UserID = keepId;

    TQuery& q = UserSettingsQuery;
    q.clear();
    q.add(QStringLiteral("SELECT * FROM users"));
    q.add(QStringLiteral("WHERE %1 ORDER BY rid").arg(condition));
    q.bind(bind);
    q.open();
    if (!q.eof()) {
        data.UserID = q.asString(QStringLiteral("UserID")).toUpper();
        if (!q.isNull(QStringLiteral("SecurityID")))
            data.SecurityID = q.asInteger(QStringLiteral("SecurityID"));
        auto text = [&](const char* field, QString& member) {
            if (!q.isNull(QLatin1String(field)))
                member = q.asString(QLatin1String(field));
        };
        text("UserName", data.UserName);
        text("EMailAddress", data.EMailAddress);
        text("Phone", data.Phone);
        text("FAX", data.FAX);
        text("JobPostingID", data.JobPostingID);
        if (!q.isNull(QStringLiteral("SMTPPort")))
            data.SMTPPort = q.asInteger(QStringLiteral("SMTPPort"));
        text("SMTPServer", data.SMTPServer);
        text("ForwardJobTo", data.ForwardJobTo);
        if (!q.isNull(QStringLiteral("SMTPSecurity")))
            data.SMTPSecurity = q.asInteger(QStringLiteral("SMTPSecurity"));
        text("SMTPUserName", data.SMTPUserName);
        text("SMTPPassword", data.SMTPPassword);
        data.Restricted = q.asBoolean(QStringLiteral("Restricted"));
        data.MainUser = q.asBoolean(QStringLiteral("MainUser"));
        data.NotifyAll = q.asBoolean(QStringLiteral("NotifyAll"));
    }
    q.close();
    if (data.SMTPServer.isEmpty())
        data.SMTPServer = SystemInfo.SMTPServer;
    if (data.SMTPPort == 0)
        data.SMTPPort = SystemInfo.Port;
    data.NoticeAddress = data.ForwardJobTo.isEmpty() ? data.EMailAddress : data.ForwardJobTo;
}

void TMerrowindData::LoadSecurity(int securityId)
{
    TSecurityData s;
    s.SecurityID = securityId;
    TQuery& q = SecurityQuery;
    q.clear();
    q.add(QStringLiteral("SELECT * FROM security_profiles WHERE SecurityID = ?"));
    q.bind(securityId);
    q.open();
    if (!q.eof()) {
        if (!q.isNull(QStringLiteral("Security")))
            s.Security = q.asString(QStringLiteral("Security"));
        for (const SecurityRight& r : TSecurityData::rights())
            s.*r.member = q.asBoolean(QLatin1String(r.field));
    }
    q.close();
    SecurityData = s;
}

void TMerrowindData::LoadPermittedGroups(const TLoginData& data)
{
    PermittedGroups.clear();
    if (!data.Restricted)
        return;
    TQuery& q = RestrictQuery;
    q.clear();
    q.add(QStringLiteral("SELECT * FROM restrict_list"));
    q.add(QStringLiteral("WHERE %1 = ? ORDER BY RecordNumber").arg(upper(QStringLiteral("UserID"))));
    q.bind(data.UserID.toUpper());
    for (q.open(); !q.eof(); q.next())
        if (!q.isNull(QStringLiteral("JobPostingID")))
            PermittedGroups << q.asString(QStringLiteral("JobPostingID"));
    q.close();
}

bool TMerrowindData::OnlySupervisorDefined()
{
    TQuery& q = UserSettingsQuery;
    q.clear();
    q.add(QStringLiteral("SELECT COUNT(*) AS n FROM users"));
    q.open();
    const int users = q.asInteger(QStringLiteral("n"));
    q.close();
    if (users != 1)
        return false;
    q.clear();
    q.add(QStringLiteral("SELECT UserPassword FROM users WHERE %1 = ?").arg(upper(QStringLiteral("UserID"))));
    q.bind(QStringLiteral("SUPERVISOR"));
    q.open();
    const bool found = !q.eof() && q.isNull(QStringLiteral("UserPassword"));
    q.close();
    return found;
}

bool TMerrowindData::CheckUser(const QString& userId, const QString& password, bool checkPassword)
{
    const QString id = userId.toUpper();
    LoginData.SecurityID = 0;
    LoginData.UserName.clear();
    LoginData.EMailAddress.clear();
    LoginData.ForwardJobTo.clear();
    LoginData.Phone.clear();
    LoginData.JobPostingID.clear();
    LoginData.SMTPServer.clear();
    LoginData.SMTPPort = 0;
    LoginData.SMTPSecurity = -1;
    LoginData.SMTPUserName.clear();
    LoginData.SMTPPassword.clear();
    LoginData.Restricted = false;
    LoginData.MainUser = false;

    TQuery& q = UserSettingsQuery;
    q.clear();
    q.add(QStringLiteral("SELECT rid, UserPassword FROM users"));
    q.add(QStringLiteral("WHERE %1 = ? ORDER BY rid").arg(upper(QStringLiteral("UserID"))));
    q.bind(id);
    qint64 matched = 0; // the row whose password matched
    int candidates = 0;
    bool rehash = false;
    for (q.open(); !q.eof(); q.next()) {
        ++candidates;
        if (matched != 0)
            continue;
        const QString stored = q.asString(QStringLiteral("UserPassword"));
        if (!checkPassword || passwords::matches(stored, password)) {
            matched = q.value(QStringLiteral("rid")).toLongLong();
            rehash = checkPassword && !stored.isEmpty() && !passwords::isHash(stored);
        }
    }
    q.close();
    // Without a password an identifier that names two users names nobody.
    if (matched == 0 || (!checkPassword && candidates > 1))
        return false;
    if (rehash)
        TQuery::run(m_db, QStringLiteral("UPDATE users SET UserPassword = ? WHERE rid = ?"),
                    {passwords::hash(password), matched});
    loadUserWhere(QStringLiteral("rid = ?"), matched, LoginData);
    LoadSecurity(LoginData.SecurityID);
    LoadPermittedGroups(LoginData);
    m_sessions.setUser(LoginData.UserID);
    return true;
}

} // namespace mw
