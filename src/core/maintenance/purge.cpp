/*
 * Carries out purging and deletion. It deletes applicants past their purge date along with their
 * old scanned documents, deletes applications that lost their requisition or applicant, marks old
 * requisitions and mails each posting group, deletes marked requisitions with their web
 * directories, and removes filled requisitions from the web. Large deletes and updates go through
 * slicedStatement, which walks a table's rid range in slices sized to their timing and yields to
 * waiting writers between them. PurgeDelete holds the counts and kept lists each run fills, an
 * FtpPublisher made on first use, and a stop state that stopRequested latches from either Cancel
 * source. Each menu command asks first, runs one PurgeDelete method under runOperation, and builds
 * the results text from its fields.
 */
#include "maintenance/purge.h"

#include "datastore/merrowinddata.h"
#include "mail/mailsend.h"
#include "shared/documentlisting.h"
#include "shared/identifiers.h"
#include "shared/usertalk.h"
#include "web/ftppublisher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mw {

namespace {

const QString kBreak = QStringLiteral("\n");
// Appended to the Mark Old Requisitions results when stopped, because the marks already made are
// not undone.
const QString kCancelledMarking =
    QStringLiteral("Cancelled: the requisitions marked so far stay marked and their groups were told; run it again "
                   "to mark the rest.");

// Dates are bound as ISO text, so text comparisons with stored dates order them by day.
QString iso(const QDate& d) { return d.toString(Qt::ISODate); }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What was not done: its count, and when there is any the results box's lines
// naming it after a blank line, the count then the first twenty.
void notDone(OperationResult& r, const QString& label, const QStringList& lines)
{
    // No entries gives only a zero count. Otherwise a blank line, the count, at most twenty names,
    // and "..." when there are more. Example: 23 lines give the count 23, twenty names, then
    // "...".
    if (lines.isEmpty()) {
        r.count(label, 0);
        return;
    }
    r.text += kBreak;
    r.countLine(label, lines.size());
    for (const QString& l : lines.mid(0, 20))
        r.text += kBreak + l;
    if (lines.size() > 20)
        r.text += kBreak + QStringLiteral("...");
}

// Runs sql over table a slice of row ids at a time; the statement's values are
// setBinds, then the slice's bounds, then whereBinds. Slices are sized so that each
// statement takes a quarter of a second or so (fewer commits rewrite fewer index
// pages); after each, copies waiting to write get in. stop is asked
// between slices.
qint64 slicedStatement(Database& db, UserTalk& talk, const QString& table, const QString& sql,
                       const QVariantList& setBinds, const QVariantList& whereBinds, const std::function<bool()>& stop)
{
    QSqlQuery range = db.exec(QStringLiteral("SELECT MIN(rid), MAX(rid) FROM ") + table);
    // An empty table gives a NULL MIN, and nothing runs.
    if (!range.next() || range.value(0).isNull())
        return 0;
    // One below the smallest rid, because each slice is rid > from AND rid <= upTo. Example: MIN 1
    // gives from 0 and a first slice (0, 20000].
    const qint64 first = range.value(0).toLongLong() - 1;
    const qint64 last = range.value(1).toLongLong();
    range.finish();
    qint64 from = first;
    qint64 width = 20000;
    qint64 changed = 0;
    QElapsedTimer timer;
    while (from < last) {
        // stop is asked only between slices, so a slice once started finishes.
        if (stop())
            break;
        const qint64 upTo = std::min(last, from + width);
        QVariantList binds = setBinds;
        binds << from << upTo;
        binds += whereBinds;
        timer.start();
        QSqlQuery& q = db.execCached(sql, binds);
        // Qt gives -1 when the affected rows cannot be told; that counts as 0.
        changed += std::max(0, q.numRowsAffected());
        q.finish();
        const qint64 ms = timer.elapsed();
        // Under 150 ms the width doubles, up to 2,000,000 rids; over 500 ms it halves, down to
        // 500. Example: a 20000-rid slice taking 600 ms makes the next one 10000 wide.
        if (ms < 150 && width < 2000000)
            width *= 2;
        else if (ms > 500 && width > 500)
            width /= 2;
        from = upTo;
        // A copy waiting to write gets in before the next slice takes the lock again.
        db.yieldToWaiting();
        // Progress is the rid distance covered, not the rows changed.
        talk.progress(from - first, last - first);
    }
    return changed;
}

// Shows the purge window for as long as it lives, hides it however the work ends.
class ViewScope
{
public:
    explicit ViewScope(const PurgeView& view)
        : m_view(view)
    {
        if (m_view.show)
            m_view.show();
    }
    ~ViewScope()
    {
        if (m_view.hide)
            m_view.hide();
    }
    ViewScope(const ViewScope&) = delete;
    ViewScope& operator=(const ViewScope&) = delete;

private:
    // A reference only: the view passed in must outlive the scope.
    const PurgeView& m_view;
};

// A document the purge may delete names an applicant plainly: its identifier has
// no dots or spaces.
bool plainId(const QString& id)
{
    // Dots, whitespace and unprintable characters all disqualify. Example: "A123" passes, while
    // "A.123" and "A 123" are never candidates for deletion.
    for (const QChar c : id)
        if (c == QLatin1Char('.') || c.isSpace() || !c.isPrint())
            return false;
    return true;
}

struct Requisition
{
    QString number;
    // Used for the empty test and for the removal itself.
    QString webAddress; // trimmed
    QString department;
    QString title;
    QString group;
    // Kept untrimmed so the UPDATE that clears the address matches it exactly as stored.
    QString storedAddress; // the web address as stored, blanks and all
};

QList<Requisition> requisitionsWhere(Database& db, const QString& condition)
{
    QList<Requisition> list;
    // condition goes into the SQL text unbound; each caller in this file passes a literal.
    // Ordering by group lets MarkOldRequisitions gather each group's notice in one pass.
    QSqlQuery q = db.exec(QStringLiteral("SELECT ReqNumber, WebAddress, Department, PositionTitle, JobPostingID "
                                         "FROM requisitions WHERE %1 ORDER BY JobPostingID, ReqNumber")
                              .arg(condition));
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString().trimmed(), q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toString(), q.value(1).toString()});
    return list;
}

