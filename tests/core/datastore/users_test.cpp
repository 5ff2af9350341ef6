// Settings, users, rights, and the requisition and applicant records.

#include "datastore/passwords.h"
#include "dbfixture.h"
#include "shared/identifiers.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

using namespace mw;

// Tests, run once for each backend, how the data store reads settings, checks logons, loads
// security profiles, permitted groups, mail settings, requisitions and applicants, and finds
// scanned documents. Each test writes rows straight into the tables with sql(), then calls a
// reading method on data (ReadSettings, CheckUser, LoadUser, LoadRequisition and so on) and checks
// the fields that method fills. A change to the settings table reaches data->SystemInfo only after
// ReadSettings is called again, so every test that changes settings calls it before checking. The
// fixture adds a helper that sets one settings column and one that inserts a user.
class UsersTest : public mwtest::StoreTest
{
protected:
    // The field name is put into the SQL text, so it must be a real column name; only the value is
    // bound. The UPDATE has no WHERE, so every settings row changes.
    void setSetting(const QString& field, const QVariant& value)
    {
        sql(QStringLiteral("UPDATE settings SET %1 = ?").arg(field), {value});
    }
    void addUser(const QString& id, const QString& storedPassword, int profile, bool restricted = false)
    {
        sql(QStringLiteral("INSERT INTO users (UserID, UserPassword, SecurityID, Restricted, EMailAddress) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {id, storedPassword, profile, restricted, id.toLower() + QStringLiteral("@example.com")});
    }
};

TEST_P(UsersTest, SettingsAreNormalisedAsTheyAreRead)
{
    const struct
    {
        const char* stored;
        const char* held;
    } locations[] = {
        {"C:\\Scans", "C:/Scans/"}, {"C:\\Scans\\", "C:/Scans/"}, {"/srv/scans", "/srv/scans/"}, {"", ""}, {" ", ""}};
    for (const auto& l : locations) {
        setSetting(QStringLiteral("FileLocation"), QLatin1String(l.stored));
        data->ReadSettings();
        EXPECT_EQ(data->SystemInfo.FileLocation, QLatin1String(l.held)) << l.stored;
    }
    setSetting(QStringLiteral("FileExt"), QStringLiteral("PDF"));
    setSetting(QStringLiteral("HTTPFooting"), QStringLiteral("<p>one</p>\r\n<p>two</p>"));
    setSetting(QStringLiteral("HTTPWebAddress"), QStringLiteral("http://jobs.example/x"));
    setSetting(QStringLiteral("PurgeDays"), 0);
    data->ReadSettings();
    // Read twice on purpose: the second read must not append the footing lines again, which the
    // size check below proves.
    data->ReadSettings();
    const TSystemInfo& s = data->SystemInfo;
    // FileExt is held in lower case whatever case is stored.
    EXPECT_EQ(s.FileExt, QStringLiteral("pdf"));
    EXPECT_EQ(s.FTPUploadDir, QStringLiteral("/"));
    // A trailing slash is added to the web address, as it is to directories.
    EXPECT_EQ(s.HTTPWebAddress, QStringLiteral("http://jobs.example/x/"));
    EXPECT_EQ(s.PurgeDays, 0) << "an explicit 0 is not the default";
    EXPECT_TRUE(s.InformUsers);
    EXPECT_EQ(s.VetColor, 0xFFFF00);
    // The stored text splits at CRLF into two lines; the reads then add exactly two more, the last
    // carrying the program version.
    ASSERT_EQ(s.HTTPFooting.size(), 4) << "two stored lines and exactly two appended";
    EXPECT_EQ(s.HTTPFooting[2], QStringLiteral("<Br><Br>"));
    EXPECT_TRUE(s.HTTPFooting[3].startsWith(QStringLiteral("<Font Size=2><Br><Br>")));
    EXPECT_TRUE(s.HTTPFooting[3].contains(QStringLiteral(MERROWIND_VERSION)));
    EXPECT_TRUE(s.HTTPFooting[3].endsWith(QStringLiteral("</Font><Br>")));
}

TEST_P(UsersTest, LogonComparesIdentifiersInAnyCaseAndPasswordsExactly)
{
    addUser(QStringLiteral("Ann"), passwords::hash(QStringLiteral("Secret1")), 0);
    // Identifiers match in any case, and the held identifier is the stored one in upper case.
    for (const char* typed : {"ann", "ANN", "aNn"})
        EXPECT_TRUE(data->CheckUser(QLatin1String(typed), QStringLiteral("Secret1"), true)) << typed;
    EXPECT_EQ(data->LoginData.UserID, QStringLiteral("ANN"));
    // The password must match exactly: a change of case fails, as does an empty password when one
    // is required.
    EXPECT_FALSE(data->CheckUser(QStringLiteral("ann"), QStringLiteral("secret1"), true));
    EXPECT_FALSE(data->CheckUser(QStringLiteral("ann"), QString(), true));
    EXPECT_EQ(data->LoginData.SecurityID, 0);
    // With the last argument false no password is checked, but the user must still exist.
    EXPECT_FALSE(data->CheckUser(QStringLiteral("nobody"), QString(), false));
    EXPECT_TRUE(data->CheckUser(QStringLiteral("ann"), QString(), false)) << "automatic logon checks no password";
}

TEST_P(UsersTest, APasswordStoredAsTypedIsRestoredAsAHashOnFirstUse)
{
    // A password stored as plain text, with both quote characters in it, to show that quoting does
    // not get in the way of the comparison.
    addUser(QStringLiteral("OLD"), QStringLiteral("Plain\"Text'"), 0);
    // A failed logon leaves the stored plain text untouched.
    EXPECT_FALSE(data->CheckUser(QStringLiteral("old"), QStringLiteral("plain\"text'"), true));
    EXPECT_EQ(scalar(QStringLiteral("SELECT UserPassword FROM users WHERE UserID = ?"), {QStringLiteral("OLD")}),
              QStringLiteral("Plain\"Text'"));
    // A correct logon replaces the stored plain text with a hash, and that hash then accepts the
    // same password.
    EXPECT_TRUE(data->CheckUser(QStringLiteral("old"), QStringLiteral("Plain\"Text'"), true));
    const QString stored =
        scalar(QStringLiteral("SELECT UserPassword FROM users WHERE UserID = ?"), {QStringLiteral("OLD")}).toString();
    EXPECT_TRUE(passwords::isHash(stored));
    EXPECT_TRUE(data->CheckUser(QStringLiteral("old"), QStringLiteral("Plain\"Text'"), true));
}

TEST_P(UsersTest, ProfilesRightsAndPermittedGroups)
{
    sql(QStringLiteral("INSERT INTO security_profiles (Security, CanImport, CanApprove) VALUES (?, ?, ?)"),
        {QStringLiteral("Clerks"), true, false});
    // The profile's SecurityID is assigned by the database, so it is read back.
    const int clerks = scalar(QStringLiteral("SELECT SecurityID FROM security_profiles WHERE Security = ?"),
                              {QStringLiteral("Clerks")})
                           .toInt();
    EXPECT_GT(clerks, 0);
    // A restricted user with no stored password; the logon below gives an empty password and
    // succeeds.
    addUser(QStringLiteral("CLERK"), QString(), clerks, true);
    // Three restriction rows, one with a null group: only the two named groups appear in
    // PermittedGroups, in the order they were inserted.
    sql(QStringLiteral("INSERT INTO restrict_list (UserID, JobPostingID) VALUES (?, ?), (?, ?), (?, ?)"),
        {QStringLiteral("CLERK"), QStringLiteral("PARKS"), QStringLiteral("CLERK"), QVariant(), QStringLiteral("CLERK"),
         QStringLiteral("IT")});
    ASSERT_TRUE(data->CheckUser(QStringLiteral("clerk"), QString(), true));
    EXPECT_EQ(data->SecurityData.Security, QStringLiteral("Clerks"));
    EXPECT_TRUE(data->SecurityData.CanImport);
    EXPECT_FALSE(data->SecurityData.CanApprove);
    EXPECT_FALSE(data->SecurityData.Supervisor);
    EXPECT_EQ(data->PermittedGroups, (QStringList{QStringLiteral("PARKS"), QStringLiteral("IT")}));
    const SqlList list = data->PermittedGroupsSQL();
    // One placeholder per permitted group, for use in an IN list.
    EXPECT_EQ(list.sql, QStringLiteral("(?, ?)"));

    // An unknown profile loads as "Undefined" with no rights.
    data->LoadSecurity(999);
    EXPECT_EQ(data->SecurityData.Security, QStringLiteral("Undefined"));
    EXPECT_FALSE(data->SecurityData.CanImport);

    sql(QStringLiteral("DELETE FROM restrict_list"));
    data->LoadPermittedGroups(data->LoginData);
    EXPECT_TRUE(data->PermittedGroups.isEmpty());
    // With no permitted groups the bind list holds a single "-1", so the IN list is never empty.
    EXPECT_EQ(data->PermittedGroupsSQL().binds, QVariantList{QStringLiteral("-1")});
    data->LoadPermittedRequisitions();
    EXPECT_TRUE(data->ReqNumberList.isEmpty());
}

TEST_P(UsersTest, MailSettingsFallBackToTheGeneralServer)
{
    setSetting(QStringLiteral("SMTPServer"), QStringLiteral("mail.example"));
    setSetting(QStringLiteral("Port"), 587);
    data->ReadSettings();
    addUser(QStringLiteral("FWD"), QString(), 1);
    sql(QStringLiteral("UPDATE users SET ForwardJobTo = ?, SMTPServer = ?, SMTPPort = ? WHERE UserID = ?"),
        {QStringLiteral("desk@example.com"), QStringLiteral("own.example"), 25, QStringLiteral("FWD")});
    addUser(QStringLiteral("PLAIN"), QString(), 1);
    TLoginData fwd, plain;
    // Identifiers are looked up in lower case here, as at logon.
    data->LoadUser(QStringLiteral("fwd"), fwd);
    data->LoadUser(QStringLiteral("plain"), plain);
    // A user's own forwarding address and SMTP server and port take precedence over the general
    // ones.
    EXPECT_EQ(fwd.NoticeAddress, QStringLiteral("desk@example.com"));
    EXPECT_EQ(fwd.SMTPServer, QStringLiteral("own.example"));
    EXPECT_EQ(fwd.SMTPPort, 25);
    // A user without them gets their own address and the server and port from the settings read
    // above.
    EXPECT_EQ(plain.NoticeAddress, QStringLiteral("plain@example.com"));
    EXPECT_EQ(plain.SMTPServer, QStringLiteral("mail.example"));
    EXPECT_EQ(plain.SMTPPort, 587);

    // Notify lists and main users.
    sql(QStringLiteral("INSERT INTO users (UserID, SecurityID, JobPostingID, MainUser) VALUES (?, ?, ?, ?)"),
        {QStringLiteral("NOMAIL"), 1, QStringLiteral("IT"), true});
    sql(QStringLiteral("INSERT INTO notify_list (UserID, JobPostingID) VALUES (?, ?), (?, ?), (?, ?)"),
        {QStringLiteral("FWD"), QStringLiteral("IT"), QStringLiteral("NOMAIL"), QStringLiteral("IT"),
         QStringLiteral("PLAIN"), QStringLiteral("PARKS")});
    QStringList addresses;
    data->NotifyAddresses(QStringLiteral("IT"), addresses);
    // Only the IT notify list is read: FWD gives its forwarding address and NOMAIL an empty
    // string; PLAIN, listed for PARKS, is left out.
    EXPECT_EQ(addresses, (QStringList{QStringLiteral("desk@example.com"), QString()}));
    TLoginData main;
    data->LoadMainUser(QStringLiteral("IT"), main);
    EXPECT_EQ(main.UserID, QStringLiteral("NOMAIL"));
    data->LoadMainUser(QStringLiteral("PARKS"), main);
    EXPECT_EQ(main.UserID, QStringLiteral("SUPERVISOR")) << "no main user: the logged-on user";
}

TEST_P(UsersTest, RequisitionRecordsFollowTheDeliverySettings)
{
    // The requisition is stored with its group in lower case, web delivery chosen (SendAsEMail
    // false) and HTML on.
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID, SendAsEMail, SendAsHTML, MaxFiles, "
                       "PositionUnderU, Address, MessageToDept) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("000042"), QStringLiteral("parks"), false, true, 900, true, QStringLiteral("1 Main St"),
         QStringLiteral("line one\r\nline two")});
    TRequistionData r;
    data->LoadRequisition(QStringLiteral("000042"), r);
    // With settings that allow neither web delivery nor HTML, both stored choices are overridden
    // on load, the group is upper-cased, and a missing close date reads as 01/01/9999.
    EXPECT_TRUE(r.SendAsEMail) << "web delivery is not allowed";
    EXPECT_FALSE(r.SendAsHTML) << "HTML is not allowed";
    EXPECT_EQ(r.MaxFiles, 900);
    EXPECT_EQ(r.JobPostingID, QStringLiteral("PARKS"));
    EXPECT_EQ(r.CloseDate, QStringLiteral("01/01/9999"));
    EXPECT_TRUE(r.PositionUnderU);
    EXPECT_EQ(r.Address, QStringLiteral("1 Main St"));
    // The stored message splits at CRLF into one entry per line.
    EXPECT_EQ(r.MessageToDept, (QStringList{QStringLiteral("line one"), QStringLiteral("line two")}));

