#pragma once
// The applications a window edits, and what its buttons do with them. One editor
// serves both windows that change applications: the applications of one requisition
// ("Applicants For a Requisition") and those of one applicant (his activity). It
// inserts one, attaches it to an applicant or a requisition, saves, deletes, resets
// the interview date and ticks Reviewed with Approved; for the requisition on screen
// it sends to the department, reloads the requisition's web pages, and approves and
// unapproves in bulk. Each operation checks the user's rights and, for a user
// restricted to job posting groups, that the requisition is one of his groups, and
// speaks through the user talk; it never relies on the window having disabled a
// control. Each acts on what is stored: a pending edit is posted first, and a failed
// post stops it. While the editor lives every post of an application, whoever makes
// it, is checked first and refused (the record stays in editing, as typed) when the
// user changed what he may not, or the application leaves what the window holds.
//
// RequisitionApplicationsScope sets the data module's filters so that the requisition
// table holds exactly the requisition and the application table exactly its
// applications, and gives back what was there when it goes. Its openers (the main
// window's Requisition > Applicants, the requisition window) hold one around the
// window. An editor of one applicant's applications sets the application table's
// filter itself: exactly his applications (never those of another applicant whose
// identifier contains his), for a restricted user only those of his requisitions;
// the applicant table is not touched (the applicant is read by a query of its own,
// so a window showing the applicant table keeps its record and its pending edit).

#include "datastore/table.h"
#include "forms/activityrules.h"
#include "forms/applistrules.h"
#include "shared/operation.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace mw {

class FtpPublisher;
class TMerrowindData;
class UserTalk;
struct ExtraFiles;

class RequisitionApplicationsScope
{
public:
    // Clears PostingGroupFilter, sets ReqNumberFilter to the number, switches the
    // application and requisition filters on and the applicant filter off. A pending
    // edit of the three tables is posted first (raises DbError when it cannot be).
    RequisitionApplicationsScope(TMerrowindData& data, const QString& reqNumber);
    // Restores the filters, UnreviewedOnly, the three tables' filter switches and
    // their current records as they were.
    ~RequisitionApplicationsScope();
    RequisitionApplicationsScope(const RequisitionApplicationsScope&) = delete;
    RequisitionApplicationsScope& operator=(const RequisitionApplicationsScope&) = delete;

private:
    struct Saved
    {
        TTable* table = nullptr;
        bool filtered = false;
        qint64 bookmark = 0;
    };
    TMerrowindData& m_data;
    QString m_postingGroupFilter;
    QString m_reqNumberFilter;
    bool m_unreviewedOnly = false;
    Saved m_saved[3];
};

// Why the web address may not be opened in the browser: only an http or https address
// with a host is; empty when it may.
QString webViewFault(const QString& address);

// The applicant shown above his applications; found is false when no applicant has
// the identifier.
struct ActivityApplicant
{
    bool found = false;
    QString ApplicantID;
    QString Name;
    QString Soc;
    bool Scanned = false;
    bool NotRehire = false;
    QString ModifiedBy;   // the user's name when the user is known, else his identifier
    QString ModifiedDate; // mm/dd/yyyy
};

class ApplicationEditor
{
public:
    // The applications of the requisition table's current record, as the opener's
    // RequisitionApplicationsScope filtered them.
    ApplicationEditor(TMerrowindData& data, UserTalk& talk);
    // The applications of one applicant. Posts a pending edit of the application
    // table first (raises DbError, nothing changed, when it cannot be). When it goes,
    // the application table's filter state and current record are as they were.
    ApplicationEditor(TMerrowindData& data, UserTalk& talk, const QString& applicantId);
    ~ApplicationEditor();
    ApplicationEditor(const ApplicationEditor&) = delete;
    ApplicationEditor& operator=(const ApplicationEditor&) = delete;

    // The extra files for the next department message (may be null).
    ExtraFiles* Extra = nullptr;

    // True for one applicant's applications, false for one requisition's.
    bool holdsApplicant() const { return m_holdsApplicant; }
    // The applicant of an applicant's editor; read again with reloadApplicant (after
    // a save stamped him, say).
    const ActivityApplicant& applicant() const { return m_applicant; }
    void reloadApplicant();
    // The requisition on screen: the requisition table's current record for a
    // requisition's list, the current application's for an applicant's.
    QString reqNumber();
    AppListContext listContext();
    ActivityFormContext activityContext() const;

    // Posts pending edits of the requisition and the application; false (told) when
    // one fails.
    bool postPending();
    // The current application posted (an unchanged one too); false (told) when refused.
    bool save();
    // A new application, left in insert state for the user to choose what is missing:
    // for a requisition, its applicant (ApplicantID 00000000); for an applicant, the
    // requisition (ReqNumber 000000). Not reviewed or approved, loaded and applied
    // today, no interview date. Refused without CanInsertApplication, and for a
    // not-rehirable applicant while the settings do not allow sending such.
    bool insertApplication();
    // Asks, then deletes the current application; an unsaved new one is dropped.
    bool deleteApplication();
    // The applicant the find button chose.
    bool setApplicant(const QString& applicantId);
    // The requisition the find button chose.
    bool setRequisition(const QString& reqNumber);
    // Ticking Approved ticks Reviewed too.
    void approvedTicked(bool approved);
    // A day chosen with a date button: DispDate, InterviewDate or SemtDate.
    bool setDate(const QString& field, const QDate& day);
    // Asks, then empties the interview date.
    bool resetInterviewDate();

    // The sends (CheckMailSetup first): every approved application, the unsent ones,
    // the current one, or again those sent on the current application's sent date.
    enum class Send
    {
        All,
        Unsent,
        Current,
        Resend
    };
    OperationResult send(Send which);
    // Asks, then uploads the requisition's sent applications and its index page again
    // under the please-wait window; "Web Site Reloaded" only when all went up. With
    // a null ftp the operation logs in on its own.
    OperationResult reloadWeb(FtpPublisher* ftp);
    // Approves every scanned applicant's application of the requisition.
    OperationResult approveAll();
    // Sets back the requisition's applications approved on the current application's
    // approval day.
    OperationResult unapprove();

    static QString placeholderApplicant() { return QStringLiteral("00000000"); }
    static QString placeholderRequisition() { return QStringLiteral("000000"); }
    // The delete question of a requisition's list, and of an applicant's activity.
    static QString deleteQuestion();
    static QString deleteFromRequisitionQuestion();
    static QString resetQuestion();
    static QString reloadQuestion();
    static QString noSentDateError();
    static QString noReviewDateError();
    static QString reloadedText();

private:
    void checkEveryPost();
    bool deny(const QString& text); // told as an error; false
    // Puts the current application into editing and sets the field; false (told) when it fails.
    bool setField(const QString& field, const QVariant& value);
    // The applicant's not-rehirable lock holds for the current application.
    bool locked();
    // Refused (told) when the requisition is not there or a restricted user may not
    // work with it.
    std::optional<OperationResult> refusedRequisition(const QString& reqNumber);
    // Empty when the user may attach applications to the requisition; else why not.
    QString requisitionFault(const QString& reqNumber);
    // Empty when the user may post the application as it is; else why not.
    QString postFault(TTable& t);

    TMerrowindData& m_data;
    UserTalk& m_talk;
    bool m_holdsApplicant = false;
    ActivityApplicant m_applicant;
    TTable::Event m_oldBeforePost;
    // An applicant's editor: the application table's state before, given back at the end.
    QString m_oldActivityId;
    QStringList m_oldReqNumbers;
    bool m_oldFiltered = false;
    qint64 m_oldBookmark = 0;
};

} // namespace mw
