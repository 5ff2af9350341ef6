// The import run on a real database (both backends) from real files: what a line
// stores, merging on a second import, the lines that stop a run and what stays
// stored then, Cancel, the dry run, and the follow-up steps.

#include "access/generalsettings.h"
#include "cleanclock.h"
#include "dbfixture.h"
#include "import/importrun.h"
#include "scriptedtalk.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace mw;
using mwtest::ScriptedTalk;

namespace {

// The columns of the tab-separated layout the tests use: column n holds the
// value of the layout's n-th pair.
enum Column
{
    // Numbering starts at 1 because Start values are 1-based column positions: SetUp stores i + 1
    // for kPairs[i], and line() writes column c into v[c - 1].
    AppID = 1,
    Name,
    Soc,
    Phone,
    Address1,
    Address2,
    Address3,
    Address4,
    City,
    State,
    Zip,
    PurgeDate,
    VetPref,
    DispDate,
    RIF,
    RIFExpire,
    ReqNumber,
    Contact,
    PostingID,
    PositionTitle,
    FTE,
    JobCode,
    Department,
    ReqPhone,
    ReqEMail,
    ReqMail,
    Posted,
    // Posted is the last of the 27 columns, so its number is also the number of fields in a line.
    ColumnCount = Posted
};

// Settings column prefixes in the order of Column. kPairs[i] belongs to column i + 1, and SetUp
// turns each one into "<pair>Start" and "<pair>Length".
const char* const kPairs[] = {
    "AppID",       "AppName",       "AppSoc",    "AppPhone",   "AppAddress1",  "AppAddress2",      "AppAddress3",
    "AppAddress4", "AppCity",       "AppState",  "AppZip",     "AppPurgeDate", "AppVetPref",       "AppDispDate",
    "AppRIF",      "AppRIFExpire",  "ReqNumber", "ReqContact", "ReqPostingID", "ReqPositionTitle", "ReqFTE",
    "ReqJobCode",  "ReqDepartment", "ReqPhone",  "ReqEMail",   "ReqMail",      "ReqPosted"};

// One line of the file: the defaults of applicant a and requisition r, with changes.
QByteArray line(int a, int r, std::initializer_list<std::pair<Column, QByteArray>> changes = {})
{
    // All 27 fields start empty; columns the defaults below do not fill stay empty unless a change
    // sets them.
    QList<QByteArray> v(ColumnCount);
    // Applicant a gets the six-digit identifier 100000 + a; for example a = 7 gives "100007", well
    // within the 11-character limit the refusal tests exercise.
    v[AppID - 1] = QByteArray::number(100000 + a);
    v[Name - 1] = "Person " + QByteArray::number(a);
    v[City - 1] = "Springfield";
    // A purge date far ahead, so it is kept as given rather than replaced by today plus PurgeDays.
    v[PurgeDate - 1] = "2099-06-30";
    // Month/day/year: the expected rows of the identifier test store this default as 2026-11-02.
    v[DispDate - 1] = "11/02/2026";
    v[ReqNumber - 1] = "R" + QByteArray::number(r);
    v[Contact - 1] = "Manager " + QByteArray::number(r);
    // Even requisitions get posting group PG0 and odd ones PG1; for example R1 gives PG1, as the
    // expected rows of the identifier test show.
    v[PostingID - 1] = "PG" + QByteArray::number(r % 2);
    v[PositionTitle - 1] = "Clerk " + QByteArray::number(r);
    v[Posted - 1] = "2026-10-01";
    for (const auto& [column, value] : changes)
        v[column - 1] = value;
    // Joined with tabs and no line end; write() adds the line ends, so tests can choose them.
    return v.join('\t');
}

} // namespace

class ImportRunTest : public mwtest::StoreTest
{
protected:
    void SetUp() override
    {
        mwtest::StoreTest::SetUp();
        // The base may skip the test or fail fatally; nothing below should run then.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        m_scans = useScanDirectory();
        // Every pair starts at its own 1-based column with length 0, which gives the tab-separated
        // layout of the Column enum.
        for (int i = 0; i < ColumnCount; ++i)
            sql(QStringLiteral("UPDATE settings SET %1Start = ?, %1Length = 0").arg(QLatin1String(kPairs[i])), {i + 1});
        // LinesToSkip 1 drops the header that write() puts first. VetCodes 'v' matches the "V" a
        // test line carries (VeteranPreference 1), and AppRIFCodes 'R' marks RIF. With web sending
        // off, requisitions get no web address and go by e-mail.
        sql(QStringLiteral(
                "UPDATE settings SET LinesToSkip = 1, VetCodes = 'v', AppRIFCodes = 'R', PurgeDays = 180, "
                "InformUsers = 0, HTTPAllowSendAsWeb = 0, HTTPAllowHTTP = 1, DefaultMessageToDep = 'Welcome', "
                "ImportFileName = ?"),
            {file()});
        // Settings changed through SQL take effect only once they are read again.
        data->ReadSettings();
        // Imports run as this user, so stored ModifiedBy values read "SUPERVISOR".
        ASSERT_TRUE(data->CheckUser(QStringLiteral("supervisor"), QString(), true));
        // Today is fixed, so DateLoaded is 2026-12-10. A past purge date becomes 2026-12-10 plus
        // 180 days, which is 2027-06-08.
        Clock::setToday(QDate(2026, 12, 10));
    }

public:
    QString file() const { return dir.filePath(QStringLiteral("export.txt")); }

    void write(const QList<QByteArray>& lines, const QByteArray& ending = "\n")
    {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The header line, skipped because LinesToSkip is 1.
        f.write("ID\tNAME\t...\n");
        // Every line ends in "\n" except the last, which gets ending; passing "" leaves the file
        // ending mid-line.
        for (qsizetype i = 0; i < lines.size(); ++i)
            f.write(lines[i] + (i + 1 < lines.size() ? QByteArray("\n") : ending));
    }

protected:
    OperationResult import(int kind = ImportAllData, std::function<void(ImportRun&)> setUp = {})
    {
        // A fresh run per call, so nothing carries from one import to the next except what the
        // database and the settings hold.
        ImportRun run(*data, talk);
        run.ImportKind = kind;
        if (setUp)
            setUp(run);
        const OperationResult r = run.run();
        // Checked on every outcome: done, failed, declined or cancelled.
        EXPECT_FALSE(run.Importing) << "every way out clears Importing";
        return r;
    }

