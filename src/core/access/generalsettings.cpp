/*
 * Checks and stores what the General settings window holds. generalSettingsFault walks the
 * settings record's typed numbers, the import layout's Start and Length fields and the two
 * security codes. It then checks the user's right to change the start numbers and the counters'
 * text, and returns the first fault. saveGeneralSettings puts the record into editing and runs
 * those checks. It then sets colours and passwords, and posts the record and writes changed
 * counters inside one Transaction, refreshing the record when the database throws.
 * readStartNumbers and writeCounter read and write the id_counters table.
 */
#include "access/generalsettings.h"

#include "datastore/merrowinddata.h"
#include "datastore/settingsrights.h"
#include "shared/usertalk.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace mw {

namespace {

// One typed number of the settings record: its column, the caption a fault names it by, and the
// largest value allowed; the smallest is always 0.
struct NumberRule
{
    const char* field;
    const char* caption; // as the window labels it
    int maximum;
};

// Every number of the settings record a user types, with its range.
const NumberRule kNumbers[] = {
    {"Port", "Port (E-Mail Settings)", 65535},
    {"FTPPort", "Port (FTP)", 65535},
    {"SMTPTimeout", "Time-out (E-Mail Settings)", 3600},
    {"FTPTimeout", "Time-out (FTP)", 3600},
    {"PurgeDays", "Purge Days", 100000},
    {"LinesToSkip", "Lines to Skip", 1000000},
    {"DefaultRIFDays", "Default RIF Days", 100000},
    {"NotRehireDays", "Default Not Rehire Days", 100000},
};

// Empty text gets its own message. Otherwise the text must parse as a 64-bit whole number from 0
// to maximum, so "70000" for Port or "12a" is refused, and a very long number cannot wrap into
// range.
QString numberFault(const QString& caption, const QString& text, int maximum)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (text.trimmed().isEmpty())
        return QStringLiteral("\"%1\" is empty: type a whole number from 0 to %2.").arg(caption).arg(maximum);
    if (!ok || n < 0 || n > maximum)
        return QStringLiteral("\"%1\" must be a whole number from 0 to %2.").arg(caption).arg(maximum);
    return QString();
}

// The pattern refuses signs and spaces that toLongLong would accept. The length test counts
// leading zeros, so "0000000001" is refused for 9 digits, while "000" fails the value test.
QString counterFault(const QString& caption, const QString& text, int digits)
{
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("\"%1\" is empty: type a number of up to %2 digits.").arg(caption).arg(digits);
    if (!digitsOnly.match(t).hasMatch() || t.size() > digits || t.toLongLong() < 1)
        return QStringLiteral("\"%1\" must be a number from 1 with up to %2 digits.").arg(caption).arg(digits);
    return QString();
}

// Values are compared as numbers, so typing "07" over a shown "7" writes nothing, while an empty
// shown value always writes. The UPDATE has no WHERE, so every row of id_counters gets the number.
// toInt suffices because counterFault allows at most 9 digits.
void writeCounter(Database& db, const char* column, const QString& shown, const QString& typed)
{
    if (typed.trimmed().toLongLong() == shown.trimmed().toLongLong() && !shown.trimmed().isEmpty())
        return;
    db.exec(QStringLiteral("UPDATE id_counters SET %1 = ?").arg(QLatin1String(column)), {typed.trimmed().toInt()});
}

} // namespace

StartNumbers readStartNumbers(Database& db)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT AppStart, ReqStart FROM id_counters"));
    StartNumbers n;
    if (q.next()) {
        // A NULL counter reads as empty, which counterFault refuses, so saving needs a number
        // typed there; with no row both stay empty.
        n.applicant = q.isNull(0) ? QString() : QString::number(q.value(0).toLongLong());
        n.requisition = q.isNull(1) ? QString() : QString::number(q.value(1).toLongLong());
    }
    return n;
}