    // Once the settings allow web delivery and HTML, the stored choices stand and MaxFiles reads
    // as 0 instead of the stored 900.
    sql(QStringLiteral("UPDATE settings SET HTTPAllowSendAsWeb = ?, HTTPAllowHTTP = ?"), {true, true});
    data->ReadSettings();
    TRequistionData web;
    data->LoadRequisition(QStringLiteral("000042"), web);
    EXPECT_FALSE(web.SendAsEMail);
    EXPECT_EQ(web.MaxFiles, 0);
    EXPECT_TRUE(web.SendAsHTML);

    // An unknown group gives a fixed description instead of an empty string.
    EXPECT_EQ(data->PostingGroupDescription(QStringLiteral("NONE")),
              QStringLiteral("Job Posting ID Description Not Found"));
    TApplicantData a;
    // A stale value set beforehand shows that loading a missing applicant clears the record,
    // keeping only the identifier asked for.
    a.Name = QStringLiteral("stale");
    data->LoadApplicant(QStringLiteral("00000077"), a);
    EXPECT_EQ(a.ApplicantID, QStringLiteral("00000077"));
    EXPECT_TRUE(a.Name.isEmpty());
}

TEST_P(UsersTest, ScannedDocumentsAreFoundInAnyLetterCaseAndOnlyInsideTheirDirectory)
{
    QDir scratch(m_testDb->scratchDir());
    // "dir.pdf" is a directory named like a document, so a match on the name alone is not enough.
    ASSERT_TRUE(scratch.mkpath(QStringLiteral("scans/dir.pdf")));
    ASSERT_TRUE(scratch.mkpath(QStringLiteral("elsewhere")));
    QDir scans(scratch.filePath(QStringLiteral("scans")));
    const auto touch = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    };
    for (const char* name :
         {"000123.PDF", "000124.pdf", "ab12.pdf", "CD34.pdf", "Cd34.PDF", "cd34.pdf", "ef56.pdf", "target.dat"})
        touch(scans.filePath(QLatin1String(name)));
    touch(scratch.filePath(QStringLiteral("elsewhere/secret.pdf")));
    // A file in the parent directory, reachable only through a "../" identifier.
    touch(scratch.filePath(QStringLiteral("000125.pdf"))); // beside the directory, not in it
    const auto link = [&](const QString& target, const char* name) {
        ASSERT_TRUE(QFile::link(target, scans.filePath(QLatin1String(name)))) << name;
    };
    link(QStringLiteral("target.dat"), "in1.pdf");                 // a link inside: delivered
    link(QStringLiteral("../elsewhere/secret.pdf"), "out.pdf");    // a link out
    link(QStringLiteral("../elsewhere/secret.pdf"), "EF56.pdf");   // a link out, with a file beside it
    link(QStringLiteral("missing.pdf"), "dangling.pdf");           // a dangling link
    link(QStringLiteral("dir.pdf"), "dirlink.pdf");                // a link to a directory
    link(scratch.filePath(QStringLiteral("elsewhere")), "up.pdf"); // a link to a directory out
    // A named pipe with a document name; opening it could block, and it must not be offered as a
    // document.
    ASSERT_EQ(::mkfifo(QFile::encodeName(scans.filePath(QStringLiteral("fifo.pdf"))).constData(), 0600), 0);
    setSetting(QStringLiteral("FileLocation"), scans.path());
    // The extension is set in mixed case to show that it matches in any case.
    setSetting(QStringLiteral("FileExt"), QStringLiteral("Pdf"));
    data->ReadSettings();

    const struct
    {
        const char* id;
        const char* found; // the name in the directory; nullptr: no document
    } cases[] = {
        {"000124", "000124.pdf"}, {"000123", "000123.PDF"}, // the extension in another case
        {"AB12", "ab12.pdf"},                               // the identifier in another case, as the scan matches it
        {"CD34", "CD34.pdf"},                               // several differing only in case: the exact name first,
        {"cd34", "cd34.pdf"},     {"cD34", "CD34.pdf"},     // else the first in code point order
        {"EF56", "ef56.pdf"},                               // the exact name leads out: the other one
        {"IN1", "in1.pdf"},       {"123", nullptr},         // leading zeros are part of the name
        {"OUT", nullptr},         {"DANGLING", nullptr},
        {"DIR", nullptr},         {"DIRLINK", nullptr},
        {"UP", nullptr},          {"FIFO", nullptr},
        {"../000125", nullptr}, // identifiers that fail the identifier rule have none
        {"..\\000125", nullptr},  {"../elsewhere/secret", nullptr},
        {"000124\n", nullptr},    {"", nullptr},
    };
    for (const auto& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        SCOPED_TRACE(c.id);
        // Identifiers that pass the identifier rule may still get a path from ScannedFileName when
        // no document exists, so only those that fail it are checked for an empty name.
        EXPECT_EQ(data->ScannedFileExists(id), c.found != nullptr);
        if (c.found) {
            EXPECT_EQ(data->ScannedFileName(id), scans.filePath(QLatin1String(c.found)));
        } else if (!isSafeIdentifier(id)) {
            EXPECT_TRUE(data->ScannedFileName(id).isEmpty()) << "not even a path to try";
        }
    }

    // The listing follows the directory's changes.
    QFile(scans.filePath(QStringLiteral("ab12.pdf"))).remove();
    EXPECT_FALSE(data->ScannedFileExists(QStringLiteral("AB12")));
    touch(scans.filePath(QStringLiteral("Ab12.PDF")));
    EXPECT_EQ(data->ScannedFileName(QStringLiteral("AB12")), scans.filePath(QStringLiteral("Ab12.PDF")));
    // A location that does not exist yields no documents rather than an error.
    setSetting(QStringLiteral("FileLocation"), scans.filePath(QStringLiteral("gone")));
    data->ReadSettings();
    EXPECT_FALSE(data->ScannedFileExists(QStringLiteral("000124")));
    // Not set: no documents at all, neither in the root nor in the working directory.
    setSetting(QStringLiteral("FileLocation"), QStringLiteral(" "));
    data->ReadSettings();
    EXPECT_TRUE(data->SystemInfo.FileLocation.isEmpty());
    const QString oldDir = QDir::currentPath();
    // The working directory is moved into the scans directory to show that an empty location does
    // not fall back to it; it is restored afterwards.
    ASSERT_TRUE(QDir::setCurrent(scans.path()));
    EXPECT_FALSE(data->ScannedFileExists(QStringLiteral("000124")));
    QDir::setCurrent(oldDir);
}