    qint64 count(const char* table)
    {
        // Table and field names are spliced into the SQL; only the tests' own constants are passed
        // here.
        return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
    }
    QVariant applicant(const QString& id, const char* field)
    {
        return scalar(QStringLiteral("SELECT %1 FROM applicants WHERE ApplicantID = ?").arg(QLatin1String(field)),
                      {id});
    }
    QVariant requisition(const QString& number, const char* field)
    {
        return scalar(QStringLiteral("SELECT %1 FROM requisitions WHERE ReqNumber = ?").arg(QLatin1String(field)),
                      {number});
    }
    // Every applicant, requisition and application, as one text per row, in key order.
    QStringList contents()
    {
        // Rows joined with '|' and in key order, so snapshots compare the same whatever order the
        // rows were inserted in.
        QStringList rows;
        for (const char* select :
             {"SELECT ApplicantID, Name, PurgeDate, RIF, RIFExpires, DateLoaded FROM applicants ORDER BY ApplicantID",
              "SELECT ReqNumber, Contact, PositionTitle, JobPostingID, EMailAddress FROM requisitions ORDER BY "
              "ReqNumber",
              "SELECT ReqNumber, ApplicantID, DispDate, Approved FROM applications ORDER BY ReqNumber, ApplicantID"}) {
            QSqlQuery q = data->database().exec(QLatin1String(select));
            while (q.next()) {
                QStringList v;
                for (int i = 0; i < q.record().count(); ++i)
                    v << q.value(i).toString();
                rows << v.join(QLatin1Char('|'));
            }
        }
        return rows;
    }

    QTemporaryDir dir;
    // The scan directory; the follow-up test puts a document here.
    QString m_scans;
    ScriptedTalk talk;
};