// The user's talk without Cancel: what must finish once begun.
class UncancelledTalk final : public ForwardingTalk
{
public:
    using ForwardingTalk::ForwardingTalk;
    // The wait window opens without Cancel, and cancelled always answers false, so work run under
    // this talk goes to its end.
    void beginWait(const QString& text, bool) override { ForwardingTalk::beginWait(text, false); }
    bool cancelled() override { return false; }
};

// A directory left on the server because another requisition's address names it.
QString sharedDirectoryLine(const QString& number, const QString& sharer)
{
    return number + QStringLiteral(": its web directory is also used by requisition ") + sharer +
           QStringLiteral(" and was left on the server");
}

} // namespace

PurgeDelete::PurgeDelete(TMerrowindData& data, UserTalk& talk, PurgeView view)
    : m_data(data)
    , m_talk(talk)
    , m_view(std::move(view))
{
}

PurgeDelete::~PurgeDelete() = default;

void PurgeDelete::step(const QString& text, bool always)
{
    // Unless always, a text within 100 ms of the last shown one is dropped; the first one always
    // shows, because the clock starts invalid.
    if (!always && m_stepClock.isValid() && m_stepClock.elapsed() < 100)
        return;
    m_stepClock.start();
    if (m_view.step)
        m_view.step(text);
    else
        m_talk.wait(text);
}

bool PurgeDelete::stopRequested()
{
    // Latches: once any Cancel is seen the run stays stopped until a run entry point resets
    // m_stopped.
    if (!m_stopped && (m_talk.cancelled() || (m_view.cancelled && m_view.cancelled())))
        m_stopped = true;
    return m_stopped;
}

qint64 PurgeDelete::sliced(const QString& table, const QString& sql, const QVariantList& binds)
{
    // No SET values before the bounds, and stop goes through stopRequested so that the latch is
    // set.
    return slicedStatement(m_data.database(), m_talk, table, sql, {}, binds, [this] { return stopRequested(); });
}

FtpPublisher& PurgeDelete::publisher()
{
    // Made on first need, so runs that never touch the web never make one.
    if (!m_publisher) {
        m_publisher = std::make_unique<FtpPublisher>(m_data, m_talk);
        // The purge window's Cancel stops a transfer under way too.
        if (m_view.cancelled)
            m_publisher->StopRequested = m_view.cancelled;
    }
    return *m_publisher;
}

