// The rules that run when records are edited, posted, deleted or filtered through
// the table components. Statements run through the queries bypass them.

#include "datastore/tablerules.h"
#include "datastore/adminrules.h"
#include "datastore/merrowinddata.h"
#include "datastore/settingsrights.h"
#include "shared/identifiers.h"
#include "shared/placeholders.h"

#include <QFile>
#include <QSqlQuery>

namespace mw {

namespace {

// The applicant identifier an edit changes: the old one and the new one.
std::optional<std::pair<QString, QString>> applicantIdChange(TTable& t)
{
    // Only an edit has an old identifier to compare with. An inserted applicant gives nothing
    // here, so his identifier is weighed by checkKeyField alone.
    if (t.state() != DataSetState::Edit)
        return std::nullopt;
    const TField id = t.fieldByName(QStringLiteral("ApplicantID"));
    const QString old = TTable::textOf(id.oldValue(), id.kind());
    const QString now = id.asString();
    // An empty old value (a record stored without an identifier) or an unchanged one is no change.
    // For example, old "A12" and now "A12" gives nothing, while old "A12" and now "B7" gives
    // {"A12", "B7"}.
    if (old.isEmpty() || old == now)
        return std::nullopt;
    return std::pair{old, now};
}

// Puts a backslash before each backslash, percent and underscore, so the text matches literally in
// a LIKE with ESCAPE '\'. For example, "50%_x" becomes "50\%\_x". The two extra reserved
// characters leave room for the wildcards that callers add around the result.
QString escapeLike(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// applicantPurgeDate puts this fixed day in place of a missing one so that the three days can be
// compared. Any valid day later than it wins over a missing day.
const QDate kZeroDay(1899, 12, 30);

// The identifier rule for a key field of the record being posted: a new value, or
// one the edit changed. A value stored before the rule (which no document lookup
// accepts) does not keep the record's other fields from being edited.
void checkKeyField(TTable& t, const char* field, const char* what)
{
    const TField f = t.fieldByName(QLatin1String(field));
    const QString value = f.asString();
    // In an edit, an unchanged value skips the rule. A record stored with a value the rule now
    // refuses can therefore still be saved with its other fields changed. On insert, every value
    // is checked.
    if (t.state() == DataSetState::Edit && value == TTable::textOf(f.oldValue(), f.kind()))
        return;
    checkIdentifierRule(QLatin1String(what), value);
}

// Gives the profile number the edit began from, or -1 when there was none. A stored text that is
// not a number gives 0, as QString::toInt does on failure.
int storedProfile(const TField& f)
{
    const QString old = TTable::textOf(f.oldValue(), f.kind());
    return old.isEmpty() ? -1 : old.toInt();
}

// Compares the old and current values as text through textOf, using the field's kind, not as
// QVariants.
bool changed(const TField& f) { return TTable::textOf(f.oldValue(), f.kind()) != TTable::textOf(f.value(), f.kind()); }

// Whether a requisition of the job posting group shows in the list of a restricted
// user with these groups. As the list's filter compares: the group as stored, his
// groups without blanks, both in upper case.
bool amongGroups(const QString& group, const QStringList& groups)
{
    // Only the stored group is upper-cased; it is not trimmed. Each of the user's groups is both
    // trimmed and upper-cased. So a user group " hr " matches a stored "HR", but a stored "HR "
    // matches none of his groups.
    const QString wanted = group.toUpper();
    for (const QString& g : groups)
        if (g.trimmed().toUpper() == wanted)
            return true;
    return false;
}

} // namespace

// Counts the users holding the profile. If the query gives no row, the count is 0.
qint64 profileHolders(Database& db, int securityId)
{
    QSqlQuery q = db.exec(QStringLiteral("SELECT COUNT(*) FROM users WHERE SecurityID = ?"), {securityId});
    return q.next() ? q.value(0).toLongLong() : 0;
}

// The acting user as the administrator rules weigh him: his identifier, his profile and his right
// to add users.
UserAdminContext userAdminContext(const TMerrowindData& data)
{
    return {data.LoginData.UserID, data.LoginData.SecurityID, data.SecurityData.CanAddUsers};
}

// Describes the record the user table is on, as stored. With no record, or while inserting, the
// result is returned as constructed, without stored being set.
StoredUser storedUser(TMerrowindData& data)
{
    TTable& t = data.UserSettingsTable;
    StoredUser s;
    if (!t.hasRecord() || t.state() == DataSetState::Insert)
        return s;
    s.stored = true;
    // In an edit, the values the edit began from (the record as stored).
    const TField id = t.fieldByName(QStringLiteral("UserID"));
    // Takes the old identifier, not the current one, so a user being renamed is judged as the user
    // he was.
    s.userId = TTable::textOf(id.oldValue(), id.kind());
    s.securityId = storedProfile(t.fieldByName(QStringLiteral("SecurityID")));
    // Also counts how many users hold profile 0, which goes to the rules together with the target.
    s.topProfileUsers = static_cast<int>(profileHolders(data.database(), 0));
    return s;
}

void checkIdentifierRule(const QString& what, const QString& value)
{
    // identifierFault gives empty text for an accepted value, and otherwise the reason. The reason
    // becomes the end of the message, for example "The requisition number "x" <reason>; the record
    // was not saved." The throw stops the post.
    const QString fault = identifierFault(value);
    if (!fault.isEmpty())
        throw DbError(
            QStringLiteral("The %1 \"%2\" %3; the record was not saved.").arg(what, printableText(value), fault));
}

QString firstAddress(const QString& list)
{
    // Returns the text before the first comma, or the whole text if there is no comma. For
    // example, "a@x,b@y" gives "a@x", and ",b@y" gives empty.
    const qsizetype comma = list.indexOf(QLatin1Char(','));
    return comma < 0 ? list : list.left(comma);
}

// Returns the latest of the three days. The purge day is taken only when it is strictly later than
// both expiry days. For example, purge 1 March, RIF 5 May and no rehire day gives 5 May. If only
// the purge day is valid, the purge day is returned.
std::optional<QDate> applicantPurgeDate(const QDate& purge, const QDate& rifExpires, const QDate& notRehireExpires)
{
    // An applicant without any of the three days keeps an empty purge date
    // rather than becoming due at once.
    if (!rifExpires.isValid() && !notRehireExpires.isValid() && !purge.isValid())
        return std::nullopt;
    // A missing day becomes kZeroDay, so it loses every comparison with a later valid day.
    const QDate r = rifExpires.isValid() ? rifExpires : kZeroDay;
    const QDate n = notRehireExpires.isValid() ? notRehireExpires : kZeroDay;
    const QDate p = purge.isValid() ? purge : kZeroDay;
    if (p > r && p > n)
        return p;
    // When the purge day is not the latest, the later of the two expiry days is returned. If they
    // are equal, the no-rehire day is returned, which is the same day.
    return r > n ? r : n;
}

// Returns the list after ReplacePlaceholder with ";" and ",", the separator that firstAddress
// splits on. The requisition rule writes the result back only when it differs.
QString requisitionAddressList(const QString& addresses)
{
    QString v = addresses;
    ReplacePlaceholder(v, QStringLiteral(";"), QStringLiteral(","));
    return v;
}

std::optional<ContactDelivery> departmentContactChange(const QString& contact, const QString& addresses, int maxFiles,
                                                       bool asEMail, bool asHTML, const ContactDelivery& remembered)
{
    // There is nothing to store when the requisition names no contact or has no address.
    if (addresses.isEmpty() || contact.isEmpty())
        return std::nullopt;
    const ContactDelivery now{firstAddress(addresses), maxFiles, asEMail, asHTML};
    // If the first address, the file limit and both flags compare equal to what the record held
    // before, nothing changed, so nothing is written.
    if (now == remembered)
        return std::nullopt;
    return now;
}

// Writes the contact's delivery only when departmentContactChange reports a change. It first
// updates the row keyed by the contact, then inserts a row if the update touched none. The result
// tells the caller whether anything was written, so it can refresh the list.
bool updateDepartmentContact(Database& db, const QString& contact, const QString& addresses, int maxFiles, bool asEMail,
                             bool asHTML, const ContactDelivery& remembered, const QDate& today)
{
    const std::optional<ContactDelivery> change =
        departmentContactChange(contact, addresses, maxFiles, asEMail, asHTML, remembered);
    if (!change)
        return false;
    const ContactDelivery& now = *change;
    const int changed = TQuery::run(db,
                                    QStringLiteral("UPDATE dept_contacts SET EMailAddress = ?, Updated = ?, "
                                                   "MaxFiles = ?, SendAsEMail = ?, SendAsHTML = ? "
                                                   "WHERE Contact = ?"),
                                    {now.address, today, now.maxFiles, now.asEMail, now.asHTML, contact});
    // TQuery::run reports the rows the update changed. Zero means this contact has no row yet, so
    // one is added with the same values.
    if (changed == 0)
        TQuery::run(db,
                    QStringLiteral("INSERT INTO dept_contacts (Contact, EMailAddress, Updated, MaxFiles, SendAsEMail, "
                                   "SendAsHTML) VALUES (?, ?, ?, ?, ?, ?)"),
                    {contact, now.address, today, now.maxFiles, now.asEMail, now.asHTML});
    return true;
}

QString WebDirName(const QString& webAddress)
{
    const qsizetype last = webAddress.lastIndexOf(QLatin1Char('/'));
    // With no slash, or only one at position 0 as in "/page.htm", there is no directory.
    if (last <= 0)
        return QString();
    const qsizetype before = webAddress.lastIndexOf(QLatin1Char('/'), last - 1);
    // A single slash further in, as in "a/b", has no slash before it, so there is no directory
    // either.
    if (before < 0)
        return QString();
    return webAddress.mid(before + 1, last - before - 1);
}

QString webAddressPathFault(const QString& webAddress)
{
    const QString address = webAddress.trimmed();
    QString path = address;
    if (const qsizetype scheme = address.indexOf(QStringLiteral("://")); scheme >= 0) {
        const qsizetype slash = address.indexOf(QLatin1Char('/'), scheme + 3);
        // With a scheme but no slash after the host, the path is empty. Splitting it gives one
        // empty segment, which is removed as the page, so no directory is checked.
        path = slash < 0 ? QString() : address.mid(slash);
    }
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    QStringList parts = path.split(QLatin1Char('/'));
    // split always returns at least one part, so there is always a last part to remove.
    parts.removeLast(); // the page
    for (const QString& dir : std::as_const(parts)) {
        if (dir.isEmpty())
            return QStringLiteral("has an empty directory");
        // Each segment is percent-decoded first, so "%2e%2e" counts as ".." and "a%2Fb" counts as
        // a name holding a separator.
        const QString plain = QString::fromUtf8(QByteArray::fromPercentEncoding(dir.toUtf8()));
        if (plain == QLatin1String("..") || plain == QLatin1String("."))
            return QStringLiteral("has a \"%1\" directory").arg(plain);
        if (plain.contains(QLatin1Char('/')) || plain.contains(QLatin1Char('\\')))
            return QStringLiteral("has a separator inside a directory name");
    }
    return QString();
}

QString webDirectoryKey(const QString& webAddress) { return WebDirName(webAddress.trimmed()).toLower(); }

// Returns the number of another requisition whose address uses the same directory, the lowest by
// ReqNumber, or empty. With no key, the trimmed, lower-cased addresses must be equal. With a key,
// the LIKE picks rows holding "/key/" anywhere, and the loop keeps only rows whose last directory
// is the key.
QString webDirectoryUser(Database& db, const QString& webAddress, const QString& reqNumber)
{
    const QString address = webAddress.trimmed();
    if (address.isEmpty())
        return QString();
    const QString key = webDirectoryKey(address);
    QString sql = QStringLiteral("SELECT ReqNumber, WebAddress FROM requisitions WHERE ");
    QVariantList binds;
    if (key.isEmpty()) {
        sql += QStringLiteral("LOWER(TRIM(WebAddress)) = ?");
        // The bound value is lower-cased to match LOWER(TRIM(WebAddress)). It is already trimmed.
        binds << address.toLower();
    } else {
        // The directory between two "/" somewhere in the address; the key decides.
        sql += QStringLiteral("LOWER(WebAddress) LIKE ? ESCAPE '\\'");
        binds << QStringLiteral("%/") + escapeLike(key) + QStringLiteral("/%");
    }
    // The requisition being saved excludes itself by its number. An empty number compares the
    // address with every requisition.
    if (!reqNumber.isEmpty()) {
        sql += QStringLiteral(" AND ReqNumber <> ?");
        binds << reqNumber;
    }
    sql += QStringLiteral(" ORDER BY ReqNumber");
    // The cached query is reused between calls, so finish releases its results once the loop has
    // read what it needs.
    QSqlQuery& q = db.execCached(sql, binds);
    QString other;
    // The loop stops at the first row that qualifies. With no key, every row the SQL returns
    // qualifies.
    while (other.isEmpty() && q.next())
        if (key.isEmpty() || webDirectoryKey(q.value(1).toString()) == key)
            other = q.value(0).toString();
    q.finish();
    return other;
}

// Called from the requisitions' onWrite with the record's current values. An empty address passes.
// A refused path, or a directory already used by another requisition, throws, and the write stops.
void checkWebAddressFree(Database& db, const QString& webAddress, const QString& reqNumber)
{
    const QString address = webAddress.trimmed();
    if (address.isEmpty())
        return;
    if (const QString fault = webAddressPathFault(address); !fault.isEmpty())
        throw DbError(
            QStringLiteral("The web address %1 cannot be used: its path %2.").arg(printableText(address), fault));
    if (const QString other = webDirectoryUser(db, address, reqNumber); !other.isEmpty())
        throw DbError(QStringLiteral("The web address %1 is already used by requisition %2.")
                          .arg(printableText(address), printableText(other)));
}

// True only for an exact entry in ReqNumberList.
bool TMerrowindData::InReqNumberList(const QString& reqNumber) const { return ReqNumberList.contains(reqNumber); }

// The column goes through upper(), and the pattern is bound with backslash as its escape. Callers
// upper-case their text and escape it with escapeLike before binding.
QString TMerrowindData::likeContains(const QString& column) const
{
    return upper(column) + QStringLiteral(" LIKE ? ESCAPE '\\'");
}

void TMerrowindData::installRules()
{
    // ---- users
    // A renamed user takes his list entries along, in the same transaction.
    UserSettingsTable.onWrite = [this](TTable& t) {
        // Only a rename in an edit matters. An inserted user has no list entries yet.
        if (t.state() != DataSetState::Edit)
            return;
        const TField userId = t.fieldByName(QStringLiteral("UserID"));
        const QString id = userId.asString();
        const QString old = TTable::textOf(userId.oldValue(), userId.kind());
        // The comparison is exact, so a change of letter case alone also rewrites the entries. The
        // WHERE finds them through the upper-cased old identifier.
        if (id == old)
            return;
        // The lists name users ignoring letter case, as the logon does.
        for (const char* list : {"notify_list", "restrict_list"})
            TQuery::run(m_db,
                        QStringLiteral("UPDATE %1 SET UserID = ? WHERE %2 = ?")
                            .arg(QLatin1String(list), upper(QStringLiteral("UserID"))),
                        {id, old.toUpper()});
    };
    // Who may change which user: the rules of the administrator's user list, for
    // every write of a logged-on user. Without a logon (the program's own set-up)
    // nobody is at work to be refused.
    UserSettingsTable.beforePost = [this](TTable& t) {
        // With no logon, the rules below are skipped entirely.
        if (LoginData.UserID.isEmpty())
            return;
        const UserAdminContext me = userAdminContext(*this);
        const StoredUser target = storedUser(*this);
        const TField id = t.fieldByName(QStringLiteral("UserID"));
        const TField profile = t.fieldByName(QStringLiteral("SecurityID"));
        // A null profile becomes -1, which is refused below as "no profile".
        const int newProfile = profile.isNull() ? -1 : profile.asInteger();
        QString why;
        // target is not stored when the table is inserting. A new user then needs a profile and
        // must pass the Insert rule for it.
        if (!target.stored) {
            why = newProfile < 0 ? QStringLiteral("A user needs a security profile.")
                                 : userActionRefusal(me, target, UserAction::Insert, newProfile);
        } else {
            // A user editing his own record (letter case ignored) passes without the administrator
            // rules, as long as every changed field is one that ownerMayChange allows. Any other
            // changed field sends the edit through the rules.
            bool ownFieldsOnly = target.userId.compare(me.userId, Qt::CaseInsensitive) == 0;
            for (const FieldDef& f : t.def().fields)
                if (!ownerMayChange(f.name) && changed(t.fieldByName(f.name)))
                    ownFieldsOnly = false;
            if (ownFieldsOnly)
                return;
            // The Edit rule comes first, then the identifier change, then the profile change. The
            // first refusal wins and the later checks are skipped.
            why = userActionRefusal(me, target, UserAction::Edit);
            if (why.isEmpty() && changed(id))
                why = userActionRefusal(me, target, UserAction::ChangeId);
            if (why.isEmpty() && changed(profile))
                why = newProfile < 0 ? QStringLiteral("A user needs a security profile.")
                                     : userActionRefusal(me, target, UserAction::ChangeProfile, newProfile);
        }
        if (!why.isEmpty())
            throw DbError(why);
    };
    UserSettingsTable.keyViolationText = [](TTable& t) {
        // Shown when the UserID is already taken; the current value is named.
        return QStringLiteral("There is a user %1 already.")
            .arg(printableText(t.value(QStringLiteral("UserID")).toString()));
    };
    UserSettingsTable.beforeDelete = [this](TTable& t) {
        // The rights are checked before any list entry is deleted, so a refused delete leaves the
        // lists as they were.
        const TField f = t.fieldByName(QStringLiteral("UserID"));
        if (!LoginData.UserID.isEmpty())
            if (const QString why = userActionRefusal(userAdminContext(*this), storedUser(*this), UserAction::Delete);
                !why.isEmpty())
                throw DbError(why);
        // A record without an identifier has no list entries to remove.
        if (f.isNull())
            return;
        // Upper-cased to match the upper() applied to the column in the WHERE, as in the rename
        // above.
        const QString id = f.asString().toUpper();
        for (const char* list : {"notify_list", "restrict_list"})
            TQuery::run(
                m_db,
                QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QLatin1String(list), upper(QStringLiteral("UserID"))),
                {id});
    };

