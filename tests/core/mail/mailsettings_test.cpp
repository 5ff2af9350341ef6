// Which mail server, security and login a user sends with, and the check before a
// send: a user's own settings first, the general ones otherwise, and the general
// login never given to another server; its password from a private file.

#include "dbfixture.h"
#include "mail/mailsend.h"
#include "scriptedtalk.h"
#include "smtpserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace mw;

// Checks how the mail settings for a send are chosen and guarded. mailServerOf merges the general
// settings row with the logged-in user's row, CheckMailSetup reports what is missing through a
// ScriptedTalk, and MailSend takes the general password from a file when one is named. Each test
// writes rows with sql, then calls ReadSettings so the fixture's data object sees them, and then
// reads what the code under test built. Cases within one test share one store and overwrite the
// same rows in turn, so each case sets every column it relies on.
class MailSettingsTest : public mwtest::StoreTest
{
};

TEST_P(MailSettingsTest, AUsersOwnServerAndLoginComeFirstAndTheGeneralLoginStaysWithTheGeneralServer)
{
    // General settings shared by every case. Security 1 must come out as StartTls, and the
    // 20-second timeout holds whatever server the user names.
    sql(QStringLiteral("UPDATE settings SET SMTPServer = 'mail.example.com', Port = 587, SMTPSecurity = 1, "
                       "SMTPUserName = 'office', SMTPPassword = 'general-pw', SMTPTimeout = 20"));
    // For each case, the user's columns and the server expected back. A user server with no login
    // of its own gets an empty user and password, not "office". A host equal to the general one
    // except for letter case still counts as the general server: it keeps the general login and
    // comes back as the user wrote it. Security 0 is expected as ByPort and 2 as Tls.
    const struct
    {
        const char* name;
        const char* server; // the user's own, empty: none
        // A port of 0 means the user gives none. The "own server and login" case therefore expects
        // the general 587 with the user's own host.
        int port;
        QVariant security; // null: none of his own
        const char* user;
        const char* password;
        const char* wantHost;
        int wantPort;
        MailSecurity wantSecurity;
        const char* wantUser;
        const char* wantPassword;
    } cases[] = {
        {"general", "", 0, QVariant(), "", "", "mail.example.com", 587, MailSecurity::StartTls, "office", "general-pw"},
        {"own login", "", 0, QVariant(), "ann", "own-pw", "mail.example.com", 587, MailSecurity::StartTls, "ann",
         "own-pw"},
        {"own server", "smtp.other.org", 465, 0, "", "", "smtp.other.org", 465, MailSecurity::ByPort, "", ""},
        {"own server and login", "smtp.other.org", 0, 2, "ann", "own-pw", "smtp.other.org", 587, MailSecurity::Tls,
         "ann", "own-pw"},
        {"general server by name", "MAIL.example.com", 0, QVariant(), "", "", "MAIL.example.com", 587,
         MailSecurity::StartTls, "office", "general-pw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null security is bound as a null of type Int rather than a typeless QVariant. All five
        // user columns are rewritten, so nothing from the previous case stays.
        sql(QStringLiteral("UPDATE users SET SMTPServer = ?, SMTPPort = ?, SMTPSecurity = ?, SMTPUserName = ?, "
                           "SMTPPassword = ? WHERE UserID = 'SUPERVISOR'"),
            {QLatin1String(c.server), c.port, c.security.isNull() ? QVariant(QMetaType(QMetaType::Int)) : c.security,
             QLatin1String(c.user), QLatin1String(c.password)});
        data->ReadSettings();
        // Settings are read once before logging in as SUPERVISOR and again after it, and only then
        // is mailServerOf asked.
        ASSERT_TRUE(data->CheckUser(QStringLiteral("SUPERVISOR"), QString(), true));
        data->ReadSettings();
        const MailServer s = mailServerOf(*data);
        EXPECT_EQ(s.host, QLatin1String(c.wantHost));
        EXPECT_EQ(s.port, c.wantPort);
        EXPECT_EQ(s.security, c.wantSecurity);
        EXPECT_EQ(s.user, QLatin1String(c.wantUser));
        EXPECT_EQ(s.password, QLatin1String(c.wantPassword));
        // The timeout comes from the general settings in every case, including those with the
        // user's own server.
        EXPECT_EQ(s.timeoutSeconds, 20);
    }
}

TEST_P(MailSettingsTest, TheCheckBeforeASendNamesWhatIsMissing)
{
    // Each case sets the address, server and port directly on LoginData, with no database
    // involved. An empty address and an empty server each add their own error, in that order. A
    // port of 0 counts as a missing server and port even with a server named, as the last case
    // shows.
    const struct
    {
        const char* address;
        const char* server;
        int port;
        bool ok;
        QStringList said;
    } cases[] = {
        {"hr@example.com", "mail.example.com", 25, true, {}},
        {"", "mail.example.com", 25, false, {QStringLiteral("Your E-Mail Address Has Not Been Setup!")}},
        {"hr@example.com", "", 25, false, {QStringLiteral("Your E-Mail Server And Port Have Not Been Setup.")}},
        {"",
         "mail.example.com",
         0,
         false,
         {QStringLiteral("Your E-Mail Address Has Not Been Setup!"),
          QStringLiteral("Your E-Mail Server And Port Have Not Been Setup.")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.address << " " << c.server << ":" << c.port);
        data->LoginData.EMailAddress = QLatin1String(c.address);
        data->LoginData.SMTPServer = QLatin1String(c.server);
        data->LoginData.SMTPPort = c.port;
        mwtest::ScriptedTalk talk;
        EXPECT_EQ(CheckMailSetup(*data, talk), c.ok);
        EXPECT_EQ(talk.errors(), c.said);
    }
}

// The general login's password from a file of the user's own: sent with it to a
// server that requires it; the copy in the settings is used only when no file is
// named. A file others may read, or a link, is refused: the error names the file,
// never its content, and nothing is sent.
TEST_P(MailSettingsTest, TheGeneralPasswordMayComeFromAPrivateFile)
{
    const QString secret = QStringLiteral("mail-Secret-7");
    // The test SMTP server accepts only user "office" with this password, so a send succeeds only
    // if the right password reached it.
    mwtest::SmtpServer server({.authUser = QStringLiteral("office"), .authPassword = secret});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    useSmtp(server, 5);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes the file, closes it and only then sets the mode, returning the file's full path for
    // the cases.
    const auto write = [&](const QString& name, const QByteArray& text, QFile::Permissions mode) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        EXPECT_TRUE(f.setPermissions(mode));
        return f.fileName();
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    // The password is followed by CRLF and a second line. The send succeeds, so only the first
    // line is used, without its line ending.
    const QString good = write(QStringLiteral("smtp.pw"), secret.toUtf8() + "\r\nsecond line\n", owner);
    // Same content as the good file but readable by the group, which the error reports as mode
    // 0640.
    const QString loose = write(QStringLiteral("loose.pw"), secret.toUtf8(), owner | QFile::ReadGroup);
    const QString link = dir.filePath(QStringLiteral("link.pw"));
    // A link to the good file is refused even though its target would be accepted.
    ASSERT_TRUE(QFile::link(good, link));
    // The first line is empty, so the file is refused although the password is on the second line.
    const QString empty = write(QStringLiteral("empty.pw"), "\nmail-Secret-7\n", owner);
    const QString folder = dir.filePath(QStringLiteral("folder.pw"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // A directory with owner-only modes, refused as not a regular file.
    ASSERT_TRUE(QFile::setPermissions(folder, owner | QFile::ExeOwner));
    // The first case shows the file wins over a stale password in the settings. The second, with
    // no file, uses the settings' password. A missing file is reported with the system's message.
    const struct
    {
        QString file;
        const char* databasePassword;
        bool sent;
        QString refusal; // how the error names the file
    } cases[] = {
        {good, "stale", true, {}},
        {QString(), "mail-Secret-7", true, {}},
        {loose, "mail-Secret-7", false,
         QStringLiteral("Cannot use the password file \"%1\": others than its owner may "
                        "use it (mode 0640)")
             .arg(loose)},
        {link, "mail-Secret-7", false,
         QStringLiteral("Cannot use the password file \"%1\": it is a symbolic link").arg(link)},
        {empty, "mail-Secret-7", false,
         QStringLiteral("Cannot use the password file \"%1\": its first line is empty").arg(empty)},
        {folder, "mail-Secret-7", false,
         QStringLiteral("Cannot use the password file \"%1\": it is not a regular file").arg(folder)},
        {dir.filePath(QStringLiteral("missing.pw")), "mail-Secret-7", false,
         QStringLiteral("Cannot use the password file \"%1\": No such file or directory")
             .arg(dir.filePath(QStringLiteral("missing.pw")))},
    };
    // Counts successful sends, so the message expected on the server is its sent-th one.
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        sql(QStringLiteral("UPDATE settings SET SMTPUserName = 'office', SMTPPassword = ?, SMTPPasswordFile = ?"),
            {QLatin1String(c.databasePassword), c.file});
        data->ReadSettings();
        mwtest::ScriptedTalk talk;
        MailSend mail(mailServerOf(*data), talk);
        mail.Message.FromAddress = QStringLiteral("hr@example.com");
        mail.Message.ToAddresses = QStringLiteral("dept@example.com");
        mail.Message.Subject = QStringLiteral("Applications");
        mail.Message.addLines({QStringLiteral("Body")});
        EXPECT_EQ(mail.Send(), c.sent) << mail.ErrorText.toStdString();
        if (c.sent) {
            ++sent;
            ASSERT_TRUE(server.waitForMessages(sent));
            EXPECT_EQ(server.message(sent).value(QStringLiteral("auth_user")).toString(), QStringLiteral("office"));
        } else {
            // Exactly one error per refusal. The loose file and the link both lead to the real
            // password, so these checks catch it leaking into the error or into ErrorText.
            ASSERT_EQ(talk.errors().size(), 1);
            EXPECT_TRUE(talk.errors().first().contains(c.refusal)) << talk.errors().first().toStdString();
            EXPECT_FALSE(talk.errors().first().contains(secret));
            EXPECT_FALSE(mail.ErrorText.contains(secret));
        }
    }
    // Refused cases left no message on the server, so its count equals the successful sends.
    EXPECT_EQ(server.messageCount(), sent);
}

// Runs each TEST_P above for every parameter MW_INSTANTIATE_BACKENDS supplies.
MW_INSTANTIATE_BACKENDS(MailSettingsTest);
