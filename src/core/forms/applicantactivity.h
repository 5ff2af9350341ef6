#pragma once
// One applicant's applications, as the applicant activity window works on them, and
// what the user does with them: insert one, attach it to a requisition, save, delete,
// reset the interview date. Each operation checks the user's rights and, for a user
// restricted to job posting groups, that the requisition is one of his groups, and
// speaks through the user talk; it never relies on the window having disabled a
// control.
//
// While it lives, the data module's application table holds exactly the applications
// of the applicant whose identifier is given (never those of another applicant whose
// identifier contains it), for a restricted user only those of his requisitions. The
// applicant table is not touched: the applicant is read by a query of its own, so a
// window showing the applicant table keeps its record and its pending edit. When it
// goes, the application table's filter state and current record are as they were.

#include "datastore/table.h"
#include "forms/activityrules.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace mw {

class TMerrowindData;
class UserTalk;

// The applicant shown above the applications; found is false when no applicant has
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

class ApplicantActivity
{
public:
    ApplicantActivity(TMerrowindData& data, UserTalk& talk, const QString& applicantId);
    ~ApplicantActivity();
    ApplicantActivity(const ApplicantActivity&) = delete;
    ApplicantActivity& operator=(const ApplicantActivity&) = delete;

    const ActivityApplicant& applicant() const { return m_applicant; }
    // Reads the applicant again (after a save stamped him, say).
    void reloadApplicant();
    ActivityFormContext context() const;

    // A new application of this applicant, left in insert state for the user to choose
    // the requisition: ReqNumber 000000, not reviewed or approved, loaded and applied
    // today. Refused without CanInsertApplication, or for a frozen applicant.
    bool insertApplication();
    // Attaches the current application to a requisition (the find button's choice).
    bool setRequisition(const QString& reqNumber);
    // Ticking Approved ticks Reviewed too.
    void approvedTicked(bool approved);
    // Posts the current application. Every post while this lives (also the window's
    // own post when it loses the focus or closes) is refused when the user changed what his rights
    // do not let him change, or, when restricted, the requisition is not one of his
    // groups' (the record stays in editing, as typed).
    bool save();
    // Asks, then deletes the current application.
    bool deleteApplication();
    // Asks, then empties the current application's interview date.
    bool resetInterviewDate();

    static QString deleteQuestion();
    static QString resetQuestion();
    static QString placeholderRequisition() { return QStringLiteral("000000"); }

private:
    bool refuse(const QString& text);
    // Empty when the user may attach applications to the requisition; else why not.
    QString requisitionFault(const QString& reqNumber);
    // Empty when the user may post the application as it is; else why not.
    QString postFault(TTable& t);

    TMerrowindData& m_data;
    UserTalk& m_talk;
    ActivityApplicant m_applicant;
    // The application table's state before, given back at the end.
    QString m_oldActivityId;
    QStringList m_oldReqNumbers;
    bool m_oldFiltered = false;
    qint64 m_oldBookmark = 0;
    TTable::Event m_oldBeforePost;
};

} // namespace mw