QString PurgeDelete::documentDirectoryProblem(const TMerrowindData& data)
{
    // Checked in order: location, extension, existence, and then the root. An empty result means
    // the directory may be used.
    const QString location = data.SystemInfo.FileLocation.trimmed();
    if (location.isEmpty())
        return QStringLiteral("The directory of the scanned applications is not set (General Settings).\nNothing was "
                              "purged or deleted.");
    if (data.SystemInfo.FileExt.trimmed().isEmpty())
        return QStringLiteral("The extension of the scanned applications is not set (General Settings).\nNothing "
                              "was purged or deleted.");
    const QFileInfo dir(location);
    if (!dir.isDir())
        return QStringLiteral("The directory of the scanned applications, %1, does not exist.\nNothing was purged or "
                              "deleted.")
            .arg(location);
    // canonicalFilePath resolves links, so a link pointing at the root is refused as well.
    if (dir.canonicalFilePath() == QLatin1String("/"))
        return QStringLiteral("The directory of the scanned applications is not set, or is the root directory (General "
                              "Settings).\n"
                              "Nothing was purged or deleted.");
    return QString();
}

QString otherDatabaseOfDocuments(const QString& documentDirectory, const DatabaseLocation& own)
{
    // Walks from the document directory up through its parents to the first SQLite database file
    // of the known name. It names that directory unless the file is this database's own; an
    // unresolvable start, or no file up to the root, gives empty.
    const QString start = QFileInfo(documentDirectory).canonicalFilePath();
    if (start.isEmpty())
        return QString();
    // For a non-SQLite database ownFile stays empty, so any database file found counts as
    // another's.
    const QString ownFile =
        own.dialect == Dialect::SQLite ? QFileInfo(own.sqliteFile()).canonicalFilePath() : QString();
    QDir dir(start);
    for (;;) {
        const QFileInfo file(dir.filePath(QLatin1String(Database::SQLiteFileName)));
        if (file.isFile())
            return !ownFile.isEmpty() && file.canonicalFilePath() == ownFile ? QString() : dir.path();
        if (dir.isRoot() || !dir.cdUp())
            return QString();
    }
}

int RaisePurgeDates(TMerrowindData& data, UserTalk& talk)
{
    WaitScope wait(talk, QStringLiteral("Please Wait, Updating Purge Date of Applicants"));
    // A stop that never fires: the raise always covers the whole table.
    const auto never = [] { return false; };
    qint64 changed = 0;
    // An empty date is no date: it is neither raised nor raises.
    for (const auto& [flag, expires] : {std::pair{"NotRehire", "NotRehireExpires"}, std::pair{"RIF", "RIFExpires"}})
        changed += slicedStatement(data.database(), talk, QStringLiteral("applicants"),
                                   QStringLiteral("UPDATE applicants SET PurgeDate = %2 WHERE rid > ? AND rid <= ? "
                                                  "AND %1 = 1 AND PurgeDate <> '' AND PurgeDate < %2")
                                       .arg(QLatin1String(flag), QLatin1String(expires)),
                                   {}, {}, never);
    return int(changed);
}

void PurgeDelete::PurgeApplicants()
{
    // Each run starts unstopped, whatever the previous run left.
    m_stopped = false;
    ViewScope shown(m_view);
    step(QStringLiteral("Deleting Old Applicants"));
    // A NULL DoNotPurge counts as 0, and an empty PurgeDate never purges.
    RecordCount = int(sliced(QStringLiteral("applicants"),
                             QStringLiteral("DELETE FROM applicants WHERE rid > ? AND rid <= ? AND PurgeDate <> '' "
                                            "AND PurgeDate <= ? AND (DoNotPurge = 0 OR DoNotPurge IS NULL)"),
                             {iso(m_data.today())}));
    // The documents and orphans are handled only after a complete applicant pass; a Cancel skips
    // them.
    if (!m_stopped)
        DeleteOldScannedFiles();
    if (!m_stopped && m_data.SystemInfo.DeleteInvalid)
        DeleteOrphanApplications();
}

