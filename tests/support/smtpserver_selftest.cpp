// The test SMTP server, spoken to by hand over QSslSocket: what it stores, the faults it
// plays, TLS and AUTH.
#include "smtpserver.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using mwtest::SmtpServer;
using Tls = SmtpServer::Options::Tls;

// gtest_main makes no QCoreApplication; the process and the sockets want one.
class QtApplication : public ::testing::Environment
{
public:
    // Makes an application only when none exists yet, so one made elsewhere is left alone. argc
    // and argv are members because QCoreApplication keeps referring to them for as long as it
    // lives.
    void SetUp() override
    {
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Destroys only the application SetUp made; when one already existed, app is empty and this
    // does nothing.
    void TearDown() override { app.reset(); }

private:
    int argc = 1;
    // Writable storage for the program name, because QCoreApplication takes char** rather than
    // const pointers.
    char name[20] = "smtpserver_selftest";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
};
// Registered during static initialization, so gtest_main runs SetUp before the first test; gtest
// owns the object from here on.
[[maybe_unused]] ::testing::Environment* const qtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

// Both markers are negative so they can never clash with a three-digit SMTP code.
constexpr int kNoReply = -1; // nothing came within the wait
constexpr int kClosed = -2;  // the server closed the connection without a reply
// The default bound for connecting, the TLS handshake and each reply.
constexpr int kReplyMs = 10000;

// One SMTP session typed by hand.
class Client
{
public:
    // Connects, with TLS from the first byte when tlsCa is set (trusting that CA only).
    bool connect(const SmtpServer& server, const QString& tlsCa = {})
    {
        // Without a CA file the connection is plain, and success means only that TCP connected in
        // time.
        if (tlsCa.isEmpty()) {
            socket.connectToHost(server.host(), server.port());
            return socket.waitForConnected(kReplyMs);
        }
        // The CA list has to be set before connectToHostEncrypted, because the handshake starts at
        // once and checks the server certificate against it.
        trust(tlsCa);
        socket.connectToHostEncrypted(server.host(), server.port());
        return socket.waitForEncrypted(kReplyMs);
    }

    // Upgrades a connection that is already open. The caller must first have read the server's 220
    // reply to STARTTLS, and the CA list is set before the handshake starts.
    bool startTls(const QString& ca)
    {
        trust(ca);
        socket.startClientEncryption();
        return socket.waitForEncrypted(kReplyMs);
    }

    // Reads one whole reply (all its lines into text); gives its code, kNoReply or kClosed.
    int reply(int ms = kReplyMs)
    {
        // Cleared so that text holds only this reply, for the callers' contains checks.
        text.clear();
        for (;;) {
            while (socket.canReadLine()) {
                const QByteArray line = socket.readLine();
                text += line;
                // A '-' in the fourth column marks a continuation line. For example, "250-SIZE
                // 100" continues the reply and "250 OK" ends it; a line shorter than four bytes
                // also ends it. The code is the integer value of the first three characters.
                if (line.size() < 4 || line.at(3) != '-')
                    return line.left(3).toInt();
            }
            // Once the socket has left the connected state with no whole line buffered, an empty
            // text means kClosed. If part of a reply came before the close, the result is
            // kNoReply.
            if (socket.state() != QAbstractSocket::ConnectedState)
                return text.isEmpty() ? kClosed : kNoReply;
            // A false result while still connected means the wait ran out. If the socket closed
            // instead, the loop goes round again and the check above reports it.
            if (!socket.waitForReadyRead(ms) && socket.state() == QAbstractSocket::ConnectedState)
                return kNoReply;
        }
    }

    int send(const QByteArray& line, int ms = kReplyMs)
    {
        // CRLF is appended here. A DATA body that ends in "\r\n." therefore goes out ending in
        // "\r\n.\r\n", the end-of-data marker.
        socket.write(line + "\r\n");
        return reply(ms);
    }

