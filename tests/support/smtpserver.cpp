/*
 * Starts the SMTP test script with its options turned into command-line arguments, sets faults
 * through named control lines, and reads accepted messages back from the server's directory.
 * Message n is stored there as n.eml and then n.json. Each read waits for the .json file, blocking
 * up to kMessageMs until the message is complete or the server has ended.
 */
#include "smtpserver.h"

#include <QFile>
#include <QJsonDocument>

#ifndef MW_SMTPSERVER_SCRIPT
#error "MW_SMTPSERVER_SCRIPT must name tests/support/smtpserver.py"
#endif

namespace mwtest {
namespace {

constexpr int kMessageMs = 10000;

} // namespace

SmtpServer::SmtpServer(Options options)
    : PythonServer(QStringLiteral("SMTP"), QStringLiteral("smtp"))
{
    QStringList args = {QStringLiteral("--dir"), directory(), QStringLiteral("--remove-dir")};
    // If the certificates cannot be made, the script is never started; error() holds the reason
    // and ok() stays false.
    if (options.tls != Options::Tls::None &&
        !addTlsArguments(args, options.tls == Options::Tls::Implicit ? QStringLiteral("implicit")
                                                                     : QStringLiteral("starttls")))
        return;
    if (options.requireTls)
        args << QStringLiteral("--require-tls");
    if (!options.authUser.isEmpty())
        args << QStringLiteral("--auth") << options.authUser + QLatin1Char(':') + options.authPassword;
    start(QStringLiteral(MW_SMTPSERVER_SCRIPT), QStringLiteral("python3-aiosmtpd"), args);
}

QString SmtpServer::messagePath(int n, const char* suffix) const
{
    // For example, messagePath(3, ".json") gives "<directory>/3.json".
    return directory() + QLatin1Char('/') + QString::number(n) + QLatin1String(suffix);
}

bool SmtpServer::silentGreeting() { return command(QStringLiteral("greeting-silent")); }

bool SmtpServer::refuseConnections() { return command(QStringLiteral("refuse-connections")); }

bool SmtpServer::refuseSender(int code) { return command(QStringLiteral("sender %1").arg(code)); }

bool SmtpServer::refuseRecipient(const QString& address) { return command(QStringLiteral("refuse-rcpt ") + address); }

bool SmtpServer::dropDuringData(qint64 bytes) { return command(QStringLiteral("drop-during-data %1").arg(bytes)); }

bool SmtpServer::sizeLimit(qint64 bytes) { return command(QStringLiteral("size-limit %1").arg(bytes)); }

int SmtpServer::messageCount() { return askNumber(QStringLiteral("count")); }

QJsonObject SmtpServer::message(int n)
{
    const QString path = messagePath(n, ".json");
    // A number below 1 returns empty at once without waiting.
    if (n < 1 || !waitForFile(path, kMessageMs))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read ") + path);
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // On a parse failure error() is set, and doc.object() returns an empty object.
    if (!doc.isObject())
        fail(QStringLiteral("%1: %2").arg(path, parseError.errorString()));
    return doc.object();
}

QByteArray SmtpServer::raw(int n)
{
    // The .json is written after the .eml: once it is there, the message is whole.
    if (n < 1 || !waitForFile(messagePath(n, ".json"), kMessageMs))
        return {};
    QFile file(messagePath(n, ".eml"));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read ") + file.fileName());
        return {};
    }
    return file.readAll();
}

QList<QJsonObject> SmtpServer::messages()
{
    QList<QJsonObject> all;
    // When the server does not answer, count is -1 and the loop gives an empty list.
    const int count = messageCount();
    for (int n = 1; n <= count; ++n)
        all.append(message(n));
    return all;
}

bool SmtpServer::waitForMessages(int count, int ms)
{
    // A count of 0 or less is met at once; otherwise only the file for message count is waited
    // for.
    if (count < 1)
        return true;
    return waitForFile(messagePath(count, ".json"), ms);
}

} // namespace mwtest
