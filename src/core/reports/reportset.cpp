/*
 * Builds each kind of report from the database and from the directory of scanned documents, and
 * maps report kinds to their names and menu objects. makeReport picks a builder by the request's
 * kind. The straight lists go through listReport, which reads a SlicedRead statement slice by
 * slice and turns each value into text according to its Cell kind. The requisition, scan-activity,
 * no-applications and no-applicants reports gather their rows their own way and pass them to
 * Report::fill through a row-source lambda. Each builder creates the Report in the caller's
 * pointer before filling it, and makeReport clears that pointer again unless the result is done.
 */
#include "reports/reportset.h"

#include "access/reqpicker.h"
#include "datastore/merrowinddata.h"
#include "datastore/records.h"
#include "datastore/slicedread.h"
#include "shared/datetext.h"
#include "shared/documentlisting.h"
#include "shared/usertalk.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <array>

namespace mw {

namespace {

// Ties a report kind to its name, which reportKindOfName matches without regard to case, and to
// the menu object name that reportMenuObject returns.
struct Named
{
    ReportKind kind;
    const char* name;
    const char* menuObject;
};

// reportNames lists the names in this order. Every lookup stops at the first entry with a matching
// kind, so a kind listed twice would only ever resolve to its first entry.
constexpr std::array<Named, 11> kReports{{
    {ReportKind::Requisition, "requisition", "Reqisition1"},
    {ReportKind::RIF, "rif", "RIFReport1"},
    {ReportKind::NotRehirable, "not-rehirable", "NotRehirable1"},
    {ReportKind::Continuous, "continuous", "ContinousRecruitment1"},
    {ReportKind::Veteran, "veteran", "Veteran1"},
    {ReportKind::DoNotPurge, "do-not-purge", "DoNotPurge1"},
    {ReportKind::Filled, "filled", "FilledRequisitions1"},
    {ReportKind::MarkedForDeletion, "marked-for-deletion", "RequisitionMarkForDeletion1"},
    {ReportKind::ScanActivity, "scan-activity", "ScanActivity1"},
    {ReportKind::NoApplications, "no-applications", "WhatMissing1"},
    {ReportKind::NoApplicants, "no-applicants", "NoApplicants1"},
}};

// The single placeholder row used by the scan-activity and no-applicants reports when nothing
// matches: the text goes in the first column and the other cells stay empty.
const QString kNothing = QStringLiteral("Nothing To Report");

// Stored dates are ISO; a report prints mm/dd/yyyy.
QString storedDateText(const QVariant& v)
{
    const QString s = v.toString().trimmed();
    if (s.isEmpty())
        return QString();
    // Only the first ten characters are parsed, so a stored value with a time after the date still
    // reads as a date. A value that is not an ISO date is printed exactly as stored.
    const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    return d.isValid() ? dateText(d) : s;
}

QString logicalText(const QVariant& v)
{
    // A null or empty value prints blank rather than False. Any nonzero integer prints True, and a
    // string that does not convert to a number gives 0, so it prints False.
    if (v.isNull() || v.toString().isEmpty())
        return QString();
    return v.toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False");
}

QString yesNo(bool b) { return b ? QStringLiteral("Yes") : QStringLiteral("No"); }

// Uses US English grouping whatever the system locale is, so 1234567 prints as "1,234,567".
QString sizeText(qint64 bytes) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(bytes); }

// Chooses how listReport converts a column's value: as plain text, through storedDateText, or
// through logicalText.
enum class Cell
{
    Text,
    Date,
    Logical
};

// One column of a straight list: the printed heading, the name of the result column its value
// comes from, how that value is converted, and its width share, which columnsOf passes on.
struct Field
{
    const char* heading;
    const char* column;
    Cell cell;
    double width;
};

// The statement of a list: its columns and tables, its condition and values, and
// the order's key (see SlicedRead).
struct ListStatement
{
    QString select;
    QString where;
    // The ORDER BY columns. In kByName, COALESCE turns a null name into the empty string, and
    // ApplicantID orders applicants who share a name.
    QStringList key;
    // The values for the ? placeholders in where. Only the requisition report uses any, so the
    // default lets the other statements leave this out.
    QVariantList binds = {};
};

// Applicants by name, then by identifier.
const QStringList kByName = {QStringLiteral("COALESCE(Name, '')"), QStringLiteral("ApplicantID")};

// A straight list of records: its statement, read in order to its end into the
// report, a slice at a time.
OperationResult listReport(TMerrowindData& data, UserTalk& talk, Report& report, const ListStatement& statement,
                           const QList<Field>& fields)
{
    // Each field's column index is found once from the result's record rather than on every row.
    // indexOf returns -1 for a column name it does not find.
    SlicedRead q(data.database(), statement.select, statement.where, statement.binds, statement.key);
    const QSqlRecord rec = q.record();
    QList<int> at;
    for (const Field& f : fields)
        at << rec.indexOf(QLatin1String(f.column));
    // fill calls this lambda until it returns false. Each call adds one cell per field, in field
    // order, which is the same order columnsOf uses for the columns. q and at are captured by
    // reference, so they must outlive fill, which they do because fill returns before this
    // function does.
    return report.fill(
        [&](QStringList& row) {
            if (!q.next())
                return false;
            for (int i = 0; i < fields.size(); ++i) {
                const QVariant v = q.value(at.at(i));
                switch (fields.at(i).cell) {
                case Cell::Text:
                    row << v.toString();
                    break;
                case Cell::Date:
                    row << storedDateText(v);
                    break;
                case Cell::Logical:
                    row << logicalText(v);
                    break;
                }
            }
            return true;
        },
        talk);
}

// Every column is left-aligned. The widths are shares of the line: in the RIF report the shares
// are 1.2 + 3 + 1.3 + 1 = 6.5, so the Name column gets 3/6.5, about 46% of the line.
QList<ReportColumn> columnsOf(const QList<Field>& fields)
{
    QList<ReportColumn> columns;
    for (const Field& f : fields)
        columns.append({QLatin1String(f.heading), f.width, false});
    return columns;
}

// The documents' directory as the settings name it, in file-name order, with sizes and dates.
DocumentListing listDocuments(const TMerrowindData& data)
{
    // A blank location gives a listing that carries only the error. Every caller checks that error
    // and turns it into a failed result with no report.
    if (data.SystemInfo.FileLocation.trimmed().isEmpty()) {
        DocumentListing none;
        none.error = QStringLiteral("The directory of the scanned applications is not set (General Settings).");
        return none;
    }
    return DocumentListing::list(data.SystemInfo.FileLocation, data.SystemInfo.FileExt.trimmed());
}

// Collects the documents' ids in a single list so that one ApplicantsAmong call covers them all.
// Callers look up the returned hash by the lower-cased document id.
QHash<QString, QString> applicantsAmong(TMerrowindData& data, const QList<DocumentEntry>& documents)
{
    QStringList ids;
    ids.reserve(documents.size());
    for (const DocumentEntry& d : documents)
        ids << d.id;
    return data.ApplicantsAmong(ids);
}

OperationResult requisitionReport(TMerrowindData& data, UserTalk& talk, const QString& number,
                                  const QDateTime& printedAt, std::unique_ptr<Report>& out)
{
    // An empty number, or one requisitionPermitted refuses, ends the report before anything is
    // read. The result is notPermitted only for a restricted login with a non-empty number;
    // otherwise it is failed. For example, a restricted user asking for 123 gets "Requisition 123
    // Was Not Found Among Your Job Posting Groups."
    if (number.trimmed().isEmpty() || !requisitionPermitted(data, number))
        return (data.LoginData.Restricted && !number.trimmed().isEmpty() ? OperationResult::notPermitted
                                                                         : OperationResult::failed)(
            QStringLiteral("Requisition %1 Was Not Found%2.")
                .arg(number, data.LoginData.Restricted ? QStringLiteral(" Among Your Job Posting Groups") : QString()));
    data.ReadSettings();
    TRequistionData r;
    data.LoadRequisition(number, r);
    ReportDefinition d;
    d.subtitle = QStringLiteral("Job Requisition Status");
    // Four caption rows of at most three captions each; the last row holds a single caption.
    d.captionRows = {
        {{QStringLiteral("Requisition:"), r.ReqNumber},
         {QStringLiteral("Position Title:"), r.PositionTitle},
         {QStringLiteral("Department:"), r.Department}},
        {{QStringLiteral("Exempt Position:"), yesNo(r.ExemptPosition)},
         {QStringLiteral("Selection Criteria Sent:"), yesNo(r.SelectionCriteria)},
         {QStringLiteral("Underutilized:"), yesNo(r.PositionUnderU)}},
        {{QStringLiteral("Position Filled:"), yesNo(r.PositionFilled)},
         {QStringLiteral("Delete Reqisition:"), yesNo(r.PurgeReq)},
         {QStringLiteral("Initital Forms Sent:"), yesNo(r.SendFirstData)}},
        {{QStringLiteral("Final Forms Sent:"), yesNo(r.FinalSent)}},
    };
    const QList<Field> fields{
        {"ID Number", "ApplicantID", Cell::Text, 1.1},        {"Applicant Name", "Name", Cell::Text, 2.4},
        {"Date Sent", "SemtDate", Cell::Date, 1.0},           {"Reviewed", "Reviewed", Cell::Logical, 0.8},
        {"Approved", "Approved", Cell::Logical, 0.8},         {"Scanned", "Scanned", Cell::Logical, 0.8},
        {"Veteran", "VeteranPreference", Cell::Logical, 0.8}, {"RIF", "RIF", Cell::Logical, 0.6}};
    d.columns = columnsOf(fields);
    // The report is created before it is filled, so out already holds it if filling fails.
    // makeReport then clears it.
    out = std::make_unique<Report>(d, printedAt);
    // The rows are bound to r.ReqNumber as loaded, not to the number passed in, and are ordered by
    // applicant name, then ID.
    const ListStatement statement{
        QStringLiteral("SELECT Apps.ApplicantID, Apps.Approved, Apps.Reviewed, Apps.SemtDate, App.Name, App.Scanned, "
                       "App.VeteranPreference, App.RIF FROM applications Apps, applicants App"),
        QStringLiteral("(Apps.ApplicantID = App.ApplicantID) AND (Apps.ReqNumber = ?)"),
        {QStringLiteral("COALESCE(App.Name, '')"), QStringLiteral("Apps.ApplicantID")},
        {r.ReqNumber}};
    return listReport(data, talk, *out, statement, fields);
}

OperationResult scanActivity(TMerrowindData& data, UserTalk& talk, const QDate& day, const QDateTime& printedAt,
                             std::unique_ptr<Report>& out)
{
    if (!day.isValid())
        return OperationResult::failed(QStringLiteral("The scan activity needs a day (mm/dd/yyyy)."));
    const DocumentListing listing = listDocuments(data);
    if (!listing.error.isEmpty())
        return OperationResult::failed(listing.error + QStringLiteral("\nNo report was made."));
    // Keeps the documents whose modification time falls on the requested day.
    QList<DocumentEntry> ofDay;
    for (const DocumentEntry& d : listing.documents)
        if (d.modified.date() == day)
            ofDay.append(d);
    const QHash<QString, QString> names = applicantsAmong(data, ofDay);
    struct Line
    {
        QString name;
        QString id;
        qint64 size;
    };
    QList<Line> lines;
    for (const DocumentEntry& d : std::as_const(ofDay)) {
        // Names are looked up by the lower-cased document ID. A document with no matching
        // applicant is still listed, under the placeholder name.
        const auto it = names.constFind(d.id.toLower());
        lines.append({it == names.constEnd() ? QStringLiteral("Not Found In Database") : *it, d.id, d.size});
    }
    // QString's operator< compares code units, so the order is case-sensitive. The placeholder
    // name "Not Found In Database" sorts among the real names rather than at the end.
    std::sort(lines.begin(), lines.end(),
              [](const Line& a, const Line& b) { return a.name != b.name ? a.name < b.name : a.id < b.id; });
    ReportDefinition def;
    def.subtitle = QStringLiteral("Scan Activity");
    def.subtitle2 = dateText(day);
    def.jobTitle = QStringLiteral("Merrowind Scan Activity");
    def.columns = {{QStringLiteral("ID Number"), 1.2, false},
                   {QStringLiteral("Applicant Name"), 3, false},
                   {QStringLiteral("File Size (Bytes)"), 1.3, true}};
    out = std::make_unique<Report>(def, printedAt);
    // An empty day gets the placeholder row through addRow, so fill, with its progress and Cancel,
    // is never called.
    if (lines.isEmpty()) {
        out->addRow({kNothing, QString(), QString()});
        return OperationResult::done();
    }
    // The lambda walks the sorted lines through this index, which it captures by reference.
    qsizetype i = 0;
    return out->fill(
        [&](QStringList& row) {
            if (i >= lines.size())
                return false;
            const Line& l = lines.at(i++);
            row << l.id << l.name << sizeText(l.size);
            return true;
        },
        talk);
}

OperationResult noApplications(TMerrowindData& data, UserTalk& talk, const QDateTime& printedAt,
                               std::unique_ptr<Report>& out)
{
    const DocumentListing listing = listDocuments(data);
    if (!listing.error.isEmpty())
        return OperationResult::failed(listing.error + QStringLiteral("\nNo report was made."));
    QSet<QString> documents;
    // Lower-cased IDs, matching the lower-cased applicant IDs checked against this set below.
    documents.reserve(listing.documents.size());
    for (const DocumentEntry& d : listing.documents)
        documents.insert(d.id.toLower());
    SlicedRead q(data.database(), QStringLiteral("SELECT ApplicantID, Name, DateLoaded FROM applicants"), QString(), {},
                 {QStringLiteral("ApplicantID")});
    // The first next() positions the cursor on the first applicant. With no applicants the result
    // is declined and out is left untouched.
    if (!q.next())
        return OperationResult::declined(); // no applicants: no report
    ReportDefinition def;
    def.subtitle = QStringLiteral("Applicants With No Application Scanned");
    def.columns = {{QStringLiteral("Applicant ID"), 1.2, false},
                   {QStringLiteral("Applicant Name"), 3, false},
                   {QStringLiteral("Date Loaded"), 1.2, false}};
    out = std::make_unique<Report>(def, printedAt);
    // The cursor is always one row ahead. Each value is read before the cursor moves, and onRow
    // records whether another row exists. Example: A1 has a document and A2 does not. The first
    // call reads A1, advances, and skips it; it then reads A2, advances with onRow now false, and
    // returns A2. The next call finds onRow false and returns false.
    bool onRow = true;
    return out->fill(
        [&](QStringList& row) {
            while (onRow) {
                const QString id = q.value(0).toString();
                const QString name = q.value(1).toString();
                const QString loaded = storedDateText(q.value(2));
                onRow = q.next();
                if (!documents.contains(id.toLower())) {
                    // When every applicant has a document the report has no rows and prints its
                    // header alone, unlike the two reports that add kNothing.
                    row << id << name << (loaded.isEmpty() ? QStringLiteral("N/A") : loaded);
                    return true;
                }
            }
            return false;
        },
        talk);
}

OperationResult noApplicants(TMerrowindData& data, UserTalk& talk, const QDateTime& printedAt,
                             std::unique_ptr<Report>& out)
{
    const DocumentListing listing = listDocuments(data);
    if (!listing.error.isEmpty())
        return OperationResult::failed(listing.error + QStringLiteral("\nNo report was made."));
    // With no documents in the directory the result is declined and out is left untouched.
    if (listing.documents.isEmpty())
        return OperationResult::declined(); // no documents: no report
    const QHash<QString, QString> found = applicantsAmong(data, listing.documents);
    ReportDefinition def;
    def.subtitle = QStringLiteral("Applications Without Applicants");
    def.columns = {{QStringLiteral("Applicant ID"), 1.5, false},
                   {QStringLiteral("Date Scanned"), 1.5, false},
                   {QStringLiteral("File Size (Bytes)"), 1.5, true}};
    out = std::make_unique<Report>(def, printedAt);
    qsizetype i = 0;
    // Records whether any document lacked an applicant, so that a run where every document matched
    // gets the placeholder row.
    bool any = false;
    const OperationResult r = out->fill(
        [&](QStringList& row) {
            while (i < listing.documents.size()) {
                const DocumentEntry& d = listing.documents.at(i++);
                if (!found.contains(d.id.toLower())) {
                    any = true;
                    // Rows follow the listing's order. The scan date shown is the file's
                    // modification date.
                    row << d.id << dateText(d.modified.date()) << sizeText(d.size);
                    return true;
                }
            }
            return false;
        },
        talk);
    // The placeholder row is added only to a done result; makeReport discards the report of a
    // cancelled or failed fill anyway.
    if (r.isDone() && !any)
        out->addRow({kNothing, QString(), QString()});
    return r;
}

// The columns of the marked-for-deletion and continuous-recruitment lists.
QList<Field> requisitionFields()
{
    // Shared by the marked-for-deletion and continuous-recruitment lists, whose rows come from the
    // requisitions table.
    return {{"ID", "JobPostingID", Cell::Text, 0.9},
            {"Requisition", "ReqNumber", Cell::Text, 1},
            {"Job Title", "PositionTitle", Cell::Text, 2},
            {"Department", "Department", Cell::Text, 1.8},
            {"Web Address", "WebAddress", Cell::Text, 2.6}};
}

// The straight lists: subtitle, print-job title, page numbers, statement, columns.
struct ListReport
{
    ReportKind kind;
    QString subtitle;
    QString jobTitle;
    bool pageNumbers;
    ListStatement statement;
    QList<Field> fields;
};

const QList<ListReport>& listReports()
{
    // Built once, on the first call, as a function-local static. An empty jobTitle leaves the
    // report's default title in place.
    static const QList<ListReport> reports{
        {ReportKind::RIF,
         QStringLiteral("RIF Report"),
         QStringLiteral("Merrowind RIF Report"),
         true,
         {QStringLiteral("SELECT * FROM applicants"), QStringLiteral("RIF = 1"), kByName},
         {{"ID Number", "ApplicantID", Cell::Text, 1.2},
          {"Name", "Name", Cell::Text, 3},
          {"RIF Expires On", "RIFExpires", Cell::Date, 1.3},
          {"Veteran", "VeteranPreference", Cell::Logical, 1}}},
        {ReportKind::Veteran,
         QStringLiteral("Veteran Report"),
         QStringLiteral("Merrowind Veteran Report"),
         true,
         {QStringLiteral("SELECT * FROM applicants"), QStringLiteral("VeteranPreference = 1"), kByName},
         {{"ID Number", "ApplicantID", Cell::Text, 1.2},
          {"Name", "Name", Cell::Text, 3},
          {"RIF", "RIF", Cell::Logical, 1},
          {"RIF Expires On", "RIFExpires", Cell::Date, 1.3}}},
        {ReportKind::NotRehirable,
         QStringLiteral("Not Rehirable Report"),
         QString(),
         true,
         {QStringLiteral("SELECT * FROM applicants"), QStringLiteral("NotRehire = 1"), kByName},
         {{"ID Number", "ApplicantID", Cell::Text, 1.2},
          {"Name", "Name", Cell::Text, 3},
          {"Expires On", "NotRehireExpires", Cell::Date, 1.2},
          {"Veteran", "VeteranPreference", Cell::Logical, 0.9},
          {"RIF", "RIF", Cell::Logical, 0.8}}},
        {ReportKind::DoNotPurge,
         QStringLiteral("Do Not Purge Report"),
         QString(),
         false,
         {QStringLiteral("SELECT * FROM applicants"), QStringLiteral("DoNotPurge = 1"), kByName},
         {{"ID Number", "ApplicantID", Cell::Text, 1.2},
          {"Applicant Name", "Name", Cell::Text, 2.6},
          {"Comment", "Comments", Cell::Text, 3}}},
        {ReportKind::Filled,
         QStringLiteral("Filled Requisitions"),
         QString(),
         false,
         {QStringLiteral("SELECT * FROM requisitions"),
          QStringLiteral("PositionFilled = 1 AND (PurgeReq = 0 OR PurgeReq IS NULL)"),
          {QStringLiteral("ReqNumber")}},
         {{"ID", "JobPostingID", Cell::Text, 1},
          {"Requisition", "ReqNumber", Cell::Text, 1.1},
          {"Title", "PositionTitle", Cell::Text, 2.6},
          {"Department", "Department", Cell::Text, 2.2}}},
        {ReportKind::MarkedForDeletion,
         QStringLiteral("Requisitions Marked For Deletion"),
         QString(),
         false,
         {QStringLiteral("SELECT * FROM requisitions"), QStringLiteral("PurgeReq = 1"), {QStringLiteral("ReqNumber")}},
         requisitionFields()},
        {ReportKind::Continuous,
         QStringLiteral("Requisitions Marked As Continuous Recruitment"),
         QString(),
         false,
         {QStringLiteral("SELECT * FROM requisitions"),
          QStringLiteral("Continue = 1"),
          {QStringLiteral("COALESCE(JobPostingID, '')"), QStringLiteral("ReqNumber")}},
         requisitionFields()},
    };
    return reports;
}

} // namespace

