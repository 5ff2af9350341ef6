/*
 * Builds the eleven table definitions once, on the first call to Schema::tables(), and answers
 * lookups over them by id, by name and by column. build() appends the tables in TableId order, and
 * table() depends on that by indexing the vector with the enum's integer value, so a new table
 * must take the same place in both. Fields come from one-letter helpers whose optional last
 * argument is the layout that added the field; the rest stay at layout 1. Security profiles get
 * one logical field per right from rightNames(), which leaves Supervisor out because the table
 * already declares it.
 */
#include "datastore/schema.h"

#include "datastore/logindata.h"

#include <QHash>

namespace mw {

namespace {

// A, L and N accept the layout that added the field; D, M and Auto do not, so dates, memos and
// autoincrement fields always begin at layout 1.
FieldDef A(const char* name, int width, int since = 1)
{
    return {QString::fromLatin1(name), FieldKind::Alpha, width, since};
}
FieldDef L(const char* name, int since = 1) { return {QString::fromLatin1(name), FieldKind::Logical, 0, since}; }
FieldDef D(const char* name) { return {QString::fromLatin1(name), FieldKind::Date, 0}; }
FieldDef M(const char* name) { return {QString::fromLatin1(name), FieldKind::Memo, 0}; }
// The second argument of N is the layout, not a width: N("SMTPSecurity", 4) is a number field
// added in layout 4, with width 0.
FieldDef N(const char* name, int since = 1) { return {QString::fromLatin1(name), FieldKind::Number, 0, since}; }
FieldDef Auto(const char* name) { return {QString::fromLatin1(name), FieldKind::AutoInc, 0}; }

// Turns Latin-1 literals into the key, order and index lists of the table definitions.
QStringList names(std::initializer_list<const char*> l)
{
    QStringList r;
    for (const char* s : l)
        r << QString::fromLatin1(s);
    return r;
}

// The arguments follow LookupDef's member order: the lookup's name, kind and width, this table's
// key field, then the source table's sql name, its key field and the field shown.
LookupDef lookup(const char* name, FieldKind kind, int width, const char* key, const char* table, const char* sourceKey,
                 const char* sourceField)
{
    return {QString::fromLatin1(name),
            kind,
            width,
            QString::fromLatin1(key),
            QString::fromLatin1(table),
            QString::fromLatin1(sourceKey),
            QString::fromLatin1(sourceField)};
}

// Start/length pairs of the import layout, in layout order.
const char* const kLayoutPairs[] = {
    "AppID",       "AppName",       "AppSoc",    "AppPhone",   "AppAddress1",  "AppAddress2",      "AppAddress3",
    "AppAddress4", "AppCity",       "AppState",  "AppZip",     "AppPurgeDate", "AppVetPref",       "AppDispDate",
    "AppRIF",      "AppRIFExpire",  "ReqNumber", "ReqContact", "ReqPostingID", "ReqPositionTitle", "ReqFTE",
    "ReqJobCode",  "ReqDepartment", "ReqPhone",  "ReqEMail",   "ReqMail",      "ReqPosted"};

// Each TableDef is brace-initialized in member order: id, file name, sql name, fields, row id
// field, unique key, its index name, presentation order, lookups, secondary index; an empty brace
// leaves that member empty.
QVector<TableDef> build()
{
    QVector<TableDef> t;

    // Users have no unique key; they are presented by UserName then UserID, and the same two
    // fields form the secondary index.
    TableDef users{TableId::UserSet,
                   QStringLiteral("UserSet.db"),
                   QStringLiteral("users"),
                   {A("UserID", 20), A("UserPassword", 255), A("UserName", 50), A("EMailAddress", 255),
                    A("ForwardJobTo", 255), A("Phone", 24), A("FAX", 24), A("SMTPServer", 100), N("SMTPPort"),
                    N("SecurityID"), A("JobPostingID", 10), L("Restricted"), L("MainUser"), L("NotifyAll"),
                    // The user's own mail server's security and login (layout 4).
                    N("SMTPSecurity", 4), A("SMTPUserName", 100, 4), A("SMTPPassword", 100, 4)},
                   QStringLiteral("rid"),
                   {},
                   {},
                   names({"UserName", "UserID"}),
                   {},
                   names({"UserName", "UserID"})};
    t << users;

    // Settings has only the hidden rid and none of the key, order, lookup or index lists.
    TableDef settings{
        TableId::Settings,
        QStringLiteral("settings.db"),
        QStringLiteral("settings"),
        {M("HTTPHeading"), M("HTTPFooting"), A("HTTPWebAddress", 255), A("FTPUploadDir", 255), L("AllowLogin"),
         L("HTTPAllowHTTP"), L("HTTPAllowSendAsWeb"), A("HTTPIndexName", 100), L("AllowAutoLogin"), N("Port"),
         A("SMTPServer", 100), A("FileExt", 10), A("FileLocation", 255), A("SubjectSend", 255), A("SubjectFirst", 255),
         A("SubjectLast", 255), A("FilesSendFirst", 255), A("FilesSendLast", 255), A("ExemptFiles", 255),
         A("NonExemptFiles", 255), A("CustomMemo", 255), A("DefaultDirForFiles", 255), N("PurgeDays"), L("InformUsers"),
         L("MakeAppFlow"), N("DefaultRIFDays"), N("NotRehireDays"), N("VetColor"), N("RIFColor"), N("NotRehireColor"),
         L("AutoProcessNotHire"), L("AllowNotRehireSend"), L("ExportAsExcel"), L("DeleteInvalid"),
         M("DefaultMessageToDep"), M("DefaultContinueMessage"), A("FTPHost", 255), N("FTPPort"), A("FTPUserName", 100),
         A("FTPPassword", 100), L("FTPUploadAsBinary"), A("ImportFileName", 255), A("ApplicantsOnlyFile", 255),
         A("ReqsOnlyFile", 255), N("LinesToSkip"), A("VetCodes", 255), A("AppRIFCodes", 255),
         // The mail server's security, login, time-out and certificate authority (layout 4).
         N("SMTPSecurity", 4), A("SMTPUserName", 100, 4), A("SMTPPassword", 100, 4), N("SMTPTimeout", 4),
         A("SMTPCAFile", 255, 4),
         // FTP over TLS, passive mode, time-out and certificate authority (layout 5).
         N("FTPSecurity", 5), L("FTPPassive", 5), N("FTPTimeout", 5), A("FTPCAFile", 255, 5),
         // The mail and FTP passwords may come from files of their own (layout 7).
         A("SMTPPasswordFile", 255, 7), A("FTPPasswordFile", 255, 7)},
        QStringLiteral("rid"),
        {},
        {},
        {},
        {},
        {}};
    // Each name in kLayoutPairs adds two number fields, e.g. AppID gives AppIDStart and
    // AppIDLength, so the 27 names add 54 fields, all at layout 1 and placed after the layout 7
    // fields; field order in the vector therefore does not follow layout order.
    for (const char* p : kLayoutPairs) {
        settings.fields << FieldDef{QString::fromLatin1(p) + QLatin1String("Start"), FieldKind::Number, 0};
        settings.fields << FieldDef{QString::fromLatin1(p) + QLatin1String("Length"), FieldKind::Number, 0};
    }
    t << settings;

    // Applicants are keyed and presented by ApplicantID, the key enforced by the index
    // ApplicantIndex.
    TableDef applicants{TableId::Applicant,
                        QStringLiteral("Applican.db"),
                        QStringLiteral("applicants"),
                        {A("ApplicantID", 11), A("Name", 50),          A("Soc", 9),          A("Phone", 24),
                         A("Address1", 35),    A("Address2", 35),      A("Address3", 35),    A("Address4", 35),
                         A("City", 30),        A("State", 6),          A("Zip", 10),         L("RIF"),
                         D("RIFExpires"),      D("PurgeDate"),         D("DateLoaded"),      M("Comments"),
                         L("DoNotPurge"),      L("VeteranPreference"), L("Scanned"),         A("ModifiedBy", 20),
                         D("ModifiedDate"),    L("NotRehire"),         D("NotRehireExpires")},
                        QStringLiteral("rid"),
                        names({"ApplicantID"}),
                        QStringLiteral("ApplicantIndex"),
                        names({"ApplicantID"}),
                        {},
                        {}};
    t << applicants;

    // Applications are keyed by the pair ReqNumber and ApplicantID; the lookups show the
    // requisition's posting group and the applicant's name, flags and expiry dates beside each
    // row.
    TableDef applications{
        TableId::Application,
        QStringLiteral("Applicat.db"),
        QStringLiteral("applications"),
        {A("ReqNumber", 10), A("ApplicantID", 11), L("Approved"), D("SemtDate"), D("DateLoaded"), L("LoadedbyPS"),
         L("Reviewed"), M("Comments"), D("DispDate"), A("ModifiedBy", 20), D("ModifiedDate"), A("ApprovedBy", 20),
         D("ApprovedDate"), D("InterviewDate")},
        QStringLiteral("rid"),
        names({"ReqNumber", "ApplicantID"}),
        QStringLiteral("ApplicationTableIndex1"),
        names({"ReqNumber", "ApplicantID"}),
        {lookup("PostingID", FieldKind::Alpha, 10, "ReqNumber", "requisitions", "ReqNumber", "JobPostingID"),
         lookup("Name", FieldKind::Alpha, 50, "ApplicantID", "applicants", "ApplicantID", "Name"),
         lookup("Scanned", FieldKind::Logical, 0, "ApplicantID", "applicants", "ApplicantID", "Scanned"),
         lookup("Veteran", FieldKind::Logical, 0, "ApplicantID", "applicants", "ApplicantID", "VeteranPreference"),
         lookup("RIF", FieldKind::Logical, 0, "ApplicantID", "applicants", "ApplicantID", "RIF"),
         lookup("RIFExpires", FieldKind::Date, 0, "ApplicantID", "applicants", "ApplicantID", "RIFExpires"),
         lookup("NotRehire", FieldKind::Logical, 0, "ApplicantID", "applicants", "ApplicantID", "NotRehire"),
         lookup("NotRehireExpires", FieldKind::Date, 0, "ApplicantID", "applicants", "ApplicantID",
                "NotRehireExpires")},
        {}};
    t << applications;

    // Requisitions are keyed and presented by ReqNumber through RequisitionIndex; this is the
    // table LoadRequisition reads field by field.
    TableDef requisitions{
        TableId::Request,
        QStringLiteral("Request.DB"),
        QStringLiteral("requisitions"),
        {A("ReqNumber", 10),       A("PositionTitle", 80), A("JobPostingID", 10), A("Department", 60),
         A("JobCode", 20),         A("FTE", 10),           A("Contact", 50),      A("ContactPhone", 24),
         A("EMailAddress", 255),   A("Address", 255),      D("DateLoaded"),       D("DatePosted"),
         D("CloseDate"),           M("Comments"),          M("MessageToDept"),    L("PositionUnderU"),
         A("PositionUnderUF", 50), L("PositionFilled"),    L("SendFirstData"),    L("FinalSent"),
         L("ExemptPosition"),      L("SelectionCriteria"), L("PurgeReq"),         L("Continue"),
         L("SendAsEMail"),         L("SendAsHTML"),        N("MaxFiles"),         A("WebAddress", 255),
         A("ModifiedBy", 20),      D("ModifiedDate")},
        QStringLiteral("rid"),
        names({"ReqNumber"}),
        QStringLiteral("RequisitionIndex"),
        names({"ReqNumber"}),
        {},
        {}};
    t << requisitions;

    TableDef contacts{
        TableId::EMail,
        QStringLiteral("EMail.db"),
        QStringLiteral("dept_contacts"),
        {A("Contact", 50), A("EMailAddress", 255), D("Updated"), N("MaxFiles"), L("SendAsEMail"), L("SendAsHTML")},
        QStringLiteral("rid"),
        names({"Contact"}),
        QStringLiteral("ContactIndex"),
        names({"Contact"}),
        {},
        {}};
    t << contacts;

    // Security uses its autoincrement SecurityID as the row id, so hiddenRowId() is false here,
    // and presents profiles by Security then SecurityID.
    TableDef security{TableId::Security,
                      QStringLiteral("security.db"),
                      QStringLiteral("security_profiles"),
                      {Auto("SecurityID"), A("Security", 40), L("Supervisor")},
                      QStringLiteral("SecurityID"),
                      names({"SecurityID"}),
                      {},
                      names({"Security", "SecurityID"}),
                      {},
                      names({"Security", "SecurityID"})};
    // The rights come after Supervisor and the other declared fields, each a logical field at
    // layout 1.
    for (const QString& r : Schema::rightNames())
        security.fields << FieldDef{r, FieldKind::Logical, 0};
    t << security;

    // The counter and posting tables carry only the hidden rid, with no key, order or lookups.
    t << TableDef{TableId::IDNum,
                  QStringLiteral("IDNum.DB"),
                  QStringLiteral("id_counters"),
                  {N("AppStart"), N("ReqStart")},
                  QStringLiteral("rid"),
                  {},
                  {},
                  {},
                  {},
                  {}};

    t << TableDef{TableId::JobPosting,
                  QStringLiteral("JobPosting.db"),
                  QStringLiteral("job_postings"),
                  {A("JobPostingID", 10), A("Description", 80)},
                  QStringLiteral("rid"),
                  {},
                  {},
                  {},
                  {},
                  {}};

    // Notify is keyed by its autoincrement RecordNumber without a named index, and shows the
    // user's name and the group's description through lookups.
    t << TableDef{
        TableId::Notify,
        QStringLiteral("Notify.db"),
        QStringLiteral("notify_list"),
        {Auto("RecordNumber"), A("UserID", 20), A("JobPostingID", 10)},
        QStringLiteral("RecordNumber"),
        names({"RecordNumber"}),
        {},
        {},
        {lookup("Name", FieldKind::Alpha, 50, "UserID", "users", "UserID", "UserName"),
         lookup("Description", FieldKind::Alpha, 80, "JobPostingID", "job_postings", "JobPostingID", "Description")},
        {}};

    // Restrict has the same fields as Notify but looks up only the group's description.
    t << TableDef{
        TableId::Restrict,
        QStringLiteral("Restrict.db"),
        QStringLiteral("restrict_list"),
        {Auto("RecordNumber"), A("UserID", 20), A("JobPostingID", 10)},
        QStringLiteral("RecordNumber"),
        names({"RecordNumber"}),
        {},
        {},
        {lookup("Description", FieldKind::Alpha, 80, "JobPostingID", "job_postings", "JobPostingID", "Description")},
        {}};
    return t;
}

} // namespace

int TableDef::fieldIndex(const QString& name) const
{
    // A linear search where the first match wins, comparing without regard to letter case.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TableDef::columnIndex(const QString& name) const
{
    // Fields shadow lookups of the same name, since they are searched first.
    const int i = fieldIndex(name);
    if (i >= 0)
        return i;
    // A lookup's index counts on from the fields: in applications, with 14 fields, PostingID is 14
    // and Name is 15.
    for (int j = 0; j < lookups.size(); ++j)
        if (lookups[j].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(fields.size()) + j;
    return -1;
}

const QVector<TableDef>& Schema::tables()
{
    // A function-local static, so build() runs once, on first use, and C++ makes that first
    // initialization thread-safe.
    static const QVector<TableDef> all = build();
    return all;
}

// An id maps to its position, e.g. TableId::Request (4) to the fifth table, requisitions.
const TableDef& Schema::table(TableId id) { return tables().at(static_cast<int>(id)); }

const TableDef* Schema::find(const QString& name)
{
    // A single pair of surrounding double quotes is removed first; a lone quote character is left
    // as it is.
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"')) && n.size() >= 2)
        n = n.mid(1, n.size() - 2);
    // base is the text before the first dot, so Request, Request.DB and request.db all match the
    // file Request.DB.
    const QString base = n.section(QLatin1Char('.'), 0, 0);
    // The tables are tried in TableId order, and the first that matches by file name, sql name or
    // file base name is returned.
    for (const TableDef& t : tables()) {
        if (t.fileName.compare(n, Qt::CaseInsensitive) == 0 || t.sqlName.compare(n, Qt::CaseInsensitive) == 0 ||
            t.fileName.section(QLatin1Char('.'), 0, 0).compare(base, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

const QStringList& Schema::rightNames()
{
    // Computed once; the order is that of TSecurityData::rights(), and it fixes the order of the
    // rights fields in the security table.
    static const QStringList names = [] {
        QStringList out;
        // Supervisor is recognized by its member pointer, not by its field text, and left out
        // since the security table declares it itself.
        for (const SecurityRight& r : TSecurityData::rights())
            if (r.member != &TSecurityData::Supervisor)
                out << QLatin1String(r.field);
        return out;
    }();
    return names;
}

} // namespace mw
