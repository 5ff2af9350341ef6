#pragma once
// The general settings as the program holds them in memory. Folder and file
// settings are held resolved: a relative one is taken from the database's
// directory (see settingsBaseDirectory), so a copied database directory works on
// its own files.

#include <QString>
#include <QStringList>

namespace mw {

struct TSystemInfo
{
    QStringList HTTPHeading;
    QStringList HTTPFooting;
    QString HTTPWebAddress = QStringLiteral("/");
    QString FTPUploadDir = QStringLiteral("/");
    bool AllowLogin = false; // true: logins are denied
    bool HTTPAllowHTTP = false;
    bool HTTPAllowSendAsWeb = false;
    QString HTTPIndexName;
    bool AllowAutoLogin = false;
    int Port = 0;
    QString SMTPServer;
    // 0 by port (TLS from the start on 465, none elsewhere), 1 STARTTLS required,
    // 2 TLS from the start.
    int SMTPSecurity = 0;
    QString SMTPUserName; // SMTP AUTH when not empty
    QString SMTPPassword;
    // When set, the password is this file's first line instead (readPasswordFile).
    QString SMTPPasswordFile;
    int SMTPTimeout = 60; // seconds
    QString SMTPCAFile;   // a site's own certificate authority
    QString FileExt;
    QString FileLocation = QStringLiteral("/");
    QString SubjectSend;
    QString SubjectFirst;
    QString SubjectLast;
    QString FilesSendFirst;
    QString FilesSendLast;
    QString ExemptFiles;
    QString NonExemptFiles;
    QString CustomMemo;
    QString DefaultDirForFiles;
    int PurgeDays = 180;
    bool InformUsers = true;
    bool MakeAppFlow = false;
    int DefaultRIFDays = 0;
    int NotRehireDays = 0;
    int VetColor = 0xFFFF00;
    int RIFColor = 0x00FF00;
    int NotRehireColor = 0x0000FF;
    bool AutoProcessNotHire = false;
    bool AllowNotRehireSend = false;
    bool ExportAsExcel = false;
    bool DeleteInvalid = false;
};

// A directory setting as the program uses it: either separator accepted, and
// always ending with one.
QString normalizedDirectory(const QString& stored);

// A folder or file setting as the program uses it: a relative one is taken from
// base, an absolute one (a drive letter counts) is used as it is, an empty one stays empty (not set); an
// empty base leaves a relative one relative (to the working directory).
QString settingPath(const QString& stored, const QString& base);

// What relative folder and file settings are taken from: the database's directory
// (made absolute) for the embedded database; empty for PostgreSQL, which has no
// directory of its own, so that they stay relative to the working directory.
struct DatabaseLocation;
QString settingsBaseDirectory(const DatabaseLocation& location);

// How a setting names path for a database at location: relative to the database's
// directory when path lies inside it, else absolute. The demonstration writes its
// settings so.
QString settingFor(const QString& path, const DatabaseLocation& location);

// The credit line appended to every HTML footing.
QString creditLine();

} // namespace mw
