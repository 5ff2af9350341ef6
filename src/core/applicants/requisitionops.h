#pragma once
// What the requisition window does with the requisition table's current record,
// each one call: a new requisition with the next number, deleting one with its
// applications (its web directory first), the web address a requisition gets when
// the user takes it off e-mail delivery, the warnings of the indicators that drive
// the clean-up processes, and which addresses may be handed to the browser.
// Nothing here opens a window; the user is spoken to through the user talk.

#include <QString>

namespace mw {

class FtpPublisher;
class TMerrowindData;
class UserTalk;

// A requisition number from a counter number: decimal, padded on the left with
// zeros to 6 characters (7 gives 000007); longer numbers as they are.
QString requisitionNumber(qint64 number);

// Draws the next requisition number from the shared counter and appends a
// requisition with it, left in insert state for the user to complete: loaded and
// posted today, every indicator clear, HTML mail as the settings allow it, by
// e-mail unless web delivery is allowed, the settings' message to the department,
// and a new web address only when web delivery is allowed. The number is used up
// even when the record is never saved. Returns it.
QString insertRequisition(TMerrowindData& data);

// The question Delete asks, and what it says when the web server failed.
QString deleteRequisitionQuestion();
QString webRemovalFailedText();

enum class RequisitionDeletion
{
    Deleted,  // the requisition and its applications are gone
    Declined, // the user said No, or there was no stored requisition
    Kept,     // nothing was deleted (told)
};

// Deletes the current requisition after the user said Yes: a requisition with a web
// address first has its directory removed from the web server (one another
// requisition shares stays); when that fails, "Could Not Connect To FTP Server,
// Requestions Not Deleted!" and nothing is deleted. Then the record is locked and
// it and every application of its number go in one transaction; another copy's
// lock or a failure leaves everything as it was, told. A restricted user may delete
// only a requisition of his own groups. The publisher, when given, shows the web
// work; without one the removal logs in by itself.
RequisitionDeletion deleteRequisition(TMerrowindData& data, UserTalk& talk, FtpPublisher* publisher = nullptr);

// The user cleared "Send As E-Mail": when web delivery is allowed and the
// requisition has a number, no web address and is not filled, it is put into
// editing and given a new web address. Whether it was.
bool sendAsEMailCleared(TMerrowindData& data);

// The warning the user gets when he ticks an indicator field (PurgeReq,
// PositionFilled); empty for the others.
QString indicatorWarning(const QString& field);

// Why the address may not be handed to the desktop's browser: only http and https
// addresses with a host are. Empty when it may.
QString browserAddressFault(const QString& address);

} // namespace mw
