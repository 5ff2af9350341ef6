/*
 * Checks the rights shared by windows that post applications, and empties an interview date after
 * asking. applicationRightsFault runs its checks in order and returns the first refusal. It uses
 * fieldChanged to see whether Reviewed, Approved or InterviewDate differ from where the edit
 * started.
 */
#include "forms/applicationrights.h"

#include "shared/usertalk.h"

namespace mw {

bool fieldChanged(TTable& applications, const char* field)
{
    const TField f = applications.fieldByName(QLatin1String(field));
    // A new record has no old value to compare against, so any non-null value counts as changed.
    if (applications.state() == DataSetState::Insert)
        return !f.isNull();
    // Both values are compared as the text they give for the field's kind, so values that print
    // alike count as unchanged.
    return TTable::textOf(f.value(), f.kind()) != TTable::textOf(f.oldValue(), f.kind());
}

QString applicationRightsFault(TTable& t, const TSecurityData& r, const QString& user, bool locked)
{
    const bool inserting = t.state() == DataSetState::Insert;
    if (inserting && !r.CanInsertApplication)
        return QStringLiteral("%1 may not insert applications.").arg(user);
    if (!inserting && !(r.CanEditApplication || r.CanInsertApplication || r.CanApprove))
        return QStringLiteral("%1 may not change applications.").arg(user);
    // Review and approval are checked only when editing. On insert, only the interview date is
    // checked beyond the insert right.
    if (!inserting && (fieldChanged(t, "Reviewed") || fieldChanged(t, "Approved")) && (!r.CanApprove || locked))
        return QStringLiteral("%1 may not review or approve this application.").arg(user);
    if (fieldChanged(t, "InterviewDate") && (!r.CanModifyInterviewDate || locked))
        return QStringLiteral("%1 may not change the interview date of this application.").arg(user);
    return {};
}

QString resetInterviewQuestion() { return QStringLiteral("Are You Sure You Want To Reset The Interview Date?"); }

bool resetInterviewDate(TTable& t, const TSecurityData& rights, const QString& user, bool locked, UserTalk& talk)
{
    if (!rights.CanModifyInterviewDate || locked) {
        talk.error(QStringLiteral("%1 may not change the interview date of this application.").arg(user));
        return false;
    }
    // With no current record, or when the user answers No, nothing is changed, no message is shown
    // and false is returned.
    if (!t.hasRecord() || !talk.ask(resetInterviewQuestion()))
        return false;
    // edit() is called only from browsing, so a record already being inserted or edited keeps its
    // state.
    if (t.state() == DataSetState::Browse)
        t.edit();
    t.setValue(QStringLiteral("InterviewDate"), QVariant());
    return true;
}

} // namespace mw