    // ---- security profiles: only profile 0 changes them, never itself, nobody the
    // Supervisor flag; a profile that users hold stays.
    SecurityTable.beforePost = [this](TTable& t) {
        // Sets the sequence to the greatest of the largest stored SecurityID, its own last value
        // (0 if never used) and 1. For example, with stored numbers up to 7 and the sequence at 5,
        // it moves to 7 and the insert gets 8. This runs even without a logon.
        if (t.state() == DataSetState::Insert && m_db.dialect() == Dialect::PostgreSQL) {
            // A number is never given twice: the server's counter is moved past
            // numbers stored by hand (SQLite's counter follows them itself).
            QSqlQuery q = m_db.exec(QStringLiteral(
                "SELECT setval(s.seq, GREATEST((SELECT COALESCE(MAX(SecurityID), 0) FROM security_profiles), "
                "COALESCE(pg_sequence_last_value(s.seq), 0), 1)) "
                "FROM (SELECT pg_get_serial_sequence('security_profiles', 'securityid')::regclass AS seq) s"));
            // Only the side effect of setval is wanted; finish releases the result row.
            q.finish();
        }
        if (LoginData.UserID.isEmpty())
            return;
        const TField id = t.fieldByName(QStringLiteral("SecurityID"));
        const TField supervisor = t.fieldByName(QStringLiteral("Supervisor"));
        const bool inserting = t.state() == DataSetState::Insert;
        // An insert has no stored profile, so it is weighed with -1. An edit is weighed with the
        // number the record was stored under.
        QString why = profileActionRefusal(LoginData.SecurityID, inserting ? -1 : storedProfile(id),
                                           inserting ? ProfileAction::Insert : ProfileAction::Edit);
        // Setting the Supervisor flag on a new profile, or changing it on a stored one, also needs
        // the ChangeSupervisor rule.
        if (why.isEmpty() && (inserting ? supervisor.asBoolean() : changed(supervisor)))
            why = profileActionRefusal(LoginData.SecurityID, storedProfile(id), ProfileAction::ChangeSupervisor);
        // Renumbering a stored profile is refused regardless of the acting profile.
        if (why.isEmpty() && !inserting && changed(id))
            why = QStringLiteral("A security profile keeps its number.");
        if (!why.isEmpty())
            throw DbError(why);
    };
    SecurityTable.beforeDelete = [this](TTable& t) {
        if (LoginData.UserID.isEmpty())
            return;
        // The delete is weighed with how many users hold this profile, so the rules can refuse a
        // profile that is in use.
        const int id = t.fieldByName(QStringLiteral("SecurityID")).asInteger();
        if (const QString why =
                profileActionRefusal(LoginData.SecurityID, id, ProfileAction::Delete, profileHolders(m_db, id));
            !why.isEmpty())
            throw DbError(why);
    };

