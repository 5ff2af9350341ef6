#include "applicants/reviewops.h"

#include "datastore/merrowinddata.h"
#include "shared/identifiers.h"
#include "shared/usertalk.h"

namespace mw {

void chooseReviewGroup(TMerrowindData& data, const QString& group)
{
    TTable& t = data.ApplicationTable;
    t.setFiltered(false);
    const QString chosen = group.trimmed();
    if (!chosen.isEmpty() && !data.GroupPermitted(chosen)) {
        data.LoadReviewGroup(QString());
        data.ReviewPostingGroup = chosen.toUpper(); // lists nothing: no requisition of his
    } else {
        data.LoadReviewGroup(chosen);
        if (chosen.isEmpty() && data.LoginData.Restricted)
            data.LoadPermittedRequisitions();
    }
    data.UnreviewedOnly = true;
    t.setFiltered(true);
}

ReviewScope::ReviewScope(TMerrowindData& data)
    : m_data(data)
    , m_group(data.LoginData.JobPostingID.trimmed().toUpper())
    , m_wasFiltered(data.ApplicationTable.filtered())
    , m_unreviewedOnly(data.UnreviewedOnly)
    , m_reviewGroup(data.ReviewPostingGroup)
    , m_reqNumbers(data.ReqNumberList)
{
    if (!data.GroupPermitted(m_group))
        m_group.clear();
    chooseReviewGroup(data, m_group);
}

ReviewScope::~ReviewScope()
{
    try {
        m_data.ApplicationTable.setFiltered(false);
        m_data.UnreviewedOnly = m_unreviewedOnly;
        m_data.ReviewPostingGroup = m_reviewGroup;
        m_data.ReqNumberList = m_reqNumbers;
        if (m_wasFiltered)
            m_data.ApplicationTable.setFiltered(true);
    } catch (const DbError&) {
        // The table is read again by whoever uses it next.
    }
}

bool reviewApplication(TMerrowindData& data, UserTalk& talk, bool approve, const std::optional<QString>& onScreen)
{
    TTable& t = data.ApplicationTable;
    if (!t.active() || !t.hasRecord())
        return false;
    if (const QString id = t.value(QStringLiteral("ApplicantID")).toString(); onScreen && *onScreen != id) {
        talk.error(QStringLiteral("The application on screen is not the one chosen in the list (%1); nothing was "
                                  "decided. Choose the application again.")
                       .arg(printableText(id)));
        return false;
    }
    if (approve && !data.SystemInfo.AllowNotRehireSend && t.fieldByName(QStringLiteral("NotRehire")).asBoolean()) {
        talk.error(QStringLiteral("The applicant %1 is not rehirable; his application cannot be approved.")
                       .arg(printableText(t.value(QStringLiteral("ApplicantID")).toString())));
        return false;
    }
    if (!editRecord(t, talk))
        return false;
    // A post that fails leaves the decision undone and what else was typed in the edit.
    const QVariant reviewed = t.value(QStringLiteral("Reviewed"));
    const QVariant approved = t.value(QStringLiteral("Approved"));
    try {
        t.setValue(QStringLiteral("Reviewed"), true);
        t.setValue(QStringLiteral("Approved"), approve);
        t.post();
    } catch (const DbError& e) {
        t.setValue(QStringLiteral("Reviewed"), reviewed);
        t.setValue(QStringLiteral("Approved"), approved);
        talk.error(e.message());
        return false;
    }
    // Decided, it leaves the list: the next application becomes the current one.
    try {
        t.refresh();
    } catch (const DbError& e) {
        talk.error(e.message());
    }
    return true;
}

QString missingDocumentText() { return QStringLiteral("Application Could Not Be Loaded"); }

} // namespace mw
