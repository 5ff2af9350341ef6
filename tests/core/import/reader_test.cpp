// The import layout, the line reader and the import file source.

#include "dbfixture.h"

#include "import/importreader.h"
#include "scriptedtalk.h"
#include "shared/clock.h"
#include "shared/progress.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>

using mw::ImportFile;
using mw::ImportReader;
using mw::TImportData;

namespace {

// Converts from UTF-8 so that case literals with accented letters compare as the characters they
// show.
QString q(const char* s) { return QString::fromUtf8(s); }

// ------------------------------------------------------------ single fields

struct ColumnCase
{
    const char* line;
    // start is a 1-based column; count is the number of characters to take from it.
    int start, count;
    const char* expected;
};

// ReadDataLine takes count characters from the 1-based column start, clipped to the line, and
// trims only spaces from both ends. For "0123456789ABCDEF" from column 12 it takes indexes 11 to
// 15, "BCDEF". Tabs and other blanks stay.
TEST(ImportReadDataLine, CutsColumnsAndTrimsBlanksOnly)
{
    const ColumnCase cases[] = {
        {"  abc  xyz", 1, 7, "abc"},
        {"abcdef", 5, 10, "ef"}, // runs past the end: the visible part
        {"abc", 4, 3, ""},       // starts past the end
        {"abc", 9, 1, ""},
        {"a\tb c", 1, 3, "a\tb"},   // a tab is an ordinary character in columns
        {"\tx \t", 1, 4, "\tx \t"}, // only the space is a blank
        {"0123456789ABCDEF", 12, 5, "BCDEF"},
        {"", 1, 5, ""},
        {"abc", 1, 0, ""},
        {"                 abc            d e                  |", 1, 53, "abc            d e"},
        {"                                   ", 3, 30, ""},
        {"x                 \t               y", 2, 40, "\t               y"},
    };
    // One reader serves every case; only DataLine changes between them.
    ImportReader r;
    for (const auto& c : cases) {
        r.DataLine = q(c.line);
        EXPECT_EQ(r.ReadDataLine(c.start, c.count), q(c.expected)) << c.line << " @" << c.start;
    }
}

struct FieldCase
{
    const char* line;
    // The 1-based number of the tab-separated field.
    int field;
    const char* expected;
};

// ReadDelimitedData splits the line at every tab, quoted or not, and trims the field's blanks. It
// then removes one leading and one trailing quote when they enclose the field. In "x\t  \"Smith,
// John\"  \ty", field 2 trims to "\"Smith, John\"" and loses its quotes.
TEST(ImportReadDelimitedData, TabFieldsWithOneEnclosingQuoteRemoved)
{
    const FieldCase cases[] = {
        {"a\tb\tc", 1, "a"},
        {"a\tb\tc", 2, "b"},
        {"a\tb\tc", 3, "c"},
        {"a\tb", 3, ""}, // one tab: no third field
        {"a\t\tc", 2, ""},
        {"a\t", 2, ""},
        {"", 1, ""},
        {"x\t  \"Smith, John\"  \ty", 2, "Smith, John"},
        {"\"O\"Brien\"", 1, "O\"Brien"}, // the inner quote stays
        {"\"", 1, ""},
        {"\"\"\"", 1, "\""},     // doubled quotes are not collapsed
        {"x\t\"a\tb\"", 2, "a"}, // a tab inside quotes still ends the field
        {"x\t\"a\tb\"", 3, "b"},
        {"\" padded \"", 1, " padded "}, // blanks inside the quotes are kept
        {"f1\tf2\tf3\tf4\tf5\tf6\tf7\tf8\tf9\tf10\tf11\tf12\tf13", 12, "f12"},
        {"1234567\t9abcdef\t\t\t\t\t\t\t\t\tlast", 11, "last"},
        {"1234567\t9abcdef\t\t\t\t\t\t\t\t\tlast", 2, "9abcdef"},
        {"1234567\t9abcdef\t\t\t\t\t\t\t\t\tlast", 12, ""},
    };
    ImportReader r;
    for (const auto& c : cases) {
        r.DataLine = q(c.line);
        // Starting from "previous" shows that a field beyond the line's last one sets the value to
        // empty rather than leaving it unchanged.
        QString v = QStringLiteral("previous");
        r.ReadDelimitedData(c.field, v);
        EXPECT_EQ(v, q(c.expected)) << c.line << " #" << c.field;
    }
}

// Unlike a field past the end, a field number of zero or below does not touch the value at all.
TEST(ImportReadDelimitedData, FieldNumberBelowOneLeavesValueAlone)
{
    ImportReader r;
    r.DataLine = QStringLiteral("a\tb");
    for (int n : {0, -1, -100}) {
        QString v = QStringLiteral("kept");
        r.ReadDelimitedData(n, v);
        EXPECT_EQ(v, QStringLiteral("kept")) << n;
    }
}

// ConvertDateTommddyyyy rearranges by its separators without checking the numbers. A leading year
// is moved to the end, dashes become slashes, and the digits are kept as written. So "2003-12-1"
// gives "12/1/2003" and "13/45/2003" passes unchanged. Text without a separator, such as
// "20031201", is returned as it is. "2003/" gives "/2003".
TEST(ImportConvertDate, NormalisesToMonthDayYear)
{
    const std::pair<const char*, const char*> cases[] = {
        {"12/01/2003", "12/01/2003"},
        {"1/5/2003", "1/5/2003"}, // already a date: no leading zeros added
        {"12-01-2003", "12/01/2003"},
        {"2003/12/01", "12/01/2003"},
        {"2003-12-01", "12/01/2003"},
        {"2099-06-30", "06/30/2099"},
        {"2003-12-1", "12/1/2003"},
        {"20031201", "20031201"}, // not a date: passed on unchanged
        {"13/45/2003", "13/45/2003"},
        {"2003/", "/2003"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(ImportReader::ConvertDateTommddyyyy(q(in)), q(out)) << in;
}

struct CodeCase
{
    const char* list;
    const char* code;
    bool valid;
};

// The code is upper-cased and then compared with whole semicolon-separated items of the list. The
// list itself is not upper-cased here, so a lower-case item never matches. Upper-casing covers
// non-ASCII letters: "é" becomes "É". An empty item matches only an empty code, and an empty list
// has no items.
TEST(ImportCodeLists, WholeItemsAgainstTheUpperCasedCode)
{
    const CodeCase cases[] = {
        {"A;B", "b", true},   {"A;B", "B", true}, {"a;B", "a", false}, // a lower-case entry never matches
        {"A;B", "AB", false}, {"", "", false},                         // an empty list accepts nothing
        {"", "A", false},     {"A;;B", "", true},                      // an empty item accepts an empty code
        {"A;", "", true},     {";A", "", true},   {"A;B", "", false},
        {"A; B", " b", true}, // blanks belong to the item
        {"A; B", "B", false}, {"É;X", "é", true},
    };
    ImportReader r;
    for (const auto& c : cases) {
        // Both lists get the same text, so the RIF and veteran checks must agree case by case.
        r.Layout.AppRIFCodes = q(c.list);
        r.Layout.VetCodes = q(c.list);
        EXPECT_EQ(r.ValidRIFCode(q(c.code)), c.valid) << c.list << " / " << c.code;
        EXPECT_EQ(r.ValidVetCode(q(c.code)), c.valid) << c.list << " / " << c.code;
    }
}

// ------------------------------------------------------------ whole lines

// A layout of tab-separated fields: applicant values in fields 1..16, requisition values in 17..27.
TImportData tabLayout()
{
    // Gives each Start member, in the order of TImportData::Numbers, the next tab field number.
    // The Length members stay 0, which makes each Start a field number rather than a column.
    TImportData l;
    int field = 1;
    for (const auto& n : TImportData::Numbers) {
        // The loop stops at PurgeDays, so only the Start members listed before it get a field.
        if (n.member == &TImportData::PurgeDays)
            break;
        const QLatin1String name(n.name);
        if (name.endsWith(QLatin1String("Start")))
            l.*n.member = field++;
    }
    l.VetCodes = QStringLiteral("V;Y");
    // The lower-case "x" is kept as given, so a read RIF code "x" never matches it (see
    // FlagsAndDatesOfAFullLine).
    l.AppRIFCodes = QStringLiteral("R;x");
    // With today fixed at 01/01/2026, the default purge date is 30 days later: 01/31/2026.
    l.PurgeDays = 30;
    return l;
}

// The tab line for the layout above, by settings name prefix.
QString tabLine(const std::vector<std::pair<const char*, const char*>>& values)
{
    // Twenty-seven empty fields. i counts the Start names in the same order as tabLayout, so
    // fields[i] is layout field i + 1.
    QStringList fields(27);
    int i = 0;
    for (const auto& n : TImportData::Numbers) {
        const QLatin1String name(n.name);
        if (!name.endsWith(QLatin1String("Start")))
            continue;
        for (const auto& [prefix, value] : values)
            if (name == QString::fromLatin1(prefix) + QLatin1String("Start"))
                fields[i] = q(value);
        if (++i == 27)
            break;
    }
    // Twenty-seven fields joined by 26 tabs. An empty values list gives a line of tabs only.
    return fields.join(QLatin1Char('\t'));
}

// A fixed today makes the default dates the same on every run.
const QDate kToday(2026, 1, 1);

struct PurgeCase
{
    const char* read;
    const char* expected;
};

// After date conversion, a purge date is kept only when it is later than today. Anything else is
// replaced by today plus PurgeDays, 01/31/2026. That covers an empty date, today itself, the past,
// text that converts to no date ("20990630") and an impossible date ("02/30/2027"). A kept date
// keeps its written form, as "1/2/2026" shows.
TEST(ImportExtractData, PurgeDateLaterThanTodayStaysOthersGetTheDefault)
{
    const PurgeCase cases[] = {
        {"", "01/31/2026"},           {"01/01/2026", "01/31/2026"}, // today
        {"06/15/2020", "01/31/2026"},                               // past
        {"12/31/2025", "01/31/2026"},                               // last day of last year is earlier
        {"2025-12-31", "01/31/2026"}, {"01/02/2026", "01/02/2026"}, // tomorrow
        {"1/2/2026", "1/2/2026"},     {"2099-06-30", "06/30/2099"},
        {"20990630", "01/31/2026"}, // no date after conversion: the default
        {"02/30/2027", "01/31/2026"},
    };
    ImportReader r(tabLayout());
    // Default dates come from mw::Clock, so the fixed today must be set before ExtractData.
    mw::Clock::setToday(kToday);
    for (const auto& c : cases) {
        r.DataLine = tabLine({{"AppID", "A1"}, {"AppPurgeDate", c.read}});
        r.ExtractData();
        EXPECT_EQ(r.ApplicantData.PurgeDate, q(c.expected)) << c.read;
    }
}

TEST(ImportExtractData, ExplicitZeroPurgeDaysGivesToday)
{
    TImportData l = tabLayout();
    // Zero is taken as zero days, not as a missing setting, so the default purge date is today.
    l.PurgeDays = 0;
    ImportReader r(l);
    mw::Clock::setToday(kToday);
    r.DataLine = tabLine({{"AppPurgeDate", "06/15/2020"}});
    r.ExtractData();
    EXPECT_EQ(r.ApplicantData.PurgeDate, QStringLiteral("01/01/2026"));
}

// A line with no values, read as tab fields and as fixed columns, yields only the defaults:
// posting date today, purge date today plus 30, "Nul" as RIF expiry. The veteran and RIF flags
// follow from an empty code.
TEST(ImportExtractData, BlankLineGivesOnlyTheDefaults)
{
    struct Case
    {
        const char* what;
        QString vet, rif;
        const char* vetFlag;
        const char* rifFlag;
    };
    // An empty read code matches only a list with an empty item, so the flags are "True" only in
    // the second case.
    const Case cases[] = {
        {"plain lists", QStringLiteral("V"), QStringLiteral("R"), "False", "False"},
        {"empty items", QStringLiteral("V;"), QStringLiteral(";R"), "True", "True"},
    };
    for (const auto& c : cases) {
        // Two blank lines: 200 spaces read from columns, and 26 tabs read as fields.
        for (const QString& line : {QString(200, u' '), tabLine({})}) {
            TImportData l = tabLayout();
            // Giving every Length 5 turns the same Start numbers into 1-based columns. The fields
            // overlap, but every column is a space.
            if (line.startsWith(u' ')) { // the same values from fixed columns
                for (const auto& n : TImportData::Numbers)
                    if (n.member != &TImportData::PurgeDays && QLatin1String(n.name).endsWith(QLatin1String("Length")))
                        l.*n.member = 5;
            }
            l.VetCodes = c.vet;
            l.AppRIFCodes = c.rif;
            ImportReader r(l);
            mw::Clock::setToday(kToday);
            r.DataLine = line;
            r.ExtractData();
            const auto& a = r.ApplicantData;
            const auto& q2 = r.ReqData;
            for (const QString* s :
                 {&a.AppID,       &a.Name,     &a.Soc,        &a.Phone,          &a.Address1, &a.Address2,
                  &a.Address3,    &a.Address4, &a.City,       &a.State,          &a.Zip,      &a.AppliedDate,
                  &q2.Number,     &q2.Contact, &q2.PostingID, &q2.PositionTitle, &q2.FTE,     &q2.JobCode,
                  &q2.Department, &q2.Phone,   &q2.EMail,     &q2.Mail})
                EXPECT_TRUE(s->isEmpty()) << c.what << ": " << s->toStdString();
            // An empty posting date becomes today, an empty purge date today plus 30 days, and a
            // RIF that gives no expiry the text "Nul".
            EXPECT_EQ(q2.DatePosted, QStringLiteral("01/01/2026")) << c.what;
            EXPECT_EQ(a.PurgeDate, QStringLiteral("01/31/2026")) << c.what;
            EXPECT_EQ(a.VetPref, q(c.vetFlag)) << c.what;
            EXPECT_EQ(a.RIF, q(c.rifFlag)) << c.what;
            EXPECT_EQ(a.RIFExpire, QStringLiteral("Nul")) << c.what;
        }
    }
}

// A full tab line: values are trimmed, the enclosing quotes are removed, and dates are converted
// to month/day/year. The flags come from the upper-cased code checked against the layout's lists.
// A RIF expiry is kept only when the RIF code matched; otherwise it is "Nul" even when a date was
// read.
TEST(ImportExtractData, FlagsAndDatesOfAFullLine)
{
    struct Case
    {
        const char* vet;
        const char* rif;
        const char* expire;
        const char* vetFlag;
        const char* rifFlag;
        const char* expireOut;
    };
    const Case cases[] = {
        {"y", "R", "2027-03-04", "True", "True", "03/04/2027"},
        {"N", "R", "", "False", "True", "Nul"},
        {"V", "Q", "03/04/2027", "True", "False", "Nul"}, // not in the list: no expiry
        {"v", "x", "03/04/2027", "True", "False", "Nul"}, // the lower-case RIF entry never matches
    };
    ImportReader r(tabLayout());
    mw::Clock::setToday(kToday);
    for (const auto& c : cases) {
        r.DataLine = tabLine({{"AppID", " 00123 "},
                              {"AppName", "\"Smith, John\""},
                              {"AppVetPref", c.vet},
                              {"AppRIF", c.rif},
                              {"AppRIFExpire", c.expire},
                              {"AppDispDate", "2025-11-30"},
                              {"ReqNumber", "R-9"},
                              {"ReqPosted", "11-02-2025"},
                              {"ReqFTE", "0.5"}});
        r.ExtractData();
        EXPECT_EQ(r.ApplicantData.AppID, QStringLiteral("00123"));
        EXPECT_EQ(r.ApplicantData.Name, QStringLiteral("Smith, John"));
        EXPECT_EQ(r.ApplicantData.VetPref, q(c.vetFlag)) << c.vet;
        EXPECT_EQ(r.ApplicantData.RIF, q(c.rifFlag)) << c.rif;
        EXPECT_EQ(r.ApplicantData.RIFExpire, q(c.expireOut)) << c.rif << c.expire;
        EXPECT_EQ(r.ApplicantData.AppliedDate, QStringLiteral("11/30/2025"));
        EXPECT_EQ(r.ReqData.Number, QStringLiteral("R-9"));
        EXPECT_EQ(r.ReqData.DatePosted, QStringLiteral("11/02/2025"));
        EXPECT_EQ(r.ReqData.FTE, QStringLiteral("0.5"));
    }
}

// ImportKind picks what ExtractData reads. Applicants alone skip the applied date and the
// requisition; requisitions alone skip every applicant value, with its defaults and code checks.
TEST(ImportExtractData, EachKindReadsOnlyItsValues)
{
    struct Case
    {
        int kind;
        bool applicant, applied, requisition;
    };
    const Case cases[] = {
        {mw::ImportAllData, true, true, true},
        {mw::ImportApplicants, true, false, false},
        {mw::ImportRequisitions, false, false, true},
    };
    for (const auto& c : cases) {
        ImportReader r(tabLayout());
        mw::Clock::setToday(kToday);
        r.ImportKind = c.kind;
        r.DataLine = tabLine({{"AppID", "A1"}, {"AppDispDate", "2025-11-30"}, {"ReqNumber", "R1"}});
        r.ExtractData();
        EXPECT_EQ(r.ApplicantData.AppID.isEmpty(), !c.applicant) << c.kind;
        EXPECT_EQ(r.ApplicantData.AppliedDate.isEmpty(), !c.applied) << c.kind;
        EXPECT_EQ(r.ReqData.Number.isEmpty(), !c.requisition) << c.kind;
        EXPECT_EQ(r.ReqData.DatePosted.isEmpty(), !c.requisition) << c.kind;
        // No defaults and no code lists for a kind without applicants.
        for (const QString* s :
             {&r.ApplicantData.PurgeDate, &r.ApplicantData.VetPref, &r.ApplicantData.RIF, &r.ApplicantData.RIFExpire})
            EXPECT_EQ(s->isEmpty(), !c.applicant) << c.kind;
    }
}

// A Start with a Length is a 1-based column, and a Start without one is a tab field number. A
// start of 0, as for Soc, reads nothing.
TEST(ImportExtractData, FixedAndTabbedFieldsMixAndAbsentOnesStayEmpty)
{
    TImportData l;
    l.AppIDStart = 12;                        // twelfth tab field
    l.AppNameStart = 12, l.AppNameLength = 5; // columns 12..16
    l.ReqNumberStart = 1, l.ReqNumberLength = 3;
    l.AppCityStart = -4; // a negative start is taken as absent
    ImportReader r(l);
    mw::Clock::setToday(kToday);
    // Field 12 is " twelve ", trimmed to "twelve". Columns 12 to 16 of the first field
    // "R12abcdefghIJKLMNOP" are "IJKLM", and columns 1 to 3 are "R12".
    r.DataLine = QStringLiteral("R12abcdefghIJKLMNOP\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t twelve \t13");
    r.ExtractData();
    EXPECT_EQ(r.ApplicantData.AppID, QStringLiteral("twelve"));
    EXPECT_EQ(r.ApplicantData.Name, QStringLiteral("IJKLM"));
    EXPECT_EQ(r.ReqData.Number, QStringLiteral("R12"));
    EXPECT_TRUE(r.ApplicantData.City.isEmpty());
    EXPECT_TRUE(r.ApplicantData.Soc.isEmpty());
}

// ------------------------------------------------------------ the layout from the settings

class ImportLayoutLoad : public mwtest::StoreTest
{
};

// Every layout column in the settings is set to SQL NULL. AppIDStart starts at 99 so that an
// unchanged value would show. Loading gives 0 for every number except PurgeDays, which gets 180,
// and empty text for every text.
TEST_P(ImportLayoutLoad, EmptyFieldsGiveDefaults)
{
    QStringList sets;
    QVariantList binds;
    for (const auto& n : TImportData::Numbers) {
        sets << QString::fromLatin1(n.name) + QLatin1String(" = ?");
        binds << QVariant(QMetaType(QMetaType::Int));
    }
    for (const auto& t : TImportData::Texts) {
        sets << QString::fromLatin1(t.name) + QLatin1String(" = ?");
        binds << QVariant(QMetaType(QMetaType::QString));
    }
    sql(QStringLiteral("UPDATE settings SET ") + sets.join(QStringLiteral(", ")), binds);
    data->ImportLayout.AppIDStart = 99;
    data->LoadImportLayout();
    const TImportData& l = data->ImportLayout;
    for (const auto& n : TImportData::Numbers)
        EXPECT_EQ(l.*n.member, n.member == &TImportData::PurgeDays ? 180 : 0) << n.name;
    for (const auto& t : TImportData::Texts)
        EXPECT_TRUE((l.*t.member).isEmpty()) << t.name;
}

// Each number column gets its position in TImportData::Numbers, 1, 2, 3 and so on. Each text gets
// its lower-cased name plus ";x". This shows that every member is read from the column of its own
// name.
TEST_P(ImportLayoutLoad, ReadsEveryFieldByItsName)
{
    QStringList sets;
    QVariantList binds;
    int value = 0;
    for (const auto& n : TImportData::Numbers) {
        sets << QString::fromLatin1(n.name) + QLatin1String(" = ?");
        binds << ++value;
    }
    for (const auto& t : TImportData::Texts) {
        sets << QString::fromLatin1(t.name) + QLatin1String(" = ?");
        binds << QString::fromLatin1(t.name).toLower() + QLatin1String(";x");
    }
    sql(QStringLiteral("UPDATE settings SET ") + sets.join(QStringLiteral(", ")), binds);
    data->LoadImportLayout();
    const TImportData& l = data->ImportLayout;
    value = 0;
    for (const auto& n : TImportData::Numbers)
        EXPECT_EQ(l.*n.member, ++value) << n.name;
    // These values pin positions in Numbers: AppIDStart is first, ReqPostedLength 54th and
    // LinesToSkip 56th.
    EXPECT_EQ(l.AppIDStart, 1);
    EXPECT_EQ(l.ReqPostedLength, 54);
    EXPECT_EQ(l.LinesToSkip, 56);
    EXPECT_EQ(l.VetCodes, QStringLiteral("VETCODES;X"));       // upper-cased on load
    EXPECT_EQ(l.AppRIFCodes, QStringLiteral("apprifcodes;x")); // as stored
    // The import files, relative, are taken from the database's directory (PostgreSQL: the working directory).
    const QString base = GetParam() == mwtest::Backend::SQLite ? m_testDb->scratchDir() + QLatin1Char('/') : QString();
    EXPECT_EQ(l.ImportFileName, base + QStringLiteral("importfilename;x"));
    EXPECT_EQ(l.ReqsOnlyFile, base + QStringLiteral("reqsonlyfile;x"));

    // Explicit zero purge days stay zero, and a new load sees the new values.
    sql(QStringLiteral("UPDATE settings SET PurgeDays = ?, AppIDStart = ?"), {0, 7});
    data->LoadImportLayout();
    EXPECT_EQ(data->ImportLayout.PurgeDays, 0);
    EXPECT_EQ(data->ImportLayout.AppIDStart, 7);

    // The loaded layout works as loaded. "vetcodes" upper-cases to VETCODES, which the upper-cased
    // list holds. The RIF list kept its lower case, so no upper-cased code matches it.
    ImportReader r(data->ImportLayout);
    EXPECT_TRUE(r.ValidVetCode(QStringLiteral("vetcodes")));
    EXPECT_FALSE(r.ValidRIFCode(QStringLiteral("apprifcodes")));
    EXPECT_FALSE(r.ValidRIFCode(QStringLiteral("x"))); // "x" is held lower-case
}

MW_INSTANTIATE_BACKENDS(ImportLayoutLoad);

// ------------------------------------------------------------ the file source

struct FileCase
{
    const char* what;
    QByteArray bytes;
    // The number of lines to drop at the start of the file.
    int skip;
    std::vector<const char*> lines;
};

// readLine ends lines at CRLF or LF. A CR elsewhere in such a file stays in the line, while a file
// whose lines end in CR alone is split at CR. A CR just before the end of file is dropped. Empty
// lines are kept, but a final line end adds no empty line after it. NUL and tab bytes come
// through, and each high byte becomes the single character shown in its expected line.
TEST(ImportFileLines, LineEndsSkippingAndCharacters)
{
    const FileCase cases[] = {
        {"crlf", QByteArray("a b\r\ncd\r\n"), 0, {"a b", "cd"}},
        {"lf", QByteArray("a b\ncd\n"), 0, {"a b", "cd"}},
        {"no final line end", QByteArray("a\nlast"), 0, {"a", "last"}},
        {"cr before the end of file", QByteArray("a\r\nb\r"), 0, {"a", "b"}},
        {"lone cr stays", QByteArray("a\rb\r\nc"), 0, {"a\rb", "c"}},
        {"cr alone", QByteArray("a b\rcd\r"), 0, {"a b", "cd"}},
        {"cr alone, empty lines and no final line end", QByteArray("\r\rx\ry"), 0, {"", "", "x", "y"}},
        {"cr alone, skip", QByteArray("head\rbody\r"), 1, {"body"}},
        {"empty lines kept", QByteArray("\n\r\nx\n\n"), 0, {"", "", "x", ""}},
        {"skip", QByteArray("head1\nhead2\nbody\n"), 2, {"body"}},
        {"skip all", QByteArray("head1\nhead2"), 5, {}},
        {"empty file", QByteArray(), 0, {}},
        {"single line end", QByteArray("\n"), 0, {""}},
        {"high bytes", QByteArray("Jos\xE9\t\x80\x93\x81\xFF\n"), 0, {"José\t€“\u0081ÿ"}},
        {"nul and tab", QByteArray("a\0b\tc", 5), 0, {}},
        {"high bytes across blocks of sixteen",
         QByteArray("0123456789abcd\xE9\x80\x9F"
                    "0123456789ab\x8A\xE9\xFF\xA0z"),
         0,
         {"0123456789abcdé€Ÿ0123456789abŠéÿ\u00A0z"}},
    };
    // One temporary directory holds all the case files, each named after its case.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.what));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        ImportFile file(path, c.skip);
        ASSERT_TRUE(file.open()) << c.what;
        QStringList got;
        QString line;
        while (file.readLine(line))
            got << line;
        QStringList want;
        for (const char* l : c.lines)
            want << q(l);
        // The expected line for the NUL case is built with its length, because a C string would
        // end at the NUL.
        if (QLatin1String(c.what) == QLatin1String("nul and tab"))
            want << QStringView(u"a\0b\tc", 5).toString();
        EXPECT_EQ(got, want) << c.what;
        EXPECT_FALSE(file.cancelled());
    }
}

TEST(ImportFileLines, LongLinesAcrossBlocksProgressAndCancel)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big"));
    QByteArray content;
    // Lines at the limit, many of them: some cross the read blocks' borders.
    const QByteArray longLine(ImportFile::MaxLineBytes, 'x');
    // Forty pairs of a long line ended by CRLF and a short line ended by LF: 80 lines.
    for (int i = 0; i < 40; ++i)
        content += longLine + "\r\n" + QByteArray::number(i) + "\n";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();

    ImportFile file(path);
    ASSERT_TRUE(file.open());
    qint64 last = 0;
    // The progress callback must never go backwards and always gets the whole file size as total.
    // Returning true lets the reading go on.
    file.setProgress([&](qint64 read, qint64 total) {
        EXPECT_GE(read, last);
        EXPECT_EQ(total, content.size());
        last = read;
        return true;
    });
    QString line;
    int n = 0;
    while (file.readLine(line)) {
        if (n % 2 == 0)
            EXPECT_EQ(line.size(), longLine.size());
        else
            EXPECT_EQ(line, QString::number(n / 2));
        ++n;
    }
    EXPECT_EQ(n, 80);
    // By the end, progress has reached the full file size.
    EXPECT_EQ(last, content.size());
    EXPECT_FALSE(file.failed());

    // The same with CR alone ending the lines: the first block decides for the
    // whole file.
    QByteArray crAlone = content;
    // Every CRLF and then every remaining LF becomes a CR, so CR alone ends all lines. lineEnd()
    // then reports '\r'.
    crAlone.replace("\r\n", "\r").replace('\n', '\r');
    QFile cr(dir.filePath(QStringLiteral("cr")));
    ASSERT_TRUE(cr.open(QIODevice::WriteOnly));
    cr.write(crAlone);
    cr.close();
    ImportFile crFile(cr.fileName());
    ASSERT_TRUE(crFile.open());
    n = 0;
    while (crFile.readLine(line)) {
        EXPECT_EQ(line, n % 2 == 0 ? QString(longLine.size(), u'x') : QString::number(n / 2));
        ++n;
    }
    EXPECT_EQ(n, 80);
    EXPECT_EQ(crFile.lineEnd(), '\r');
    EXPECT_FALSE(crFile.failed());

    // A line beyond the limit is no line of an export: the reading stops there
    // with an error, after the lines before it, and without holding the line.
    for (const qsizetype beyond : {ImportFile::MaxLineBytes + 1, qsizetype(3 * 1024 * 1024 + 7)}) {
        QFile g(dir.filePath(QStringLiteral("over")));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncate lets each pass overwrite the same file. The line before the long one must still
        // be given, and the error message names the limit.
        g.write("first\n" + QByteArray(beyond, 'y') + "\nlast\n");
        g.close();
        ImportFile over(g.fileName());
        ASSERT_TRUE(over.open());
        ASSERT_TRUE(over.readLine(line));
        EXPECT_EQ(line, QStringLiteral("first"));
        EXPECT_FALSE(over.readLine(line)) << beyond;
        EXPECT_TRUE(over.failed());
        EXPECT_TRUE(over.errorString().contains(QStringLiteral("longer than 65536 characters")))
            << over.errorString().toStdString();
    }

    ImportFile cancelled(path);
    ASSERT_TRUE(cancelled.open());
    // A callback returning false cancels the reading before the first line is given.
    cancelled.setProgress([](qint64, qint64) { return false; });
    EXPECT_FALSE(cancelled.readLine(line));
    EXPECT_TRUE(cancelled.cancelled());

    // Through the user talk: the please-wait window's Cancel stops the reading.
    mwtest::ScriptedTalk talk;
    // The scripted talk answers Cancel, and the first readLine already stops. The meter received
    // the file size as its total.
    talk.cancelAfter(1);
    mw::ProgressMeter meter(talk);
    ImportFile byTalk(path);
    ASSERT_TRUE(byTalk.open());
    byTalk.reportTo(meter);
    EXPECT_FALSE(byTalk.readLine(line));
    EXPECT_TRUE(byTalk.cancelled());
    EXPECT_EQ(meter.total(), content.size());
}

TEST(ImportFileLines, MissingFileOrNoRegularFileDoesNotOpen)
{
    // A missing file does not open, and reading from it gives no line.
    ImportFile file(QStringLiteral("/nonexistent/dir/file.txt"));
    EXPECT_FALSE(file.open());
    QString line;
    EXPECT_FALSE(file.readLine(line));

    // A pipe nobody writes to: refused at once instead of waiting for a writer.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // Both a FIFO and a directory are refused at open, with the path and "is not a regular file"
    // in the error.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, dir.path()}) {
        ImportFile notRegular(path);
        EXPECT_FALSE(notRegular.open()) << path.toStdString();
        EXPECT_TRUE(notRegular.errorString().contains(path + QStringLiteral(" is not a regular file")))
            << notRegular.errorString().toStdString();
    }
}

