#pragma once
// What the applicant window does with the applicant table's current record, each
// one call: a new applicant with the next identifier, saving (a supervisor's change
// of the identifier carried into the applications and the scanned document),
// deleting an applicant with his applications and document, the rules that tie the
// RIF and not-rehirable flags to their expiry days, and the day each date button's
// calendar starts from. Nothing here opens a window; the user is spoken to through
// the user talk.

#include "datastore/merrowinddata.h"

#include <QDate>
#include <QString>

namespace mw {

class UserTalk;

// An applicant identifier from a counter number: decimal, padded on the left with
// zeros to 8 characters (42 gives 00000042); longer numbers as they are.
QString applicantIdentifier(qint64 number);

// Draws the next applicant number from the shared counter and appends an applicant
// with that identifier, left in insert state for the user to fill in: not RIF, not
// scanned, not a veteran, rehirable, purged today + PurgeDays, loaded
// today, no expiry days. The number is used up even when the record is never saved.
// Returns the identifier.
QString insertApplicant(TMerrowindData& data);

// The question Delete asks.
QString deleteApplicantQuestion();

// Deletes the current applicant after the user said Yes to the question: the record
// is locked, then it and every application of the applicant go in one transaction,
// and only then the scanned document. When another copy holds the record, or the
// delete fails, nothing changes and the user is told. True when the applicant went.
bool deleteApplicant(TMerrowindData& data, UserTalk& talk);

// Posts the current applicant (putting it into editing first, so an unchanged record
// is stamped too). When a supervisor changed the identifier, the applications follow
// in the same transaction and the scanned document is renamed afterwards; the change
// is refused (nothing written, the record stays in editing) when the new identifier
// fails the identifier rule, belongs to another applicant, or already has a document.
// True when the record was posted.
bool saveApplicant(TMerrowindData& data, UserTalk& talk);

// After the move dialog moved the current applicant's scanned application to newId,
// or deleted it (newId empty): the current applicant is no longer Scanned (posted,
// so stamped), the applicant newId, when there is one, is Scanned, stamped with the
// user and today, and the user is told "Scanned Application Moved" or "Scanned
// Application Deleted". False, with the error told, when the table refused the post
// (the document has moved all the same; the scan puts the flags right).
bool scannedDocumentMoved(TMerrowindData& data, UserTalk& talk, const QString& newId);

// The two flags that have an expiry day.
enum class ApplicantFlag
{
    RIF,
    NotRehire
};

// The user ticked or cleared the flag (the field holds its new value). Ticked with
// no expiry day and the setting's days (DefaultRIFDays, NotRehireDays) at least 1:
// the expiry becomes today + those days. Cleared: the expiry is emptied. Only for an
// applicant with an identifier; the record goes into editing.
void flagChangedByUser(TMerrowindData& data, ApplicantFlag flag);
// The user gave the flag's expiry field a day (typed or picked): the flag is ticked.
// Only for an applicant with an identifier; the record goes into editing.
void expiryEnteredByUser(TMerrowindData& data, ApplicantFlag flag);

// The date fields with a calendar button.
enum class ApplicantDate
{
    PurgeDate,
    DateLoaded,
    RIFExpires,
    NotRehireExpires
};
// The day the calendar starts from: the day in the field; when it is empty, today
// for the purge and loaded days, today + DefaultRIFDays for the RIF expiry and today
// + NotRehireDays for the not-rehirable expiry.
QDate datePreset(ApplicantDate which, const QDate& current, const TSystemInfo& settings, const QDate& today);

} // namespace mw