    // ---- general settings, groups, counters and lists: the rights of the General
    // settings window (and of Administrator Settings for a user's lists).
    SettingsTable.beforePost = [this](TTable& t) {
        if (LoginData.UserID.isEmpty())
            return;
        // On insert, every field counts as changed; in an edit, only the changed ones do. The
        // first field whose right is missing throws, so nothing is saved.
        for (const FieldDef& f : t.def().fields)
            if (t.state() == DataSetState::Insert || changed(t.fieldByName(f.name)))
                if (const QString why = settingChangeRefusal(SecurityData, f.name); !why.isEmpty())
                    throw DbError(why);
    };
    // Throws only for a logged-on user who lacks the right. The program's own set-up, with no
    // logon, is not refused.
    auto needs = [this](bool allowed, const QString& what) {
        if (!LoginData.UserID.isEmpty() && !allowed)
            throw DbError(QStringLiteral("Your security profile does not allow you to change %1.").arg(what));
    };
    // How many records other than the one being posted hold these values (the
    // values compared ignoring letter case).
    auto others = [this](TTable& t, const char* table, const QStringList& fields) {
        // Builds an AND of upper(field) = ? with trimmed, upper-cased values. In an edit whose
        // values are unchanged (ignoring case and blanks), the record itself is among those
        // counted, so one is subtracted. For example, editing group "HR" to "hr " counts 1 and
        // gives 0. Renaming it to "IT" while "IT" exists gives 1.
        QStringList where;
        QVariantList binds;
        bool same = t.state() == DataSetState::Edit;
        for (const QString& f : fields) {
            const TField v = t.fieldByName(f);
            where << upper(f) + QStringLiteral(" = ?");
            binds << v.asString().trimmed().toUpper();
            same =
                same &&
                TTable::textOf(v.oldValue(), v.kind()).trimmed().compare(v.asString().trimmed(), Qt::CaseInsensitive) ==
                    0;
        }
        QSqlQuery q = m_db.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                                    .arg(QLatin1String(table), where.join(QStringLiteral(" AND "))),
                                binds);
        const qint64 n = q.next() ? q.value(0).toLongLong() : 0;
        return same ? n - 1 : n;
    };
    JobPostingIDTable.beforePost = [this, needs, others](TTable& t) {
        needs(SecurityData.CanChangeSystem, QStringLiteral("the job posting groups"));
        // An ID of blanks only counts as empty.
        const QString id = t.fieldByName(QStringLiteral("JobPostingID")).asString().trimmed();
        if (id.isEmpty())
            throw DbError(QStringLiteral("A job posting group needs a Job Posting ID; the group was not saved."));
        // Any other group with the same ID, ignoring case and blanks, refuses the post.
        if (others(t, "job_postings", {QStringLiteral("JobPostingID")}) > 0)
            throw DbError(QStringLiteral("The Job Posting ID \"%1\" is already used; the group was not saved.")
                              .arg(printableText(id)));
    };
    IDTable.beforePost = [this, needs](TTable&) {
        needs(SecurityData.CanChangeSystem, QStringLiteral("the start numbers"));
    };
    auto notifyRight = [this, needs](TTable&) {
        // Any one of the three rights is enough for the notify list.
        needs(SecurityData.CanChangeSystem || SecurityData.CanChangeGeneral || SecurityData.CanAddUsers,
              QStringLiteral("the notify list"));
    };
    NotifyTable.beforePost = [notifyRight, others](TTable& t) {
        notifyRight(t);
        // Both parts of the entry are required before the duplicate count, whose WHERE binds them.
        if (t.fieldByName(QStringLiteral("UserID")).isNull() || t.fieldByName(QStringLiteral("JobPostingID")).isNull())
            throw DbError(
                QStringLiteral("A notify list entry needs a user and a job posting group; it was not saved."));
        // The pair is compared ignoring case and blanks. An edit that keeps its own pair does not
        // count itself.
        if (others(t, "notify_list", {QStringLiteral("UserID"), QStringLiteral("JobPostingID")}) > 0)
            throw DbError(QStringLiteral("That user is already on the notify list of that group; the entry was not "
                                         "saved."));
    };
    // Deleting a notify entry needs the same rights as saving one.
    NotifyTable.beforeDelete = notifyRight;
    auto restrictRight = [this, needs](TTable&) {
        // The restrict lists need the right to add users, both to save and to delete an entry.
        needs(SecurityData.CanAddUsers, QStringLiteral("the restrict lists"));
    };
    RestrictTable.beforePost = restrictRight;
    RestrictTable.beforeDelete = restrictRight;

