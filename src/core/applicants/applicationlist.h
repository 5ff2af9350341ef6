#pragma once
// The applications of one requisition, as the "Applicants For a Requisition" window
// works on them, and what its buttons do: insert, save, delete, re-date, attach to an
// applicant, send to the department, approve and unapprove in bulk, reload the
// requisition's web pages. Each operation checks the user's rights and, for a user
// restricted to job posting groups, that the requisition is one of his groups, and
// speaks through the user talk; it never relies on the window having disabled a
// control. Each acts on the requisition as saved: a pending edit is posted first, and
// a failed post stops it.
//
// RequisitionApplicationsScope sets the data module's filters so that the requisition
// table holds exactly the requisition and the application table exactly its
// applications, and gives back what was there when it goes. Its openers (the main
// window's Requisition > Applicants, the requisition window) hold one around the
// window.

#include "datastore/table.h"
#include "forms/applistrules.h"
#include "shared/operation.h"

#include <QDate>
#include <QString>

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

class ApplicationList
{
public:
    // Works on the data module's tables as they are (the requisition table's current
    // record is the requisition). Checks every post of an application while it lives.
    ApplicationList(TMerrowindData& data, UserTalk& talk);
    ~ApplicationList();
    ApplicationList(const ApplicationList&) = delete;
    ApplicationList& operator=(const ApplicationList&) = delete;

    // The extra files for the next department message (may be null).
    ExtraFiles* Extra = nullptr;

    // The requisition number on screen: the requisition table's current record.
    QString reqNumber();
    AppListContext context();

    // Posts pending edits of the requisition and the application; false (told) when
    // one fails.
    bool postPending();
    // The current application posted (an unchanged one too); false (told) when refused.
    bool save();
    // A new application of the requisition, left in insert state for the user to
    // choose the applicant: ApplicantID 00000000, not reviewed or approved, loaded and
    // applied today, no interview date.
    bool insertApplication();
    // Asks, then deletes the current application (an unsaved new one is dropped).
    bool deleteApplication();
    // The applicant the find button chose.
    bool setApplicant(const QString& applicantId);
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
    static QString deleteQuestion();
    static QString resetQuestion();
    static QString reloadQuestion();
    static QString noSentDateError();
    static QString noReviewDateError();
    static QString reloadedText();

private:
    bool deny(const QString& text); // told as an error; false
    // Refused (told) when a restricted user may not work with the requisition.
    std::optional<OperationResult> refusedRequisition(const QString& reqNumber);
    // Empty when the user may post the application as it is; else why not.
    QString postFault(TTable& t);

    TMerrowindData& m_data;
    UserTalk& m_talk;
    TTable::Event m_oldBeforePost;
};

} // namespace mw
