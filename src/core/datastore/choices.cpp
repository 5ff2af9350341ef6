/*
 * Reads the pickers' lists from the database as id/shown pairs, and checks a hand-typed job
 * posting group. permittedGroupChoices filters groupChoices by the user's permitted groups only
 * when the user is restricted. refusedGroup checks that the group exists before it checks
 * permission.
 */
#include "datastore/choices.h"

#include "datastore/merrowinddata.h"

#include <QSqlQuery>

namespace mw {

namespace {

// Column 0 is the id and column 1 the shown text. Callers use COALESCE to turn NULL into empty, so
// the id fallback applies.
QList<Choice> read(TMerrowindData& data, const QString& statement)
{
    QList<Choice> out;
    QSqlQuery q = data.database().exec(statement);
    while (q.next()) {
        const QString id = q.value(0).toString();
        const QString shown = q.value(1).toString();
        out.append({id, shown.isEmpty() ? id : shown});
    }
    return out;
}

} // namespace

QList<Choice> userChoices(TMerrowindData& data)
{
    return read(data, QStringLiteral("SELECT UserID, COALESCE(UserName, '') FROM users ORDER BY UserName, UserID"));
}

QList<Choice> groupChoices(TMerrowindData& data)
{
    return read(data, QStringLiteral("SELECT JobPostingID, COALESCE(Description, '') FROM job_postings "
                                     "ORDER BY Description, JobPostingID"));
}

QList<Choice> permittedGroupChoices(TMerrowindData& data)
{
    QList<Choice> all = groupChoices(data);
    if (!data.LoginData.Restricted)
        return all;
    QList<Choice> mine;
    for (const Choice& c : std::as_const(all))
        if (data.PermittedGroups.contains(c.id))
            mine << c;
    return mine;
}

} // namespace mw

namespace mw {

std::optional<OperationResult> refusedGroup(TMerrowindData& data, UserTalk& talk, const QString& group)
{
    // Existence is looked up with the trimmed group. GroupPermitted receives the group as typed.
    if (!data.database()
             .exec(QStringLiteral("SELECT 1 FROM job_postings WHERE JobPostingID = ?"), {group.trimmed()})
             .next())
        return refuse(talk, QStringLiteral("There is no job posting group %1.").arg(group.trimmed()));
    if (!data.GroupPermitted(group))
        return refuseNotPermitted(talk, data.GroupRefusal(group));
    return std::nullopt;
}

} // namespace mw