    // ---- job posting groups
    JobPostingIDTable.keyViolationText = [](TTable& t) {
        // Shown when the JobPostingID is already taken; the current value is named.
        return QStringLiteral("There is a job posting group %1 already.")
            .arg(printableText(t.value(QStringLiteral("JobPostingID")).toString()));
    };
    JobPostingIDTable.onWrite = [this](TTable& t) {
        const TField posting = t.fieldByName(QStringLiteral("JobPostingID"));
        const QString old = TTable::textOf(posting.oldValue(), posting.kind());
        // Only an edit of a group stored with an ID has entries to carry along.
        if (t.state() != DataSetState::Edit || old.isEmpty())
            return;
        const QString id = posting.asString();
        if (id == old)
            return;
        // Unlike the user rename, these match the old ID exactly, without upper().
        TQuery::run(m_db, QStringLiteral("UPDATE notify_list SET JobPostingID = ? WHERE JobPostingID = ?"), {id, old});
        TQuery::run(m_db, QStringLiteral("UPDATE restrict_list SET JobPostingID = ? WHERE JobPostingID = ?"),
                    {id, old});
    };
    JobPostingIDTable.beforeDelete = [this, needs](TTable& t) {
        needs(SecurityData.CanChangeSystem, QStringLiteral("the job posting groups"));
        // The right is checked first. A group without an ID then has no entries to delete.
        const TField f = t.fieldByName(QStringLiteral("JobPostingID"));
        if (f.isNull())
            return;
        const QString id = f.asString();
        TQuery::run(m_db, QStringLiteral("DELETE FROM notify_list WHERE JobPostingID = ?"), {id});
        TQuery::run(m_db, QStringLiteral("DELETE FROM restrict_list WHERE JobPostingID = ?"), {id});
    };

