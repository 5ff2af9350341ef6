#pragma once
// The table rules that the import applies to the rows it writes itself, as plain
// functions of values. The table components' events call the same functions, so
// each rule exists once.

#include <QDate>
#include <QString>

#include <optional>

namespace mw {

class Database;

// The purge date an applicant is saved with: not before the later of its RIF and
// not-rehirable expiry days (the not-rehirable day when they are equal). An
// applicant without any of the three days keeps an empty purge date (nullopt).
std::optional<QDate> applicantPurgeDate(const QDate& purge, const QDate& rifExpires, const QDate& notRehireExpires);

// A requisition's contact addresses as saved: every ";" becomes "," (a width
// suffix after it pads the "," with blanks).
QString requisitionAddressList(const QString& addresses);
// The first address of a comma-separated list.
QString firstAddress(const QString& list);

// The delivery values the department contact table keeps per contact.
struct ContactDelivery
{
    QString address; // the first address only
    int maxFiles = 0;
    bool asEMail = true;
    bool asHTML = false;
    bool operator==(const ContactDelivery&) const = default;
};

// What keeping the department contact's entry in step writes for a requisition
// just saved: its delivery, or nothing when the requisition has no address or
// no contact or its values equal those remembered.
std::optional<ContactDelivery> departmentContactChange(const QString& contact, const QString& addresses, int maxFiles,
                                                       bool asEMail, bool asHTML, const ContactDelivery& remembered);

// Keeps the department contact's entry in step with a requisition just saved:
// nothing when the requisition has no address or no contact or its values equal
// those remembered (remembered); else the contact's entry is updated, or made,
// with the day. True when it wrote.
bool updateDepartmentContact(Database& db, const QString& contact, const QString& addresses, int maxFiles, bool asEMail,
                             bool asHTML, const ContactDelivery& remembered, const QDate& today);

// How many users hold the security profile.
qint64 profileHolders(Database& db, int securityId);

struct StoredUser;
struct UserAdminContext;
class TMerrowindData;

// The administrator at work: the logged-on user and his rights.
UserAdminContext userAdminContext(const TMerrowindData& data);
// The user table's current record as stored: its identifier and profile before any
// edit (not stored while being inserted), and how many users hold profile 0.
StoredUser storedUser(TMerrowindData& data);

// Raises DbError when value fails the identifier rule (mw::identifierFault),
// naming the value (escaped, see mw::printableText) and why; what names the kind
// of value ("applicant identifier", "requisition number").
void checkIdentifierRule(const QString& what, const QString& value);

// A requisition's web address names a directory on the server: the last directory
// of the address's path (after "scheme://host"), which the uploads put below
// FTPUploadDir. The page after it may be empty.
//
// The last directory of a web address: the text between its last "/" and the "/"
// before it. Empty when the address has fewer than two "/".
QString WebDirName(const QString& webAddress);
// Why the path of a web address cannot be used, as the end of a sentence ("has an
// empty directory"): a directory in it is empty, "." or "..", or holds a separator
// ("/" or "\"), written plainly or with %-escapes. Empty when it can.
QString webAddressPathFault(const QString& webAddress);
// The directory a web address names, written one way: its last directory in lower
// case, so that addresses written differently that reach the same directory on the
// server have the same key. Empty when the address names no directory.
QString webDirectoryKey(const QString& webAddress);
// Another requisition than reqNumber (any, when it is empty) whose web address names
// the same directory as webAddress; empty when none.
QString webDirectoryUser(Database& db, const QString& webAddress, const QString& reqNumber);

// Raises DbError when the web address's path cannot be used, or when another
// requisition than reqNumber has an address naming the same directory.
void checkWebAddressFree(Database& db, const QString& webAddress, const QString& reqNumber);

} // namespace mw
