/*
 * Carries out the applicant window's actions on ApplicantTable's current record. Deleting hooks
 * beforeDelete for that one delete, so the applications go in the same transaction; the scanned
 * file is removed only after the delete succeeded. flagFields maps RIF and NotRehire to their
 * expiry field and day setting, so both flags share one rule. That rule acts only on an applicant
 * with an identifier and puts a browsing record into editing.
 */
#include "applicants/applicantops.h"

#include "applicants/eventscope.h"
#include "shared/identifiers.h"
#include "shared/usertalk.h"

#include <QFile>

#include <utility>

namespace mw {

namespace {

const QString kApplicantId = QStringLiteral("ApplicantID");

// One flag's field name, expiry field name and default day count, so that RIF and NotRehire share
// the same code.
struct FlagFields
{
    const char* flag;
    const char* expiry;
    int days;
};

FlagFields flagFields(ApplicantFlag flag, const TSystemInfo& settings)
{
    return flag == ApplicantFlag::RIF ? FlagFields{"RIF", "RIFExpires", settings.DefaultRIFDays}
                                      : FlagFields{"NotRehire", "NotRehireExpires", settings.NotRehireDays};
}

// The flag rules act only on an applicant that has an identifier.
bool identified(TTable& t) { return t.hasRecord() && !t.fieldByName(kApplicantId).isNull(); }

// Only a browsing record is put into editing, so a record already in insert or edit keeps its
// state and its pending values.
void editing(TTable& t)
{
    if (t.state() == DataSetState::Browse)
        t.edit();
}

QString quoted(const QString& id) { return printableText(id); }

} // namespace

QString applicantIdentifier(qint64 number) { return QString::number(number).rightJustified(8, QLatin1Char('0')); }

QString insertApplicant(TMerrowindData& data)
{
    const QString id = applicantIdentifier(data.TakeNextNumber(TMerrowindData::Counter::Applicant));
    const QDate today = data.today();
    TTable& t = data.ApplicantTable;
    t.append();
    t.setValue(kApplicantId, id);
    t.setValue(QStringLiteral("RIF"), false);
    // For example, PurgeDays 90 puts the purge day 90 days from today, and 0 puts it today. The
    // expiry fields are not set and stay empty.
    t.setValue(QStringLiteral("PurgeDate"), today.addDays(data.SystemInfo.PurgeDays));
    t.setValue(QStringLiteral("DateLoaded"), today);
    for (const char* flag : {"DoNotPurge", "Scanned", "VeteranPreference", "NotRehire"})
        t.setValue(QLatin1String(flag), false);
    return id;
}

QString deleteApplicantQuestion() { return QStringLiteral("Are your Sure You Want To Delete This Applicant?"); }

bool deleteApplicant(TMerrowindData& data, UserTalk& talk)
{
    TTable& t = data.ApplicantTable;
    // An unsaved new record has nothing stored to delete, so false comes back without a question.
    if (!t.hasRecord() || t.state() == DataSetState::Insert)
        return false;
    if (!talk.askStop(deleteApplicantQuestion()))
        return false;
    const QString id = t.value(kApplicantId).toString();
    // Only a document that is the applicant's own counts (and only such is removed).
    const QString document = !id.isEmpty() && data.ScannedFileExists(id) ? data.ScannedFileName(id) : QString();
    try {
        // Inside the delete's transaction, after the lock: the applications go with the
        // record or not at all.
        EventScope scope(t.beforeDelete, {});
        // The hook calls scope.runSaved before its own DELETE. The DELETE binds the identifier
        // from the table it is given, so it removes the applications of the record being deleted.
        t.beforeDelete = [&](TTable& table) {
            scope.runSaved(table);
            data.database().exec(QStringLiteral("DELETE FROM applications WHERE ApplicantID = ?"),
                                 {table.value(kApplicantId)});
        };
        t.deleteRecord();
    } catch (const DbError& e) {
        talk.error(QStringLiteral("The applicant %1 was not deleted; nothing was changed.\n\n%2")
                       .arg(quoted(id), e.message()));
        return false;
    }
    // remove can fail for a file that is already gone, so only a file that still exists afterwards
    // is reported. It is only a warning: the applicant is already deleted and true is still
    // returned.
    if (!document.isEmpty()) {
        QFile file(document);
        if (!file.remove() && file.exists())
            talk.warn(QStringLiteral("The applicant %1 and his applications were deleted, but his scanned "
                                     "application %2 could not be removed: %3")
                          .arg(quoted(id), quoted(document), file.errorString()));
    }
    return true;
}

bool scannedDocumentMoved(TMerrowindData& data, UserTalk& talk, const QString& newId)
{
    TTable& t = data.ApplicantTable;
    try {
        // The current applicant is cleared through a table edit and post, so the table's rules
        // stamp it. The applicant newId is set by a direct UPDATE that writes ModifiedBy and
        // ModifiedDate itself.
        if (t.hasRecord()) {
            t.edit();
            t.setValue(QStringLiteral("Scanned"), false);
            t.post();
        }
        if (!newId.isEmpty())
            data.database().exec(QStringLiteral("UPDATE applicants SET Scanned = ?, ModifiedBy = ?, ModifiedDate = ? "
                                                "WHERE ApplicantID = ?"),
                                 {true, data.LoginData.UserID, data.today(), newId});
    } catch (const DbError& e) {
        // A failed post leaves the record in editing, and cancelling returns it to browse. The
        // UPDATE comes after the post, so a post error leaves newId untouched.
        if (t.state() != DataSetState::Browse)
            t.cancel();
        talk.error(e.message());
        return false;
    }
    talk.inform(newId.isEmpty() ? QStringLiteral("Scanned Application Deleted")
                                : QStringLiteral("Scanned Application Moved"));
    // The table is read again so that it shows rows changed by the direct UPDATE.
    t.refresh();
    return true;
}

bool saveApplicant(TMerrowindData& data, UserTalk& talk)
{
    TTable& t = data.ApplicantTable;
    if (!t.hasRecord())
        return false;
    // The table's rules check a changed identifier and carry it into the
    // applications and the document's name.
    try {
        // A browsing record is put into editing, so even an unchanged post goes through the
        // table's rules.
        editing(t);
        t.post();
        return true;
    } catch (const DbError& e) {
        talk.error(e.message());
        return false;
    }
}

void flagChangedByUser(TMerrowindData& data, ApplicantFlag flag)
{
    TTable& t = data.ApplicantTable;
    if (!identified(t))
        return;
    const FlagFields f = flagFields(flag, data.SystemInfo);
    editing(t);
    TField expiry = t.fieldByName(QLatin1String(f.expiry));
    // The field already holds the user's new value. A clear empties the expiry. A tick fills only
    // an empty expiry, keeping a day the user chose, and only when the setting is at least 1:
    // DefaultRIFDays 30 gives today + 30, while 0 leaves the expiry empty.
    if (!t.fieldByName(QLatin1String(f.flag)).asBoolean())
        expiry.clear();
    else if (expiry.isNull() && f.days >= 1)
        expiry.setValue(data.today().addDays(f.days));
}

void expiryEnteredByUser(TMerrowindData& data, ApplicantFlag flag)
{
    TTable& t = data.ApplicantTable;
    if (!identified(t))
        return;
    const FlagFields f = flagFields(flag, data.SystemInfo);
    // Emptying the expiry leaves the flag as it is; only a given day ticks it.
    if (t.fieldByName(QLatin1String(f.expiry)).isNull())
        return;
    editing(t);
    t.setValue(QLatin1String(f.flag), true);
}

QDate datePreset(ApplicantDate which, const QDate& current, const TSystemInfo& settings, const QDate& today)
{
    // A valid day already in the field always wins. The switch only chooses the default for an
    // empty field.
    if (current.isValid())
        return current;
    switch (which) {
    case ApplicantDate::RIFExpires:
        return today.addDays(settings.DefaultRIFDays);
    case ApplicantDate::NotRehireExpires:
        return today.addDays(settings.NotRehireDays);
    // The purge and loaded days fall out of the switch to today.
    case ApplicantDate::PurgeDate:
    case ApplicantDate::DateLoaded:
        break;
    }
    return today;
}

} // namespace mw