TEST_P(UsersTest, FolderAndFileSettingsAreTakenFromTheDatabaseDirectory)
{
    // PostgreSQL has no directory: relative settings stay relative to the working directory.
    const QString base = GetParam() == mwtest::Backend::SQLite ? m_testDb->scratchDir() : QString();
    // Joins a relative setting to the database directory on SQLite and returns it unchanged on
    // PostgreSQL.
    const auto from = [&](const char* relative) {
        return base.isEmpty() ? QString::fromLatin1(relative) : QDir(base).filePath(QLatin1String(relative));
    };
    // The values mix relative paths, a relative path with backslashes, an absolute path, a
    // drive-letter path and empty values, so each rule is shown once.
    sql(QStringLiteral("UPDATE settings SET FileLocation = ?, FilesSendFirst = ?, ExemptFiles = ?, "
                       "DefaultDirForFiles = ?, SMTPCAFile = ?, NonExemptFiles = ?, ImportFileName = ?, "
                       "ApplicantsOnlyFile = ?, ReqsOnlyFile = ?"),
        {QStringLiteral("scans"), QStringLiteral("forms\\first\\"), QStringLiteral("/srv/forms/exempt/"),
         QStringLiteral("C:\\Exports"), QStringLiteral("certs/ca.pem"), QString(), QStringLiteral("hr-export.txt"),
         QStringLiteral("/srv/import/applicants.txt"), QString()});
    data->ReadSettings();
    // The import file settings are resolved by LoadImportLayout, not by ReadSettings.
    data->LoadImportLayout();
    const TSystemInfo& s = data->SystemInfo;
    EXPECT_EQ(s.FileLocation, from("scans/"));
    // On SQLite the backslashes become slashes before the path is joined to the directory; on
    // PostgreSQL the value is kept as stored.
    EXPECT_EQ(s.FilesSendFirst, base.isEmpty() ? QStringLiteral("forms\\first\\") : from("forms/first/"));
    EXPECT_EQ(s.ExemptFiles, QStringLiteral("/srv/forms/exempt/")) << "absolute settings stay as they are";
    EXPECT_EQ(s.DefaultDirForFiles, QStringLiteral("C:\\Exports")) << "so do those with a drive letter";
    EXPECT_EQ(s.SMTPCAFile, from("certs/ca.pem"));
    EXPECT_TRUE(s.NonExemptFiles.isEmpty()) << "an empty setting stays unset";
    EXPECT_EQ(data->ImportLayout.ImportFileName, from("hr-export.txt"));
    EXPECT_EQ(data->ImportLayout.ApplicantsOnlyFile, QStringLiteral("/srv/import/applicants.txt"));
    EXPECT_TRUE(data->ImportLayout.ReqsOnlyFile.isEmpty());

    // A document in the relative documents directory is found there.
    if (!base.isEmpty()) {
        // Only on SQLite: a document under the relative scans directory must be found beside the
        // database, not in the working directory.
        ASSERT_TRUE(QDir(base).mkpath(QStringLiteral("scans")));
        QFile f(from("scans/000001.pdf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        sql(QStringLiteral("UPDATE settings SET FileExt = 'pdf'"));
        data->ReadSettings();
        EXPECT_EQ(data->ScannedFileName(QStringLiteral("000001")), from("scans/000001.pdf"));
    }
}

// Runs every test of the fixture once for each backend.
MW_INSTANTIATE_BACKENDS(UsersTest);