TEST_P(ImportRunTest, StoresEachLineAsTheTablesWouldAndMergesOnTheNextImport)
{
    // A contact entry for Manager 2, so the new requisition R2 takes its address, MaxFiles and
    // SendAsHTML from it.
    sql(QStringLiteral("INSERT INTO dept_contacts (Contact, EMailAddress, MaxFiles, SendAsEMail, SendAsHTML) "
                       "VALUES ('Manager 2', 'm2@example.com', 7, 1, 1)"));
    const auto pat = {
        std::pair<Column, QByteArray>{Name, "O'Brien, \"Pat\" Jr"}, {VetPref, "V"}, {Address1, "Caf\xE9 Street 1"}};
    // Six lines. Applicants are 100001 (twice), 100002, 100003 and 100004, and the last line has
    // none. Requisitions are R1, R2 (twice), R3 and R4, and the fourth line has none. That gives 4
    // applicants, 4 requisitions and 4 applications: (100001,R1), (100001,R2), (100002,R2) and
    // (100004,R3).
    write({line(1, 1, pat), line(1, 2, pat), // the same applicant again
           line(2, 2, {{PurgeDate, "01/05/2020"}, {RIF, "R"}, {RIFExpire, "2100-01-02"}, {DispDate, "12-01-2026"}}),
           line(3, 1, {{ReqNumber, ""}}),                                           // an applicant only
           line(4, 3, {{ReqEMail, "a@x.org;b@x.org"}}), line(5, 4, {{AppID, ""}})}, // a requisition only
          "");                                                                      // the last line has no line end
    const OperationResult first = import();
    ASSERT_TRUE(first.isDone()) << first.error.toStdString();
    EXPECT_EQ(first.countOf(QStringLiteral("Lines Read")), 6);
    EXPECT_EQ(first.countOf(QStringLiteral("Applicants Inserted")), 4);
    EXPECT_EQ(first.countOf(QStringLiteral("Requisitions Inserted")), 4);
    EXPECT_EQ(first.countOf(QStringLiteral("Applications Inserted")), 4);

    // Quotes, apostrophes, commas and Windows-1252 letters are stored as they were.
    EXPECT_EQ(applicant(QStringLiteral("100001"), "Name").toString(), QStringLiteral("O'Brien, \"Pat\" Jr"));
    EXPECT_EQ(applicant(QStringLiteral("100001"), "Address1").toString(), QStringLiteral("Caf\u00e9 Street 1"));
    EXPECT_EQ(applicant(QStringLiteral("100001"), "VeteranPreference").toInt(), 1);
    EXPECT_EQ(applicant(QStringLiteral("100001"), "ModifiedBy").toString(), QStringLiteral("SUPERVISOR"));
    // A past purge date becomes today plus PurgeDays; a RIF expiry beyond it wins.
    EXPECT_EQ(applicant(QStringLiteral("100002"), "PurgeDate").toString(), QStringLiteral("2100-01-02"));
    EXPECT_EQ(applicant(QStringLiteral("100002"), "RIF").toInt(), 1);
    // A purge date in the future, 2099-06-30, is kept as given.
    EXPECT_EQ(applicant(QStringLiteral("100003"), "PurgeDate").toString(), QStringLiteral("2099-06-30"));
    // There is no document under 100003 in the scan directory.
    EXPECT_EQ(applicant(QStringLiteral("100003"), "Scanned").toInt(), 0);

    // A new requisition takes its contact's defaults and the settings' message.
    EXPECT_EQ(requisition(QStringLiteral("R2"), "EMailAddress").toString(), QStringLiteral("m2@example.com"));
    EXPECT_EQ(requisition(QStringLiteral("R2"), "MaxFiles").toInt(), 7);
    EXPECT_EQ(requisition(QStringLiteral("R2"), "SendAsHTML").toInt(), 1);
    EXPECT_EQ(requisition(QStringLiteral("R2"), "MessageToDept").toString(), QStringLiteral("Welcome"));
    EXPECT_TRUE(requisition(QStringLiteral("R2"), "WebAddress").toString().isEmpty()) << "web sending is off";
    // Manager 1 has no contact entry, yet the requisition is still sent by e-mail because web
    // sending is off.
    EXPECT_EQ(requisition(QStringLiteral("R1"), "SendAsEMail").toInt(), 1) << "without web sending, always by e-mail";
    // The line's semicolon-separated list is stored with commas.
    EXPECT_EQ(requisition(QStringLiteral("R3"), "EMailAddress").toString(), QStringLiteral("a@x.org,b@x.org"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT EMailAddress FROM dept_contacts WHERE Contact = 'Manager 3'")).toString(),
              QStringLiteral("a@x.org"))
        << "the contact table learns the first address";

    // A new application: loaded, neither reviewed nor approved, and nobody's approval.
    QSqlQuery q = data->database().exec(QStringLiteral(
        "SELECT Approved, Reviewed, LoadedbyPS, ApprovedBy, ApprovedDate, DispDate, DateLoaded FROM applications "
        "WHERE ApplicantID = '100002'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    EXPECT_EQ(q.value(1).toInt(), 0);
    // LoadedbyPS marks an application that came in through the import.
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_TRUE(q.value(3).isNull());
    EXPECT_TRUE(q.value(4).isNull());
    // "12-01-2026" is read as month-day-year.
    EXPECT_EQ(q.value(5).toString(), QStringLiteral("2026-12-01"));
    // DateLoaded is the fixed today.
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("2026-12-10"));
    // Ends the read before the next statements run on the same connection.
    q.finish();

    // The next day the same file again: nothing new, every applicant loaded again.
    sql(QStringLiteral("UPDATE requisitions SET ContactPhone = '555-1234' WHERE ReqNumber = 'R1'"));
    sql(QStringLiteral("UPDATE applicants SET Scanned = 1, DoNotPurge = 1 WHERE ApplicantID = '100001'"));
    // One day later, so every applicant read again shows DateLoaded 2026-12-11.
    Clock::setToday(QDate(2026, 12, 11));
    const OperationResult second = import();
    ASSERT_TRUE(second.isDone()) << second.error.toStdString();
    EXPECT_EQ(second.countOf(QStringLiteral("Applicants Inserted")), 0);
    // Five lines name an applicant but only four distinct ones: a record is counted once per run,
    // however many lines name it.
    EXPECT_EQ(second.countOf(QStringLiteral("Applicants Updated")), 4);
    EXPECT_EQ(second.countOf(QStringLiteral("Requisitions Updated")), 4);
    EXPECT_EQ(second.countOf(QStringLiteral("Applications Inserted")), 0);
    // Still four applications: lines that name a known pair add none.
    EXPECT_EQ(count("applications"), 4);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM applicants WHERE DateLoaded = '2026-12-11'")).toInt(), 4);
    EXPECT_EQ(applicant(QStringLiteral("100001"), "DoNotPurge").toInt(), 1) << "what the layout does not carry stays";
    EXPECT_EQ(requisition(QStringLiteral("R1"), "ContactPhone").toString(), QStringLiteral("555-1234"));
}

// The name search's index follows a name the import changes, and only that one.
// The layout as General settings' OK stores it is read by the next import: no restart.
TEST_P(ImportRunTest, ALayoutChangedInTheSettingsIsReadByTheNextImport)
{
    // Name and Address1 carry different texts, so the stored name shows which column it was read
    // from.
    write({line(1, 1, {{Name, "ANN LEE"}, {Address1, "LEE, ANN"}})});
    ASSERT_TRUE(import().isDone());
    EXPECT_EQ(applicant(QStringLiteral("100001"), "Name").toString(), QStringLiteral("ANN LEE"));

    TTable& settings = data->SettingsTable;
    settings.open();
    settings.edit();
    // AppNameStart now points at column 5, where Address1's text sits.
    settings.setValue(QStringLiteral("AppNameStart"), int(Address1));
    GeneralSettingsEdit edit;
    // The shown and typed start numbers and the colours are filled from what is stored and in
    // force.
    edit.shown = edit.typed = readStartNumbers(data->database());
    const TSystemInfo& s = data->SystemInfo;
    edit.vetColor = s.VetColor;
    edit.rifColor = s.RIFColor;
    edit.notRehireColor = s.NotRehireColor;
    // On failure, the dialogue's errors go into the failure message.
    ASSERT_TRUE(saveGeneralSettings(*data, talk, edit)) << talk.errors().join(u'\n').toStdString();

    // There is no ReadSettings call between the save and this import, yet the name becomes "LEE,
    // ANN": the import reads the saved layout itself.
    ASSERT_TRUE(import().isDone());
    EXPECT_EQ(applicant(QStringLiteral("100001"), "Name").toString(), QStringLiteral("LEE, ANN"));
}

TEST_P(ImportRunTest, TheNameSearchFindsNamesTheImportChanged)
{
    // The second file keeps 100001's name and changes 100002's from Zebedee to Yarborough.
    write({line(1, 1, {{Name, "Quackenbush, Ada"}}), line(2, 1, {{Name, "Zebedee, Tom"}})});
    ASSERT_TRUE(import().isDone());
    write({line(1, 1, {{Name, "Quackenbush, Ada"}}), line(2, 1, {{Name, "Yarborough, Tom"}})});
    ASSERT_TRUE(import().isDone());
    // Searches names for the text and counts the matching applicants; turning the filter off and
    // on again applies the new search text.
    const auto found = [this](const char* text) {
        data->SearchInName = true;
        data->ApplicantSearchText = QLatin1String(text);
        TTable& t = data->ApplicantTable;
        if (!t.active())
            t.open();
        t.setFiltered(false);
        t.setFiltered(true);
        return t.recordCount();
    };
    // Lower-case text finds the capitalised name.
    EXPECT_EQ(found("quackenbush"), 1) << "an unchanged name stays found";
    EXPECT_EQ(found("yarborough"), 1);
    // The old name is no longer found.
    EXPECT_EQ(found("zebedee"), 0);
}

TEST_P(ImportRunTest, ARequisitionsImportChangesOnlyTheFieldsTheLayoutCarries)
{
    // R1 already exists, with old values in every field the line could touch.
    sql(QStringLiteral(
        "INSERT INTO requisitions (ReqNumber, Contact, PositionTitle, ContactPhone, EMailAddress, "
        "Address, Department) VALUES ('R1', 'Old', 'Old title', '555', 'old@x.org', 'Hall', 'Old dept')"));
    // Start 0 leaves the department out of the layout. The requisitions import reads ReqsOnlyFile,
    // which here is the same file.
    sql(QStringLiteral("UPDATE settings SET ReqDepartmentStart = 0, ReqsOnlyFile = ?"), {file()});
    write({line(1, 1, {{ReqPhone, "999"}, {ReqEMail, "new@x.org"}, {ReqMail, "Elsewhere"}})});
    ASSERT_TRUE(import(ImportRequisitions).isDone());
    // Contact and title are in the layout, so they take the line's values.
    EXPECT_EQ(requisition(QStringLiteral("R1"), "Contact").toString(), QStringLiteral("Manager 1"));
    EXPECT_EQ(requisition(QStringLiteral("R1"), "PositionTitle").toString(), QStringLiteral("Clerk 1"));
    EXPECT_EQ(requisition(QStringLiteral("R1"), "Department").toString(), QStringLiteral("Old dept"))
        << "not in the layout";
    for (const char* kept : {"ContactPhone", "EMailAddress", "Address"})
        EXPECT_NE(requisition(QStringLiteral("R1"), kept).toString(), QStringLiteral("999")) << kept;
    EXPECT_EQ(requisition(QStringLiteral("R1"), "EMailAddress").toString(), QStringLiteral("old@x.org"));
    EXPECT_EQ(count("applicants"), 0) << "a requisitions import reads no applicant";

    // A layout that carries nothing of a requisition but its number updates nothing
    // and still tells a known requisition from a new one.
    for (const char* pair : kPairs)
        if (QByteArray(pair).startsWith("Req") && QByteArray(pair) != "ReqNumber")
            sql(QStringLiteral("UPDATE settings SET %1Start = 0").arg(QLatin1String(pair)));
    // R1 is known and R9 is new, so the run makes one update and one insert, carrying only the
    // number.
    write({line(1, 1), line(1, 9)});
    const OperationResult r = import(ImportRequisitions);
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    EXPECT_EQ(r.countOf(QStringLiteral("Requisitions Updated")), 1);
    EXPECT_EQ(r.countOf(QStringLiteral("Requisitions Inserted")), 1);
    EXPECT_EQ(requisition(QStringLiteral("R1"), "Contact").toString(), QStringLiteral("Manager 1"));
}

// A line that cannot be stored ends the run there: the lines before it stay stored,
// nothing of it is stored, the follow-up steps do not run, and the error names it.
TEST_P(ImportRunTest, ALineThatCannotBeStoredStopsTheRunThereAndNothingOfItIsStored)
{
    // Each bad line is refused for its own reason: the 11-character limit on identifiers, the
    // 10-character limit on requisition numbers, or a date that is not a date.
    const struct
    {
        const char* what;
        QByteArray bad;
        const char* message;
    } cases[] = {
        {"applicant id too long", line(7, 7, {{AppID, "123456789012"}}),
         "the applicant identifier \"123456789012\" is longer than 11"},
        {"requisition too long", line(7, 7, {{ReqNumber, "R1234567890"}}),
         "the requisition number \"R1234567890\" is longer than 10"},
        {"not a date", line(7, 7, {{DispDate, "20261101"}}), "the application date \"20261101\" is not a date"},
        {"expiry not a date", line(7, 7, {{RIF, "R"}, {RIFExpire, "soon"}}),
         "the RIF expiry date \"soon\" is not a date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from empty tables.
        sql(QStringLiteral("DELETE FROM applicants"));
        sql(QStringLiteral("DELETE FROM requisitions"));
        sql(QStringLiteral("DELETE FROM applications"));
        write({line(1, 1), line(2, 1), line(3, 2), c.bad, line(8, 8)});
        talk.clear();
        // Batches of two: the three good lines before the refused one span more than one batch,
        // and all three must stay stored.
        const OperationResult r = import(ImportAllData, [](ImportRun& run) { run.BatchLines = 2; });
        ASSERT_TRUE(r.isFailed());
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("Line 5: "))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QLatin1String(c.message))) << r.error.toStdString();
        EXPECT_EQ(count("applicants"), 3);
        EXPECT_EQ(count("applications"), 3);
        EXPECT_EQ(count("requisitions"), 2) << "R7 of the bad line is not stored";
        // After a failed run, the first follow-up step never starts.
        EXPECT_FALSE(talk.waits().contains(QStringLiteral("Marking Applications As Scanned")));
    }
}

