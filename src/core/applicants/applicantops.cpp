#include "applicants/applicantops.h"

#include "applicants/eventscope.h"
#include "shared/identifiers.h"
#include "shared/usertalk.h"

#include <QFile>

#include <utility>

namespace mw {

namespace {

const QString kApplicantId = QStringLiteral("ApplicantID");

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

void editing(TTable& t)
{
    if (t.state() == DataSetState::Browse)
        t.edit();
}

QString quoted(const QString& id) { return printableText(id); }

// Why the identifier the user typed cannot replace the old one; empty when it can.
QString identifierChangeFault(TMerrowindData& data, const QString& newId)
{
    if (newId.trimmed().isEmpty())
        return QStringLiteral("An applicant needs an identifier.");
    if (newId != newId.trimmed())
        return QStringLiteral("The applicant identifier \"%1\" begins or ends with a blank.").arg(quoted(newId));
    if (const QString fault = identifierFault(newId); !fault.isEmpty())
        return QStringLiteral("The applicant identifier \"%1\" cannot be used: it %2.").arg(quoted(newId), fault);
    QSqlQuery q =
        data.database().exec(QStringLiteral("SELECT COUNT(*) FROM applicants WHERE ApplicantID = ?"), {newId});
    if (q.next() && q.value(0).toInt() > 0)
        return QStringLiteral("Another applicant has the identifier %1.").arg(quoted(newId));
    if (data.ScannedFileExists(newId))
        return QStringLiteral("A scanned application for the identifier %1 exists already: %2")
            .arg(quoted(newId), quoted(data.ScannedFileName(newId)));
    return QString();
}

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
        if (t.state() != DataSetState::Browse)
            t.cancel();
        talk.error(e.message());
        return false;
    }
    talk.inform(newId.isEmpty() ? QStringLiteral("Scanned Application Deleted")
                                : QStringLiteral("Scanned Application Moved"));
    t.refresh();
    return true;
}

bool saveApplicant(TMerrowindData& data, UserTalk& talk)
{
    TTable& t = data.ApplicantTable;
    if (!t.hasRecord())
        return false;
    try {
        editing(t);
        const QString oldId = t.fieldByName(kApplicantId).oldValue().toString();
        const QString newId = t.value(kApplicantId).toString();
        if (t.state() != DataSetState::Edit || oldId.isEmpty() || oldId == newId) {
            t.post();
            return true;
        }
        if (const QString fault = identifierChangeFault(data, newId); !fault.isEmpty()) {
            talk.error(fault + QStringLiteral("\n\nThe applicant keeps the identifier %1.").arg(quoted(oldId)));
            return false;
        }
        const QString oldDocument = data.ScannedFileExists(oldId) ? data.ScannedFileName(oldId) : QString();
        {
            EventScope scope(t.onWrite, {});
            t.onWrite = [&](TTable& table) {
                scope.runSaved(table);
                data.database().exec(QStringLiteral("UPDATE applications SET ApplicantID = ? WHERE ApplicantID = ?"),
                                     {newId, oldId});
            };
            t.post();
        }
        if (!oldDocument.isEmpty()) {
            const QString newDocument = data.ScannedFileName(newId);
            if (!QFile::rename(oldDocument, newDocument))
                talk.warn(QStringLiteral("The applicant %1 is now %2, but his scanned application %3 could not be "
                                         "renamed to %4.")
                              .arg(quoted(oldId), quoted(newId), quoted(oldDocument), quoted(newDocument)));
        }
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
    if (t.fieldByName(QLatin1String(f.expiry)).isNull())
        return;
    editing(t);
    t.setValue(QLatin1String(f.flag), true);
}

QDate datePreset(ApplicantDate which, const QDate& current, const TSystemInfo& settings, const QDate& today)
{
    if (current.isValid())
        return current;
    switch (which) {
    case ApplicantDate::RIFExpires:
        return today.addDays(settings.DefaultRIFDays);
    case ApplicantDate::NotRehireExpires:
        return today.addDays(settings.NotRehireDays);
    case ApplicantDate::PurgeDate:
    case ApplicantDate::DateLoaded:
        break;
    }
    return today;
}

} // namespace mw