    // ---- applicants
    // A changed identifier is the applicant's new key: it must be free, of no one's
    // document, and it is carried into his applications in the same unit, and his
    // document is renamed after it, whichever way the record is posted.
    ApplicantTable.beforePost = [this](TTable& t) {
        // The identifier change is tested first, and its message names the identifier the
        // applicant keeps. Only then does the general rule weigh the new value.
        if (const auto change = applicantIdChange(t)) {
            if (const QString fault = ApplicantIdChangeFault(change->second); !fault.isEmpty())
                throw DbError(
                    fault +
                    QStringLiteral("\n\nThe applicant keeps the identifier %1.").arg(printableText(change->first)));
        }
        checkKeyField(t, "ApplicantID", "applicant identifier");
        // Every post, insert or edit, is stamped with the logged-on user and today.
        t.fieldByName(QStringLiteral("ModifiedBy")).setValue(LoginData.UserID);
        t.fieldByName(QStringLiteral("ModifiedDate")).setValue(today());
        TField purge = t.fieldByName(QStringLiteral("PurgeDate"));
        // A null purge day counts as missing. For example, a null purge day with RIF 1 June gives
        // 1 June.
        const std::optional<QDate> day = applicantPurgeDate(purge.isNull() ? QDate() : purge.asDate(),
                                                            t.fieldByName(QStringLiteral("RIFExpires")).asDate(),
                                                            t.fieldByName(QStringLiteral("NotRehireExpires")).asDate());
        // With no day at all, the purge field is left as it is. Otherwise it is set only when it
        // differs from the derived day.
        if (day && (purge.isNull() || purge.asDate() != *day))
            purge.setValue(*day);
    };