// Applicant identifiers and requisition numbers become file and directory names,
// and a NUL is no text: whichever kind of import reads such a value refuses its
// line, names it with the value shown escaped, and stores nothing of it; the dry
// run lists it among the lines that would stop the import.
TEST_P(ImportRunTest, UnsafeIdentifiersAndNulBytesStopTheRunAtTheirLine)
{
    // Both single-kind imports read the same file, so each kind of import meets the bad line.
    sql(QStringLiteral("UPDATE settings SET ApplicantsOnlyFile = ?, ReqsOnlyFile = ?"), {file(), file()});
    // A single NUL byte, built this way because a string literal would end at it.
    const QByteArray nul(1, '\0');
    const struct
    {
        int kind;
        QByteArray bad;
        const char* message;
    } cases[] = {
        {ImportAllData, line(7, 7, {{AppID, "12/34"}}),
         "the applicant identifier \"12/34\" contains a path separator."},
        {ImportAllData, line(7, 7, {{ReqNumber, "R\\7"}}),
         "the requisition number \"R\\\\7\" contains a path separator."},
        {ImportAllData, line(7, 7, {{ReqNumber, "R..7"}}), "the requisition number \"R..7\" contains \"..\"."},
        {ImportAllData, line(7, 7, {{AppID, "7\x1b[2J"}}),
         "the applicant identifier \"7\\x1b[2J\" contains a control character."},
        {ImportAllData, line(7, 7, {{AppID, "7" + nul}}),
         "the applicant identifier \"7\\x00\" contains a NUL character."},
        {ImportAllData, line(7, 7, {{Name, "Ann" + nul + "Lee"}}),
         "the name \"Ann\\x00Lee\" contains a NUL character."},
        {ImportAllData, line(7, 7, {{DispDate, "\x1b]0;owned\x07"}}),
         "the application date \"\\x1b]0;owned\\x07\" is not a date."},
        {ImportApplicants, line(7, 7, {{AppID, "../etc"}}),
         "the applicant identifier \"../etc\" contains a path separator."},
        {ImportApplicants, line(7, 7, {{City, "Spring" + nul}}), "the city \"Spring\\x00\" contains a NUL character."},
        {ImportRequisitions, line(7, 7, {{ReqNumber, ".."}}), "the requisition number \"..\" contains \"..\"."},
        {ImportRequisitions, line(7, 7, {{Department, "Ward" + nul}}),
         "the department \"Ward\\x00\" contains a NUL character."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        for (const char* t : {"applicants", "requisitions", "applications"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        write({line(1, 1), line(2, 1), c.bad, line(8, 8)});
        const QString says = QStringLiteral("Line 4: ") + QString::fromUtf8(c.message);

        // The dry run reads the whole file and reports the bad line among those that would stop
        // the import.
        const OperationResult dry = import(c.kind, [](ImportRun& run) { run.DryRun = true; });
        ASSERT_TRUE(dry.isFailed());
        EXPECT_TRUE(dry.error.contains(QStringLiteral("1 lines would stop the import"))) << dry.error.toStdString();
        EXPECT_TRUE(dry.error.contains(says)) << dry.error.toStdString();

        // The real run, in batches of two, must stop at the same line with the same message.
        const OperationResult r = import(c.kind, [](ImportRun& run) { run.BatchLines = 2; });
        ASSERT_TRUE(r.isFailed());
        EXPECT_TRUE(r.error.startsWith(says)) << r.error.toStdString();
        // Every character of both messages is a line end or printable, so control characters and
        // NUL appear only in escaped form.
        for (const QChar ch : r.error + dry.error)
            ASSERT_TRUE(ch == QLatin1Char('\n') || ch.unicode() >= 0x20) << "a raw control character in the message";
        // Which tables each kind reads: an applicants import stores no requisitions, a
        // requisitions import no applicants, and only the full import stores applications.
        const bool applicants = c.kind != ImportRequisitions;
        const bool requisitions = c.kind != ImportApplicants;
        QStringList expected;
        if (applicants)
            expected << QStringLiteral("100001|Person 1|2099-06-30|0||2026-12-10")
                     << QStringLiteral("100002|Person 2|2099-06-30|0||2026-12-10");
        if (requisitions)
            expected << QStringLiteral("R1|Manager 1|Clerk 1|PG1|");
        if (c.kind == ImportAllData)
            expected << QStringLiteral("R1|100001|2026-11-02|0") << QStringLiteral("R1|100002|2026-11-02|0");
        EXPECT_EQ(contents().join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString())
            << "the lines before stored, nothing of the refused one";
    }
}

// An export whose lines end in CR alone is read line by line, as one with LF or
// CR LF line ends.
TEST_P(ImportRunTest, LinesEndingInCrAloneImportAsLfAndCrLfDo)
{
    QStringList stored;
    // The same three-line file with LF, CR LF and CR line ends, each run starting from empty
    // tables.
    for (const QByteArray& ending : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        SCOPED_TRACE(ending.toHex().toStdString());
        for (const char* t : {"applicants", "requisitions", "applications"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Every line, the last one included, ends in the ending being tried.
        f.write("ID\tNAME\t..." + ending + line(1, 1) + ending + line(2, 1) + ending + line(3, 2) + ending);
        f.close();
        const OperationResult r = import();
        ASSERT_TRUE(r.isDone()) << r.error.toStdString();
        // Three data lines; the header is skipped and not counted.
        EXPECT_EQ(r.countOf(QStringLiteral("Lines Read")), 3);
        EXPECT_EQ(r.countOf(QStringLiteral("Applications Inserted")), 3);
        // The rows stored by the LF run are the reference for the other two endings.
        if (stored.isEmpty())
            stored = contents();
        EXPECT_EQ(contents().join(QLatin1Char('\n')).toStdString(), stored.join(QLatin1Char('\n')).toStdString());
    }
    // Three applicants, requisitions R1 and R2, and three applications.
    EXPECT_EQ(stored.size(), 3 + 2 + 3);
}

// The database itself refuses part of a line whose applicant went in already:
// the line's applicant is taken back with it, in the middle of a batch. On
// PostgreSQL applications go in groups of many lines: the line to blame is found
// all the same.
TEST_P(ImportRunTest, ALineTheDatabaseRefusesHalfWayIsTakenBackWhole)
{
    // The refusal is a trigger, and SQLite and PostgreSQL write triggers differently.
    const bool sqlite = GetParam() == mwtest::Backend::SQLite;
    const struct
    {
        const char* table;
        const char* condition;
    } cases[] = {{"requisitions", "ReqNumber = 'R6'"}, {"applications", "ApplicantID = '100004'"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        for (const char* t : {"applicants", "requisitions", "applications"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        if (sqlite) {
            // SQLite allows a WHEN condition on the trigger itself and aborts the statement with
            // the message.
            sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 WHEN new.%2 BEGIN SELECT RAISE(ABORT, "
                               "'line refused'); END")
                    .arg(QLatin1String(c.table), QLatin1String(c.condition)));
        } else {
            // PostgreSQL needs a trigger function that raises the message for matching rows.
            sql(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.%1 THEN RAISE EXCEPTION "
                               "'line refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")
                    .arg(QLatin1String(c.condition)));
            sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION refuse()")
                    .arg(QLatin1String(c.table)));
        }
        write({line(1, 1), line(2, 2), line(3, 3), line(4, 6), line(5, 5), line(6, 1)});
        const OperationResult r = import();
        ASSERT_TRUE(r.isFailed());
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("Line 5: "))) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QLatin1String("line refused"))) << r.error.toStdString();
        // 100004 went in before the refusal and is taken back together with its line.
        EXPECT_EQ(count("applicants"), 3) << "the applicant of the refused line is not stored";
        EXPECT_EQ(count("applications"), 3);
        // The counts report what stays stored, not what was attempted.
        EXPECT_EQ(r.countOf(QStringLiteral("Applicants Inserted")), 3);
        EXPECT_EQ(r.countOf(QStringLiteral("Applications Inserted")), 3);

        // With the refusal gone, the same file completes what is missing.
        sql(QStringLiteral("DROP TRIGGER refuse") +
            (sqlite ? QString() : QStringLiteral(" ON ") + QLatin1String(c.table)));
        if (!sqlite)
            sql(QStringLiteral("DROP FUNCTION refuse()"));
        const OperationResult again = import();
        ASSERT_TRUE(again.isDone()) << again.error.toStdString();
        EXPECT_EQ(count("applicants"), 6);
        EXPECT_EQ(count("applications"), 6);
        EXPECT_EQ(again.countOf(QStringLiteral("Applications Inserted")), 3);
    }
}

TEST_P(ImportRunTest, FilesThatAreNotWhatTheySeem)
{
    // One 70 KiB field makes this line longer than the 65536-character limit.
    const QByteArray longLine = line(9, 9, {{Address2, QByteArray(70 * 1024, 'x')}});
    // For each case: how the file is made, whether the run completes, and Lines Read, which is
    // also the number of applicants stored. Then the start of the error (empty for none) and
    // whether the posting check runs.
    const struct
    {
        const char* what;
        std::function<void(ImportRunTest&)> make;
        bool done;
        qint64 lines;
        const char* message;
        bool followUp;
    } cases[] = {
        {"empty",
         [](ImportRunTest& t) {
             QFile f(t.file());
             // An empty file, with no header and no lines, still ends done.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         true, 0, "", true},
        {"only the header", [](ImportRunTest& t) { t.write({}); }, true, 0, "", true},
        {"header without line end",
         [](ImportRunTest& t) {
             QFile f(t.file());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("ID\tNAME");
         },
         true, 0, "", true},
        {"still being written",
         [](ImportRunTest& t) {
             // The last line has no line end, like a file still being written, and is still read.
             t.write({line(1, 1), line(2, 1)}, "");
         },
         true, 2, "", true},
        {"CR LF",
         [](ImportRunTest& t) {
             // The "\r" added before write()'s "\n" gives CR LF line ends.
             t.write({line(1, 1) + "\r", line(2, 1) + "\r"});
         },
         true, 2, "", true},
        {"an over-long line",
         [longLine](ImportRunTest& t) {
             t.write({line(1, 1), longLine, line(2, 1)});
         },
         false, 1, "Line 3: the line is longer than 65536 characters", false},
        {"missing", [](ImportRunTest& t) { QFile::remove(t.file()); }, false, 0, "Import File Does Not Exist", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only applicants are cleared, because their count must equal Lines Read.
        sql(QStringLiteral("DELETE FROM applicants"));
        c.make(*this);
        talk.clear();
        const OperationResult r = import();
        EXPECT_EQ(r.isDone(), c.done) << r.error.toStdString();
        EXPECT_EQ(r.countOf(QStringLiteral("Lines Read")), c.lines);
        EXPECT_EQ(count("applicants"), c.lines);
        EXPECT_TRUE(QByteArray(c.message).isEmpty() ? r.error.isEmpty() : r.error.startsWith(QLatin1String(c.message)))
            << r.error.toStdString();
        EXPECT_EQ(talk.waits().contains(QStringLiteral("Checking For Jobs With No Posting ID")), c.followUp);
    }
    // With no file name set, the run fails with this text.
    sql(QStringLiteral("UPDATE settings SET ImportFileName = NULL"));
    EXPECT_EQ(import().error, QStringLiteral("No Import File Name Defined In General Settings"));
}

// A share that went away mid-file reads as an error, not as the end of the file.
TEST_P(ImportRunTest, AReadErrorIsAnErrorNotTheEndOfTheFile)
{
    const OperationResult r =
        import(ImportAllData, [](ImportRun& run) { run.FileName = QStringLiteral("/proc/self/mem"); });
    ASSERT_TRUE(r.isFailed());
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Line 1: the import file could not be read")))
        << r.error.toStdString();
}

TEST_P(ImportRunTest, CancelKeepsExactlyAPrefixOfTheLines)
{
    QList<QByteArray> lines;
    // Sixty lines, with requisitions R0 to R6 as i % 7 cycles.
    for (int i = 1; i <= 60; ++i)
        lines << line(i, i % 7);
    write(lines);
    // The scripted dialogue turns to Cancel partway through; the test requires only that somewhere
    // between 1 and 59 lines stay stored.
    talk.cancelAfter(25);
    const OperationResult r = import(ImportAllData, [](ImportRun& run) {
        run.ProgressMs = 0; // Cancel is looked at before every line
        // Batches of four, so Cancel can come inside a batch; what stays stored must still be
        // whole lines from the start of the file.
        run.BatchLines = 4;
    });
    ASSERT_TRUE(r.isCancelled());
    // The stored count is read from the database, and the message must state that same number
    // twice.
    const qint64 stored = count("applicants");
    EXPECT_TRUE(r.text.startsWith(
        QStringLiteral("Import Aborted By User\n%1 lines were stored, none after them.\nLines Read: %1\n").arg(stored)))
        << r.text.toStdString();
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, 60);
    EXPECT_EQ(r.countOf(QStringLiteral("Lines Read")), stored);
    EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(ApplicantID) FROM applicants")).toString(),
              QString::number(100000 + stored))
        << "the first lines, none after";
    EXPECT_FALSE(talk.waits().contains(QStringLiteral("Marking Applications As Scanned")))
        << "no follow-up after Cancel";
}

TEST_P(ImportRunTest, ADryRunChangesNothingAndTellsWhatWouldHappen)
{
    // Applicant 100001, requisition R1 and their application exist before the dry run.
    sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES ('100001', 'Known')"));
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber) VALUES ('R1')"));
    sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES ('R1', '100001')"));
    write({line(1, 1), line(1, 2), line(2, 2), line(3, 3, {{Posted, "31.12.2026"}}), line(2, 2),
           line(4, 4, {{AppID, "123456789012"}})});
    const QStringList before = contents();
    const OperationResult r = import(ImportAllData, [](ImportRun& run) { run.DryRun = true; });
    // The dry run changed nothing that is stored.
    EXPECT_EQ(contents(), before);
    ASSERT_TRUE(r.isFailed()) << "two lines would stop the import";
    // Applicant 100002 is inserted and 100001 updated; R2 is inserted and R1 updated. The new
    // applications are (R2,100001) and (R2,100002). The two refused lines add nothing, so R3,
    // 100003 and 100004 are not counted.
    EXPECT_EQ(r.countOf(QStringLiteral("Applicants Inserted")), 1);
    EXPECT_EQ(r.countOf(QStringLiteral("Applicants Updated")), 1);
    EXPECT_EQ(r.countOf(QStringLiteral("Requisitions Inserted")), 1);
    EXPECT_EQ(r.countOf(QStringLiteral("Requisitions Updated")), 1);
    EXPECT_EQ(r.countOf(QStringLiteral("Applications Inserted")), 2);
    EXPECT_TRUE(r.error.contains(QStringLiteral("Line 5: the date posted \"31.12.2026\" is not a date.")))
        << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("Line 7: the applicant identifier"))) << r.error.toStdString();
    EXPECT_FALSE(talk.waits().contains(QStringLiteral("Marking Applications As Scanned")));
}

