// Requisitions' web addresses: which directory an address names and whether it
// may be written to, addresses nobody can guess or share (however written), and
// the FTP settings each taken on its own.

#include "dbfixture.h"
#include "web/ftppublisher.h"
#include "web/webaddress.h"

#include <QRegularExpression>
#include <QSet>

using namespace mw;

TEST(WebAddress, OnlyAPlainDirectoryNameMayBeWrittenTo)
{
    const struct
    {
        const char* address;
        const char* dir;
        // True when webDirProblem returns an empty text, meaning the address may be written to.
        bool plain;
    } cases[] = {
        {"http://jobs.example.org/postings/abcdefgh/index.htm", "abcdefgh", true},
        {"http://x/abc/index.htm", "abc", true},
        {"http://x/Req-2026_01.v2/index.htm", "Req-2026_01.v2", true},
        {"http://x/../index.htm", "..", false},
        {"http://x/./index.htm", ".", false},
        {"http://x//index.htm", "", false},
        {"index.htm", "", false},
        {"/index.htm", "", false},
        {"http://x/.hidden/index.htm", ".hidden", false},
        {"http://x/a b/index.htm", "a b", false},
        {"http://x/a\\..\\b/index.htm", "a\\..\\b", false},
        {"http://x/a%2F..%2F/index.htm", "a%2F..%2F", false},
        {"http://x/abc\r\nDELE x/index.htm", "abc\r\nDELE x", false},
        // The whole path counts, not only its last directory.
        {"http://x/jobs/../abcdefgh/index.htm", "abcdefgh", false},
        {"http://x/jobs/%2e%2E/abcdefgh/index.htm", "abcdefgh", false},
        {"http://x/jobs/./abcdefgh/index.htm", "abcdefgh", false},
        {"http://x/jobs//abcdefgh/index.htm", "abcdefgh", false},
        {"http://x//jobs/abcdefgh/index.htm", "abcdefgh", false},
        {"http://x/jobs/a%2F..%2Fb/abcdefgh/index.htm", "abcdefgh", false},
        {"http://x/jobs\\..\\/abcdefgh/index.htm", "abcdefgh", false},
        {"/jobs/../abcdefgh/index.htm", "abcdefgh", false},
        {"http://x:8080/jobs/..old/abcdefgh/index.htm", "abcdefgh", true},
        {"/jobs/abcdefgh/index.htm", "abcdefgh", true},
        {"http://x/jobs/abcdefgh/", "abcdefgh", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(WebDirName(QLatin1String(c.address)), QLatin1String(c.dir));
        EXPECT_EQ(webDirProblem(QLatin1String(c.address)).isEmpty(), c.plain);
    }
}

// Adds nothing to StoreTest; it lets the tests below run once per backend under their own suite
// name.
class WebAddressTest : public mwtest::StoreTest
{
};

TEST_P(WebAddressTest, NewAddressesAreRandomUnusedAndNeverShared)
{
    // The base address and index name are stored in mixed case, but the pattern below expects them
    // lower-cased with eight lower-case letters in between.
    sql(QStringLiteral("UPDATE settings SET HTTPWebAddress = ?, HTTPIndexName = ?"),
        {QStringLiteral("http://Jobs.Example.org/Postings/"), QStringLiteral("Index.htm")});
    // sql bypasses the data module, so the module reads the settings again before RandomWebAddress
    // uses them.
    data->ReadSettings();
    const QRegularExpression form(QStringLiteral("^http://jobs\\.example\\.org/postings/[a-z]{8}/index\\.htm$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString a = RandomWebAddress(*data);
        EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
        seen.insert(a);
    }
    // 26^8 is about 2.1e11 possible names, so 200 draws should practically never collide; more
    // than four repeats fails.
    EXPECT_GT(seen.size(), 195) << "the letters repeat";

    // A stored address is in use, whatever its case, and not offered again.
    const QString taken = NewWebAddress(*data);
    // Stored upper-cased, so WebAddressInUse and NewWebAddress must compare without regard to
    // case.
    sql(QStringLiteral("INSERT INTO requisitions (ReqNumber, WebAddress) VALUES (?, ?)"),
        {QStringLiteral("000001"), taken.toUpper()});
    EXPECT_TRUE(WebAddressInUse(*data, taken));
    EXPECT_NE(NewWebAddress(*data), taken);

    // Storing a second requisition under the same address is refused.
    TTable& reqs = data->RequestionTable;
    reqs.refresh();
    reqs.append();
    reqs.setValue(QStringLiteral("ReqNumber"), QStringLiteral("000002"));
    reqs.setValue(QStringLiteral("WebAddress"), taken);
    try {
        reqs.post();
        ADD_FAILURE() << "two requisitions share a web address";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The web address %1 is already used by requisition 000001.").arg(taken));
    }
    // Drops the refused row, so the next append does not stack on an unsaved one.
    reqs.cancel();
    // The same directory written otherwise is the same directory; a path the server
    // would resolve elsewhere is refused whatever it names.
    const QString dir = WebDirName(taken);
    const struct
    {
        QString address;
        // The ending of the DbError message; an empty text means the post must succeed. The cases:
        // the same directory under another host and path in upper case, a padded relative path, a
        // ".." before the directory, an empty directory, and the directory plus "x", which alone
        // is saved.
        QString error; // empty: saved
    } cases[] = {
        {QStringLiteral("http://other.example.org/old/") + dir.toUpper() + QStringLiteral("/default.htm"),
         QStringLiteral("is already used by requisition 000001.")},
        {QStringLiteral("  /postings/") + dir + QStringLiteral("/ "),
         QStringLiteral("is already used by requisition 000001.")},
        {QStringLiteral("http://jobs.example.org/postings/zz/../") + dir + QStringLiteral("/index.htm"),
         QStringLiteral("cannot be used: its path has a \"..\" directory.")},
        {QStringLiteral("http://jobs.example.org/postings//zzzzzzzz/index.htm"),
         QStringLiteral("cannot be used: its path has an empty directory.")},
        {QStringLiteral("http://jobs.example.org/postings/") + dir + QStringLiteral("x/index.htm"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        reqs.append();
        reqs.setValue(QStringLiteral("ReqNumber"), QStringLiteral("000002"));
        reqs.setValue(QStringLiteral("WebAddress"), c.address);
        try {
            reqs.post();
            EXPECT_TRUE(c.error.isEmpty()) << "saved";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.message().endsWith(c.error)) << e.message().toStdString();
            EXPECT_FALSE(c.error.isEmpty());
            // Each refused row is cancelled; only the last case saves, so no later append collides
            // with it.
            reqs.cancel();
        }
    }
    // Requisition 000001 plus the one saved case, the directory followed by "x".
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM requisitions")).toInt(), 2);
    // The directory followed by "y" differs from both stored directories (dir and dir plus "x").
    EXPECT_FALSE(WebAddressInUse(*data, QStringLiteral("http://x/") + dir + QStringLiteral("y/index.htm")));
    EXPECT_TRUE(WebAddressInUse(*data, QStringLiteral("http://x/") + dir.toUpper() + QStringLiteral("/i.htm")));
    // Removed straight from the database, leaving 000001 as the only row for the re-post below.
    sql(QStringLiteral("DELETE FROM requisitions WHERE ReqNumber = '000002'"));
    // Its own address again is no conflict.
    ASSERT_TRUE(reqs.locate({QStringLiteral("ReqNumber")}, {QStringLiteral("000001")}));
    reqs.edit();
    reqs.setValue(QStringLiteral("Department"), QStringLiteral("Finance"));
    // Posting 000001 again with its unchanged address must not count the row itself as a conflict.
    EXPECT_NO_THROW(reqs.post());
}

// An empty or zero port falls back to 21. The user name and password are kept exactly as given,
// and an empty user is not filled in.
TEST_P(WebAddressTest, EachFtpSettingCountsOnItsOwn)
{
    const struct
    {
        // A null Int QVariant binds SQL NULL, which stands for a port that was never set.
        QVariant port;
        const char* user;
        const char* password;
        int wantPort;
        const char* wantUser;
    } cases[] = {
        {QVariant(QMetaType(QMetaType::Int)), "web", "pw", 21, "web"}, // an empty port is 21, the login stays
        {2121, "", "pw", 2121, ""},
        {0, "web", "", 21, "web"},
    };
    for (const auto& c : cases) {
        sql(QStringLiteral("UPDATE settings SET FTPHost = 'ftp.example.org', FTPPort = ?, FTPUserName = ?, "
                           "FTPPassword = ?"),
            {c.port, QLatin1String(c.user), QLatin1String(c.password)});
        const FtpServer s = ftpServerOf(*data);
        EXPECT_EQ(s.host, QStringLiteral("ftp.example.org"));
        EXPECT_EQ(s.port, c.wantPort);
        EXPECT_EQ(s.user, QLatin1String(c.wantUser));
        EXPECT_EQ(s.password, QLatin1String(c.password));
        // The security, passive and timeout settings are never written here, so these are the
        // defaults returned when those settings are absent.
        EXPECT_EQ(s.security, FtpSecurity::None) << "a database without the new settings keeps plain FTP";
        EXPECT_FALSE(s.passive);
        EXPECT_EQ(s.timeoutSeconds, 10);
    }
}

// Runs each test of the suite on SQLite and on PostgreSQL, with the parameter named by
// backendName.
MW_INSTANTIATE_BACKENDS(WebAddressTest);