    ApplicantTable.onWrite = [this](TTable& t) {
        // Cleared first, so a rename noted by an earlier write that never reached afterPost is not
        // performed now.
        m_renamedDocument.reset();
        if (const auto change = applicantIdChange(t)) {
            // The applications take the new identifier in the same write as the applicant.
            TQuery::run(m_db, QStringLiteral("UPDATE applications SET ApplicantID = ? WHERE ApplicantID = ?"),
                        {change->second, change->first});
            // Only an existing scanned document is noted. afterPost renames it once the record is
            // stored.
            if (ScannedFileExists(change->first))
                m_renamedDocument = change;
        }
    };
    ApplicantTable.afterPost = [this](TTable&) {
        // exchange empties the note, so a later post cannot repeat the rename.
        const auto change = std::exchange(m_renamedDocument, std::nullopt);
        if (!change)
            return;
        const QString from = ScannedFileName(change->first);
        const QString to = ScannedFileName(change->second);
        // If the rename fails, the error is thrown after the record is already stored, and the
        // message says so.
        if (!QFile::rename(from, to))
            throw DbError(QStringLiteral("The applicant %1 is now %2, but his scanned application %3 could not be "
                                         "renamed to %4.")
                              .arg(printableText(change->first), printableText(change->second), printableText(from),
                                   printableText(to)));
    };

    ApplicantTable.keyViolationText = [](TTable& t) {
        return QStringLiteral("Another applicant has the identifier %1.")
            .arg(printableText(t.value(QStringLiteral("ApplicantID")).toString()));
    };

    // ---- applications
    ApplicationTable.keyViolationText = [](TTable& t) {
        // Shown when the applicant already has an application for that requisition; both values
        // are named.
        return QStringLiteral("%1 has already applied for %2.")
            .arg(printableText(t.value(QStringLiteral("ApplicantID")).toString()),
                 printableText(t.value(QStringLiteral("ReqNumber")).toString()));
    };
    ApplicationTable.beforePost = [this](TTable& t) {
        // Both key fields follow the identifier rule, each checked only when new or changed.
        checkKeyField(t, "ApplicantID", "applicant identifier");
        checkKeyField(t, "ReqNumber", "requisition number");
        t.fieldByName(QStringLiteral("ModifiedBy")).setValue(LoginData.UserID);
        t.fieldByName(QStringLiteral("ModifiedDate")).setValue(today());
        // A null old value reads as false through toBool, so inserting an application already
        // reviewed or approved also stamps the approver.
        const TField reviewed = t.fieldByName(QStringLiteral("Reviewed"));
        const TField approved = t.fieldByName(QStringLiteral("Approved"));
        // An inserted application starts from neither (empty counts as false).
        if (reviewed.asBoolean() != reviewed.oldValue().toBool() ||
            approved.asBoolean() != approved.oldValue().toBool()) {
            t.fieldByName(QStringLiteral("ApprovedBy")).setValue(LoginData.UserID);
            t.fieldByName(QStringLiteral("ApprovedDate")).setValue(today());
        }
    };

    // ---- requisitions
    RequestionTable.beforePost = [this](TTable& t) {
        checkKeyField(t, "ReqNumber", "requisition number");
        // A restricted user works with the requisitions of his own groups only, and
        // his list shows no other: one he saves, new or edited, belongs to one of
        // them, written as the list matches it.
        if (LoginData.Restricted) {
            // The group's text as typed is compared by amongGroups in the same way the requisition
            // list filter compares it.
            const QString group = t.fieldByName(QStringLiteral("JobPostingID")).asString();
            if (group.isEmpty())
                throw DbError(QStringLiteral(
                    "A requisition needs one of your job posting groups; the requisition was not saved."));
            if (!amongGroups(group, PermittedGroups))
                throw DbError(QStringLiteral("The job posting group \"%1\" is not one of your groups; the requisition "
                                             "was not saved.")
                                  .arg(printableText(group)));
        }
        // A null address list is left null. Otherwise it is written back only when
        // ReplacePlaceholder changed it.
        TField mail = t.fieldByName(QStringLiteral("EMailAddress"));
        if (!mail.isNull()) {
            const QString v = requisitionAddressList(mail.asString());
            if (v != mail.asString())
                mail.setValue(v);
        }
        t.fieldByName(QStringLiteral("ModifiedBy")).setValue(LoginData.UserID);
        t.fieldByName(QStringLiteral("ModifiedDate")).setValue(today());
    };
    // A web address names one requisition's directory on the web server: two
    // requisitions under one address would show each other's documents. And a
    // requisition's applications go by its number: a new number carries them
    // along, so that they change with the record or not at all.
    RequestionTable.keyViolationText = [](TTable& t) {
        // Shown when the ReqNumber is already taken; the current value is named.
        return QStringLiteral("There is a requisition %1 already.")
            .arg(printableText(t.value(QStringLiteral("ReqNumber")).toString()));
    };
    RequestionTable.onWrite = [this](TTable& t) {
        const TField number = t.fieldByName(QStringLiteral("ReqNumber"));
        // The web address is checked on every write, insert or edit, excluding the requisition's
        // current number.
        checkWebAddressFree(m_db, t.fieldByName(QStringLiteral("WebAddress")).asString(), number.asString());
        const QString oldNumber = TTable::textOf(number.oldValue(), number.kind());
        const QString newNumber = number.asString();
        // Only an edit that changes a number the record was stored under carries applications
        // along.
        if (t.state() != DataSetState::Edit || oldNumber.isEmpty() || newNumber == oldNumber)
            return;
        // Applications stored under the new number without a requisition of it: an
        // applicant's application carried along would be his second there.
        QSqlQuery q =
            m_db.exec(QStringLiteral("SELECT COUNT(*) FROM applications WHERE ReqNumber = ? AND ApplicantID IN "
                                     "(SELECT ApplicantID FROM applications WHERE ReqNumber = ?)"),
                      {newNumber, oldNumber});
        // Counts applications under the new number whose applicant also applied under the old one.
        // For example, if applicant A has applications under both 100 (old) and 200 (new), the
        // count is 1 and the save is refused. Carrying his application along would give him a
        // second one under 200.
        const bool clash = q.next() && q.value(0).toLongLong() > 0;
        q.finish();
        if (clash)
            throw DbError(QStringLiteral("Applications of the same applicants are already stored under the "
                                         "requisition number \"%1\"; the requisition was not saved.")
                              .arg(printableText(newNumber)));
        // The applications take the new number in the same write as the requisition.
        TQuery::run(m_db, QStringLiteral("UPDATE applications SET ReqNumber = ? WHERE ReqNumber = ?"),
                    {newNumber, oldNumber});
    };
    RequestionTable.afterPost = [this](TTable& t) {
        const TField asEMail = t.fieldByName(QStringLiteral("SendAsEMail"));
        // A null SendAsEMail counts as true, as it does in deliveryBefore, so the two sides
        // compare alike.
        const bool written = updateDepartmentContact(
            m_db, t.fieldByName(QStringLiteral("Contact")).asString(),
            t.fieldByName(QStringLiteral("EMailAddress")).asString(),
            t.fieldByName(QStringLiteral("MaxFiles")).asInteger(), asEMail.isNull() ? true : asEMail.asBoolean(),
            t.fieldByName(QStringLiteral("SendAsHTML")).asBoolean(), deliveryBefore(t), today());
        // The e-mail list is reloaded only when it is open and browsing, so a record being edited
        // there is not reloaded.
        if (written && EMailTable.active() && EMailTable.state() == DataSetState::Browse)
            EMailTable.refresh();
    };
}