QString generalSettingsFault(TMerrowindData& data, const GeneralSettingsEdit& edit)
{
    TTable& t = data.SettingsTable;
    for (const NumberRule& r : kNumbers) {
        const TField f = t.fieldByName(QLatin1String(r.field));
        // Fields are read by name, so a rule whose column is NULL is skipped rather than refused.
        if (f.isNull())
            continue; // not set: the program's default
        if (const QString why = numberFault(QLatin1String(r.caption), f.asString(), r.maximum); !why.isEmpty())
            return why;
    }
    // Every field whose name ends in Start or Length counts as an import layout value, from 0 to
    // 100000.
    for (const FieldDef& f : t.def().fields) {
        if (!f.name.endsWith(QLatin1String("Start")) && !f.name.endsWith(QLatin1String("Length")))
            continue;
        const TField v = t.fieldByName(f.name);
        if (!v.isNull() && (v.asInteger() < 0 || v.asInteger() > 100000))
            return QStringLiteral("The import layout value %1 must be a whole number from 0 to 100000.").arg(f.name);
    }
    for (const char* security : {"SMTPSecurity", "FTPSecurity"}) {
        const TField v = t.fieldByName(QLatin1String(security));
        if (!v.isNull() && (v.asInteger() < 0 || v.asInteger() > 2))
            return QStringLiteral("%1 must be 0, 1 or 2.").arg(QLatin1String(security));
    }
    const TSecurityData& rights = data.SecurityData;
    const bool countersChanged =
        edit.typed.applicant != edit.shown.applicant || edit.typed.requisition != edit.shown.requisition;
    // Counters are compared here as text, so retyping "7" as "07" counts as a change and needs the
    // right. The right is checked before the counters' text, so such a user hears about the right
    // first.
    if (countersChanged && !rights.CanChangeSystem)
        return QStringLiteral("Your security profile does not allow you to change the start numbers.");
    if (const QString why = counterFault(QStringLiteral("Applicant Start Number"), edit.typed.applicant, 9);
        !why.isEmpty())
        return why;
    if (const QString why = counterFault(QStringLiteral("Requisition Start Number"), edit.typed.requisition, 6);
        !why.isEmpty())
        return why;
    return QString();
}

bool passwordStored(TMerrowindData& data, const QString& field)
{
    TTable& t = data.SettingsTable;
    // False when there is no settings record at all.
    return t.hasRecord() && !t.fieldByName(field).isNull();
}

bool saveGeneralSettings(TMerrowindData& data, UserTalk& talk, const GeneralSettingsEdit& edit)
{
    TTable& t = data.SettingsTable;
    Database& db = data.database();
    try {
        if (!t.active())
            t.open();
        // Only a record in browsing is put into editing, so edits the window already made are
        // kept.
        if (t.state() == DataSetState::Browse)
            t.edit();
        // Checked after edit() so the faults read the edited values; a refusal returns with the
        // record still in editing.
        if (const QString why = generalSettingsFault(data, edit); !why.isEmpty()) {
            talk.error(why);
            return false;
        }
        // Stores a colour only when one was chosen and it differs from the stored one or none is
        // stored, so an untouched swatch leaves the field alone.
        const auto setIfChanged = [&t](const char* field, const std::optional<int>& chosen) {
            if (!chosen)
                return;
            const TField f = t.fieldByName(QLatin1String(field));
            if (f.isNull() || f.asInteger() != *chosen)
                t.setValue(QLatin1String(field), *chosen);
        };
        setIfChanged("VetColor", edit.vetColor);
        setIfChanged("RIFColor", edit.rifColor);
        setIfChanged("NotRehireColor", edit.notRehireColor);
        for (auto [field, password] :
             {std::pair{"SMTPPassword", &edit.smtpPassword}, std::pair{"FTPPassword", &edit.ftpPassword}}) {
            // A typed password wins over clear; with neither, the stored password stays.
            if (!password->typed.isEmpty())
                t.setValue(QLatin1String(field), password->typed);
            else if (password->clear)
                t.setValue(QLatin1String(field), QVariant());
        }
        // The record is posted first and the counters written after it, all before the commit, so
        // a failure writing a counter still reaches the catch with the record in browsing.
        Transaction tx(db);
        t.post();
        writeCounter(db, "AppStart", edit.shown.applicant, edit.typed.applicant);
        writeCounter(db, "ReqStart", edit.shown.requisition, edit.typed.requisition);
        tx.commit();
        return true;
    } catch (const DbError& e) {
        // A post that went through inside the unit was undone with it: read the
        // record as stored again.
        if (t.state() == DataSetState::Browse)
            t.refresh();
        talk.error(QStringLiteral("The settings were not saved; nothing was changed.\n\n%1").arg(e.message()));
    }
    return false;
}

} // namespace mw