// Stored a batch at a time or a line at a time, a file leaves the same records
// and counts, wherever the batches end: records a batch names on many lines and
// changes between them, new requisitions whose contact's entry an earlier one
// set, applications named twice.
TEST_P(ImportRunTest, BatchesStoreWhatLinesStore)
{
    // Every run starts from the same rows: applicant 100002, requisition R2 and Manager 1's
    // contact entry.
    const auto startFrom = [this] {
        for (const char* t : {"applicants", "requisitions", "applications", "dept_contacts"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, PurgeDate) VALUES ('100002', 'Known', "
                           "'2030-01-01')"));
        sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, Contact) VALUES ('R2', 'Old')"));
        sql(QStringLiteral("INSERT INTO dept_contacts (Contact, EMailAddress, MaxFiles, SendAsEMail, SendAsHTML) "
                           "VALUES ('Manager 1', 'm1@example.com', 4, 1, 1)"));
    };
    write({line(1, 1, {{RIF, "R"}, {RIFExpire, "2101-01-01"}}),
           line(1, 3, {{Name, "Renamed"}, {PurgeDate, "2098-01-01"}}), // changed on its next line
           line(2, 2, {{Name, "Known Again"}}),
           line(3, 4, {{Contact, "Manager 1"}, {ReqEMail, "r4@example.com;x@example.com"}}),
           line(4, 5, {{Contact, "Manager 1"}}), // takes R4's address from the entry R4 set
           line(5, 6, {{Contact, "Manager 6"}, {PositionTitle, "First"}}),
           line(6, 6, {{Contact, "Manager 6"}, {PositionTitle, "Second"}}),
           line(1, 1, {{DispDate, "12/24/2026"}}), // the pair again: its first line holds
           line(7, 3, {{RIF, "R"}, {RIFExpire, "Nul"}}), line(2, 2, {{Name, "Known Again"}})});
    // Every column the tests compare in the four tables.
    const QString everything[] = {
        QStringLiteral("SELECT ApplicantID, Name, Soc, Phone, Address1, City, Zip, PurgeDate, DateLoaded, RIF, "
                       "RIFExpires, DoNotPurge, VeteranPreference, Scanned, NotRehire, ModifiedBy, ModifiedDate "
                       "FROM applicants ORDER BY ApplicantID"),
        QStringLiteral("SELECT ReqNumber, Contact, PositionTitle, JobPostingID, DateLoaded, PositionFilled, "
                       "SendFirstData, ExemptPosition, FinalSent, SelectionCriteria, MessageToDept, FTE, DatePosted, "
                       "PositionUnderU, PositionUnderUF, JobCode, Department, PurgeReq, ContactPhone, EMailAddress, "
                       "Address, MaxFiles, SendAsHTML, SendAsEMail, WebAddress, Continue, ModifiedBy, ModifiedDate "
                       "FROM requisitions ORDER BY ReqNumber"),
        QStringLiteral("SELECT ReqNumber, ApplicantID, Approved, DateLoaded, LoadedbyPS, Reviewed, InterviewDate, "
                       "DispDate, ModifiedBy, ModifiedDate FROM applications ORDER BY ReqNumber, ApplicantID"),
        QStringLiteral("SELECT Contact, EMailAddress, Updated, MaxFiles, SendAsEMail, SendAsHTML FROM dept_contacts "
                       "ORDER BY Contact")};
    // The counts, then every row; NULL is written out so that a null value and an empty one
    // differ.
    const auto stored = [&](const OperationResult& r) {
        QStringList rows;
        for (const auto& c : r.counts)
            rows << c.label + QLatin1Char('=') + QString::number(c.value);
        for (const QString& select : everything) {
            QSqlQuery q = data->database().exec(select);
            while (q.next()) {
                QStringList v;
                for (int i = 0; i < q.record().count(); ++i)
                    v << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
                rows << v.join(QLatin1Char('|'));
            }
        }
        return rows;
    };
    startFrom();
    // The line-at-a-time reference: SetBased is off, and BatchMs is an hour so the clock never
    // ends a batch.
    const OperationResult byLine = import(ImportAllData, [](ImportRun& run) {
        run.SetBased = false;
        run.BatchMs = 3600 * 1000;
    });
    ASSERT_TRUE(byLine.isDone()) << byLine.error.toStdString();
    const std::string expected = stored(byLine).join(QLatin1Char('\n')).toStdString();
    // The chain of contact entries: R5 takes the address R4 gave Manager 1.
    EXPECT_EQ(requisition(QStringLiteral("R5"), "EMailAddress").toString(), QStringLiteral("r4@example.com"));
    EXPECT_EQ(requisition(QStringLiteral("R5"), "MaxFiles").toInt(), 4);
    // The later of R6's two lines supplies the title.
    EXPECT_EQ(requisition(QStringLiteral("R6"), "PositionTitle").toString(), QStringLiteral("Second"));
    // 100001's last line is the eighth, which carries the default name "Person 1".
    EXPECT_EQ(applicant(QStringLiteral("100001"), "Name").toString(), QStringLiteral("Person 1")) << "the last line";
    // Batches of 1, 2 and 3 lines, and 50000, which holds the whole file in one batch.
    for (int size : {1, 2, 3, 50000}) {
        SCOPED_TRACE(size);
        startFrom();
        const OperationResult r = import(ImportAllData, [size](ImportRun& run) {
            run.BatchLines = size;
            run.BatchMs = 3600 * 1000;
        });
        ASSERT_TRUE(r.isDone()) << r.error.toStdString();
        EXPECT_EQ(stored(r).join(QLatin1Char('\n')).toStdString(), expected);
    }
}