// A file that changes while it is read (still being written, or cut short) ends
// the reading with a failure naming it; a last line without a line end is given
// only from a file that did not change.
TEST(ImportFileLines, AFileThatChangesWhileItIsReadFails)
{
    QTemporaryDir dir;
    // The name holds a control character. The error message must show it escaped as \x1b.
    const QString path = dir.filePath(QStringLiteral("export\x1b.txt"));
    // Writes the bytes, truncating by default or appending with QIODevice::Append. The file is
    // closed when the lambda returns.
    const auto put = [&](const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::Truncate) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | mode));
        f.write(bytes);
    };
    // Big enough to be read in several blocks.
    QByteArray big;
    // About 200000 lines of equal length, since every number has six digits.
    for (int i = 0; i < 200000; ++i)
        big += "line " + QByteArray::number(100000 + i) + " of the export\n";

    const struct
    {
        const char* what;
        QByteArray content;
        int linesBeforeTheChange;
        std::function<void()> change;
        const char* says;
    } cases[] = {
        {"grown after its last line was read", "a\nb\ncut", 2, [&] { put("more\n", QIODevice::Append); },
         "grew beyond the 7 bytes"},
        {"cut after it was read", "a\nb\nc\n", 1, [&] { ASSERT_TRUE(QFile::resize(path, 3)); },
         "held 6 bytes when it was opened and 3 at the end"},
        {"rewritten, same size", "a\nb\nc", 1,
         [&] {
             put("x\ny\nz");
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // Moves the modification time a day ahead, so a rewrite of the same size still shows
             // as a change.
             ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
         },
         "it was written to"},
        {"cut short in the middle of a line, beyond what was read", big, 10,
         [&] { ASSERT_TRUE(QFile::resize(path, big.size() / 2 + 7)); }, "only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.content);
        ImportFile file(path);
        ASSERT_TRUE(file.open());
        QString line;
        QStringList got;
        // These lines are read before the change and must come through unchanged.
        for (int i = 0; i < c.linesBeforeTheChange; ++i) {
            ASSERT_TRUE(file.readLine(line));
            got << line;
        }
        c.change();
        while (file.readLine(line))
            got << line;
        // A change is reported as a failure, and changed() tells it apart from other failures.
        EXPECT_TRUE(file.failed());
        EXPECT_TRUE(file.changed());
        EXPECT_TRUE(file.errorString().contains(QStringLiteral("export\\x1b.txt changed while it was read")))
            << file.errorString().toStdString();
        EXPECT_TRUE(file.errorString().contains(QLatin1String(c.says))) << file.errorString().toStdString();
        // Every line given is a whole line of the file as it was.
        for (const QString& l : std::as_const(got))
            EXPECT_TRUE(l.size() == 1 ||
                        (l.startsWith(QStringLiteral("line ")) && l.endsWith(QStringLiteral("export"))))
                << l.toStdString();
        EXPECT_FALSE(got.contains(QStringLiteral("cut")));
    }
}

} // namespace
