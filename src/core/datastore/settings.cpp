/*
 * Turns stored settings into the forms the program uses. Paths get forward slashes, are resolved
 * against the SQLite database's directory when relative, and folders keep a closing separator.
 * settingFor goes the other way: it stores a path relative to that directory when the path lies
 * inside it. ReadSettings reads the settings table's current record into a fresh TSystemInfo,
 * where a null field keeps the member's constructed value. It then fills unset mail login values,
 * tidies paths and addresses, and replaces SystemInfo in a single assignment.
 */
#include "datastore/settings.h"

#include "datastore/merrowinddata.h"

#include <QDir>
#include <QFileInfo>

namespace mw {

// Backslashes become slashes and a closing slash is added, so "C:\Scans" gives "C:/Scans/". A
// blank value returns empty here, where appending the slash would have made it "/".
QString normalizedDirectory(const QString& stored)
{
    // Not set stays not set: never the root directory.
    if (stored.trimmed().isEmpty())
        return QString();
    QString d = stored;
    d.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}

// Blank, absolute or drive-lettered values, or no base, return the stored text untouched.
// Otherwise the value is joined to the base and cleaned. For example, base "/data" with
// "scans\new\" becomes "/data/scans/new"; cleanPath drops the closing slash, and the folder check
// below puts it back.
QString settingPath(const QString& stored, const QString& base)
{
    if (stored.trimmed().isEmpty() || base.isEmpty())
        return stored;
    QString path = stored;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A drive letter ("C:/Scans") is a folder named on another system: absolute too.
    const bool drive = path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
    if (!QDir::isRelativePath(path) || drive)
        return stored;
    // A folder keeps its closing separator.
    const bool folder = path.endsWith(QLatin1Char('/'));
    QString resolved = QDir::cleanPath(QDir(base).filePath(path));
    if (folder && !resolved.endsWith(QLatin1Char('/')))
        resolved += QLatin1Char('/');
    return resolved;
}

// Only SQLite with a known directory gives a base. On PostgreSQL this is empty, so settingPath
// leaves every path as stored.
QString settingsBaseDirectory(const DatabaseLocation& location)
{
    if (location.dialect != Dialect::SQLite || location.directory.isEmpty())
        return QString();
    return QDir::cleanPath(QFileInfo(location.directory).absoluteFilePath());
}

// A path is stored relative only when it does not climb out of the base. With base "/data",
// "/data/scans/" gives "scans/", while "/other/x" yields "../other/x" and so stays absolute. The
// isRelativePath check keeps the absolute form when relativeFilePath cannot make a relative one.
QString settingFor(const QString& path, const DatabaseLocation& location)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const bool folder = path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
    const QString base = settingsBaseDirectory(location);
    QString out = absolute;
    if (!base.isEmpty()) {
        const QString relative = QDir(base).relativeFilePath(absolute);
        if (relative != QLatin1String("..") && !relative.startsWith(QLatin1String("../")) &&
            QDir::isRelativePath(relative))
            out = relative;
    }
    if (folder && !out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    return out;
}

QString creditLine()
{
    return QStringLiteral("<Font Size=2><Br><Br>Merrowind<Br>Version %1<Br>"
                          "Made with Merrowind, <A HREF=\"https://merrowind.org/\">merrowind.org</A></Font><Br>")
        .arg(QStringLiteral(MERROWIND_VERSION));
}

void TMerrowindData::ReadSettings()
{
    TSystemInfo s;
    s.HTTPWebAddress.clear();
    s.FTPUploadDir.clear();
    s.FileLocation.clear();

    TTable& t = SettingsTable;
    // A table in any other state is read as it stands, without a refresh.
    if (t.active() && t.state() == DataSetState::Browse)
        t.refresh();
    if (t.active() && t.hasRecord()) {
        auto text = [&](const char* name, QString& member) {
            TField f = t.fieldByName(QLatin1String(name));
            if (!f.isNull())
                member = f.asString();
        };
        auto flag = [&](const char* name, bool& member) {
            TField f = t.fieldByName(QLatin1String(name));
            if (!f.isNull())
                member = f.asBoolean();
        };
        auto number = [&](const char* name, int& member) {
            TField f = t.fieldByName(QLatin1String(name));
            if (!f.isNull())
                member = f.asInteger();
        };
        // Line endings are unified before splitting, and one trailing empty entry is dropped. So
        // "a\r\nb\r\n" gives ["a", "b"], not a third blank line.
        auto lines = [&](const char* name, QStringList& member) {
            TField f = t.fieldByName(QLatin1String(name));
            if (!f.isNull()) {
                QString v = f.asString();
                v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                member = v.split(QLatin1Char('\n'));
                if (!member.isEmpty() && member.last().isEmpty())
                    member.removeLast();
            }
        };
        lines("HTTPHeading", s.HTTPHeading);
        lines("HTTPFooting", s.HTTPFooting);
        text("HTTPWebAddress", s.HTTPWebAddress);
        text("FTPUploadDir", s.FTPUploadDir);
        flag("AllowLogin", s.AllowLogin);
        flag("HTTPAllowHTTP", s.HTTPAllowHTTP);
        flag("HTTPAllowSendAsWeb", s.HTTPAllowSendAsWeb);
        text("HTTPIndexName", s.HTTPIndexName);
        flag("AllowAutoLogin", s.AllowAutoLogin);
        number("Port", s.Port);
        text("SMTPServer", s.SMTPServer);
        number("SMTPSecurity", s.SMTPSecurity);
        text("SMTPUserName", s.SMTPUserName);
        text("SMTPPassword", s.SMTPPassword);
        text("SMTPPasswordFile", s.SMTPPasswordFile);
        number("SMTPTimeout", s.SMTPTimeout);
        text("SMTPCAFile", s.SMTPCAFile);
        text("FileExt", s.FileExt);
        text("FileLocation", s.FileLocation);
        text("SubjectSend", s.SubjectSend);
        text("SubjectFirst", s.SubjectFirst);
        text("SubjectLast", s.SubjectLast);
        text("FilesSendFirst", s.FilesSendFirst);
        text("FilesSendLast", s.FilesSendLast);
        text("ExemptFiles", s.ExemptFiles);
        text("NonExemptFiles", s.NonExemptFiles);
        text("CustomMemo", s.CustomMemo);
        text("DefaultDirForFiles", s.DefaultDirForFiles);
        number("PurgeDays", s.PurgeDays);
        flag("InformUsers", s.InformUsers);
        flag("MakeAppFlow", s.MakeAppFlow);
        number("DefaultRIFDays", s.DefaultRIFDays);
        number("NotRehireDays", s.NotRehireDays);
        number("VetColor", s.VetColor);
        number("RIFColor", s.RIFColor);
        number("NotRehireColor", s.NotRehireColor);
        flag("AutoProcessNotHire", s.AutoProcessNotHire);
        flag("AllowNotRehireSend", s.AllowNotRehireSend);
        flag("ExportAsExcel", s.ExportAsExcel);
        flag("DeleteInvalid", s.DeleteInvalid);
    }

    // Only an empty server or a zero port is filled from the settings; values already in LoginData
    // win.
    if (LoginData.SMTPServer.isEmpty())
        LoginData.SMTPServer = s.SMTPServer;
    if (LoginData.SMTPPort == 0)
        LoginData.SMTPPort = s.Port;
    // A zero or negative timeout becomes 60.
    if (s.SMTPTimeout <= 0)
        s.SMTPTimeout = 60;

    if (!s.FTPUploadDir.endsWith(QLatin1Char('/')))
        s.FTPUploadDir += QLatin1Char('/');
    s.FileExt = s.FileExt.toLower();
    if (!s.HTTPWebAddress.endsWith(QLatin1Char('/')))
        s.HTTPWebAddress += QLatin1Char('/');
    // Folders and files named relative to the database's directory.
    const QString base = settingsBaseDirectory(m_db.location());
    // Resolution comes before normalizedDirectory, so a relative FileLocation is first made
    // absolute and only then given its closing slash.
    for (QString* setting : {&s.FileLocation, &s.SMTPCAFile, &s.FilesSendFirst, &s.FilesSendLast, &s.ExemptFiles,
                             &s.NonExemptFiles, &s.DefaultDirForFiles})
        *setting = settingPath(*setting, base);
    s.FileLocation = normalizedDirectory(s.FileLocation);
    // The credit line goes after the stored footing lines. Each call starts from a fresh
    // TSystemInfo, so repeated reads add it only once.
    s.HTTPFooting << QStringLiteral("<Br><Br>") << creditLine();
    SystemInfo = s;
}

} // namespace mw