// A dry run counts what the import does, wherever the import's batches end and
// however the dry run's own reading is sliced: records already there, records
// repeated across batches, a record a later line changes, and an application
// there before its applicant and requisition.
TEST_P(ImportRunTest, ADryRunCountsWhatTheImportDoesWhereverTheBatchesEnd)
{
    const auto startFrom = [this] {
        for (const char* t : {"applicants", "requisitions", "applications", "dept_contacts"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        // Applicants 100002 and 100005 and requisition R2 exist beforehand.
        sql(QStringLiteral("INSERT INTO applicants (ApplicantID, Name) VALUES ('100002', 'Known'), ('100005', 'K')"));
        sql(QStringLiteral("INSERT INTO requisitions (ReqNumber) VALUES ('R2')"));
        // An application whose applicant and requisition are not there (yet): the
        // import's line finds it, and inserts no second one.
        sql(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID) VALUES ('R2', '100002'), "
                           "('R1', '100001')"));
    };
    QList<QByteArray> lines;
    // 41 lines: applicant 1 + i % 7, requisition 1 + i % 5, name P(i % 3). The pairs repeat every
    // 35 lines, and an applicant comes back under another name; for example 100001 is P0 at i = 0
    // and P1 at i = 7.
    for (int i = 0; i < 41; ++i)
        lines << line(1 + i % 7, 1 + i % 5, {{Name, "P" + QByteArray::number(i % 3)}});
    write(lines);
    const auto counts = [](const OperationResult& r) {
        QStringList out;
        for (const auto& c : r.counts)
            if (!c.label.startsWith(QLatin1String("Scanned")))
                out << c.label + QLatin1Char('=') + QString::number(c.value);
        return out.join(QLatin1Char(' ')).toStdString();
    };
    // Batches of one line, of awkward sizes, and one batch; never ended by the clock.
    const int sizes[] = {1, 2, 3, 6, 50000};
    // The dry run's counts for each batch size, kept for the imports below.
    std::vector<std::string> dry;
    for (int size : sizes) {
        startFrom();
        const OperationResult r = import(ImportAllData, [size](ImportRun& run) {
            run.DryRun = true;
            run.BatchLines = size;
            run.BatchMs = 3600 * 1000;
            // ProgressMs 0 makes the run look at the dialogue before every line.
            run.ProgressMs = 0;
        });
        ASSERT_TRUE(r.isDone()) << r.error.toStdString();
        dry.push_back(counts(r));
    }
    for (size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(sizes[i]);
        startFrom();
        const OperationResult r = import(ImportAllData, [&](ImportRun& run) {
            run.BatchLines = sizes[i];
            run.BatchMs = 3600 * 1000;
        });
        ASSERT_TRUE(r.isDone()) << r.error.toStdString();
        // Each import matches the dry run of its own size and the size-1 dry run, so all sizes
        // agree.
        EXPECT_EQ(counts(r), dry[i]);
        EXPECT_EQ(counts(r), dry[0]);
    }
}

