/*
 * Writes a demonstration set of report templates into a directory: text, HTML and comma-separated
 * templates, three workbook templates and, under forms/, small placeholder form files. Every
 * output has a fixed layout with %NAME% placeholders and a %DETAIL% marker line; the line after
 * the marker holds %APP...% applicant fields, and the other lines hold requisition-level fields.
 * Text files are written with CRLF line ends by writeText, and workbooks by writeWorkbook through
 * the xls writer. Any failure becomes a DbError naming the file. demoFormDirectory maps a form
 * setting name to its folder, and writeDemoTemplates uses it to place the form files.
 */
#include "demo/demotemplates.h"

#include "datastore/database.h"
#include "workbook.h"

#include <QDir>
#include <QFile>

namespace mw {

namespace {

void writeText(const QString& path, const QByteArray& text)
{
    // The templates are written with plain \n, and each one becomes \r\n on disk. For example, a
    // 3-line template gains 3 bytes, and the size check below compares against that converted
    // length.
    QByteArray crlf = text;
    crlf.replace("\n", "\r\n");
    // Truncate makes every call overwrite an existing file of the same name instead of appending
    // to it.
    QFile f(path);
    // Both a failed open and a short write raise the same DbError. A file left by a short write
    // may hold part of the template.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(crlf) != crlf.size())
        throw DbError(
            QStringLiteral("Cannot write the template %1: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
}

// The ;N; after each detail field equals the dash count under its heading. For example,
// %APPID%;11; matches the 11 dashes under ID, and %APPNAME%;40; matches the 40 under Name.
const char kFlowTxt[] = "APPLICANT FLOW - REQUISITION %JOBNUMBER%\n"
                        "Position:    %JOBTITLE%\n"
                        "Department:  %DEPNAME%    Posting group: %POSTINGID%\n"
                        "Job code:    %JOBCODE%    FTE: %FTE%    Posted: %DATEPOSTED%\n"
                        "HR contact:  %HRNAME%, phone %HRPHONE%, fax %HRFAX%\n"
                        "Printed:     %TODAY%\n"
                        "\n"
                        "ID          Name                                     Applied    Interview  Vet RIF\n"
                        "----------- ---------------------------------------- ---------- ---------- --- ---\n"
                        "%DETAIL%\n"
                        "%APPID%;11; %APPNAME%;40; %APPAPPLIED%;10; %APPINTERVIEW%;10; %APPVET%;3; %APPRIF%\n"
                        "\n"
                        "This position %UNDER% underutilized. %UNDERTEXT%\n";

// The HTML templates put the %DETAIL% marker inside an HTML comment, so the marker line renders as
// nothing in a browser.
const char kFlowHtm[] =
    "<Html><Head><Title>Applicant flow %JOBNUMBER%</Title></Head><Body>\n"
    "<H3>Applicant flow for requisition %JOBNUMBER%: %JOBTITLE%</H3>\n"
    "<P>%DEPNAME% (%POSTINGID%), job code %JOBCODE%, FTE %FTE%, posted %DATEPOSTED%.<Br>\n"
    "HR contact: %HRNAME%, phone %HRPHONE%, fax %HRFAX%.</P>\n"
    "<Table Border=1 CellPadding=3>\n"
    "<Tr><Th>ID</Th><Th>Name</Th><Th>Applied</Th><Th>Interview</Th><Th>Veteran</Th><Th>RIF</Th></Tr>\n"
    "<!-- %DETAIL% -->\n"
    "<Tr><Td>%APPID%</Td><Td>%APPNAME%</Td><Td>%APPAPPLIED%</Td><Td>%APPINTERVIEW%</Td><Td>%APPVET%</Td><Td>%APPRIF%</"
    "Td></Tr>\n"
    "</Table>\n"
    "<P>This position %UNDER% underutilized. %UNDERTEXT%</P>\n"
    "</Body></Html>\n";

// The ;N; widths here are 11, 30, 20, 14 and 8, the widths of the ID, Name, City, Phone and
// Approved heading columns. Sent on is last and has no width.
const char kReportTxt[] =
    "APPLICANT REPORT - REQUISITION %JOBNUMBER% %JOBTITLE%\n"
    "%DEPNAME%, contact %CONTACT%. Printed %TODAY%.\n"
    "\n"
    "ID          Name                           City                 Phone          Approved Sent on\n"
    "%DETAIL%\n"
    "%APPID%;11; %APPNAME%;30; %APPCITY%;20; %APPPHONE%;14; %APPAPPROVED%;8; %APPSENTON%\n"
    "\n"
    "HR contact: %HRNAME% %HRPHONE%\n";

const char kReportHtm[] =
    "<Html><Head><Title>Applicant report %JOBNUMBER%</Title></Head><Body>\n"
    "<H3>Applicants for requisition %JOBNUMBER%: %JOBTITLE%</H3>\n"
    "<P>%DEPNAME%, contact %CONTACT%. Printed %TODAY%.</P>\n"
    "<Table Border=1 CellPadding=3>\n"
    "<Tr><Th>ID</Th><Th>Name</Th><Th>Address</Th><Th>City</Th><Th>Phone</Th><Th>Approved</Th><Th>Sent on</Th></Tr>\n"
    "<!-- %DETAIL% -->\n"
    "<Tr><Td>%APPID%</Td><Td>%APPNAME%</Td><Td>%APPADDRESS1%</Td><Td>%APPCITY% %APPSTATE% %APPZIP%</Td>"
    "<Td>%APPPHONE%</Td><Td>%APPAPPROVED%</Td><Td>%APPSENTON%</Td></Tr>\n"
    "</Table>\n"
    "<P>HR contact: %HRNAME%, %HRPHONE%</P>\n"
    "</Body></Html>\n";

// Every heading and every field is wrapped in double quotes, one record per line. A field whose
// value holds a quote or a comma is not escaped by anything in this file.
const char kExportList[] =
    "\"Requisition\",\"ApplicantID\",\"Name\",\"Address1\",\"Address2\",\"City\",\"State\",\"Zip\",\"Phone\","
    "\"Applied\",\"Interview\",\"Approved\",\"Reviewed\",\"Veteran\",\"RIF\",\"Sent\"\n"
    "%DETAIL%\n"
    "\"%JOBNUMBER%\",\"%APPID%\",\"%APPNAME%\",\"%APPADDRESS1%\",\"%APPADDRESS2%\",\"%APPCITY%\",\"%APPSTATE%\","
    "\"%APPZIP%\",\"%APPPHONE%\",\"%APPAPPLIED%\",\"%APPINTERVIEW%\",\"%APPAPPROVED%\",\"%APPREVIEWED%\","
    "\"%APPVET%\",\"%APPRIF%\",\"%APPSENTON%\"\n";

// A one-line requisition header comes first, then the column headings, then the marker and the
// detail row.
const char kExport[] =
    "\"Continuous recruitment %JOBNUMBER%\",\"%JOBTITLE%\",\"%DEPNAME%\"\n"
    "\"ApplicantID\",\"Name\",\"Phone\",\"Applied\",\"Approved\",\"Approved on\"\n"
    "%DETAIL%\n"
    "\"%APPID%\",\"%APPNAME%\",\"%APPPHONE%\",\"%APPAPPLIED%\",\"%APPAPPROVED%\",\"%APPREVIEWEDON%\"\n";

// This template uses only requisition fields and the per-applicant detail row. It has no %TODAY%
// or %CONTACT%.
const char kDeptIndex[] =
    "<Html><Head><Title>Requisition %JOBNUMBER%</Title></Head><Body>\n"
    "<H2>%JOBTITLE%</H2>\n"
    "<P>Requisition %JOBNUMBER% of %DEPNAME%. Documents of the applicants sent to you are linked below.<Br>\n"
    "Questions: %HRNAME%, %HRPHONE%.</P>\n"
    "<Table Border=1 CellPadding=3>\n"
    "<Tr><Th>ID</Th><Th>Name</Th><Th>Applied</Th><Th>Approved</Th><Th>Sent on</Th><Th>Veteran</Th><Th>RIF</Th></Tr>\n"
    "<!-- %DETAIL% -->\n"
    "<Tr><Td>%APPID%</Td><Td>%APPNAME%</Td><Td>%APPAPPLIED%</Td><Td>%APPAPPROVED%</Td><Td>%APPSENTON%</Td>"
    "<Td>%APPVET%</Td><Td>%APPRIF%</Td></Tr>\n"
    "</Table>\n"
    "</Body></Html>\n";

// The memo templates have no %DETAIL% marker; every field in them is a requisition-level field.
const char kMemoTxt[] = "MEMORANDUM                                              %TODAY%\n"
                        "\n"
                        "To:      %CONTACT%, %DEPNAME%\n"
                        "From:    %HRNAME%, Human Resources (phone %HRPHONE%, fax %HRFAX%)\n"
                        "Subject: Requisition %JOBNUMBER% - %JOBTITLE%\n"
                        "\n"
                        "Please find the forms for this requisition attached. Return the completed\n"
                        "selection criteria to Human Resources before interviews are scheduled.\n"
                        "This position %UNDER% underutilized. %UNDERTEXT%\n";

// This holds the same fields as Memo.txt, with the body text in one paragraph.
const char kMemoHtm[] =
    "<Html><Body>\n"
    "<H3>Memorandum</H3>\n"
    "<P><B>Date:</B> %TODAY%<Br><B>To:</B> %CONTACT%, %DEPNAME%<Br>\n"
    "<B>From:</B> %HRNAME%, Human Resources (phone %HRPHONE%, fax %HRFAX%)<Br>\n"
    "<B>Subject:</B> Requisition %JOBNUMBER% - %JOBTITLE%</P>\n"
    "<P>Please find the forms for this requisition attached. Return the completed selection criteria to Human "
    "Resources before interviews are scheduled. This position %UNDER% underutilized. %UNDERTEXT%</P>\n"
    "</Body></Html>\n";

// A workbook template: a title, a bold heading row, the marker row, the row
// template and a closing line; dates in a date format, widths set per column.
void writeWorkbook(const QString& path, const QString& title, const QStringList& headings,
                   const QStringList& rowTemplate, const QVector<int>& widths)
{
    // Rows used: 0 title, 1 department line, 3 headings, 4 marker, 5 row template, 7 HR contact.
    // Rows 2 and 6 stay empty.
    xls::Workbook book;
    // A bold font for the title and the headings (index 5: BIFF skips 4).
    xls::Font bold = book.fonts.value(0);
    // A weight of 700 is bold. Every other attribute stays as in font 0.
    bold.weight = 700;
    book.fonts << bold;
    const auto position = quint16(book.fonts.size() - 1);
    // With five fonts after the append, position is 4 and the stored index is 5. With four fonts,
    // position 3 is used unchanged.
    const quint16 boldFont = position < 4 ? position : quint16(position + 1); // BIFF has no font 4
    xls::CellFormat heading = xls::CellFormat::defaultCell();
    heading.setFontIndex(boldFont);
    book.cellFormats << heading;
    // The new cell format is the last in the list, so its index is the list size minus one. The
    // title and headings use it.
    const quint16 headingXf = quint16(book.cellFormats.size() - 1);

    xls::Sheet& sheet = book.firstSheet();
    sheet.name = QStringLiteral("Applicants");
    sheet.setText(0, 0, title, headingXf);
    // Row 1 carries requisition placeholders in a single cell, without the heading format.
    sheet.setText(1, 0, QStringLiteral("%DEPNAME%, posting group %POSTINGID%, printed %TODAY%"));
    // Headings go in row 3 from column 0. Their count is independent of rowTemplate and widths;
    // each list fills only as many columns as it has entries.
    for (int c = 0; c < headings.size(); ++c)
        sheet.setText(3, c, headings.at(c), headingXf);
    sheet.setText(4, 0, QStringLiteral("%DETAIL%"));
    for (int c = 0; c < rowTemplate.size(); ++c)
        sheet.setText(5, c, rowTemplate.at(c));
    sheet.setText(7, 0, QStringLiteral("HR contact: %HRNAME%, %HRPHONE%"));
    for (int c = 0; c < widths.size(); ++c) {
        xls::ColumnFormat col;
        col.first = col.last = quint16(c);
        // Each width is multiplied by 256 before it is stored. For example, 12 becomes 3072 and 34
        // becomes 8704.
        col.width = quint16(widths.at(c) * 256);
        sheet.columns << col;
    }
    // The writer's own error is turned into DbError with the same message form as writeText, so
    // callers catch one type for every template.
    try {
        book.save(path);
    } catch (const xls::WorkbookError& e) {
        throw DbError(
            QStringLiteral("Cannot write the template %1: %2").arg(QDir::toNativeSeparators(path), e.message()));
    }
}

// Maps a setting name to a folder under forms/ and up to two form file names. A nullptr ends the
// list early.
struct Form
{
    const char* setting;
    const char* folder;
    const char* files[2];
};

// There are four entries; exempt and nonexempt each have a single file.
const Form kForms[] = {
    {"FilesSendFirst", "first", {"Selection criteria.txt", "Interview guide.txt"}},
    {"FilesSendLast", "last", {"Hiring decision.txt", "Reference check.txt"}},
    {"ExemptFiles", "exempt", {"Exempt position checklist.txt", nullptr}},
    {"NonExemptFiles", "nonexempt", {"Non-exempt position checklist.txt", nullptr}},
};

} // namespace

QString demoFormDirectory(const QString& directory, const QString& settingName)
{
    // This is a linear match on the setting name, so the first entry with that name wins.
    for (const Form& f : kForms)
        if (settingName == QLatin1String(f.setting))
            return QDir(directory).filePath(QStringLiteral("forms/") + QLatin1String(f.folder)) + QLatin1Char('/');
    // An unknown setting name gives an empty string, not a path.
    return QString();
}

void writeDemoTemplates(const QString& directory)
{
    const QDir d(directory);
    // mkpath succeeds when the directory already exists, so running this again overwrites the
    // templates in place.
    if (!QDir().mkpath(directory))
        throw DbError(QStringLiteral("Cannot make the directory %1.").arg(QDir::toNativeSeparators(directory)));
    // The files are written in order and the function stops at the first DbError. Files written
    // before the failure stay on disk.
    writeText(d.filePath(QStringLiteral("Flow.txt")), kFlowTxt);
    writeText(d.filePath(QStringLiteral("flow.htm")), kFlowHtm);
    writeText(d.filePath(QStringLiteral("Report.txt")), kReportTxt);
    writeText(d.filePath(QStringLiteral("report.htm")), kReportHtm);
    writeText(d.filePath(QStringLiteral("ExportList.txt")), kExportList);
    writeText(d.filePath(QStringLiteral("Export.txt")), kExport);
    writeText(d.filePath(QStringLiteral("deptindex.htm")), kDeptIndex);
    writeText(d.filePath(QStringLiteral("Memo.txt")), kMemoTxt);
    writeText(d.filePath(QStringLiteral("Memo.htm")), kMemoHtm);

    const QStringList flowHeadings{QStringLiteral("ID"),        QStringLiteral("Name"),    QStringLiteral("Applied"),
                                   QStringLiteral("Interview"), QStringLiteral("Veteran"), QStringLiteral("RIF")};
    const QStringList flowRow{QStringLiteral("%APPID%"),      QStringLiteral("%APPNAME%"),
                              QStringLiteral("%APPAPPLIED%"), QStringLiteral("%APPINTERVIEW%"),
                              QStringLiteral("%APPVET%"),     QStringLiteral("%APPRIF%")};
    // The six widths match the six flow headings and row fields one to one.
    writeWorkbook(d.filePath(QStringLiteral("Flow.xls")), QStringLiteral("Applicant flow %JOBNUMBER% %JOBTITLE%"),
                  flowHeadings, flowRow, {12, 34, 12, 12, 9, 6});
    const QStringList listHeadings{QStringLiteral("ID"),    QStringLiteral("Name"),    QStringLiteral("Address"),
                                   QStringLiteral("City"),  QStringLiteral("State"),   QStringLiteral("Zip"),
                                   QStringLiteral("Phone"), QStringLiteral("Applied"), QStringLiteral("Approved"),
                                   QStringLiteral("Sent")};
    const QStringList listRow{QStringLiteral("%APPID%"),       QStringLiteral("%APPNAME%"),
                              QStringLiteral("%APPADDRESS1%"), QStringLiteral("%APPCITY%"),
                              QStringLiteral("%APPSTATE%"),    QStringLiteral("%APPZIP%"),
                              QStringLiteral("%APPPHONE%"),    QStringLiteral("%APPAPPLIED%"),
                              QStringLiteral("%APPAPPROVED%"), QStringLiteral("%APPSENTON%")};
    const QVector<int> listWidths{12, 30, 30, 18, 6, 10, 16, 12, 9, 12};
    writeWorkbook(d.filePath(QStringLiteral("ExportList.xls")), QStringLiteral("Applicants for %JOBNUMBER% %JOBTITLE%"),
                  listHeadings, listRow, listWidths);
    // Export.xls reuses ExportList's headings, row and widths; only the title differs.
    writeWorkbook(d.filePath(QStringLiteral("Export.xls")),
                  QStringLiteral("Continuous recruitment %JOBNUMBER% %JOBTITLE%"), listHeadings, listRow, listWidths);

    for (const Form& f : kForms) {
        const QString folder = demoFormDirectory(directory, QLatin1String(f.setting));
        // The result of mkpath is not checked here. If the folder is missing, the writeText below
        // throws for its first file.
        QDir().mkpath(folder);
        // The files array has two slots, so the null check skips the unused second slot of
        // single-file forms.
        for (const char* name : f.files)
            if (name)
                writeText(folder + QLatin1String(name),
                          QByteArray("Demonstration form: ") + name + "\nFill in and return to Human Resources.\n");
    }
}

} // namespace mw
