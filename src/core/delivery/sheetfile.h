#pragma once
// The workbook writer of the department files: a workbook template filled with a
// requisition's applications. The file takes the template's formats (cell formats,
// fonts, number formats, palette, the first sheet's column formats). The cells
// before the one holding %DETAIL% are the header, filled with the requisition; the
// row after it is written once per application; the rows after that are the
// trailer; the credit lines close the sheet. A number cell whose text no
// placeholder changed stays a number.

#include "shared/placeholders.h"

#include <QDate>
#include <QString>

namespace mw {

class Database;
class UserTalk;

// Writes outputPath from the workbook at templatePath for the requisition reqNumber,
// whose placeholders are in requisition; the applications are those the department
// files list (approved only, interviewed between fromDate and toDate when useDates).
// False, told to talk, when the template cannot be read or the file cannot be
// written; a file that would run past a sheet's last row (a template ending near it,
// more applications than it holds) is not written either, and then no file of that
// name is left.
bool writeSheetFile(Database& db, UserTalk& talk, const QString& templatePath, const QString& outputPath,
                    const QString& reqNumber, const PlaceholderSet& requisition, bool approvedOnly, bool useDates,
                    const QDate& fromDate, const QDate& toDate);

} // namespace mw