TEST_P(ImportRunTest, TheFollowUpStepsRunInOrderAndReportRequisitionsWithoutAGroup)
{
    // An empty document for 100002, so that applicant is the only one flagged as scanned.
    QFile doc(m_scans + QStringLiteral("100002.PDF"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.close();
    // Turned on, then read in, before the import runs.
    sql(QStringLiteral("UPDATE settings SET AutoProcessNotHire = 1"));
    data->ReadSettings();
    write({line(1, 1, {{PostingID, ""}}), line(2, 2), line(3, 3, {{PostingID, ""}})});
    const OperationResult r = import();
    ASSERT_TRUE(r.isDone()) << r.error.toStdString();
    QStringList steps = talk.waits();
    // Waits before the first follow-up step are dropped, leaving only the steps and their order.
    steps.erase(steps.begin(),
                std::find(steps.begin(), steps.end(), QStringLiteral("Marking Applications As Scanned")));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("Marking Applications As Scanned"),
                                  QStringLiteral("Updating Scanned Applications"),
                                  QStringLiteral("Checking For Jobs With No Posting ID"),
                                  QStringLiteral("Updating RIF Flags"), QStringLiteral("Updating Not Rehirable Flags"),
                                  QStringLiteral("Flagging Not Rehirable Applicants As Not Approved"),
                                  QStringLiteral("Notifing Users Of New Scanned Applications")}))
        << steps.join(QLatin1Char('|')).toStdString();
    // One error that lists both requisitions, one per line.
    EXPECT_EQ(talk.errors(),
              QStringList{QStringLiteral("The Following Requisitions Do Not Have Job Posting ID's\n\nR1\nR3")});
    EXPECT_EQ(r.countOf(QStringLiteral("Scanned Flags Set")), 1);
    EXPECT_EQ(applicant(QStringLiteral("100002"), "Scanned").toInt(), 1);

    // A requisitions import runs only the posting group check.
    sql(QStringLiteral("UPDATE settings SET ReqsOnlyFile = ?"), {file()});
    talk.clear();
    ASSERT_TRUE(import(ImportRequisitions).isDone());
    EXPECT_FALSE(talk.waits().contains(QStringLiteral("Marking Applications As Scanned")));
    EXPECT_TRUE(talk.waits().contains(QStringLiteral("Checking For Jobs With No Posting ID")));
}

// Runs every TEST_P of this fixture once per database backend.
MW_INSTANTIATE_BACKENDS(ImportRunTest);