void PurgeDelete::DeleteOldScannedFiles()
{
    FileCount = 0;
    FilesNotDeleted.clear();
    // Any problem becomes the only entry, and nothing is deleted.
    if (const QString problem = documentDirectoryProblem(m_data); !problem.isEmpty()) {
        FilesNotDeleted << problem;
        return;
    }
    const QString location = m_data.SystemInfo.FileLocation.trimmed();
    const int purgeDays = m_data.SystemInfo.PurgeDays;
    const QDate today = m_data.today();

    // One listing, links not followed: the documents old enough to go. The
    // directory stays open: files are looked at and deleted through it.
    DocumentDirectory dir(location);
    if (!dir.isOpen()) {
        FilesNotDeleted << QStringLiteral("%1: %2").arg(location, systemError(dir.openErrorNumber()));
        return;
    }
    const DocumentListing listing =
        dir.list(m_data.SystemInfo.FileExt.trimmed(), {.detail = ListingOptions::Detail::SizesAndDates,
                                                       .links = ListingOptions::Links::DoNotFollow,
                                                       .inNameOrder = false});
    if (listing.errorNumber != 0) {
        // A listing cut short says nothing about the rest: nothing is deleted.
        FilesNotDeleted
            << QStringLiteral("%1 could not be read to its end: %2").arg(location, systemError(listing.errorNumber));
        return;
    }
    QList<DocumentEntry> old;
    for (const DocumentEntry& d : listing.documents)
        if (plainId(d.id) && d.modified.date().addDays(purgeDays) <= today)
            old.append(d);

    // Which identifiers still have an applicant, whatever his name and letter case.
    QStringList ids;
    ids.reserve(old.size());
    for (const DocumentEntry& d : std::as_const(old))
        ids << d.id;
    // One lookup for all the candidates; each is looked for by its lower-cased id.
    const QHash<QString, QString> present = m_data.ApplicantsAmong(ids);
    if (stopRequested())
        return;

    // Files are checked and deleted relative to this descriptor, through the directory that was
    // listed, not by path again.
    const int dfd = dir.fd();
    qsizetype looked = 0;
    for (const DocumentEntry& d : std::as_const(old)) {
        ++looked;
        if (present.contains(d.id.toLower()))
            continue;
        // With the purge window each file names itself, throttled; without it the please-wait
        // window shows progress over all candidates, kept ones included.
        if (m_view.step)
            step(QStringLiteral("Deleting Old Scanned File: ") + d.fileName, false);
        else
            m_talk.progress(looked, old.size());
        if (stopRequested())
            break;
        // Still the regular file listed: a name swapped for a directory or a link meanwhile stays.
        struct stat st
        {
        };
        // With AT_SYMLINK_NOFOLLOW a link reports itself as a link, which S_ISREG rejects.
        if (::fstatat(dfd, d.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // ENOENT means the file is already gone: it is neither counted nor reported.
        if (::unlinkat(dfd, d.name.constData(), 0) == 0)
            ++FileCount;
        else if (errno != ENOENT)
            FilesNotDeleted << QStringLiteral("%1: %2").arg(d.fileName, systemError(errno));
    }
}

void PurgeDelete::DeleteOrphanApplications()
{
    ApplicationsDeleted = 0;
    // The step line, and where an application finds what it belongs to.
    const std::pair<const char*, const char*> owners[] = {
        {"Deleting Applications With No Valid Requisitions",
         "requisitions r WHERE r.ReqNumber = applications.ReqNumber"},
        {"Deleting Applications With No Valid Applicants",
         "applicants a WHERE a.ApplicantID = applications.ApplicantID"},
    };
    for (const auto& [text, owner] : owners) {
        step(QLatin1String(text));
        ApplicationsDeleted += int(sliced(QStringLiteral("applications"),
                                          QStringLiteral("DELETE FROM applications WHERE rid > ? AND rid <= ? AND NOT "
                                                         "EXISTS (SELECT 1 FROM %1)")
                                              .arg(QLatin1String(owner)),
                                          {}));
        // A stop ends the loop after a pass, so the second pass does not start.
        if (m_stopped)
            return;
    }
}

void PurgeDelete::MarkOldRequisitions()
{
    m_stopped = false;
    GroupsNotTold.clear();
    NoticesSent = 0;
    m_mailDown = false;
    step(QStringLiteral("Marking Old Requistions to be deleted"));
    const QDate today = m_data.today();
    // Marks as filled and to be purged every requisition posted on or before today minus
    // PurgeDays, or already filled. An empty DatePosted alone never marks. Example: with PurgeDays
    // 60, one posted exactly 60 days ago is marked.
    RecordCount = int(slicedStatement(
        m_data.database(), m_talk, QStringLiteral("requisitions"),
        QStringLiteral("UPDATE requisitions SET PositionFilled = 1, PurgeReq = 1, ModifiedBy = ?, ModifiedDate = ? "
                       "WHERE rid > ? AND rid <= ? AND ((DatePosted <> '' AND DatePosted <= ?) OR PositionFilled = 1)"),
        {m_data.LoginData.UserID, iso(today)}, {iso(today.addDays(-m_data.SystemInfo.PurgeDays))},
        [this] { return stopRequested(); }));
    // Cancel between slices keeps what was marked: its groups are told all the same,
    // or a requisition would be deleted without notice.

    const QStringList head{QStringLiteral("The Following Requisition Have Been Marked To Be Delete."),
                           QStringLiteral("To Keep The Requisition From Being Delete, Go To The."),
                           QStringLiteral("Job Requisition and Uncheck The Delete Req Box"),
                           QStringLiteral("The Requisition Will Be Deleted In 10 Days If you Do Not"),
                           QStringLiteral("Take Any Action."),
                           QString()};
    QString group;
    QStringList body;
    // Reads every PurgeReq = 1 row, including ones marked in earlier runs. A change of group sends
    // the notice gathered so far, so each group gets one mail listing all its marked requisitions.
    for (const Requisition& r : requisitionsWhere(m_data.database(), QStringLiteral("PurgeReq = 1"))) {
        // Requisitions without a group are in no notice.
        if (r.group.isEmpty())
            continue;
        if (r.group != group) {
            if (!group.isEmpty())
                SendDeleteNotice(group, body);
            group = r.group;
            body = head;
        }
        body << QStringLiteral("Requisition: ") + r.number + QStringLiteral(" Department: ") + r.department;
    }
    // The last group has no following group to trigger its send.
    if (!group.isEmpty())
        SendDeleteNotice(group, body);
}

bool PurgeDelete::SendDeleteNotice(const QString& group, const QStringList& body)
{
    step(QStringLiteral("Sending Users Delete Notification"));
    TLoginData mainUser;
    m_data.LoadMainUser(group, mainUser);
    // ForwardJobTo, when set, is used instead of the main user's own address.
    const QString address =
        !mainUser.ForwardJobTo.trimmed().isEmpty() ? mainUser.ForwardJobTo.trimmed() : mainUser.EMailAddress.trimmed();
    // No address is counted neither as told nor in GroupsNotTold.
    if (address.isEmpty())
        return false; // no one to tell
    // Once the server has proved unreachable, later groups are listed as not told without trying
    // again.
    if (m_mailDown) {
        GroupsNotTold << group + QStringLiteral(": the mail server could not be reached");
        return false;
    }
    // A notice goes out whole once its requisitions are marked: Cancel does not stop it.
    UncancelledTalk talk(m_talk);
    MailSend mail(mailServerOf(m_data), talk);
    mail.Message.FromAddress = m_data.LoginData.EMailAddress;
    mail.Message.FromName = QStringLiteral("Merrowind");
    mail.Message.Subject = QStringLiteral("Requisition(s) Marked For Deletion");
    mail.Message.ToAddresses = address;
    mail.Message.MaxBytes = 0;
    mail.Message.AsHTML = false;
    mail.Message.addLines(body);
    if (mail.Send()) {
        ++NoticesSent;
        return true;
    }
    if (mail.serverUnreachable())
        m_mailDown = true;
    // Only the first line of the error text goes into the list.
    const QString why = mail.ErrorText.trimmed().section(QLatin1Char('\n'), 0, 0);
    GroupsNotTold << group + QStringLiteral(": ") + (why.isEmpty() ? QStringLiteral("the notice was not sent") : why);
    return false;
}

bool PurgeDelete::deleteRequisition(const QString& reqNumber)
{
    Database& db = m_data.database();
    Transaction tx(db);
    // The requisition and its applications are deleted in one transaction, which is committed only
    // after both.
    QSqlQuery& gone =
        db.execCached(QStringLiteral("DELETE FROM requisitions WHERE ReqNumber = ? AND PurgeReq = 1"), {reqNumber});
    const int requisitions = gone.numRowsAffected();
    gone.finish();
    // PurgeReq = 1 in the DELETE means a requisition unmarked since the list was read stays, and
    // the transaction is left uncommitted.
    if (requisitions <= 0)
        return false; // unmarked meanwhile: it stays with its applications
    QSqlQuery& apps = db.execCached(QStringLiteral("DELETE FROM applications WHERE ReqNumber = ?"), {reqNumber});
    ApplicationsDeleted += std::max(0, apps.numRowsAffected());
    apps.finish();
    tx.commit();
    return true;
}

WebDirRemoval PurgeDelete::removeWebDirectory(const QString& reqNumber, const QString& webAddress,
                                              const QString& department, const QString& title, bool& webDown)
{
    QString sharer;
    const WebDirRemoval removal =
        RemoveWebDirectory(m_data, m_talk, webAddress, department, reqNumber, title, &publisher(), &sharer);
    if (removal == WebDirRemoval::Shared) {
        DirectoriesKept << sharedDirectoryLine(reqNumber, sharer);
    } else if (removal == WebDirRemoval::Failed) {
        // A failure caused by Cancel stops the whole run instead of counting as a requisition
        // kept.
        if (publisher().cancelled()) {
            m_stopped = true;
            return removal;
        }
        // Only a server that could not be reached ends the tries; an address
        // refused before connecting keeps its own requisition alone.
        webDown = publisher().connectFailed();
        RequisitionsKept << reqNumber + QStringLiteral(": its web directory could not be removed");
    }
    return removal;
}

void PurgeDelete::DeleteOldRequisitions()
{
    m_stopped = false;
    RecordCount = 0;
    ApplicationsDeleted = 0;
    RequisitionsKept.clear();
    DirectoriesKept.clear();
    ViewScope shown(m_view);
    step(QStringLiteral("Preparing Records to be deleted"));
    // The marked list is read once, at the start.
    const QList<Requisition> marked = requisitionsWhere(m_data.database(), QStringLiteral("PurgeReq = 1"));
    bool webDown = false;
    for (const Requisition& r : marked) {
        if (r.number.isEmpty())
            continue;
        if (stopRequested())
            break;
        // A requisition with a web address is deleted only after its directory is removed or found
        // shared. A failure keeps the requisition and its applications.
        if (!r.webAddress.isEmpty()) {
            if (webDown) {
                RequisitionsKept << r.number + QStringLiteral(": the web server could not be reached");
                continue;
            }
            step(QStringLiteral("Removing Web Site Data For Requisition: ") + r.number);
            const WebDirRemoval removal = removeWebDirectory(r.number, r.webAddress, r.department, r.title, webDown);
            if (m_stopped)
                break;
            if (removal == WebDirRemoval::Failed)
                continue;
        }
        step(QStringLiteral("Deleting All Applications For Requisition: ") + r.number);
        if (deleteRequisition(r.number))
            ++RecordCount;
    }
    if (m_stopped)
        return;
    if (m_data.SystemInfo.DeleteInvalid) {
        // DeleteOrphanApplications resets ApplicationsDeleted, so the count from the requisitions
        // is set aside and added back afterwards.
        const int withRequisitions = ApplicationsDeleted;
        DeleteOrphanApplications();
        ApplicationsDeleted += withRequisitions;
        if (m_stopped)
            return;
    }
    // Contacts are deleted last, and only when nothing stopped the run.
    DeleteOldContacts();
}

void PurgeDelete::DeleteOldContacts()
{
    step(QStringLiteral("Deleting Old E-Mail Address"));
    QSqlQuery& q =
        m_data.database().execCached(QStringLiteral("DELETE FROM dept_contacts WHERE Updated <> '' AND Updated <= ?"),
                                     {iso(m_data.today().addDays(-365))});
    ContactsDeleted = std::max(0, q.numRowsAffected());
    q.finish();
}

void PurgeDelete::RemoveFilledReqsFromWeb()
{
    m_stopped = false;
    FileCount = 0;
    RequisitionsKept.clear();
    DirectoriesKept.clear();
    bool webDown = false;
    for (const Requisition& r :
         requisitionsWhere(m_data.database(), QStringLiteral("PositionFilled = 1 AND WebAddress <> ''"))) {
        if (stopRequested())
            break;
        if (webDown) {
            RequisitionsKept << r.number + QStringLiteral(": the web server could not be reached");
            continue;
        }
        const WebDirRemoval removal = removeWebDirectory(r.number, r.webAddress, r.department, r.title, webDown);
        if (m_stopped)
            break;
        if (removal == WebDirRemoval::Failed)
            continue;
        // Shared clears the address but is not counted as a directory removed.
        if (removal == WebDirRemoval::Removed)
            ++FileCount;
        // The address goes only while it is the one removed, matched as stored.
        m_data.database()
            .execCached(QStringLiteral("UPDATE requisitions SET WebAddress = '' WHERE ReqNumber = ? AND "
                                       "PositionFilled = 1 AND WebAddress = ?"),
                        {r.number, r.storedAddress})
            .finish();
    }
}

// ---- the menu commands

namespace {

OperationResult ended(const PurgeDelete& p, const QString& text)
{
    return p.stopped() ? OperationResult::cancelled(text) : OperationResult::done(text);
}

// Runs a command shown in the purge window, or without one under the please-wait
// window with Cancel: the question, then job on a purge of its own.
OperationResult runPurge(TMerrowindData& data, UserTalk& talk, const PurgeView& view, const QString& question,
                         const std::function<OperationResult(PurgeDelete&, UserTalk&)>& job)
{
    PurgeDelete purge(data, talk, view);
    OperationSteps steps;
    steps.question = question;
    // With a purge view, the view shows the steps and its own Cancel; without one, the please-wait
    // window offers Cancel.
    if (!view) {
        steps.waitText = QStringLiteral("Please Wait Purging/Deleting Information");
        steps.cancellable = true;
    }
    // purge is captured by reference and lives until runOperation returns.
    steps.work = [&](UserTalk& t) { return job(purge, t); };
    return runOperation(talk, steps);
}

// What a removal from the web left there: the requisitions kept, and the web
// directories kept for other requisitions.
void keptOnWeb(OperationResult& r, const PurgeDelete& p)
{
    notDone(r, QStringLiteral("Requisitions Kept"), p.RequisitionsKept);
    notDone(r, QStringLiteral("Web Directories Kept"), p.DirectoriesKept);
}

} // namespace

OperationResult PurgeFilesCommand(TMerrowindData& data, UserTalk& talk, const PurgeView& view)
{
    if (const QString problem = PurgeDelete::documentDirectoryProblem(data); !problem.isEmpty())
        return refuse(talk, problem);
    QString question = QStringLiteral("Are You Sure You Want To Purge Files?");
    // A copied database directory may still name the original's documents.
    const QString location = data.SystemInfo.FileLocation.trimmed();
    // The warning is put in front of the question so that the user sees whose documents would go
    // before agreeing.
    if (const QString other = otherDatabaseOfDocuments(location, data.database().location()); !other.isEmpty())
        question =
            QStringLiteral("Warning: the directory of the scanned applications, %1, belongs to another "
                           "Merrowind database, in %2, not to this one (%3). The purge deletes the old "
                           "documents there that this database has no applicant for.\n\n")
                .arg(printableText(QDir::toNativeSeparators(location)), printableText(QDir::toNativeSeparators(other)),
                     printableText(data.database().location().describe())) +
            question;
    return runPurge(data, talk, view, question, [&](PurgeDelete& purge, UserTalk& t) {
        // Purge dates are raised first, so applicants whose flags expire later are not deleted by
        // the purge that follows.
        const int raised = RaisePurgeDates(data, t);
        purge.PurgeApplicants();
        OperationResult r = ended(purge, QStringLiteral("Results From Purge of Database:") + kBreak);
        r.count(QStringLiteral("Purge Dates Raised"), raised);
        r.countLine(QStringLiteral("Records Deleted"), purge.RecordCount);
        r.countLine(QStringLiteral("Files Deleted"), purge.FileCount);
        notDone(r, QStringLiteral("Files Not Deleted"), purge.FilesNotDeleted);
        // The Applications Deleted line appears only when orphan deletion ran.
        if (data.SystemInfo.DeleteInvalid)
            r.count(QStringLiteral("Applications Deleted"), purge.ApplicationsDeleted);
        return r;
    });
}

OperationResult DeleteOldRequisitionsCommand(TMerrowindData& data, UserTalk& talk, const PurgeView& view)
{
    const QString question = QStringLiteral("Are You Sure You Want To Delete Old Requistions?");
    return runPurge(data, talk, view, question, [](PurgeDelete& purge, UserTalk&) {
        purge.DeleteOldRequisitions();
        OperationResult r = ended(purge, QStringLiteral("Results From Delete Requistions:") + kBreak);
        r.countLine(QStringLiteral("Records Deleted"), purge.RecordCount);
        keptOnWeb(r, purge);
        r.count(QStringLiteral("Applications Deleted"), purge.ApplicationsDeleted);
        r.count(QStringLiteral("Contacts Deleted"), purge.ContactsDeleted);
        return r;
    });
}

OperationResult MarkOldRequisitionsCommand(TMerrowindData& data, UserTalk& talk)
{
    // Asked here, before runOperation, so that a missing e-mail address is reported only after a
    // yes.
    if (!talk.ask(QStringLiteral("Are You Sure You Want To Mark Old Requistions?")))
        return OperationResult::declined();
    // Notices go out from the user's own address, so without one nothing is marked.
    if (data.LoginData.EMailAddress.trimmed().isEmpty())
        return refuse(talk, QStringLiteral("Your E-Mail Address Has Not Been Setup"));
    PurgeDelete purge(data, talk);
    OperationSteps steps;
    steps.waitText = QStringLiteral("Please Wait, Marking Old Requisitions");
    steps.cancellable = true;
    steps.work = [&](UserTalk&) {
        purge.MarkOldRequisitions();
        OperationResult r = ended(purge, QStringLiteral("Results From Mark Old Requisitions:") + kBreak);
        r.countLine(QStringLiteral("Records Marked For Deletions"), purge.RecordCount);
        r.count(QStringLiteral("Notices Sent"), purge.NoticesSent);
        notDone(r, QStringLiteral("Groups Not Told"), purge.GroupsNotTold);
        if (purge.stopped())
            r.text += kBreak + kBreak + kCancelledMarking;
        return r;
    };
    return runOperation(talk, steps);
}

OperationResult RemoveFilledReqsFromWebCommand(TMerrowindData& data, UserTalk& talk)
{
    PurgeDelete purge(data, talk);
    OperationSteps steps;
    steps.question = QStringLiteral("Are You Sure You Want To Removed Fill Requistions From The Web?");
    steps.waitText = QStringLiteral("Please Wait, Removing Fill Requistions From Web");
    steps.cancellable = true;
    steps.work = [&](UserTalk&) {
        purge.RemoveFilledReqsFromWeb();
        OperationResult r = ended(purge, QStringLiteral("Results From Remove Old Requistions From Web:") + kBreak);
        r.countLine(QStringLiteral("Requestions Deleted"), purge.FileCount);
        keptOnWeb(r, purge);
        return r;
    };
    return runOperation(talk, steps);
}

OperationResult DeleteInvalidApplicationsCommand(TMerrowindData& data, UserTalk& talk, const PurgeView& view)
{
    const QString question = QStringLiteral("Are You Sure You Want To Delete Invalid Applications?");
    return runPurge(data, talk, view, question, [&view](PurgeDelete& purge, UserTalk&) {
        {
            // DeleteOrphanApplications does not show the view itself, so the scope here shows it
            // and hides it again before the result is built.
            ViewScope shown(view);
            purge.DeleteOrphanApplications();
        }
        // No results box; the count is for the command line.
        OperationResult r = ended(purge, QString());
        r.count(QStringLiteral("Applications Deleted"), purge.ApplicationsDeleted);
        return r;
    });
}

} // namespace mw