ContactDelivery TMerrowindData::deliveryBefore(TTable& requisitions)
{
    // A requisition inserted starts from nothing: an empty address, no limit, by e-mail.
    auto old = [&](const char* name) { return requisitions.fieldByName(QLatin1String(name)).oldValue(); };
    // A null SendAsEMail counts as true, and a null MaxFiles gives 0 through toInt.
    const QVariant asEMail = old("SendAsEMail");
    return {firstAddress(old("EMailAddress").toString()), old("MaxFiles").toInt(),
            asEMail.isNull() ? true : asEMail.toBool(), old("SendAsHTML").toBool()};
}

SqlFilter TMerrowindData::applicantFilter()
{
    // Writes the upper-cased text back into ApplicantSearchText, not only into the pattern.
    ApplicantSearchText = ApplicantSearchText.toUpper();
    if (ApplicantSearchText.isEmpty())
        return SqlFilter::none();
    const QString pattern = QLatin1Char('%') + escapeLike(ApplicantSearchText) + QLatin1Char('%');
    SqlFilter f;
    QStringList ors;
    const std::pair<bool, const char*> fields[] = {
        {SearchInName, "t.Name"}, {SearchInID, "t.ApplicantID"}, {SearchInSSN, "t.Soc"}, {SearchInPhone, "t.Phone"}};
    // Each chosen field adds one upper(column) LIKE '%text%' condition and one bind. The
    // conditions are joined with OR.
    for (const auto& [on, column] : fields) {
        if (!on)
            continue;
        ors << likeContains(QLatin1String(column));
        f.binds << pattern;
    }
    if (ors.isEmpty())
        return SqlFilter::none();
    f.where = ors.join(QStringLiteral(" OR "));
    // A search for a rare value of one field: let the field's trigram index pick the
    // candidates, and the condition above decide. A common one is quicker found in
    // key order.
    QString index;
    QString column;
    // The index is used only for a search in one field with at least three characters. Names use
    // their own index. The other three fields share one index, with the column named in the
    // phrase.
    if (ors.size() == 1 && ApplicantSearchText.size() >= 3) {
        if (SearchInName && m_nameIndex)
            index = QStringLiteral("applicant_names");
        else if (m_numberIndex && !SearchInName) {
            index = QStringLiteral("applicant_numbers");
            column = SearchInID    ? QStringLiteral("ApplicantID ")
                     : SearchInSSN ? QStringLiteral("Soc ")
                                   : QStringLiteral("Phone ");
        }
    }
    if (!index.isEmpty()) {
        // Inner quotes are doubled and the whole text is quoted, so it is matched as one phrase
        // rather than read as operators. For example, AB"C becomes "AB""C".
        QString phrase = ApplicantSearchText;
        phrase.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        phrase = QLatin1Char('"') + phrase + QLatin1Char('"');
        if (!column.isEmpty())
            phrase = column + QStringLiteral(": ") + phrase;
        // Counting stops at rare through LIMIT. At rare or more matches, the plain condition is
        // used to find rows.
        constexpr int rare = 2000;
        QSqlQuery& q = m_db.execCached(
            QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM %1 WHERE %1 MATCH ? LIMIT ?) c").arg(index),
            {phrase, rare});
        // With no row returned, the search counts as common.
        const int candidates = q.next() ? q.value(0).toInt() : rare;
        q.finish();
        // The index condition comes before the original one, so its phrase is bound first. That is
        // why it is prepended to the binds.
        const QString indexed =
            QStringLiteral("t.rid IN (SELECT rowid FROM %1 WHERE %1 MATCH ?) AND ").arg(index) + f.where;
        QVariantList indexedBinds = f.binds;
        indexedBinds.prepend(phrase);
        // Counting goes through the index whatever the value: it reads no more than the matches.
        f.countWhere = indexed;
        f.countBinds = indexedBinds;
        // Only fewer than rare candidates make the rows themselves go through the index.
        if (candidates < rare) {
            f.where = indexed;
            f.binds = indexedBinds;
        }
    }
    return f;
}

