#pragma once
// Moving an applicant's scanned application document to another applicant
// identifier (it was scanned under the wrong one) or deleting it. Both talk to the
// user through UserTalk: the question first, then the refusal or the failure as an
// error; they say nothing when done (the caller reports "moved" or "deleted").
//
// A move refuses a new identifier that could not name a document inside the scan
// directory (identifierFault, a blank at either end, longer than the applicant
// identifier field, or the applicant's own identifier in any letter case) and a
// document that is missing. An existing document of the new identifier is replaced
// only after a second Yes, and atomically: the rename takes its place, so a failed
// rename leaves both as they were.

#include "shared/operation.h"

#include <QString>

namespace mw {

class TMerrowindData;
class UserTalk;

// The longest applicant identifier (the width of the ApplicantID field).
inline constexpr int ApplicantIdLength = 11;

// Why newId cannot take the document of currentId; empty when it can.
QString moveTargetFault(const QString& currentId, const QString& newId);

// What the "Show" button says of an identifier: the applicant's name, "Record Found,
// Null Name" when the applicant has none, or "ID Not Found".
QString applicantShown(TMerrowindData& data, const QString& applicantId);

// Declined when the user says No to a question ("Operation Aborted" is said for the
// first); Failed with the error said when refused or when the file system fails.
OperationResult moveScannedDocument(TMerrowindData& data, const QString& currentId, const QString& newId,
                                    UserTalk& talk);
// Declined on No; Done also when there was no document.
OperationResult deleteScannedDocument(TMerrowindData& data, const QString& applicantId, UserTalk& talk);

} // namespace mw