// Returns an empty string for a kind that has no entry in kReports.
QString reportName(ReportKind kind)
{
    for (const Named& n : kReports)
        if (n.kind == kind)
            return QLatin1String(n.name);
    return QString();
}

// Matching ignores case, so "RIF" and "rif" give the same kind. An unknown name gives nullopt.
std::optional<ReportKind> reportKindOfName(const QString& name)
{
    for (const Named& n : kReports)
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.kind;
    return std::nullopt;
}

QStringList reportNames()
{
    QStringList names;
    for (const Named& n : kReports)
        names << QLatin1String(n.name);
    return names;
}

// Returns an empty string for a kind that has no entry in kReports.
QString reportMenuObject(ReportKind kind)
{
    for (const Named& n : kReports)
        if (n.kind == kind)
            return QLatin1String(n.menuObject);
    return QString();
}

OperationResult makeReport(TMerrowindData& data, UserTalk& talk, const ReportRequest& request,
                           const QDateTime& printedAt, std::unique_ptr<Report>& report)
{
    // Cleared first, so a report from an earlier call can never be left in the pointer beside a
    // new result.
    report.reset();
    // Builds a straight list from one listReports entry: it sets the definition from that entry's
    // fields, creates the report, and fills it through listReport.
    const auto list = [&](const QString& subtitle, const QString& jobTitle, bool pages, const ListStatement& statement,
                          const QList<Field>& fields) {
        ReportDefinition d;
        d.subtitle = subtitle;
        d.jobTitle = jobTitle;
        d.pageNumbers = pages;
        d.columns = columnsOf(fields);
        report = std::make_unique<Report>(d, printedAt);
        return listReport(data, talk, *report, statement, fields);
    };
    OperationResult r;
    try {
        // The documents' directory as the settings name it now, whoever changed it.
        if (request.kind == ReportKind::ScanActivity || request.kind == ReportKind::NoApplications ||
            request.kind == ReportKind::NoApplicants)
            data.ReadSettings();
        switch (request.kind) {
        case ReportKind::Requisition:
            r = requisitionReport(data, talk, request.requisition.trimmed(), printedAt, report);
            break;
        case ReportKind::RIF:
        case ReportKind::Veteran:
        case ReportKind::NotRehirable:
        case ReportKind::DoNotPurge:
        case ReportKind::Filled:
        case ReportKind::MarkedForDeletion:
        case ReportKind::Continuous:
            // A linear search of the seven list entries. The entry whose kind matches sets r.
            for (const ListReport& l : listReports())
                if (l.kind == request.kind)
                    r = list(l.subtitle, l.jobTitle, l.pageNumbers, l.statement, l.fields);
            break;
        case ReportKind::ScanActivity:
            r = scanActivity(data, talk, request.day, printedAt, report);
            break;
        case ReportKind::NoApplications:
            r = noApplications(data, talk, printedAt, report);
            break;
        case ReportKind::NoApplicants:
            r = noApplicants(data, talk, printedAt, report);
            break;
        }
    } catch (const std::exception& e) {
        r = OperationResult::failed(QString::fromStdString(e.what()));
    }
    // Declined, cancelled and failed results all leave the pointer empty, so the caller receives a
    // report only with a done result.
    if (!r.isDone())
        report.reset();
    return r;
}

} // namespace mw
