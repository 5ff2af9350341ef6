/*
 * Bulk maintenance changes on applicants and applications, each made by one UPDATE on the shared
 * ApplicantQuery or ApplicationQuery and counted through execSql. The count becomes an
 * OperationResult whose text is the results box. The plain Expire and Process functions run the
 * change at once and show the box only when asked. The Command functions wrap the same helpers in
 * runOperation, with a question and a please-wait text. The not-rehirable identifiers are filled
 * into a temporary list that later statements select from by name, so that list must be filled
 * before any statement naming it runs.
 */
#include "maintenance/flagprocesses.h"

#include "datastore/merrowinddata.h"
#include "datastore/slicedread.h"
#include "shared/datetext.h"
#include "shared/usertalk.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>

namespace mw {

namespace {

// The temporary list of not-rehirable applicants the statements select from.
const QString kNotRehireList = QStringLiteral("mw_notrehire");
// The line break of a results box.
const QString kBreak = QStringLiteral("\n");
// The label shared by the three flag results, so each reports its count under the same name.
const QString kRecordsUpdated = QStringLiteral("Records Updated");
// How long one transaction of a long approval holds the database (milliseconds).
constexpr qint64 kSliceMs = 200;

// Clears a flag and its expiry date where the date is today or earlier; a flag
// without a date keeps. Gives the records changed.
int expireFlag(TMerrowindData& data, const QString& flag, const QString& expires)
{
    TQuery& q = data.ApplicantQuery;
    // %1 and %2 are column names, literals at every call in this file, and the dates are bound as
    // values. The <> '' test keeps an empty expiry: empty text sorts before any date text and
    // would otherwise count as expired.
    q.setSql(QStringLiteral("UPDATE applicants SET %1 = ?, %2 = NULL WHERE %2 <= ? AND %2 <> ''").arg(flag, expires));
    // The flag goes to false, and today is the upper bound, so an expiry dated today already
    // counts as expired.
    q.bind({false, data.today()});
    // The rows changed become the Records Updated count of the result.
    return q.execSql();
}

// Shared by ExpireRIF and ProcessRIFCommand, so the silent run and the menu command word their
// results alike.
OperationResult rifResult(int count)
{
    return OperationResult::done(QStringLiteral("Results From Process RIF Expired Dates:") + kBreak)
        .countLine(kRecordsUpdated, count);
}

OperationResult notRehireExpiredResult(int count)
{
    return OperationResult::done(QStringLiteral("Results From Process Not Rehirable Expired Dates:") + kBreak)
        .countLine(kRecordsUpdated, count);
}

const QString kNotRehireCaption = QStringLiteral("Results From Process Not Rehirable Flag:");

// Closes the unreviewed applications of the not-rehirable applicants. Gives the
// records changed, or -1 when nobody is flagged.
int processNotRehirable(TMerrowindData& data)
{
    // An empty list returns -1 before the temporary list is touched, so the caller can say that
    // nobody is flagged rather than report zero updates.
    const QStringList ids = NotRehirableList(data);
    if (ids.isEmpty())
        return -1;
    // Must come before the UPDATE: its IN subquery reads this list by name.
    data.fillTempList(kNotRehireList, ids);
    const QDate today = data.today();
    TQuery& q = data.ApplicationQuery;
    // ApprovedBy and ModifiedBy are cleared rather than set to the user; the Comments text carries
    // the reason and the date.
    q.setSql(QStringLiteral("UPDATE applications SET Approved = ?, Reviewed = ?, ApprovedBy = NULL, ApprovedDate = ?, "
                            "ModifiedBy = NULL, ModifiedDate = ?, Comments = ? "
                            "WHERE (Reviewed IS NULL OR Reviewed = ?) AND ApplicantID IN (SELECT v FROM %1)")
                 .arg(kNotRehireList));
    // In order: Approved false, Reviewed true, the two dates, the comment, and then false for the
    // Reviewed = ? test, so both NULL and false count as unreviewed.
    q.bind({false, true, today, today,
            QStringLiteral("Merrowind Set Application To Not Approved Because of Not Rehirable Flag Set ") +
                dateText(today),
            false});
    return q.execSql();
}

// count: as processNotRehirable gives it.
OperationResult notRehireResult(int count)
{
    // A negative count is the nobody-flagged case from processNotRehirable: the box says so and
    // reports zero instead of -1.
    if (count < 0)
        return OperationResult::done(kNotRehireCaption + kBreak + kBreak +
                                     QStringLiteral("No Applicants Are Flagged As Not Rehirable"))
            .count(kRecordsUpdated, 0);
    return OperationResult::done(kNotRehireCaption + kBreak).countLine(kRecordsUpdated, count);
}

// The bulk UPDATEs go around the table object, so an open one is refreshed to show them; a closed
// one is left alone.
void refreshApplications(TMerrowindData& data)
{
    if (data.ApplicationTable.active())
        data.ApplicationTable.refresh();
}

} // namespace

void ExpireRIF(TMerrowindData& data, UserTalk& talk, bool showResult)
{
    // The flags expire whatever showResult is; showResult decides only whether the box appears.
    const int count = expireFlag(data, QStringLiteral("RIF"), QStringLiteral("RIFExpires"));
    if (showResult)
        talk.inform(rifResult(count).text);
}

void ExpireNotRehirable(TMerrowindData& data, UserTalk& talk, bool showResult)
{
    const int count = expireFlag(data, QStringLiteral("NotRehire"), QStringLiteral("NotRehireExpires"));
    if (showResult)
        talk.inform(notRehireExpiredResult(count).text);
}

QStringList NotRehirableList(TMerrowindData& data)
{
    QStringList ids;
    // Rows with a NULL identifier are left out, so every entry can be matched against
    // applications.ApplicantID.
    SlicedRead q(data.database(), QStringLiteral("SELECT ApplicantID FROM applicants"),
                 QStringLiteral("NotRehire = ? AND ApplicantID IS NOT NULL"), {true}, {QStringLiteral("ApplicantID")});
    while (q.next())
        ids << q.value(0).toString();
    return ids;
}

void ProcessNotRehirable(TMerrowindData& data, UserTalk& talk, bool showResult)
{
    const int count = processNotRehirable(data);
    if (showResult)
        talk.inform(notRehireResult(count).text);
}

OperationResult ProcessRIFCommand(TMerrowindData& data, UserTalk& talk)
{
    return runOperation(talk, {QStringLiteral("Are You Sure You Want To Removed Expired RIF Flags?"),
                               QStringLiteral("Please Wait, Removing Expired RIF Flags"), false, [&](UserTalk&) {
                                   // The same change as ExpireRIF, but its result goes back
                                   // through runOperation instead of straight to talk.
                                   const int count =
                                       expireFlag(data, QStringLiteral("RIF"), QStringLiteral("RIFExpires"));
                                   return rifResult(count);
                               }});
}

OperationResult NotRehirableExpiredDatesCommand(TMerrowindData& data, UserTalk& talk)
{
    return runOperation(
        talk, {QStringLiteral("Are You Sure You Want To Removed Expired Not Rehirable Flags?"),
               QStringLiteral("Please Wait, Removing Expired Not Rehirable Flags"), false, [&](UserTalk&) {
                   const int count = expireFlag(data, QStringLiteral("NotRehire"), QStringLiteral("NotRehireExpires"));
                   return notRehireExpiredResult(count);
               }});
}

OperationResult ProcessNotRehirableCommand(TMerrowindData& data, UserTalk& talk)
{
    return runOperation(talk, {QStringLiteral("Are You Sure You Want To Process The Not Rehirable Flags?"),
                               QStringLiteral("Please Wait, Processing Not Rehirable Flags"), false, [&](UserTalk&) {
                                   const int count = processNotRehirable(data);
                                   return notRehireResult(count);
                               }});
}

OperationResult MarkOldApplicantsAsReviewed(TMerrowindData& data, UserTalk& talk)
{
    return runOperation(
        talk,
        {QStringLiteral("Are You Sure You Want To Mark Old Applicants As Reviewed?"),
         QStringLiteral("Please Wait, Marking Applicaions As Reviewed"), false, [&](UserTalk&) {
             // The cutoff is 30 days before today, and the test is <=: a disposition exactly 30
             // days old qualifies, one 29 days old does not.
             const QDate today = data.today();
             TQuery& q = data.ApplicationQuery;
             q.setSql(QStringLiteral("UPDATE applications SET Approved = ?, Reviewed = ?, ApprovedBy = ?, "
                                     "ApprovedDate = ? WHERE (DispDate <= ? AND DispDate <> '' AND "
                                     "(Reviewed IS NULL OR Reviewed = ?))"));
             // Unlike processNotRehirable, ApprovedBy is set to the logged-in user; the last false
             // matches Reviewed = ?, so NULL and false both count as unreviewed.
             q.bind({false, true, data.LoginData.UserID, today, today.addDays(-30), false});
             const int count = q.execSql();
             return OperationResult::done(QStringLiteral("Results From mark Old Applicants As Reviewed:") + kBreak)
                 .countLine(QStringLiteral("Applicants Marked As Reviewed"), count);
         }});
}

namespace {

// No to a bulk approval change is answered with "Operation Aborted".
OperationResult abortedOnNo(UserTalk& talk, OperationResult result)
{
    // Only a declined result adds the notice; done and failed results pass through unchanged.
    if (result.isDeclined())
        talk.inform(QStringLiteral("Operation Aborted"));
    return result;
}

} // namespace

OperationResult ApproveAllScanned(TMerrowindData& data, UserTalk& talk, const QString& reqNumber, const QString& group)
{
    // Upper-cased once and then used for the permission check, the question, the bind and the
    // results text alike.
    const QString postingGroup = group.toUpper();
    // With neither key there is no scope, so nothing is asked and nothing changes.
    if (reqNumber.isEmpty() && postingGroup.isEmpty())
        return refuse(talk, QStringLiteral("Error, No Posting ID, No Applicants Approved"));
    // A requisition number wins when both are given; the group then serves only for the permission
    // check of an unrestricted user.
    const bool byRequisition = !reqNumber.isEmpty();
    // A restricted user approves within his own groups only.
    QString inGroup = postingGroup;
    // A restricted user is checked against the requisition's own posting group. An unknown
    // requisition gives an empty group, and GroupPermitted judges that.
    if (byRequisition && data.LoginData.Restricted) {
        QSqlQuery r = data.database().exec(QStringLiteral("SELECT JobPostingID FROM requisitions WHERE ReqNumber = ?"),
                                           {reqNumber});
        inGroup = r.next() ? r.value(0).toString() : QString();
    }
    if (!data.GroupPermitted(inGroup))
        return refuseNotPermitted(talk, data.GroupRefusal(inGroup));
    const QString question = byRequisition ? QStringLiteral("Mark All Scanned Applicants For Requisition ") +
                                                 reqNumber + QStringLiteral(" As Approved?")
                                           : QStringLiteral("Mark All Scanned Applicants For Posting ID ") +
                                                 postingGroup + QStringLiteral(" As Approved?");
    const auto work = [&](UserTalk&) {
        const QDate today = data.today();
        const QString& user = data.LoginData.UserID;
        // Each application in scope looks up its applicant: a list of every scanned
        // applicant crossed with the requisitions' keys would cost far more. An
        // applicant whose NotRehire is empty counts as rehirable.
        QString scanned = QStringLiteral("EXISTS (SELECT 1 FROM applicants WHERE applicants.ApplicantID = "
                                         "applications.ApplicantID AND applicants.Scanned = ?");
        // With not-rehirable applicants excluded, this adds one more placeholder, which is bound
        // last at the bind below.
        if (!data.SystemInfo.AllowNotRehireSend)
            scanned += QStringLiteral(" AND (applicants.NotRehire IS NULL OR applicants.NotRehire = ?)");
        scanned += QLatin1Char(')');

        // The scanned applications of one requisition.
        const auto approveIn = [&](const QString& requisition) {
            TQuery& q = data.ApplicationQuery;
            q.setSql(QStringLiteral("UPDATE applications SET Approved = ?, Reviewed = ?, ApprovedBy = ?, "
                                    "ApprovedDate = ?, ModifiedBy = ?, ModifiedDate = ? WHERE (ReqNumber = ?) AND ") +
                     scanned);
            // Six SET values, then the requisition, then true for Scanned = ?.
            q.bind({true, true, user, today, user, today, requisition, true});
            // Matches the NotRehire = ? placeholder added above; the two tests must agree, or the
            // placeholder and bound value counts differ.
            if (!data.SystemInfo.AllowNotRehireSend)
                q.bind(false);
            return q.execSql();
        };
        int count = 0;
        if (byRequisition) {
            // A single requisition is one statement, run without a transaction of its own here.
            count = approveIn(reqNumber);
        } else {
            // A posting group may hold a great many applications: its requisitions
            // go a few at a time, each few one short transaction, and a copy
            // waiting to write gets in between.
            Database& db = data.database();
            QStringList requisitions;
            // The posting group's requisition numbers are read in full and in order first, so the
            // slices below walk a fixed list.
            QSqlQuery r =
                db.exec(QStringLiteral("SELECT ReqNumber FROM requisitions WHERE JobPostingID = ? ORDER BY ReqNumber"),
                        {postingGroup});
            while (r.next())
                requisitions << r.value(0).toString();
            QElapsedTimer slice;
            // Each pass opens a transaction and approves requisitions until the list ends,
            // kSliceMs passes, or another copy waits to write. Example: at about 80 ms each,
            // elapsed reads 80, then 160, then 240 and stops, so ten requisitions go 3, 3, 3 and 1
            // in four transactions.
            for (qsizetype at = 0; at < requisitions.size();) {
                Transaction transaction(db);
                slice.start();
                // do-while: every transaction approves at least one requisition, so the loop
                // always advances even when others are waiting.
                do
                    count += approveIn(requisitions.at(at++));
                while (at < requisitions.size() && slice.elapsed() < kSliceMs && !db.othersWaiting());
                transaction.commit();
                // After the commit, a copy waiting to write gets the database before the next
                // transaction takes it again.
                db.yieldToWaiting();
                // Progress counts requisitions done, not applications changed.
                talk.progress(at, requisitions.size());
            }
        }
        refreshApplications(data);
        return OperationResult::done(byRequisition ? QStringLiteral("All Scanned Applicants For Requisition ") +
                                                         reqNumber + QStringLiteral(" Have Been Approved.")
                                                   : QStringLiteral("All Scanned Applicants For Posting ID ") +
                                                         postingGroup + QStringLiteral(" Have Been Approved?"))
            .count(QStringLiteral("Applications Approved"), count);
    };
    return abortedOnNo(
        talk,
        runOperation(talk, {question, QStringLiteral("Please Wait Marking Applications As Approved"), false, work}));
}

OperationResult UnapproveByApproveDate(TMerrowindData& data, UserTalk& talk, const QString& reqNumber,
                                       const QDate& date)
{
    if (reqNumber.isEmpty())
        return refuse(talk, QStringLiteral("Error, No Posting ID, No Applicants Marked As Unapproved"));
    const QString day = dateText(date);
    const QString question = QStringLiteral("Mark Applicants With An Approve Date Of ") + day +
                             QStringLiteral(" For Requisition ") + reqNumber + QStringLiteral(" As Unapproved?");
    const auto work = [&](UserTalk&) {
        // With AllowNotRehireSend on, the list is empty and no NOT EXISTS is added, so every
        // matching application is unapproved.
        const QStringList excluded = data.SystemInfo.AllowNotRehireSend ? QStringList() : NotRehirableList(data);
        // Filled before the statement that names the list.
        if (!excluded.isEmpty())
            data.fillTempList(kNotRehireList, excluded);
        QString sql = QStringLiteral("UPDATE applications SET Approved = ?, Reviewed = ?, ApprovedBy = NULL, "
                                     "ApprovedDate = NULL, ModifiedBy = ?, ModifiedDate = ? "
                                     "WHERE (ReqNumber = ?) AND (ApprovedDate = ?)");
        if (!excluded.isEmpty())
            // An anti-join: stays quick however long the list.
            sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM %1 WHERE v = applications.ApplicantID)")
                       .arg(kNotRehireList);
        TQuery& q = data.ApplicationQuery;
        q.setSql(sql);
        // Approved and Reviewed both go to false, back to new. The date must equal ApprovedDate
        // exactly, so only that day's approvals are undone.
        q.bind({false, false, data.LoginData.UserID, data.today(), reqNumber, date});
        const int count = q.execSql();
        refreshApplications(data);
        return OperationResult::done(QStringLiteral("All Applicants With a Approve Date Of ") + day +
                                     QStringLiteral(" For Requisition ") + reqNumber +
                                     QStringLiteral(" Have Been Unapproved."))
            .count(QStringLiteral("Applications Unapproved"), count);
    };
    return abortedOnNo(
        talk,
        runOperation(talk, {question, QStringLiteral("Please Wait Marking Applications As Unapproved"), false, work}));
}

} // namespace mw