    QSslSocket socket;
    QByteArray text;

private:
    void trust(const QString& ca)
    {
        // Changes only the CA list of the socket's current configuration, replacing the default
        // CAs so that only the given file is trusted.
        QSslConfiguration config = socket.sslConfiguration();
        config.setCaCertificates(QSslCertificate::fromPath(ca));
        socket.setSslConfiguration(config);
    }
};

// A JSON value as compact text, for readable comparisons.
std::string compact(const QJsonValue& value)
{
    // QJsonDocument holds only arrays or objects, so the value is wrapped in a one-element array
    // and the brackets are cut off. For example, 76 gives 76, a string keeps its quotes, and null
    // gives null.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1).toStdString();
}

// Deliberately lacks the final CRLF, which send adds to complete the terminator.
const QByteArray kSimpleMessage = "From: <a@example.org>\r\nTo: <b@example.org>\r\nSubject: simple\r\n\r\nHello\r\n.";

// A whole transaction after the greeting; gives the code of the last step that did not go as
// expected, or 250 when the message was taken.
int deliver(Client& client, const QByteArray& message = kSimpleMessage)
{
    // 354 after DATA invites the body, and the whole message then goes out as a single send.
    for (const auto& [line, expected] : std::vector<std::pair<QByteArray, int>>{{"EHLO client.test", 250},
                                                                                {"MAIL FROM:<a@example.org>", 250},
                                                                                {"RCPT TO:<b@example.org>", 250},
                                                                                {"DATA", 354},
                                                                                {message, 250}}) {
        const int code = client.send(line);
        if (code != expected)
            return code;
    }
    // Reached only when all five steps got the code they expected.
    return 250;
}

TEST(SmtpServer, storesWhatItReceivesWithASummary)
{
    // Held in an optional so the server can be destroyed at the end while the test goes on.
    std::optional<SmtpServer> server(std::in_place);
    ASSERT_TRUE(server->ok()) << server->error().toStdString();
    // An unknown fault name is refused.
    EXPECT_FALSE(server->command(QStringLiteral("no-such-fault")));

    // All 256 byte values, so that the attachment's hash and size prove a binary round trip.
    QByteArray payload;
    for (int i = 0; i < 256; ++i)
        payload += static_cast<char>(i);
    const QByteArray encoded = payload.toBase64();
    QByteArray base64;
    // 256 bytes make 344 base64 characters, split into four lines of 76 and one of 40. The longest
    // line, 76, is what max_line_length must report.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        base64 += encoded.mid(i, 76) + "\r\n";
    const QByteArray message = "From: Sender <sender@example.org>\r\n"
                               "To: Receiver <receiver@example.org>\r\n"
                               "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"
                               "Date: Mon, 01 Jan 2024 10:00:00 +0000\r\n"
                               "MIME-Version: 1.0\r\n"
                               "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
                               "\r\n"
                               "--b1\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n"
                               "\r\n"
                               "Hello\r\n"
                               ".a line that starts with a dot\r\n"
                               "--b1\r\n"
                               "Content-Type: application/octet-stream\r\n"
                               "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
                               "Content-Transfer-Encoding: base64\r\n"
                               "\r\n" +
                               base64 + "--b1--\r\n";
    QByteArray onTheWire = message;
    // Dot-stuffing: a line that starts with '.' goes out with a second dot, for example "..a line
    // that starts with a dot". raw must equal message, so the server has to strip that dot again.
    onTheWire.replace("\r\n.", "\r\n..");

    Client client;
    ASSERT_TRUE(client.connect(*server));
    ASSERT_EQ(client.reply(), 220);
    ASSERT_EQ(client.send("EHLO client.test"), 250);
    // With no TLS and no credentials configured, EHLO advertises neither AUTH nor STARTTLS.
    EXPECT_FALSE(client.text.contains("AUTH") || client.text.contains("STARTTLS")) << client.text.constData();
    // onTheWire ends in CRLF, so the appended "." plus the CRLF from send form the "\r\n.\r\n"
    // terminator.
    for (const auto& [line, expected] : std::vector<std::pair<QByteArray, int>>{{"MAIL FROM:<sender@example.org>", 250},
                                                                                {"RCPT TO:<receiver@example.org>", 250},
                                                                                {"RCPT TO:<copy@example.org>", 250},
                                                                                {"DATA", 354},
                                                                                {onTheWire + ".", 250}})
        ASSERT_EQ(client.send(line), expected) << line.constData() << "\n" << client.text.constData();

    ASSERT_TRUE(server->waitForMessages(1));
    EXPECT_EQ(server->messageCount(), 1);
    // Messages are numbered from 1. raw is the message without dot-stuffing and without the
    // terminator line.
    EXPECT_EQ(server->raw(1), message);
    const QJsonObject summary = server->message(1);
    const std::string sha256 = QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex().toStdString();
    // The expected subject is the decoded form of the encoded-word header. rcpt_tos keeps the
    // order of the RCPT commands, and body_text has LF line ends, no MIME boundaries, and the
    // stuffed dot removed.
    for (const auto& [field, expected] : std::vector<std::pair<const char*, std::string>>{
             {"subject", R"("Grüße")"},
             {"from", R"("Sender <sender@example.org>")"},
             {"mail_from", R"("sender@example.org")"},
             {"rcpt_tos", R"(["receiver@example.org","copy@example.org"])"},
             {"body_text", R"("Hello\n.a line that starts with a dot")"},
             {"body_type", R"("plain")"},
             {"attachments", R"([{"filename":"data.bin","sha256":")" + sha256 + R"(","size":256}])"},
             {"defects", "[]"},
             {"max_line_length", "76"},
             {"tls", "false"},
             {"auth_user", "null"}})
        EXPECT_EQ(compact(summary.value(QLatin1String(field))), expected) << field;
    EXPECT_TRUE(server->messages() == QList<QJsonObject>{summary});

    // Gone with its object.
    const quint16 port = server->port();
    server.reset();
    QTcpSocket late;
    late.connectToHost(QStringLiteral("127.0.0.1"), port);
    // Once the server object is destroyed, nothing may still listen on its port.
    EXPECT_FALSE(late.waitForConnected(kReplyMs));
}

// One exchange of a fault case; a step with nothing to send, such as the greeting, only reads.
struct Step
{
    QByteArray send; // empty: only read
    int expected;
    // The empty default matches any reply, since every byte array contains the empty one.
    QByteArray replyHas = {};
};

struct FaultCase
{
    const char* name;
    // Switches the fault on in a freshly made server and gives false when that fails.
    std::function<bool(SmtpServer&)> arm;
    bool refused; // connections are refused while the fault holds
    std::vector<Step> steps;
};

// Lets gtest print a case by its name rather than its bytes.
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

// About 200 bytes of body: more than the 100 of SizeLimit, and used as the oversize message in
// DropDuringData too.
const QByteArray kBigMessage = "Subject: big\r\n\r\n" + QByteArray(200, 'x') + "\r\n.";

const std::vector<Step> kUpToData = {{"", 220},
                                     {"EHLO client.test", 250},
                                     {"MAIL FROM:<a@example.org>", 250},
                                     {"RCPT TO:<b@example.org>", 250},
                                     {"DATA", 354}};

// Appends the case's own steps to the shared run up to DATA.
std::vector<Step> upToData(std::vector<Step> more)
{
    std::vector<Step> steps = kUpToData;
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// In SizeLimit, SIZE=101 is refused and SIZE=100 accepted, yet the body, which is bigger than
// declared, is still refused with 552. In DropDuringData the connection must close with no reply
// while the body is sent.
const FaultCase kFaults[] = {
    {"GreetingSilent", &SmtpServer::silentGreeting, false, {{"", kNoReply}}},
    {"RefuseConnections", &SmtpServer::refuseConnections, true, {}},
    {"Sender451",
     [](SmtpServer& s) { return s.refuseSender(451); },
     false,
     {{"", 220}, {"EHLO client.test", 250}, {"MAIL FROM:<a@example.org>", 451}}},
    {"Sender550",
     [](SmtpServer& s) { return s.refuseSender(550); },
     false,
     {{"", 220}, {"EHLO client.test", 250}, {"MAIL FROM:<a@example.org>", 550}}},
    {"RefuseRecipient",
     [](SmtpServer& s) { return s.refuseRecipient(QStringLiteral("no@example.org")); },
     false,
     {{"", 220},
      {"EHLO client.test", 250},
      {"MAIL FROM:<a@example.org>", 250},
      {"RCPT TO:<no@example.org>", 550, "no@example.org"},
      {"RCPT TO:<yes@example.org>", 250}}},
    {"SizeLimit",
     [](SmtpServer& s) { return s.sizeLimit(100); },
     false,
     {{"", 220},
      {"EHLO client.test", 250, "SIZE 100"},
      {"MAIL FROM:<a@example.org> SIZE=101", 552},
      {"MAIL FROM:<a@example.org> SIZE=100", 250},
      {"RCPT TO:<b@example.org>", 250},
      {"DATA", 354},
      {kBigMessage, 552}}},
    {"DropDuringData", [](SmtpServer& s) { return s.dropDuringData(64); }, false, upToData({{kBigMessage, kClosed}})},
};

// Empty fixture, needed only because TEST_P requires a fixture type.
class SmtpServerFault : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(SmtpServerFault, isPlayedUntilReset)
{
    const FaultCase& fault = GetParam();
    SmtpServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ASSERT_TRUE(fault.arm(server)) << server.error().toStdString();

    {
        // The client is scoped so its connection closes before the message count is checked and
        // the server is reset.
        Client client;
        const bool connected = client.connect(server);
        // Only RefuseConnections expects the connection to fail; its step list is empty.
        ASSERT_EQ(connected, !fault.refused) << client.socket.errorString().toStdString();
        for (const Step& step : fault.steps) {
            // A step that expects silence passes only by running out its wait, so it waits 2 s
            // instead of the full bound.
            const int wait = step.expected == kNoReply ? 2000 : kReplyMs;
            const int code = step.send.isEmpty() ? client.reply(wait) : client.send(step.send, wait);
            EXPECT_EQ(code, step.expected) << step.send.left(40).constData() << "\n" << client.text.constData();
            EXPECT_TRUE(client.text.contains(step.replyHas)) << client.text.constData();
        }
    }
    // No fault case lets a message be stored.
    EXPECT_EQ(server.messageCount(), 0);

    // Everything as usual again, on the same port.
    ASSERT_TRUE(server.reset()) << server.error().toStdString();
    Client client;
    ASSERT_TRUE(client.connect(server)) << client.socket.errorString().toStdString();
    ASSERT_EQ(client.reply(), 220);
    // kBigMessage is sent here because SizeLimit and DropDuringData rejected it, so its passing
    // shows the fault is really off.
    EXPECT_EQ(deliver(client, kBigMessage), 250) << client.text.constData();
    EXPECT_EQ(server.messageCount(), 1);
}

// Names each instance after its case, for example
// Faults/SmtpServerFault.isPlayedUntilReset/Sender451.
std::string faultName(const ::testing::TestParamInfo<FaultCase>& fault) { return fault.param.name; }

INSTANTIATE_TEST_SUITE_P(Faults, SmtpServerFault, ::testing::ValuesIn(kFaults), faultName);

TEST(SmtpServerTls, implicitTlsIsTrustedThroughItsOwnCaOnly)
{
    // Implicit TLS: the handshake starts as soon as the connection opens, before any SMTP.
    SmtpServer server({.tls = Tls::Implicit});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();

    Client stranger;
    // This client trusts only the unrelated CA, so the handshake must fail on verifying the server
    // certificate.
    EXPECT_FALSE(stranger.connect(server, server.otherCaFile()));
    EXPECT_FALSE(stranger.socket.sslHandshakeErrors().isEmpty());

    Client client;
    ASSERT_TRUE(client.connect(server, server.caFile())) << client.socket.errorString().toStdString();
    ASSERT_EQ(client.reply(), 220);
    ASSERT_EQ(deliver(client), 250) << client.text.constData();
    // The summary records that the message came over TLS.
    EXPECT_TRUE(server.message(1).value(QStringLiteral("tls")).toBool());
}

TEST(SmtpServerTls, startTlsIsOfferedAndRequired)
{
    SmtpServer server({.tls = Tls::StartTls, .requireTls = true});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();

    Client client;
    ASSERT_TRUE(client.connect(server));
    ASSERT_EQ(client.reply(), 220);
    ASSERT_EQ(client.send("EHLO client.test"), 250);
    EXPECT_TRUE(client.text.contains("STARTTLS")) << client.text.constData();
    // Because requireTls is set, MAIL is refused with 530 until STARTTLS has been done.
    EXPECT_EQ(client.send("MAIL FROM:<a@example.org>"), 530);
    ASSERT_EQ(client.send("STARTTLS"), 220);
    ASSERT_TRUE(client.startTls(server.caFile())) << client.socket.errorString().toStdString();
    // deliver starts again from EHLO, since the session starts over once TLS begins.
    ASSERT_EQ(deliver(client), 250) << client.text.constData();
    EXPECT_TRUE(server.message(1).value(QStringLiteral("tls")).toBool());
}

TEST(SmtpServerAuth, acceptsOnlyItsCredentials)
{
    const QByteArray user = "mailer";
    const QByteArray password = "s3cret pass";
    SmtpServer server({.authUser = QString::fromLatin1(user), .authPassword = QString::fromLatin1(password)});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();

    // Each mechanism is tried once with a wrong password and once with the right one, each on a
    // new connection to the same server.
    const struct
    {
        QByteArray mechanism;
        QByteArray password;
        int expected;
    } cases[] = {
        {"PLAIN", "wrong", 535},
        {"PLAIN", password, 235},
        {"LOGIN", "wrong", 535},
        {"LOGIN", password, 235},
    };
    // Counts only the sessions that delivered, because message numbers grow only with stored
    // messages.
    int delivered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mechanism.constData() + std::string(" ") + c.password.constData());
        Client client;
        ASSERT_TRUE(client.connect(server));
        ASSERT_EQ(client.reply(), 220);
        ASSERT_EQ(client.send("EHLO client.test"), 250);
        // The EHLO reply must carry exactly this line and must not end with it.
        EXPECT_TRUE(client.text.contains("250-AUTH LOGIN PLAIN\r\n")) << client.text.constData();
        // MAIL is refused with 530 until the client has authenticated.
        EXPECT_EQ(client.send("MAIL FROM:<a@example.org>"), 530);
        int code = 0;
        if (c.mechanism == "PLAIN") {
            // PLAIN sends, in one base64 string, an empty authorization identity, NUL, the user,
            // NUL, and the password.
            code = client.send("AUTH PLAIN " + ('\0' + user + '\0' + c.password).toBase64());
        } else {
            // LOGIN answers with 334 twice, asking first for the base64 user name and then for the
            // base64 password.
            EXPECT_EQ(client.send("AUTH LOGIN"), 334);
            EXPECT_EQ(client.send(user.toBase64()), 334);
            code = client.send(c.password.toBase64());
        }
        EXPECT_EQ(code, c.expected) << client.text.constData();
        if (code == 235) {
            ASSERT_EQ(deliver(client), 250) << client.text.constData();
            // Each delivered message records the authenticated user name.
            EXPECT_EQ(server.message(++delivered).value(QStringLiteral("auth_user")).toString(),
                      QString::fromLatin1(user));
        }
    }
    // Only the two sessions with the right password delivered.
    EXPECT_EQ(server.messageCount(), 2);
}

} // namespace
