/*
 * Brings each applicant's Scanned flag into line with one listing of the scanned-documents
 * directory. ScanListing::list must run first: it fills a set of lower-cased document identifiers,
 * and has() looks applicants up in it. mismatched() reads the applicants holding one flag value, a
 * slice at a time, and keeps those whose presence in the listing disagrees with that flag.
 * setFlag() then writes the other value in chunks inside a single transaction. The menu command
 * lists first and changes nothing when the listing fails; otherwise it clears flags, then sets
 * them, and reports both counts.
 */
#include "import/scanapps.h"

#include "datastore/merrowinddata.h"
#include "datastore/slicedread.h"
#include "shared/documentlisting.h"
#include "shared/usertalk.h"

#include <QElapsedTimer>
#include <QSqlQuery>

namespace mw {

QString ScanListing::list(const QString& directory, const QString& extension)
{
    // Emptied first, so a failed or repeated listing never leaves names from an earlier directory
    // behind.
    m_names.clear();
    // A blank setting is reported without listing anything, and the caller then changes no flag.
    if (directory.trimmed().isEmpty())
        return QStringLiteral("The directory of the scanned applications is not set (General Settings).\nNo "
                              "applicant's scanned flag was changed.");
    // Names only: the scan asks whether a document is there, not what it is.
    const DocumentListing listing =
        DocumentListing::list(directory, extension, {.detail = ListingOptions::Detail::Names, .inNameOrder = false});
    if (!listing.error.isEmpty())
        return listing.error + QStringLiteral("\nNo applicant's scanned flag was changed.");
    // Identifiers are lowered as they go in, so a file named ABC.pdf matches applicant abc.
    m_names.reserve(listing.documents.size());
    for (const DocumentEntry& d : listing.documents)
        m_names.insert(d.id.toLower());
    return QString();
}

bool ScanListing::has(const QString& applicantId) const
{
    // Letter case is let go, as the look-up of one document does; 000123 stays 000123.
    return m_names.contains(applicantId.toLower());
}

namespace {

// The applicants whose flag is wrong: those with the flag as given whose document
// is (not) there. Empty when stopped.
QStringList mismatched(TMerrowindData& data, UserTalk& talk, const ScanListing& listing, bool flagged,
                       const std::function<bool()>& stop, bool& stopped)
{
    QStringList ids;
    // A slice at a time: another copy's write gets in between.
    SlicedRead q(data.database(), QStringLiteral("SELECT ApplicantID FROM applicants"),
                 flagged ? QStringLiteral("Scanned = 1") : QStringLiteral("Scanned = 0 OR Scanned IS NULL"), {},
                 {QStringLiteral("rid")});
    // Progress is shown and stop is asked only once at least 100 ms have passed since the last
    // check, not on every row.
    QElapsedTimer last;
    last.start();
    qint64 looked = 0;
    stopped = false;
    while (q.next()) {
        if (last.elapsed() >= 100) {
            last.start();
            talk.progress(looked, 0);
            if (stop && stop()) {
                stopped = true;
                break;
            }
        }
        ++looked;
        const QString id = q.value(0).toString();
        // An empty ApplicantID names no document, so it is never collected.
        if (id.isEmpty())
            continue;
        // With flagged false, an unflagged applicant whose document is listed is collected. With
        // flagged true, a flagged applicant whose document is missing is collected.
        if (listing.has(id) != flagged)
            ids << id;
    }
    // A stop asked during the last stretch under 100 ms is still caught here. A stopped read gives
    // an empty list, so nothing is written.
    if (!stopped && stop && stop())
        stopped = true;
    return stopped ? QStringList() : ids;
}

// Sets the flag of the applicants in one transaction; gives how many changed.
int setFlag(TMerrowindData& data, const QStringList& ids, bool scanned)
{
    if (ids.isEmpty())
        return 0;
    Database& db = data.database();
    // Each UPDATE binds at most 500 identifiers; 1201 identifiers run as 500, 500 and 201.
    constexpr qsizetype chunk = 500;
    int changed = 0;
    // Every chunk goes into this one transaction, committed only after the last chunk.
    Transaction tx(db);
    for (qsizetype from = 0; from < ids.size(); from += chunk) {
        const qsizetype n = std::min(chunk, ids.size() - from);
        // The extra condition matches only rows still holding the old flag. A row another copy
        // changed after the read is then neither rewritten nor counted in numRowsAffected.
        const QString sql =
            QStringLiteral("UPDATE applicants SET Scanned = %1 WHERE ApplicantID IN (%2) AND %3")
                .arg(scanned ? 1 : 0)
                .arg(QStringList(n, QStringLiteral("?")).join(QLatin1Char(',')))
                .arg(scanned ? QStringLiteral("(Scanned = 0 OR Scanned IS NULL)") : QStringLiteral("Scanned = 1"));
        QVariantList binds;
        binds.reserve(n);
        for (qsizetype i = from; i < from + n; ++i)
            binds << ids.at(i);
        changed += db.execCached(sql, binds).numRowsAffected();
    }
    tx.commit();
    return changed;
}

} // namespace

int UpdateScannedApps(TMerrowindData& data, UserTalk& talk, const ScanListing& listing,
                      const std::function<bool()>& stop)
{
    bool stopped = false;
    const QStringList ids = mismatched(data, talk, listing, false, stop, stopped);
    // A stopped read reports 0 and leaves every flag as it was.
    return stopped ? 0 : setFlag(data, ids, true);
}

int RescanApplications(TMerrowindData& data, UserTalk& talk, const ScanListing& listing,
                       const std::function<bool()>& stop)
{
    bool stopped = false;
    const QStringList ids = mismatched(data, talk, listing, true, stop, stopped);
    return stopped ? 0 : setFlag(data, ids, false);
}

OperationResult ScanForApplicationsCommand(TMerrowindData& data, UserTalk& talk)
{
    OperationSteps steps;
    steps.question = QStringLiteral("Are You Sure You Want To Scan For Applications?");
    steps.waitText = QStringLiteral("Please Wait, Scanning For Applications");
    steps.work = [&data](UserTalk& t) {
        ScanListing listing;
        const QString problem = listing.list(data.SystemInfo.FileLocation, data.SystemInfo.FileExt);
        if (!problem.isEmpty())
            return OperationResult::failed(problem);
        // The menu command offers no cancel between applicants.
        const auto never = [] { return false; };
        // Clearing runs first. Rows it clears have no document, so the later setting pass does not
        // touch them again.
        const int cleared = RescanApplications(data, t, listing, never);
        t.wait(QStringLiteral("Please Wait, Updating Scanned Applications"));
        const int set = UpdateScannedApps(data, t, listing, never);
        OperationResult r = OperationResult::done(
            QStringLiteral("Results From Scan For Applicaions:\n\nRecords Set To True That Where False: %1\n"
                           "Records Set To False That Where True: %2")
                .arg(set)
                .arg(cleared));
        r.count(QStringLiteral("Records Set To True"), set);
        r.count(QStringLiteral("Records Set To False"), cleared);
        return r;
    };
    return runOperation(talk, steps);
}

} // namespace mw
