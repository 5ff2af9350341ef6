#include "import/importrun.h"

#include "datastore/merrowinddata.h"
#include "datastore/tablerules.h"
#include "import/notices.h"
#include "import/scanapps.h"
#include "maintenance/flagprocesses.h"
#include "shared/identifiers.h"
#include "shared/usertalk.h"
#include "web/webaddress.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>

#include <array>
#include <optional>
#include <stdexcept>

namespace mw {

// A line that cannot be stored as it is: the message says why.
class ImportRun::LineError : public std::runtime_error
{
public:
    explicit LineError(const QString& message)
        : std::runtime_error(message.toStdString())
        , text(message)
    {
    }
    QString text;
};

// A grouped statement of several lines' applications failed: which line is to
// blame is found by storing the batch again line by line.
class ImportRun::GroupError : public std::runtime_error
{
public:
    explicit GroupError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

namespace {

constexpr int kApplicantIdWidth = 11;
constexpr int kReqNumberWidth = 10;

using Pair = int TImportData::*;

// A text field the layout may carry, with its width in the table.
template <typename Values> struct TextField
{
    const char* column;
    int width;
    QString Values::*value;
    Pair start;
    Pair length;
};

const TextField<TImportApplicantData> kApplicantTexts[] = {
    {"Name", 50, &TImportApplicantData::Name, &TImportData::AppNameStart, &TImportData::AppNameLength},
    {"Soc", 9, &TImportApplicantData::Soc, &TImportData::AppSocStart, &TImportData::AppSocLength},
    {"Phone", 24, &TImportApplicantData::Phone, &TImportData::AppPhoneStart, &TImportData::AppPhoneLength},
    {"Address1", 35, &TImportApplicantData::Address1, &TImportData::AppAddress1Start, &TImportData::AppAddress1Length},
    {"Address2", 35, &TImportApplicantData::Address2, &TImportData::AppAddress2Start, &TImportData::AppAddress2Length},
    {"Address3", 35, &TImportApplicantData::Address3, &TImportData::AppAddress3Start, &TImportData::AppAddress3Length},
    {"Address4", 35, &TImportApplicantData::Address4, &TImportData::AppAddress4Start, &TImportData::AppAddress4Length},
    {"City", 30, &TImportApplicantData::City, &TImportData::AppCityStart, &TImportData::AppCityLength},
    {"State", 6, &TImportApplicantData::State, &TImportData::AppStateStart, &TImportData::AppStateLength},
    {"Zip", 10, &TImportApplicantData::Zip, &TImportData::AppZipStart, &TImportData::AppZipLength},
};

// The requisition fields an import updates, in the order the update names them
// (DatePosted, a date, among them).
const TextField<TImportReqData> kRequisitionUpdates[] = {
    {"Contact", 50, &TImportReqData::Contact, &TImportData::ReqContactStart, &TImportData::ReqContactLength},
    {"PositionTitle", 80, &TImportReqData::PositionTitle, &TImportData::ReqPositionTitleStart,
     &TImportData::ReqPositionTitleLength},
    {"FTE", 10, &TImportReqData::FTE, &TImportData::ReqFTEStart, &TImportData::ReqFTELength},
    {"JobCode", 20, &TImportReqData::JobCode, &TImportData::ReqJobCodeStart, &TImportData::ReqJobCodeLength},
    {"DatePosted", 0, &TImportReqData::DatePosted, &TImportData::ReqPostedStart, &TImportData::ReqPostedLength},
    {"Department", 60, &TImportReqData::Department, &TImportData::ReqDepartmentStart,
     &TImportData::ReqDepartmentLength},
    {"JobPostingID", 10, &TImportReqData::PostingID, &TImportData::ReqPostingIDStart, &TImportData::ReqPostingIDLength},
};

bool inLayout(const TImportData& layout, Pair start, Pair length) { return layout.*start != 0 || layout.*length != 0; }

// The fields an import sets on a known applicant, in the order of their values:
// those the layout carries, and the day it was loaded.
QStringList applicantUpdateColumns(const TImportData& l)
{
    QStringList columns;
    for (const auto& f : kApplicantTexts)
        if (inLayout(l, f.start, f.length))
            columns << QLatin1String(f.column);
    columns << QStringLiteral("DateLoaded");
    if (inLayout(l, &TImportData::AppVetPrefStart, &TImportData::AppVetPrefLength))
        columns << QStringLiteral("VeteranPreference");
    if (inLayout(l, &TImportData::AppPurgeDateStart, &TImportData::AppPurgeDateLength))
        columns << QStringLiteral("PurgeDate");
    if (inLayout(l, &TImportData::AppRIFStart, &TImportData::AppRIFLength))
        columns << QStringLiteral("RIF");
    if (inLayout(l, &TImportData::AppRIFExpireStart, &TImportData::AppRIFExpireLength))
        columns << QStringLiteral("RIFExpires");
    return columns;
}

// The fields an import sets on a known requisition: those the layout carries.
QStringList requisitionUpdateColumns(const TImportData& l)
{
    QStringList columns;
    for (const auto& f : kRequisitionUpdates)
        if (inLayout(l, f.start, f.length))
            columns << QLatin1String(f.column);
    return columns;
}

// The fields a new requisition is inserted with, in the order of the values
// ImportRun::newRequisition gives.
const QStringList& newRequisitionColumns()
{
    static const QStringList columns = {QStringLiteral("ReqNumber"),
                                        QStringLiteral("Contact"),
                                        QStringLiteral("PositionTitle"),
                                        QStringLiteral("JobPostingID"),
                                        QStringLiteral("DateLoaded"),
                                        QStringLiteral("MessageToDept"),
                                        QStringLiteral("FTE"),
                                        QStringLiteral("DatePosted"),
                                        QStringLiteral("JobCode"),
                                        QStringLiteral("Department"),
                                        QStringLiteral("ContactPhone"),
                                        QStringLiteral("EMailAddress"),
                                        QStringLiteral("Address"),
                                        QStringLiteral("MaxFiles"),
                                        QStringLiteral("SendAsHTML"),
                                        QStringLiteral("SendAsEMail"),
                                        QStringLiteral("WebAddress"),
                                        QStringLiteral("ModifiedBy"),
                                        QStringLiteral("ModifiedDate"),
                                        QStringLiteral("PositionFilled"),
                                        QStringLiteral("SendFirstData"),
                                        QStringLiteral("ExemptPosition"),
                                        QStringLiteral("FinalSent"),
                                        QStringLiteral("SelectionCriteria"),
                                        QStringLiteral("PositionUnderU"),
                                        QStringLiteral("PositionUnderUF"),
                                        QStringLiteral("PurgeReq"),
                                        QStringLiteral("Continue")};
    return columns;
}

// A text as the table keeps it: empty is no value, and what is longer than the
// field is cut, as the table components cut it.
QVariant textValue(const QString& s, int width)
{
    if (s.isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    if (width > 0 && s.size() > width)
        return s.left(width);
    return s;
}

QVariant noDate() { return QVariant(QMetaType(QMetaType::QString)); }

// A day as the table stores it: yyyy-mm-dd.
QString isoDay(const QDate& d)
{
    QString out(10, QLatin1Char('-'));
    QChar* c = out.data();
    const auto put = [](QChar* at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            at[i] = QLatin1Char(char('0' + value % 10));
    };
    put(c, d.year(), 4);
    put(c + 5, d.month(), 2);
    put(c + 8, d.day(), 2);
    return out;
}

QString kindName(int kind)
{
    switch (kind) {
    case ImportApplicants:
        return QStringLiteral("applicants");
    case ImportRequisitions:
        return QStringLiteral("requisitions");
    default:
        return QStringLiteral("all");
    }
}

size_t applicantHash(const TImportApplicantData& a)
{
    return qHashMulti(0x5eed, a.Name, a.Soc, a.Phone, a.Address1, a.Address2, a.Address3, a.Address4, a.City, a.State,
                      a.Zip, a.PurgeDate, a.VetPref, a.RIF, a.RIFExpire);
}

size_t requisitionHash(const TImportReqData& r)
{
    return qHashMulti(0x5eed, r.Contact, r.PostingID, r.PositionTitle, r.FTE, r.JobCode, r.Department, r.DatePosted,
                      r.Phone, r.EMail, r.Mail);
}

// A message from the database or elsewhere, which may quote the file's values:
// control characters escaped, its lines kept.
QString shownMessage(const QString& message)
{
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString& l : lines)
        l = printableText(l);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

namespace {

// What a run wrote of each record (a hash of the values), so that a line repeating
// them writes nothing; with what the open batch changed of it, to be put back
// when the batch is taken back.
class WrittenRecords
{
public:
    // Whether the record must be written; first when the run meets it for the
    // first time. Remembers the values as written.
    bool mustWrite(const QString& key, size_t values, bool& first)
    {
        auto seen = m_written.find(key);
        first = seen == m_written.end();
        if (!first && *seen == values)
            return false;
        m_journal.append({key, first ? std::nullopt : std::optional<size_t>(*seen)});
        if (first)
            m_written.insert(key, values);
        else
            *seen = values;
        return true;
    }
    // The batch is committed: what it changed stays.
    void keep() { m_journal.clear(); }
    // The batch is taken back: the memory is as it was when the batch began.
    void takeBack()
    {
        for (auto it = m_journal.crbegin(); it != m_journal.crend(); ++it) {
            if (it->second)
                m_written.insert(it->first, *it->second);
            else
                m_written.remove(it->first);
        }
        m_journal.clear();
    }

private:
    QHash<QString, size_t> m_written;
    QList<std::pair<QString, std::optional<size_t>>> m_journal;
};

} // namespace

// The statements of a run, built once from the layout.
struct ImportRun::Statements
{
    QString applicantUpdate;
    QString applicantInsert;
    QString requisitionUpdate; // empty when the layout carries nothing to update
    QString requisitionExists;
    QString requisitionInsert;
    QString applicationInsert;
    QString applicantExists;
    QString applicationExists;
    QString messageToDept; // the general settings' message a new requisition starts with
    // The statements run for nearly every line, prepared once.
    Database::Repeated* updateApplicant = nullptr;
    Database::Repeated* insertApplicant = nullptr;
    Database::Repeated* updateRequisition = nullptr;
    Database::Repeated* insertApplication = nullptr;
    QVariantList binds; // reused from line to line

    // What this run wrote of each applicant and requisition.
    WrittenRecords applicants;
    WrittenRecords requisitions;
};

// What the open batch stores, gathered to be written at its end. A
// record the batch names more than once is gathered once, with the values it
// has after the batch's lines in order.
struct ImportRun::Staged
{
    // The applicants' staging columns: the identifier, the texts, the purge date
    // as an update sets it and as an insert sets it, the flags, and whether the
    // run meets the applicant for the first time in this batch.
    enum ApplicantColumn
    {
        PurgeDateColumn = 1 + int(std::size(kApplicantTexts)),
        InsertPurgeDateColumn,
        RIFColumn,
        RIFExpiresColumn,
        VeteranColumn,
        AnyFirstColumn
    };
    QList<QVariantList> applicants;
    QHash<QString, qsizetype> applicantAt;
    // A requisition as the batch first met it and as it leaves it.
    struct Requisition
    {
        TImportReqData first, last;
        bool anyFirst = false;
    };
    QList<Requisition> requisitions; // in the order of their first lines
    QHash<QString, qsizetype> requisitionAt;
    // ReqNumber, ApplicantID, DispDate: the first line of each pair.
    QList<QVariantList> applications;
    QSet<std::pair<QString, QString>> applicationPairs;

    // The set-based statements, built once from the layout.
    QString applicantUpdate, applicantsKnown, applicantInsert, requisitionUpdate, requisitionsKnown, requisitionsNew,
        applicationInsert;
    // The columns of the applicants' and the requisitions' staging tables, in the
    // order of a staged row.
    QStringList applicantColumns, requisitionColumns;
    // SQLite: the staging tables, emptied by each batch.
    QStringList tables;

    void clear()
    {
        applicants.clear();
        applicantAt.clear();
        requisitions.clear();
        requisitionAt.clear();
        applications.clear();
        applicationPairs.clear();
    }
};

ImportRun::ImportRun(TMerrowindData& data, UserTalk& talk)
    : m_data(data)
    , m_talk(talk)
{
}

ImportRun::~ImportRun() = default;

QString ImportRun::caption(int kind)
{
    switch (kind) {
    case ImportApplicants:
        return QStringLiteral("Import Applicants");
    case ImportRequisitions:
        return QStringLiteral("Import Requisitions");
    default:
        return QStringLiteral("Import All Data");
    }
}

QString ImportRun::heading(int kind)
{
    switch (kind) {
    case ImportApplicants:
        return QStringLiteral("Import Applicants Only");
    case ImportRequisitions:
        return QStringLiteral("Import Requisitions Only");
    default:
        return QStringLiteral("Import All Data");
    }
}

int ImportRun::helpContext(int kind)
{
    switch (kind) {
    case ImportApplicants:
        return 1111;
    case ImportRequisitions:
        return 1112;
    default:
        return 1110;
    }
}

int ImportRun::kindOfName(const QString& name)
{
    for (int kind : {ImportAllData, ImportApplicants, ImportRequisitions})
        if (name == kindName(kind))
            return kind;
    return -1;
}

QString ImportRun::fileNameOfKind() const
{
    if (!FileName.isEmpty())
        return FileName;
    const TImportData& layout = m_data.ImportLayout;
    switch (ImportKind) {
    case ImportApplicants:
        return layout.ApplicantsOnlyFile;
    case ImportRequisitions:
        return layout.ReqsOnlyFile;
    default:
        return layout.ImportFileName;
    }
}

// ---------------------------------------------------------------------------
// The run

OperationResult ImportRun::run()
{
    Aborted = false;
    Importing = true;
    m_error.clear();
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{Importing};
    m_today = m_data.today();
    m_todayText = isoDay(m_today);
    m_userText = textValue(m_data.LoginData.UserID, 20);
    try {
        const bool completed = ImportScanData();
        // Without a file the steps still run on the data there is.
        if (!DryRun && (completed || m_fileMissing))
            followUp();
    } catch (const std::exception& e) {
        // What was committed stays; the run ends here with the error.
        m_error = shownMessage(QString::fromStdString(e.what()));
    }
    return result();
}

OperationResult ImportRun::result() const
{
    OperationResult r;
    if (DryRun) {
        QString text = QStringLiteral("Nothing was changed. Importing %1 would:\n").arg(printableText(m_file));
        if (ImportKind != ImportRequisitions)
            text += QStringLiteral("  insert %1 and update %2 applicants\n")
                        .arg(m_counts.applicantsInserted)
                        .arg(m_counts.applicantsUpdated);
        if (ImportKind != ImportApplicants)
            text += QStringLiteral("  insert %1 and update %2 requisitions\n")
                        .arg(m_counts.requisitionsInserted)
                        .arg(m_counts.requisitionsUpdated);
        if (ImportKind == ImportAllData)
            text += QStringLiteral("  insert %1 applications\n").arg(m_counts.applicationsInserted);
        text += QStringLiteral("from %1 lines.").arg(m_counts.lines);
        if (m_problemCount > 0) {
            text += QStringLiteral("\n\n%1 lines would stop the import (it stops at the first of them):\n")
                        .arg(m_problemCount);
            text += m_problems.join(QLatin1Char('\n'));
            if (m_problemCount > m_problems.size())
                text += QStringLiteral("\n(and %1 more)").arg(m_problemCount - m_problems.size());
        }
        if (!m_error.isEmpty())
            r = OperationResult::failed(m_error);
        else if (m_problemCount > 0)
            r = OperationResult::failed(text);
        else if (Aborted)
            r = OperationResult::cancelled(QStringLiteral("Import Aborted By User"));
        else
            r = OperationResult::done(text);
    } else if (!m_error.isEmpty()) {
        r = OperationResult::failed(m_error);
    } else if (Aborted) {
        const qint64 n = m_counts.lines;
        r = OperationResult::cancelled(QStringLiteral("Import Aborted By User\n") +
                                       (n == 0   ? QStringLiteral("No line was stored.")
                                        : n == 1 ? QStringLiteral("1 line was stored, none after it.")
                                                 : QStringLiteral("%1 lines were stored, none after them.").arg(n)));
    } else {
        r = OperationResult::done(QStringLiteral("Import Complete"));
    }
    // A run's box (done or cancelled) lists the counts, as the command line does;
    // a failed run's error box has its own text, the counts beside it.
    const bool inBox = !DryRun && !r.isFailed();
    const auto add = [&r, inBox](const QString& label, qint64 value) {
        if (inBox)
            r.countLine(label, value);
        else
            r.count(label, value);
    };
    add(QStringLiteral("Lines Read"), m_counts.lines);
    if (ImportKind != ImportRequisitions) {
        add(QStringLiteral("Applicants Inserted"), m_counts.applicantsInserted);
        add(QStringLiteral("Applicants Updated"), m_counts.applicantsUpdated);
    }
    if (ImportKind != ImportApplicants) {
        add(QStringLiteral("Requisitions Inserted"), m_counts.requisitionsInserted);
        add(QStringLiteral("Requisitions Updated"), m_counts.requisitionsUpdated);
    }
    if (ImportKind == ImportAllData)
        add(QStringLiteral("Applications Inserted"), m_counts.applicationsInserted);
    if (!DryRun && ImportKind != ImportRequisitions) {
        add(QStringLiteral("Scanned Flags Set"), ScannedSetCount);
        add(QStringLiteral("Scanned Flags Cleared"), ScannedClearedCount);
    }
    return r;
}

void ImportRun::followUp()
{
    const auto step = [this](const QString& text) {
        if (!Aborted && m_talk.cancelled())
            Aborted = true;
        if (Aborted)
            return false;
        m_talk.wait(text);
        return true;
    };
    const bool applicants = ImportKind != ImportRequisitions;
    if (applicants) {
        ScanListing listing;
        const QString problem = listing.list(m_data.SystemInfo.FileLocation, m_data.SystemInfo.FileExt);
        if (!problem.isEmpty()) {
            // Nothing is known of the documents: every flag stays as it is. The
            // run ends as failed with it, after the other steps.
            if (m_error.isEmpty())
                m_error = problem;
        } else {
            const auto stop = [this] {
                if (!Aborted && m_talk.cancelled())
                    Aborted = true;
                return Aborted;
            };
            if (step(QStringLiteral("Marking Applications As Scanned")))
                ScannedSetCount = UpdateScannedApps(m_data, m_talk, listing, stop);
            if (step(QStringLiteral("Updating Scanned Applications")))
                ScannedClearedCount = RescanApplications(m_data, m_talk, listing, stop);
        }
    }
    if (step(QStringLiteral("Checking For Jobs With No Posting ID")))
        ReportJobsWithoutPostingID();
    if (applicants && step(QStringLiteral("Updating RIF Flags")))
        ExpireRIF(m_data, m_talk, false);
    if (applicants && step(QStringLiteral("Updating Not Rehirable Flags")))
        ExpireNotRehirable(m_data, m_talk, false);
    if (ImportKind == ImportAllData && m_data.SystemInfo.AutoProcessNotHire &&
        step(QStringLiteral("Flagging Not Rehirable Applicants As Not Approved")))
        ProcessNotRehirable(m_data, m_talk, false);
    if (ImportKind == ImportAllData && step(QStringLiteral("Notifing Users Of New Scanned Applications"))) {
        Notices notices(m_data, m_talk);
        notices.NotifyPostingGroups();
        // The data is stored whatever the mail server did; a job that runs the import
        // must still hear that the notices are owed.
        if (const OperationResult sent = notices.result(); sent.isFailed()) {
            const QString text = QStringLiteral("The import's data was stored, but the new-application notices were "
                                                "not sent: %1\nSend them with Import > Resend Notify List or "
                                                "`merrowind run notify`.")
                                     .arg(sent.error);
            m_error = m_error.isEmpty() ? text : m_error + QLatin1Char('\n') + text;
        }
    }
}

void ImportRun::ReportJobsWithoutPostingID()
{
    QSqlQuery q = m_data.database().exec(
        QStringLiteral("SELECT ReqNumber FROM requisitions WHERE JobPostingID IS NULL OR JobPostingID = '' "
                       "ORDER BY ReqNumber"));
    QStringList numbers;
    qint64 more = 0;
    // A box of thousands of lines would not fit on any screen.
    constexpr int shown = 100;
    while (q.next()) {
        if (numbers.size() < shown)
            numbers << printableText(q.value(0).toString()); // from an earlier file, perhaps unchecked
        else
            ++more;
    }
    if (numbers.isEmpty())
        return;
    QString text =
        QStringLiteral("The Following Requisitions Do Not Have Job Posting ID's\n\n") + numbers.join(QLatin1Char('\n'));
    if (more > 0)
        text += QStringLiteral("\n(and %1 more)").arg(more);
    m_talk.error(text);
}

namespace {

// A department contact's entry: EMailAddress, MaxFiles, SendAsEMail, SendAsHTML.
using ContactEntry = std::array<QVariant, 4>;

// The defaults a new requisition takes from its contact's entry (none: the
// settings' own).
TDefaultDeptInfo defaultDeptInfo(const TSystemInfo& s, const ContactEntry* entry)
{
    TDefaultDeptInfo info;
    info.SendAsHTML = s.HTTPAllowHTTP;
    info.SendAsEMail = !s.HTTPAllowSendAsWeb;
    if (entry) {
        const ContactEntry& e = *entry;
        if (!e[0].isNull() && !e[0].toString().isEmpty())
            info.EMailAddress = e[0].toString();
        if (!e[1].isNull())
            info.MaxFiles = e[1].toInt();
        if (!e[2].isNull())
            info.SendAsEMail = e[2].toInt() != 0;
        if (!e[3].isNull())
            info.SendAsHTML = e[3].toInt() != 0;
    }
    if (!s.HTTPAllowSendAsWeb && !info.SendAsEMail)
        info.SendAsEMail = true;
    if (!s.HTTPAllowHTTP)
        info.SendAsHTML = false;
    return info;
}

} // namespace

TDefaultDeptInfo ImportRun::GetDefaultDeptInfo(const QString& contact)
{
    if (contact.isEmpty())
        return defaultDeptInfo(m_data.SystemInfo, nullptr);
    QSqlQuery& q = m_data.database().execCached(
        QStringLiteral("SELECT EMailAddress, MaxFiles, SendAsEMail, SendAsHTML FROM dept_contacts WHERE Contact = ?"),
        {contact});
    std::optional<ContactEntry> entry;
    if (q.next())
        entry = ContactEntry{q.value(0), q.value(1), q.value(2), q.value(3)};
    q.finish();
    return defaultDeptInfo(m_data.SystemInfo, entry ? &*entry : nullptr);
}

// ---------------------------------------------------------------------------
// The lines

void ImportRun::progress(ImportFile& file, bool force)
{
    if (!force && m_lastProgress.isValid() && m_lastProgress.elapsed() < ProgressMs)
        return;
    m_lastProgress.start();
    if (RecordsImported)
        RecordsImported(m_counts.lines);
    m_talk.progress(file.bytesRead(), std::max(file.size(), file.bytesRead()));
    if (m_talk.cancelled())
        Aborted = true;
}

bool ImportRun::ImportScanData()
{
    m_talk.wait(QStringLiteral("Getting Ready To Import Data"));
    m_data.LoadImportLayout();
    m_reader = ImportReader(m_data.ImportLayout);
    m_reader.ImportKind = ImportKind;
    m_counts = {};
    m_problems.clear();
    m_problemCount = 0;
    m_dryApplicants.clear();
    m_dryRequisitions.clear();
    m_dryApplications.clear();

    m_fileMissing = false;
    m_file = fileNameOfKind();
    if (m_file.isEmpty()) {
        m_error = QStringLiteral("No Import File Name Defined In General Settings");
        m_fileMissing = true;
        return false;
    }
    const QFileInfo info(m_file);
    if (!info.exists() || info.isDir()) {
        m_error = QStringLiteral("Import File Does Not Exist") + QStringLiteral("\n") + printableText(m_file);
        m_fileMissing = true;
        return false;
    }
    // A pipe or a device would keep the run waiting for a writer, or never end.
    if (!info.isFile()) {
        m_error = QStringLiteral("The import file %1 is not a regular file: a pipe, a device or a socket cannot be "
                                 "imported.")
                      .arg(printableText(m_file));
        return false;
    }
    ImportFile file(m_file, m_data.ImportLayout.LinesToSkip);
    if (!file.open()) {
        m_error =
            QStringLiteral("The import file %1 cannot be read: %2").arg(printableText(m_file), file.errorString());
        return false;
    }
    prepareStatements();
    m_talk.wait(DryRun ? QStringLiteral("Checking %1").arg(printableText(m_file))
                       : QStringLiteral("Importing %1").arg(printableText(m_file)));

    Database& db = m_data.database();
    QString line;
    // The batch: its lines, kept to be stored again when one of them fails.
    QStringList batch;
    QList<qint64> batchLines;
    ImportCounts batchStart = m_counts;
    QElapsedTimer batchAge;
    const auto beginBatch = [&] {
        batch.clear();
        batchLines.clear();
        batchStart = m_counts;
        m_sql->applicants.keep();
        m_sql->requisitions.keep();
        if (m_staged)
            m_staged->clear();
        // A batch written set-based takes the database only at its end.
        if (!DryRun && !m_staged)
            db.begin();
        batchAge.start();
    };
    // Takes the batch back: nothing of it is stored, and the run's memory of what
    // it wrote is as it was when the batch began.
    const auto undoBatch = [&] {
        try {
            if (db.transactionDepth() > 0)
                db.rollback();
        } catch (const DbError&) {
        }
        m_counts = batchStart;
        if (m_staged)
            m_staged->clear();
        m_sql->applicants.takeBack();
        m_sql->requisitions.takeBack();
    };
    // Takes the batch back and stores its lines before the failing one again.
    const auto takeBackFailingLine = [&](qint64 failing, const QString& why) {
        m_error = QStringLiteral("Line %1: %2\nThe import stopped there; the lines before it are stored.")
                      .arg(failing)
                      .arg(why);
        if (DryRun)
            return;
        undoBatch();
        m_staged.reset(); // line by line: a failure among them is told as it is
        const qsizetype before = batchLines.indexOf(failing) < 0 ? batch.size() : batchLines.indexOf(failing);
        if (before == 0)
            return;
        try {
            db.begin();
            for (qsizetype i = 0; i < before; ++i) {
                m_reader.DataLine = batch.at(i);
                m_reader.ExtractData();
                ++m_counts.lines;
                storeLine(batchLines.at(i));
            }
            db.commit();
        } catch (const std::exception& e) {
            try {
                db.rollback();
            } catch (const DbError&) {
            }
            m_counts = batchStart;
            m_error += QStringLiteral("\nThe lines from line %1 on could not be stored again (%2): they are not "
                                      "stored.")
                           .arg(batchLines.first())
                           .arg(shownMessage(QString::fromStdString(e.what())));
        }
    };
    // A set-based statement failed: the batch (and the line being stored, when there
    // is one) is stored again line by line, which names the line to blame. Gives
    // false when one failed (the run stops there); true when all went in, the
    // batch's transaction then open with them.
    const auto storeOneByOne = [&](const QString* current, qint64 currentNumber) -> bool {
        undoBatch();
        m_staged.reset(); // line by line for the rest of the run
        qint64 failing = -1;
        QString why;
        try {
            db.begin();
            const qsizetype total = batch.size() + (current ? 1 : 0);
            for (qsizetype i = 0; i < total && failing < 0; ++i) {
                const bool isCurrent = i == batch.size();
                m_reader.DataLine = isCurrent ? *current : batch.at(i);
                m_reader.ExtractData();
                ++m_counts.lines;
                try {
                    storeLine(isCurrent ? currentNumber : batchLines.at(i));
                } catch (const LineError& e) {
                    failing = isCurrent ? currentNumber : batchLines.at(i);
                    why = e.text;
                } catch (const std::exception& e) {
                    failing = isCurrent ? currentNumber : batchLines.at(i);
                    why = shownMessage(QString::fromStdString(e.what()));
                }
            }
        } catch (const std::exception& e) {
            failing = currentNumber >= 0 ? currentNumber : batchLines.value(0, currentNumber);
            why = shownMessage(QString::fromStdString(e.what()));
        }
        if (failing < 0)
            return true;
        takeBackFailingLine(failing, why);
        return false;
    };

    const auto commitBatch = [&]() -> bool {
        if (DryRun || (m_staged && batch.isEmpty()))
            return true;
        try {
            if (m_staged) {
                db.begin();
                flushStaged();
            }
        } catch (const GroupError&) {
            if (!storeOneByOne(nullptr, -1))
                return false;
        } catch (const DbError& e) {
            // The database stayed held by other copies past the wait.
            undoBatch();
            m_error = QStringLiteral("%1\nThe lines from line %2 on were not stored.")
                          .arg(e.message())
                          .arg(batchLines.isEmpty() ? file.lineNumber() : batchLines.first());
            return false;
        }
        try {
            db.commit();
            return true;
        } catch (const DbError& e) {
            m_counts = batchStart;
            m_error = QStringLiteral("%1\nThe lines from line %2 on were not stored.")
                          .arg(e.message())
                          .arg(batchLines.isEmpty() ? file.lineNumber() : batchLines.first());
            return false;
        }
    };
    bool ok = true;
    beginBatch();
    try {
        for (;;) {
            progress(file);
            if (Aborted)
                break;
            if (!file.readLine(line))
                break;
            const qint64 number = file.lineNumber();
            m_reader.DataLine = line;
            m_reader.ExtractData();
            ++m_counts.lines;
            if (DryRun) {
                dryRunLine(number);
                continue;
            }
            try {
                storeLine(number);
            } catch (const GroupError&) {
                --m_counts.lines;
                if (!storeOneByOne(&line, number)) {
                    ok = false;
                    break;
                }
            } catch (const LineError& e) {
                --m_counts.lines;
                takeBackFailingLine(number, e.text);
                ok = false;
                break;
            } catch (const DbError& e) {
                --m_counts.lines;
                takeBackFailingLine(number, shownMessage(e.message()));
                ok = false;
                break;
            } catch (const std::exception& e) {
                --m_counts.lines;
                takeBackFailingLine(number, shownMessage(QString::fromStdString(e.what())));
                ok = false;
                break;
            }
            batch << line;
            batchLines << number;
            // The batch ends early when another copy has waited to write for a
            // moment: soon enough for a save, seldom enough for the import's pace.
            if (batch.size() >= (m_staged ? std::min(BatchLines, SetBasedBatchLines) : BatchLines) ||
                batchAge.elapsed() >= BatchMs || (!DryRun && db.othersWaiting(WaitingPatienceMs))) {
                if (!commitBatch()) {
                    ok = false;
                    break;
                }
                if (!DryRun)
                    db.yieldToWaiting();
                beginBatch();
            }
        }
    } catch (...) {
        if (!DryRun && db.transactionDepth() > 0)
            db.rollback();
        throw;
    }
    if (ok)
        ok = commitBatch();
    if (ok && !Aborted && file.changed()) {
        // Its lines up to the change are whole lines of the file as it was, and
        // stored; a last line without a line end never was.
        m_error = QStringLiteral("The import stopped after line %1: %2").arg(file.lineNumber()).arg(file.errorString());
        if (!DryRun)
            m_error += QStringLiteral("\nThe lines read before are stored; import the file again once it is complete.");
        ok = false;
    } else if (ok && !Aborted && file.failed()) {
        // What was read is stored; the rest of the file was never read.
        m_error = QStringLiteral("Line %1: %2\nThe import stopped there; the lines before it are stored.")
                      .arg(file.lineNumber() + 1)
                      .arg(file.errorString());
        ok = false;
    }
    progress(file, true);
    return ok && !Aborted;
}

void ImportRun::prepareStatements()
{
    m_sql = std::make_unique<Statements>();
    const TImportData& l = m_data.ImportLayout;
    Statements& s = *m_sql;

    QStringList sets;
    for (const QString& column : applicantUpdateColumns(l))
        sets << column + QStringLiteral(" = ?");
    s.applicantUpdate =
        QStringLiteral("UPDATE applicants SET %1 WHERE ApplicantID = ?").arg(sets.join(QStringLiteral(", ")));
    s.applicantInsert = QStringLiteral(
        "INSERT INTO applicants (ApplicantID, Name, Soc, Phone, Address1, Address2, Address3, Address4, City, State, "
        "Zip, PurgeDate, DateLoaded, RIF, RIFExpires, DoNotPurge, VeteranPreference, Scanned, NotRehire, "
        "NotRehireExpires, ModifiedBy, ModifiedDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0, 0, "
        "NULL, ?, ?)");

    sets.clear();
    for (const QString& column : requisitionUpdateColumns(l))
        sets << column + QStringLiteral(" = ?");
    if (!sets.isEmpty())
        s.requisitionUpdate =
            QStringLiteral("UPDATE requisitions SET %1 WHERE ReqNumber = ?").arg(sets.join(QStringLiteral(", ")));
    s.requisitionExists = QStringLiteral("SELECT 1 FROM requisitions WHERE ReqNumber = ?");
    s.requisitionInsert =
        QStringLiteral("INSERT INTO requisitions (%1) VALUES (%2)")
            .arg(newRequisitionColumns().join(QStringLiteral(", ")),
                 QStringList(newRequisitionColumns().size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    s.applicationInsert = QStringLiteral(
        "INSERT INTO applications (ReqNumber, ApplicantID, Approved, DateLoaded, LoadedbyPS, Reviewed, InterviewDate, "
        "DispDate, ModifiedBy, ModifiedDate) VALUES (?, ?, 0, ?, 1, 0, NULL, ?, ?, ?) "
        "ON CONFLICT (ReqNumber, ApplicantID) DO NOTHING");
    QSqlQuery settings = m_data.database().exec(QStringLiteral("SELECT DefaultMessageToDep FROM settings"));
    if (settings.next())
        s.messageToDept = settings.value(0).toString();
    s.applicantExists = QStringLiteral("SELECT 1 FROM applicants WHERE ApplicantID = ?");
    m_staged.reset();
    if (SetBased && !DryRun)
        stageStatements();
    if (!DryRun) {
        Database& db = m_data.database();
        s.updateApplicant = &db.prepareRepeated(s.applicantUpdate);
        s.insertApplicant = &db.prepareRepeated(s.applicantInsert);
        if (!s.requisitionUpdate.isEmpty())
            s.updateRequisition = &db.prepareRepeated(s.requisitionUpdate);
        s.insertApplication = &db.prepareRepeated(s.applicationInsert);
    }
    s.applicationExists = QStringLiteral("SELECT 1 FROM applications WHERE ReqNumber = ? AND ApplicantID = ?");
}

namespace {

// A date of the line as the table stores it; the field names it in the error.
QVariant dateValue(const QString& text, const char* what)
{
    if (text.isEmpty())
        return noDate();
    const QDate d = ImportReader::readShortDate(text);
    if (!d.isValid() || d.year() < 1)
        throw std::invalid_argument(
            QStringLiteral("the %1 \"%2\" is not a date.").arg(QLatin1String(what), printableText(text)).toStdString());
    return isoDay(d);
}

} // namespace

namespace {

// The values of a line by the names the messages give them.
const std::pair<const char*, QString TImportApplicantData::*> kApplicantValues[] = {
    {"applicant identifier", &TImportApplicantData::AppID},
    {"name", &TImportApplicantData::Name},
    {"social security number", &TImportApplicantData::Soc},
    {"phone number", &TImportApplicantData::Phone},
    {"first address line", &TImportApplicantData::Address1},
    {"second address line", &TImportApplicantData::Address2},
    {"third address line", &TImportApplicantData::Address3},
    {"fourth address line", &TImportApplicantData::Address4},
    {"city", &TImportApplicantData::City},
    {"state", &TImportApplicantData::State},
    {"zip code", &TImportApplicantData::Zip},
    {"purge date", &TImportApplicantData::PurgeDate},
    {"application date", &TImportApplicantData::AppliedDate},
    {"RIF expiry date", &TImportApplicantData::RIFExpire},
};
const std::pair<const char*, QString TImportReqData::*> kRequisitionValues[] = {
    {"requisition number", &TImportReqData::Number},
    {"contact", &TImportReqData::Contact},
    {"posting group", &TImportReqData::PostingID},
    {"position title", &TImportReqData::PositionTitle},
    {"FTE", &TImportReqData::FTE},
    {"job code", &TImportReqData::JobCode},
    {"department", &TImportReqData::Department},
    {"date posted", &TImportReqData::DatePosted},
    {"contact phone", &TImportReqData::Phone},
    {"e-mail address", &TImportReqData::EMail},
    {"mail address", &TImportReqData::Mail},
};

QString quoted(const QString& value) { return QLatin1Char('"') + printableText(value) + QLatin1Char('"'); }

} // namespace

// Refuses what cannot be stored as it is, before anything of the line is written.
void ImportRun::checkLine(qint64)
{
    const TImportApplicantData& a = m_reader.ApplicantData;
    const TImportReqData& r = m_reader.ReqData;
    const bool applicant = ImportKind != ImportRequisitions;
    const bool requisition = ImportKind != ImportApplicants;
    // No value holds a NUL: the line is not text of an export. (A NUL outside the
    // values the layout reads is no harm.)
    if (m_reader.DataLine.contains(QChar(0))) {
        if (applicant)
            for (const auto& [what, value] : kApplicantValues)
                if ((a.*value).contains(QChar(0)))
                    throw LineError(QStringLiteral("the %1 %2 contains a NUL character.")
                                        .arg(QLatin1String(what), quoted(a.*value)));
        if (requisition)
            for (const auto& [what, value] : kRequisitionValues)
                if ((r.*value).contains(QChar(0)))
                    throw LineError(QStringLiteral("the %1 %2 contains a NUL character.")
                                        .arg(QLatin1String(what), quoted(r.*value)));
    }
    // Both become file and directory names: a document's path ends in the applicant
    // identifier, a requisition's web directory is named after its number.
    if (applicant && !a.AppID.isEmpty())
        if (const QString fault = identifierFault(a.AppID); !fault.isEmpty())
            throw LineError(QStringLiteral("the applicant identifier %1 %2.").arg(quoted(a.AppID), fault));
    if (requisition && !r.Number.isEmpty())
        if (const QString fault = identifierFault(r.Number); !fault.isEmpty())
            throw LineError(QStringLiteral("the requisition number %1 %2.").arg(quoted(r.Number), fault));
    if (applicant && a.AppID.size() > kApplicantIdWidth)
        throw LineError(QStringLiteral("the applicant identifier %1 is longer than %2 characters.")
                            .arg(quoted(a.AppID))
                            .arg(kApplicantIdWidth));
    if (requisition && r.Number.size() > kReqNumberWidth)
        throw LineError(QStringLiteral("the requisition number %1 is longer than %2 characters.")
                            .arg(quoted(r.Number))
                            .arg(kReqNumberWidth));
    try {
        if (applicant && !a.AppID.isEmpty()) {
            dateValue(a.PurgeDate, "purge date");
            if (a.RIFExpire != QLatin1String("Nul"))
                dateValue(a.RIFExpire, "RIF expiry date");
        }
        if (requisition && !r.Number.isEmpty())
            dateValue(r.DatePosted, "date posted");
        if (ImportKind == ImportAllData && !a.AppID.isEmpty() && !r.Number.isEmpty())
            dateValue(a.AppliedDate, "application date");
    } catch (const std::invalid_argument& e) {
        throw LineError(QString::fromStdString(e.what()));
    }
}

void ImportRun::storeLine(qint64 lineNumber)
{
    checkLine(lineNumber);
    if (ImportKind != ImportRequisitions)
        SavePersonalData(lineNumber);
    if (ImportKind != ImportApplicants)
        SaveReqData(lineNumber);
    if (ImportKind == ImportAllData)
        SaveAppliedData(lineNumber);
}

void ImportRun::SavePersonalData(qint64)
{
    const TImportApplicantData& a = m_reader.ApplicantData;
    if (a.AppID.isEmpty())
        return;
    bool first = false;
    if (!m_sql->applicants.mustWrite(a.AppID, applicantHash(a), first))
        return;

    const TImportData& l = m_data.ImportLayout;
    Database& db = m_data.database();
    const QVariant rifExpires = a.RIFExpire == QLatin1String("Nul") ? noDate() : dateValue(a.RIFExpire, "");
    const QVariant purge = dateValue(a.PurgeDate, "");
    const bool rif = a.RIF == QLatin1String("True");
    const bool veteran = a.VetPref == QLatin1String("True");
    // A new applicant's purge date, as the applicant table sets it.
    const auto insertPurge = [&] {
        const std::optional<QDate> day =
            applicantPurgeDate(QDate::fromString(purge.toString(), Qt::ISODate),
                               QDate::fromString(rifExpires.toString(), Qt::ISODate), QDate());
        return day ? QVariant(isoDay(*day)) : noDate();
    };

    if (m_staged) {
        QVariantList row;
        row << a.AppID;
        for (const auto& f : kApplicantTexts)
            row << textValue(a.*f.value, f.width);
        row << purge << insertPurge() << rif << rifExpires << veteran << (first ? 1 : 0);
        const auto at = m_staged->applicantAt.constFind(a.AppID);
        if (at == m_staged->applicantAt.cend()) {
            m_staged->applicantAt.insert(a.AppID, m_staged->applicants.size());
            m_staged->applicants << row;
            return;
        }
        // Met again: a new applicant keeps the purge date its insert gave it unless
        // a later line's update set one; the run met it first if any line did.
        QVariantList& staged = m_staged->applicants[*at];
        if (!inLayout(l, &TImportData::AppPurgeDateStart, &TImportData::AppPurgeDateLength))
            row[Staged::InsertPurgeDateColumn] = staged.at(Staged::InsertPurgeDateColumn);
        else
            row[Staged::InsertPurgeDateColumn] = purge;
        if (staged.at(Staged::AnyFirstColumn).toInt() != 0)
            row[Staged::AnyFirstColumn] = 1;
        staged = row;
        return;
    }

    QVariantList& binds = m_sql->binds;
    binds.clear();
    for (const auto& f : kApplicantTexts)
        if (inLayout(l, f.start, f.length))
            binds << textValue(a.*f.value, f.width);
    binds << m_todayText;
    if (inLayout(l, &TImportData::AppVetPrefStart, &TImportData::AppVetPrefLength))
        binds << veteran;
    if (inLayout(l, &TImportData::AppPurgeDateStart, &TImportData::AppPurgeDateLength))
        binds << purge;
    if (inLayout(l, &TImportData::AppRIFStart, &TImportData::AppRIFLength))
        binds << rif;
    if (inLayout(l, &TImportData::AppRIFExpireStart, &TImportData::AppRIFExpireLength))
        binds << rifExpires;
    binds << a.AppID;
    if (db.execRepeated(*m_sql->updateApplicant, binds) > 0) {
        if (first)
            ++m_counts.applicantsUpdated;
        return;
    }

    // A new applicant, saved as the applicant table saves one.
    binds.clear();
    binds << a.AppID;
    for (const auto& f : kApplicantTexts)
        binds << textValue(a.*f.value, f.width);
    binds << insertPurge() << m_todayText << rif << rifExpires << veteran << m_userText << m_todayText;
    db.execRepeated(*m_sql->insertApplicant, binds);
    ++m_counts.applicantsInserted;
}

void ImportRun::SaveReqData(qint64)
{
    const TImportReqData& r = m_reader.ReqData;
    if (r.Number.isEmpty())
        return;
    bool first = false;
    if (!m_sql->requisitions.mustWrite(r.Number, requisitionHash(r), first))
        return;

    if (m_staged) {
        const auto at = m_staged->requisitionAt.constFind(r.Number);
        if (at == m_staged->requisitionAt.cend()) {
            m_staged->requisitionAt.insert(r.Number, m_staged->requisitions.size());
            m_staged->requisitions.append({r, r, first});
        } else {
            Staged::Requisition& staged = m_staged->requisitions[*at];
            staged.last = r;
            staged.anyFirst = staged.anyFirst || first;
        }
        return;
    }

    bool exists = false;
    if (m_sql->updateRequisition) {
        exists = updateRequisition(r);
    } else {
        // Nothing to update: the number alone tells whether it is known.
        QSqlQuery& q = m_data.database().execCached(m_sql->requisitionExists, {r.Number});
        exists = q.next();
        q.finish();
    }
    if (exists) {
        if (first)
            ++m_counts.requisitionsUpdated;
        return;
    }
    insertRequisition(r);
}

// A new requisition's values, in the order of newRequisitionColumns(): as the
// requisition table saves one, with its contact's defaults.
QVariantList ImportRun::newRequisition(const TImportReqData& r, const TDefaultDeptInfo& dept, const QString& addresses,
                                       const QString& web) const
{
    return {r.Number,
            textValue(r.Contact, 50),
            textValue(r.PositionTitle, 80),
            textValue(r.PostingID, 10),
            m_todayText,
            textValue(m_sql->messageToDept, 0),
            textValue(r.FTE, 10),
            dateValue(r.DatePosted, ""),
            textValue(r.JobCode, 20),
            textValue(r.Department, 60),
            textValue(r.Phone, 24),
            textValue(addresses, 255),
            textValue(r.Mail, 255),
            dept.MaxFiles,
            dept.SendAsHTML,
            dept.SendAsEMail,
            textValue(web, 255),
            m_userText,
            m_todayText,
            0,
            0,
            0,
            0,
            0,
            0,
            textValue(QString(), 0),
            0,
            0};
}

// The fields the layout carries, of a known requisition; false when it is not known.
bool ImportRun::updateRequisition(const TImportReqData& r)
{
    const TImportData& l = m_data.ImportLayout;
    const QVariant posted = dateValue(r.DatePosted, "");
    QVariantList& binds = m_sql->binds;
    binds.clear();
    for (const auto& f : kRequisitionUpdates)
        if (inLayout(l, f.start, f.length))
            binds << (f.width == 0 ? posted : textValue(r.*f.value, f.width));
    binds << r.Number;
    return m_data.database().execRepeated(*m_sql->updateRequisition, binds) > 0;
}

// A new requisition, saved as the requisition table saves one.
void ImportRun::insertRequisition(const TImportReqData& r)
{
    Database& db = m_data.database();
    const TDefaultDeptInfo dept = GetDefaultDeptInfo(r.Contact);
    const QString addresses = requisitionAddressList(r.EMail.isEmpty() ? dept.EMailAddress : r.EMail);
    const QString web = m_data.SystemInfo.HTTPAllowSendAsWeb ? NewWebAddress(m_data) : QString();
    checkWebAddressFree(db, web, r.Number);
    db.execCached(m_sql->requisitionInsert, newRequisition(r, dept, addresses, web));
    ++m_counts.requisitionsInserted;
    updateDepartmentContact(db, r.Contact.left(50), addresses.left(255), dept.MaxFiles, dept.SendAsEMail,
                            dept.SendAsHTML, ContactDelivery{} /* a new requisition starts from nothing */, m_today);
}

void ImportRun::SaveAppliedData(qint64)
{
    const TImportApplicantData& a = m_reader.ApplicantData;
    const TImportReqData& r = m_reader.ReqData;
    if (r.Number.isEmpty() || a.AppID.isEmpty())
        return;
    // A new application is neither reviewed nor approved: nobody approved it.
    const QVariant applied = dateValue(a.AppliedDate, "");
    if (m_staged) {
        // Only a new pair is stored, as its first line has it.
        if (!m_staged->applicationPairs.contains({r.Number, a.AppID})) {
            m_staged->applicationPairs.insert({r.Number, a.AppID});
            m_staged->applications.append({r.Number, a.AppID, applied});
        }
        return;
    }
    QVariantList& binds = m_sql->binds;
    binds.clear();
    binds << r.Number << a.AppID << m_todayText << applied << m_userText << m_todayText;
    if (m_data.database().execRepeated(*m_sql->insertApplication, binds) > 0)
        ++m_counts.applicationsInserted;
}

// The staging tables (temporary; PostgreSQL empties them at each commit) and the
// statements that write a batch from them.
void ImportRun::stageStatements()
{
    Database& db = m_data.database();
    const TImportData& l = m_data.ImportLayout;
    auto staged = std::make_unique<Staged>();

    const bool postgres = db.dialect() == Dialect::PostgreSQL;
    // A staging table shaped after the fields it stages. PostgreSQL empties it at
    // each commit; on SQLite the batch empties it itself.
    const auto stagingTable = [&](const QString& name, const QString& select) {
        if (postgres) {
            db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 ON COMMIT DELETE ROWS AS %2 WITH NO DATA")
                        .arg(name, select));
        } else {
            db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 AS %2 WHERE 0").arg(name, select));
            db.exec(QStringLiteral("DELETE FROM %1").arg(name));
            staged->tables << name;
        }
    };
    // Room for a batch's staging rows in memory (possible only before the
    // connection's first temporary table; its next run reuses them).
    if (postgres) {
        try {
            db.exec(QStringLiteral("SET temp_buffers = '64MB'"));
        } catch (const DbError&) {
        }
    }
    QStringList texts;
    for (const auto& f : kApplicantTexts)
        texts << QLatin1String(f.column);
    staged->applicantColumns =
        QStringList{QStringLiteral("ApplicantID")} + texts +
        QStringList{QStringLiteral("PurgeDate"),  QStringLiteral("InsertPurgeDate"),   QStringLiteral("RIF"),
                    QStringLiteral("RIFExpires"), QStringLiteral("VeteranPreference"), QStringLiteral("AnyFirst")};
    stagingTable(QStringLiteral("mw_import_applicants"),
                 QStringLiteral("SELECT ApplicantID, %1, PurgeDate, PurgeDate AS InsertPurgeDate, RIF, RIFExpires, "
                                "VeteranPreference, 0 AS AnyFirst FROM applicants")
                     .arg(texts.join(QStringLiteral(", "))));
    QStringList reqColumns;
    for (const auto& f : kRequisitionUpdates)
        reqColumns << QLatin1String(f.column);
    stagingTable(QStringLiteral("mw_import_requisitions"),
                 QStringLiteral("SELECT ReqNumber, %1, 0 AS AnyFirst FROM requisitions")
                     .arg(reqColumns.join(QStringLiteral(", "))));
    staged->requisitionColumns =
        QStringList{QStringLiteral("ReqNumber")} + reqColumns + QStringList{QStringLiteral("AnyFirst")};
    stagingTable(QStringLiteral("mw_import_applications"),
                 QStringLiteral("SELECT ReqNumber, ApplicantID, DispDate FROM applications"));
    // The contacts of new requisitions, to be looked up; and their entries as the
    // batch leaves them.
    stagingTable(QStringLiteral("mw_import_contacts"), QStringLiteral("SELECT Contact FROM dept_contacts"));
    stagingTable(QStringLiteral("mw_import_contact_entries"),
                 QStringLiteral("SELECT Contact, EMailAddress, Updated, MaxFiles, SendAsEMail, SendAsHTML FROM "
                                "dept_contacts"));

    // A known applicant gets the fields the layout carries; the count is of those
    // the run meets for the first time.
    QStringList sets;
    for (const QString& column : applicantUpdateColumns(l))
        sets << (column == QLatin1String("DateLoaded") ? QStringLiteral("DateLoaded = ?")
                                                       : QStringLiteral("%1 = s.%1").arg(column));
    // PostgreSQL counts as it updates; SQLite counts first.
    const QString applicantUpdate = QStringLiteral("UPDATE applicants AS a SET %1 FROM mw_import_applicants AS s "
                                                   "WHERE a.ApplicantID = s.ApplicantID")
                                        .arg(sets.join(QStringLiteral(", ")));
    if (postgres) {
        staged->applicantUpdate = QStringLiteral("WITH u AS (%1 RETURNING s.AnyFirst) "
                                                 "SELECT count(*) FROM u WHERE AnyFirst = 1")
                                      .arg(applicantUpdate);
    } else {
        staged->applicantUpdate = applicantUpdate;
        staged->applicantsKnown =
            QStringLiteral("SELECT count(*) FROM mw_import_applicants s WHERE s.AnyFirst = 1 AND "
                           "EXISTS (SELECT 1 FROM applicants a WHERE a.ApplicantID = s.ApplicantID)");
    }
    QStringList sourced;
    for (const QString& t : std::as_const(texts))
        sourced << QStringLiteral("s.") + t;
    staged->applicantInsert =
        QStringLiteral("INSERT INTO applicants (ApplicantID, %1, PurgeDate, DateLoaded, RIF, RIFExpires, DoNotPurge, "
                       "VeteranPreference, Scanned, NotRehire, NotRehireExpires, ModifiedBy, ModifiedDate) "
                       "SELECT s.ApplicantID, %2, s.InsertPurgeDate, ?, s.RIF, s.RIFExpires, 0, s.VeteranPreference, "
                       "0, 0, NULL, ?, ? FROM mw_import_applicants s "
                       "WHERE NOT EXISTS (SELECT 1 FROM applicants a WHERE a.ApplicantID = s.ApplicantID)")
            .arg(texts.join(QStringLiteral(", ")), sourced.join(QStringLiteral(", ")));

    sets.clear();
    for (const QString& column : requisitionUpdateColumns(l))
        sets << QStringLiteral("%1 = s.%1").arg(column);
    if (!sets.isEmpty()) {
        staged->requisitionUpdate = QStringLiteral("UPDATE requisitions AS r SET %1 FROM mw_import_requisitions AS s "
                                                   "WHERE r.ReqNumber = s.ReqNumber")
                                        .arg(sets.join(QStringLiteral(", ")));
        if (postgres)
            staged->requisitionUpdate = QStringLiteral("WITH u AS (%1 RETURNING s.AnyFirst) "
                                                       "SELECT count(*) FROM u WHERE AnyFirst = 1")
                                            .arg(staged->requisitionUpdate);
    }
    staged->requisitionsKnown = QStringLiteral("SELECT count(*) FROM mw_import_requisitions s WHERE s.AnyFirst = 1 AND "
                                               "EXISTS (SELECT 1 FROM requisitions r WHERE r.ReqNumber = s.ReqNumber)");
    staged->requisitionsNew =
        QStringLiteral("SELECT s.ReqNumber FROM mw_import_requisitions s "
                       "WHERE NOT EXISTS (SELECT 1 FROM requisitions r WHERE r.ReqNumber = s.ReqNumber)");
    staged->applicationInsert =
        QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Approved, DateLoaded, LoadedbyPS, "
                       "Reviewed, InterviewDate, DispDate, ModifiedBy, ModifiedDate) "
                       "SELECT s.ReqNumber, s.ApplicantID, 0, ?, 1, 0, NULL, s.DispDate, ?, ? "
                       "FROM mw_import_applications s WHERE true ORDER BY s.ReqNumber, s.ApplicantID "
                       "ON CONFLICT (ReqNumber, ApplicantID) DO NOTHING");
    m_staged = std::move(staged);
}

// The batch's new requisitions, in the order of their lines, as insertRequisition
// saves them one by one: each takes its defaults from its contact's entry as the
// ones before left it, and leaves the entry in step with it. A requisition the
// batch changed after its first line then gets its last line's fields. Web
// addresses come from a counter, one by one: with web delivery allowed, so do the
// requisitions.
void ImportRun::insertStagedRequisitions(const QSet<QString>& numbers)
{
    Database& db = m_data.database();
    QList<const Staged::Requisition*> fresh;
    for (const Staged::Requisition& r : std::as_const(m_staged->requisitions))
        if (numbers.contains(r.first.Number))
            fresh << &r;
    const auto changedLater = [this](const Staged::Requisition& r) {
        return m_sql->updateRequisition && requisitionHash(r.first) != requisitionHash(r.last);
    };
    if (m_data.SystemInfo.HTTPAllowSendAsWeb) {
        for (const Staged::Requisition* r : std::as_const(fresh)) {
            insertRequisition(r->first);
            if (changedLater(*r))
                updateRequisition(r->last);
        }
        return;
    }

    // The entries of their contacts.
    QList<QVariantList> keys;
    QSet<QString> asked;
    for (const Staged::Requisition* r : std::as_const(fresh))
        if (!r->first.Contact.isEmpty() && !asked.contains(r->first.Contact)) {
            asked.insert(r->first.Contact);
            keys.append({r->first.Contact});
        }
    QHash<QString, ContactEntry> entries;
    if (!keys.isEmpty()) {
        db.copyRows(QStringLiteral("mw_import_contacts"), {QStringLiteral("Contact")}, keys);
        QSqlQuery q =
            db.exec(QStringLiteral("SELECT Contact, EMailAddress, MaxFiles, SendAsEMail, SendAsHTML FROM "
                                   "dept_contacts WHERE Contact IN (SELECT Contact FROM mw_import_contacts)"));
        while (q.next())
            entries.insert(q.value(0).toString(), {q.value(1), q.value(2), q.value(3), q.value(4)});
    }

    QList<QVariantList> rows;
    QSet<QString> touched; // the contacts whose entries follow
    for (const Staged::Requisition* staged : std::as_const(fresh)) {
        const TImportReqData& r = staged->first;
        const auto entry = r.Contact.isEmpty() ? entries.cend() : entries.constFind(r.Contact);
        const TDefaultDeptInfo dept = defaultDeptInfo(m_data.SystemInfo, entry == entries.cend() ? nullptr : &*entry);
        const QString addresses = requisitionAddressList(r.EMail.isEmpty() ? dept.EMailAddress : r.EMail);
        rows << newRequisition(r, dept, addresses, QString());
        // As updateDepartmentContact keeps the entry in step.
        const QString contact = r.Contact.left(50);
        const std::optional<ContactDelivery> now = departmentContactChange(
            contact, addresses.left(255), dept.MaxFiles, dept.SendAsEMail, dept.SendAsHTML, ContactDelivery{});
        if (!now)
            continue;
        touched.insert(contact);
        entries.insert(contact, {now->address, now->maxFiles, now->asEMail, now->asHTML});
    }
    db.copyRows(QStringLiteral("requisitions"), newRequisitionColumns(), rows);
    m_counts.requisitionsInserted += rows.size();

    if (!touched.isEmpty()) {
        QList<QVariantList> written;
        for (const QString& contact : std::as_const(touched)) {
            const ContactEntry& e = entries[contact];
            written.append({contact, e[0], m_today, e[1], e[2], e[3]});
        }
        db.copyRows(QStringLiteral("mw_import_contact_entries"),
                    {QStringLiteral("Contact"), QStringLiteral("EMailAddress"), QStringLiteral("Updated"),
                     QStringLiteral("MaxFiles"), QStringLiteral("SendAsEMail"), QStringLiteral("SendAsHTML")},
                    written);
        db.exec(QStringLiteral("UPDATE dept_contacts AS d SET EMailAddress = s.EMailAddress, Updated = s.Updated, "
                               "MaxFiles = s.MaxFiles, SendAsEMail = s.SendAsEMail, SendAsHTML = s.SendAsHTML "
                               "FROM mw_import_contact_entries AS s WHERE d.Contact = s.Contact"));
        db.exec(QStringLiteral("INSERT INTO dept_contacts (Contact, EMailAddress, Updated, MaxFiles, SendAsEMail, "
                               "SendAsHTML) SELECT s.Contact, s.EMailAddress, s.Updated, s.MaxFiles, s.SendAsEMail, "
                               "s.SendAsHTML FROM mw_import_contact_entries s WHERE NOT EXISTS "
                               "(SELECT 1 FROM dept_contacts d WHERE d.Contact = s.Contact)"));
    }
    for (const Staged::Requisition* r : std::as_const(fresh))
        if (changedLater(*r))
            updateRequisition(r->last);
}

// The open batch's records, written set-based. A failure raises GroupError: the
// batch is then stored again line by line.
void ImportRun::flushStaged()
{
    if (!m_staged)
        return;
    Staged& st = *m_staged;
    Database& db = m_data.database();
    const auto countOf = [&](const QString& sql, const QVariantList& binds = {}) {
        QSqlQuery q = db.exec(sql, binds);
        return q.next() ? q.value(0).toLongLong() : 0;
    };
    try {
        // The staging side is small and the tables large: look each row up.
        if (db.dialect() == Dialect::PostgreSQL) {
            db.exec(QStringLiteral("SET LOCAL enable_hashjoin = off"));
            db.exec(QStringLiteral("SET LOCAL enable_mergejoin = off"));
        }
        if (!st.applicants.isEmpty()) {
            db.copyRows(QStringLiteral("mw_import_applicants"), st.applicantColumns, st.applicants);
            if (st.applicantsKnown.isEmpty()) {
                m_counts.applicantsUpdated += countOf(st.applicantUpdate, {m_todayText});
            } else {
                m_counts.applicantsUpdated += countOf(st.applicantsKnown);
                db.exec(st.applicantUpdate, {m_todayText});
            }
            m_counts.applicantsInserted +=
                db.exec(st.applicantInsert, {m_todayText, m_userText, m_todayText}).numRowsAffected();
        }
        if (!st.requisitions.isEmpty()) {
            QList<QVariantList> rows;
            rows.reserve(st.requisitions.size());
            for (const Staged::Requisition& r : std::as_const(st.requisitions)) {
                QVariantList row{r.last.Number};
                for (const auto& f : kRequisitionUpdates)
                    row << (f.width == 0 ? dateValue(r.last.*f.value, "") : textValue(r.last.*f.value, f.width));
                row << (r.anyFirst ? 1 : 0);
                rows << row;
            }
            db.copyRows(QStringLiteral("mw_import_requisitions"), st.requisitionColumns, rows);
            if (st.requisitionUpdate.isEmpty() || db.dialect() == Dialect::SQLite) {
                m_counts.requisitionsUpdated += countOf(st.requisitionsKnown);
                if (!st.requisitionUpdate.isEmpty())
                    db.exec(st.requisitionUpdate);
            } else {
                m_counts.requisitionsUpdated += countOf(st.requisitionUpdate);
            }
            // New ones one by one, in the order of their lines: each takes its
            // defaults from its contact's entry, which the one before may have set.
            QSet<QString> fresh;
            QSqlQuery q = db.exec(st.requisitionsNew);
            while (q.next())
                fresh.insert(q.value(0).toString());
            if (!fresh.isEmpty())
                insertStagedRequisitions(fresh);
        }
        if (!st.applications.isEmpty()) {
            db.copyRows(QStringLiteral("mw_import_applications"),
                        {QStringLiteral("ReqNumber"), QStringLiteral("ApplicantID"), QStringLiteral("DispDate")},
                        st.applications);
            m_counts.applicationsInserted +=
                db.exec(st.applicationInsert, {m_todayText, m_userText, m_todayText}).numRowsAffected();
        }
        for (const QString& table : std::as_const(st.tables))
            db.exec(QStringLiteral("DELETE FROM %1").arg(table));
    } catch (const std::exception& e) {
        st.clear();
        throw GroupError(shownMessage(QString::fromStdString(e.what())));
    }
    st.clear();
}

void ImportRun::dryRunLine(qint64 lineNumber)
{
    try {
        checkLine(lineNumber);
    } catch (const LineError& e) {
        --m_counts.lines;
        ++m_problemCount;
        if (m_problems.size() < 100)
            m_problems << QStringLiteral("  Line %1: %2").arg(lineNumber).arg(e.text);
        return;
    }
    Database& db = m_data.database();
    const auto known = [&db](const QString& sql, const QVariantList& binds) {
        QSqlQuery& q = db.execCached(sql, binds);
        const bool found = q.next();
        q.finish();
        return found;
    };
    const TImportApplicantData& a = m_reader.ApplicantData;
    const TImportReqData& r = m_reader.ReqData;
    if (ImportKind != ImportRequisitions && !a.AppID.isEmpty() && !m_dryApplicants.contains(a.AppID)) {
        const bool isNew = !known(m_sql->applicantExists, {a.AppID});
        m_dryApplicants.insert(a.AppID);
        ++(isNew ? m_counts.applicantsInserted : m_counts.applicantsUpdated);
    }
    if (ImportKind != ImportApplicants && !r.Number.isEmpty() && !m_dryRequisitions.contains(r.Number)) {
        const bool isNew = !known(m_sql->requisitionExists, {r.Number});
        m_dryRequisitions.insert(r.Number);
        ++(isNew ? m_counts.requisitionsInserted : m_counts.requisitionsUpdated);
    }
    if (ImportKind == ImportAllData && !a.AppID.isEmpty() && !r.Number.isEmpty()) {
        // The pair itself, not a hash of it: two pairs never count as one.
        std::pair<QString, QString> key(a.AppID, r.Number);
        if (m_dryApplications.contains(key))
            return;
        m_dryApplications.insert(std::move(key));
        // Asked even of a new applicant or requisition: an application may be there
        // before them (a purge, another program), and the import's insert then
        // stores nothing.
        if (!known(m_sql->applicationExists, {r.Number, a.AppID}))
            ++m_counts.applicationsInserted;
    }
}

// ---------------------------------------------------------------------------

OperationResult importCommand(TMerrowindData& data, UserTalk& talk, int kind, const QString& fileName, bool dryRun,
                              bool askFirst)
{
    OperationSteps steps;
    if (askFirst && !dryRun) {
        const QString what = kind == ImportApplicants     ? QStringLiteral("Applicants")
                             : kind == ImportRequisitions ? QStringLiteral("Requisitions")
                                                          : QStringLiteral("All Data");
        steps.question = QStringLiteral("Are You Sure You Want To Import %1?").arg(what);
    }
    steps.waitText = ImportRun::caption(kind);
    steps.cancellable = true;
    steps.work = [&](UserTalk& t) {
        ImportRun run(data, t);
        run.ImportKind = kind;
        run.FileName = fileName;
        run.DryRun = dryRun;
        return run.run();
    };
    return runOperation(talk, steps);
}

} // namespace mw