SqlFilter TMerrowindData::applicationFilter()
{
    // A null Reviewed counts as not reviewed, the same as 0.
    const QString notReviewed = QStringLiteral("(t.Reviewed IS NULL OR t.Reviewed = 0)");
    const QString inList = QStringLiteral("t.ReqNumber IN (SELECT v FROM mw_reqlist)");
    SqlFilter f;
    // The cases are tried in order: one applicant's activity, then a requisition number, then
    // unreviewed only, then the search text. The first that applies decides the whole filter.
    if (!ActivityApplicantID.isEmpty()) {
        f.where = QStringLiteral("t.ApplicantID = ?");
        f.binds << ActivityApplicantID;
        if (LoginData.Restricted) {
            // mw_reqlist is filled from ReqNumberList before the condition that selects from it is
            // used.
            fillTempList(QStringLiteral("mw_reqlist"), ReqNumberList);
            f.where += QStringLiteral(" AND ") + inList;
        }
        return f;
    }
    if (!ReqNumberFilter.isEmpty()) {
        // Exactly the requisition: 123 is not 0123 or 1234.
        f.where = QStringLiteral("t.ReqNumber = ?");
        f.binds << ReqNumberFilter;
        if (UnreviewedOnly)
            f.where += QStringLiteral(" AND ") + notReviewed;
        return f;
    }
    if (UnreviewedOnly) {
        f.where = notReviewed;
        // A group's requisitions; a restricted user's own ones when he chose none.
        if (!ReviewPostingGroup.isEmpty() || LoginData.Restricted) {
            fillTempList(QStringLiteral("mw_reqlist"), ReqNumberList);
            f.where += QStringLiteral(" AND ") + inList;
        }
        return f;
    }
    if (ApplicantSearchText.isEmpty())
        return SqlFilter::none();
    f.where = likeContains(QStringLiteral("t.ApplicantID"));
    // The search text is bound as it stands in ApplicantSearchText, surrounded by wildcards and
    // escaped.
    f.binds << QLatin1Char('%') + escapeLike(ApplicantSearchText) + QLatin1Char('%');
    if (LoginData.Restricted) {
        fillTempList(QStringLiteral("mw_reqlist"), ReqNumberList);
        f.where += QStringLiteral(" AND ") + inList;
    }
    return f;
}

SqlFilter TMerrowindData::requisitionFilter()
{
    SqlFilter f;
    QStringList ors;
    if (!PostingGroupFilter.isEmpty()) {
        ors << upper(QStringLiteral("t.JobPostingID")) + QStringLiteral(" LIKE ? ESCAPE '\\'");
        // The group works as a prefix: "hr" binds "HR%".
        f.binds << escapeLike(PostingGroupFilter.toUpper()) + QLatin1Char('%');
    }
    if (!ReqNumberFilter.isEmpty()) {
        ors << QStringLiteral("t.ReqNumber = ?");
        f.binds << ReqNumberFilter;
    }
    // The parentheses keep the restricted user's AND applying to both alternatives.
    if (!ors.isEmpty())
        f.where = QLatin1Char('(') + ors.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    // A restricted user sees the requisitions of his own groups only, whatever the
    // group typed or chosen (a prefix may cover groups that are not his).
    if (LoginData.Restricted) {
        QStringList marks;
        for (const QString& g : PermittedGroups) {
            marks << QStringLiteral("?");
            // Each group is trimmed and upper-cased to match upper(t.JobPostingID).
            f.binds << g.trimmed().toUpper();
        }
        // An empty group list cannot form IN (), so "1 = 0" shows nothing.
        const QString mine = marks.isEmpty() ? QStringLiteral("1 = 0")
                                             : upper(QStringLiteral("t.JobPostingID")) + QStringLiteral(" IN (") +
                                                   marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        f.where = f.where.isEmpty() ? mine : f.where + QStringLiteral(" AND ") + mine;
    }
    // With no condition at all, the table is shown unfiltered.
    if (f.where.isEmpty())
        return SqlFilter::none();
    return f;
}

void TMerrowindData::installFilters()
{
    UserSettingsTable.setFilterProvider([this] {
        SqlFilter f;
        // One user is matched by identifier, ignoring letter case. Otherwise every user is listed
        // except holders of profile 0.
        if (!UserIDFilter.isEmpty()) {
            f.where = upper(QStringLiteral("t.UserID")) + QStringLiteral(" = ?");
            f.binds << UserIDFilter.toUpper();
        } else {
            f.where = QStringLiteral("t.SecurityID <> 0");
        }
        return f;
    });
    JobPostingIDTable.setFilterProvider([this] {
        // Only a restricted user's group list is limited, to his groups as PermittedGroupsSQL
        // writes them.
        if (!LoginData.Restricted)
            return SqlFilter::none();
        SqlFilter f;
        const SqlList list = PermittedGroupsSQL();
        f.where = QStringLiteral("t.JobPostingID IN ") + list.sql;
        f.binds = list.binds;
        return f;
    });
    ApplicantTable.setFilterProvider([this] { return applicantFilter(); });
    ApplicationTable.setFilterProvider([this] { return applicationFilter(); });
    RequestionTable.setFilterProvider([this] { return requisitionFilter(); });
    // The notify and restrict lists share one filter: the entries of one user, ignoring letter
    // case.
    auto listUser = [this] {
        if (ListUserFilter.isEmpty())
            return SqlFilter::none();
        SqlFilter f;
        f.where = upper(QStringLiteral("t.UserID")) + QStringLiteral(" = ?");
        f.binds << ListUserFilter.toUpper();
        return f;
    };
    NotifyTable.setFilterProvider(listUser);
    RestrictTable.setFilterProvider(listUser);
    // Profile 0 is never listed among the security profiles.
    SecurityTable.setFilterProvider([] {
        SqlFilter f;
        f.where = QStringLiteral("t.SecurityID <> 0");
        return f;
    });
}

} // namespace mw
