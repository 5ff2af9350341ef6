// Mail: how long the new-application notices take to build on a large database,
// and a large delivery sent in attachment sets to a local mail server, with the
// memory the program needs meanwhile.
//
//   mw_benchmail notices DIRECTORY     the benchmark database (mw_benchgen)
//   mw_benchmail delivery [--megabytes N] [--set N]
//       N megabytes of attachments (200) in sets of at most N megabytes (10), sent
//       to a server on 127.0.0.1 that throws the mail away (python3-aiosmtpd)

#include "datastore/merrowinddata.h"
#include "import/notices.h"
#include "mail/mailsend.h"
#include "yestalk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

// Peak resident memory of this process so far. On Linux getrusage reports ru_maxrss in kilobytes,
// so callers divide by 1024 for megabytes. The figure never falls, so a later reading still
// includes every earlier phase.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Opens the database at dir and checks that SUPERVISOR exists, returning 1 if not. It then times
// five builds of the notice lines and prints the sorted times and the process's peak memory.
int notices(const QString& dir)
{
    mw::TMerrowindData data;
    data.open(mw::DatabaseLocation::parse(dir));
    data.ReadSettings();
    if (!data.CheckUser(QStringLiteral("SUPERVISOR"), QString(), false)) {
        std::fprintf(stderr, "no SUPERVISOR in %s\n", qPrintable(dir));
        return 1;
    }
    YesTalk talk;
    std::vector<double> times;
    qsizetype lines = 0;
    // Each of the five runs uses a new Notices object. Only the last run's line count is kept for
    // the printout.
    for (int run = 0; run < 5; ++run) {
        mw::Notices n(data, talk);
        QElapsedTimer t;
        t.start();
        lines = n.noticeLines(QString()).size();
        times.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    // After sorting, times[5 / 2] = times[2] is the third of five, the median; front and back are
    // the best and the worst.
    std::sort(times.begin(), times.end());
    std::printf("notice lines of every group: %lld requisitions, median %.3f s (best %.3f s, worst %.3f s; "
                "target under 2 s)\n",
                static_cast<long long>(lines), times[times.size() / 2], times.front(), times.back());
    std::printf("peak memory: %ld MB\n", peakKilobytes() / 1024);
    return 0;
}

// Listens on port 0 so the system picks a free local port, and reports it. The probe closes when
// it goes out of scope, so the port is only likely, not certain, to be free when the mail server
// binds it.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

int delivery(qint64 megabytes, qint64 setMegabytes)
{
    QTemporaryDir dir;
    // Files of half a set each, so every set holds two.
    const qint64 fileBytes = setMegabytes * 1024 * 1024 / 2;
    // The max keeps at least one file when the total is below one file's size: --megabytes 3 --set
    // 10 gives 3 MB / 5 MB = 0, raised to 1.
    const qint64 files = std::max<qint64>(1, megabytes * 1024 * 1024 / fileBytes);
    QStringList paths;
    {
        // One 1 MB block with a repeating pattern, written over and over into every file.
        QByteArray block(1024 * 1024, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 131 + 7) % 251);
        for (qint64 f = 0; f < files; ++f) {
            QFile out(dir.filePath(QStringLiteral("part%1.bin").arg(f)));
            if (!out.open(QIODevice::WriteOnly))
                return 1;
            // Each pass writes a whole block, except the last, which is cut to what is left of
            // fileBytes.
            for (qint64 written = 0; written < fileBytes; written += block.size())
                out.write(block.constData(), std::min<qint64>(block.size(), fileBytes - written));
            paths << out.fileName();
        }
    }
    // Peak memory after making the files and before the server and the sending start. It is
    // printed beside the final peak so the growth during sending can be seen.
    const long before = peakKilobytes();

    const quint16 port = freePort();
    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"), QStringLiteral("-l"),
                  QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-c"),
                  QStringLiteral("aiosmtpd.handlers.Sink")});
    if (!server.waitForStarted()) {
        std::fprintf(stderr, "the mail server did not start (python3-aiosmtpd)\n");
        return 1;
    }
    // Polls until the server accepts a connection. There are at most 100 tries, each a 100 ms
    // connect wait plus a 100 ms sleep, so about 20 s at most. If no try connects, the loop just
    // ends and the failure shows up in Send.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(100))
            break;
        QThread::msleep(100);
    }

    mw::MailServer where;
    where.host = QStringLiteral("127.0.0.1");
    where.port = port;
    YesTalk talk;
    mw::MailSend mail(where, talk);
    mail.Message.Subject = QStringLiteral("Requisition 000001");
    mail.Message.FromAddress = QStringLiteral("hr@example.com");
    mail.Message.ToAddresses = QStringLiteral("dept@example.com");
    // Caps each message at the set size; messagesSent() reports how many messages that produced.
    mail.Message.MaxBytes = setMegabytes * 1024 * 1024;
    mail.Message.addLine(QStringLiteral("The applications."));
    mail.Message.Attachments = paths;
    QElapsedTimer t;
    t.start();
    const bool sent = mail.Send();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    // The server is stopped before the result is checked, so it does not outlive the program on
    // the failure path.
    server.terminate();
    server.waitForFinished();
    if (!sent) {
        std::fprintf(stderr, "not sent: %s\n", qPrintable(mail.ErrorText));
        return 1;
    }
    // The size printed comes from files * fileBytes and may be below the request. For 200 MB in 3
    // MB sets, files are 1572864 bytes and there are 133 of them, which prints as 199 MB.
    std::printf("delivery of %lld MB in %lld files, sets of at most %lld MB: %d messages in %.2f s (%.1f MB/s)\n",
                static_cast<long long>(files * fileBytes / (1024 * 1024)), static_cast<long long>(files),
                static_cast<long long>(setMegabytes), mail.messagesSent(), seconds,
                double(files * fileBytes) / (1024.0 * 1024.0) / seconds);
    std::printf("peak memory: %ld MB (%ld MB before sending; target under 100 MB)\n", peakKilobytes() / 1024,
                before / 1024);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Drops the program name, so the subcommand is args[0].
    const QStringList args = app.arguments().mid(1);
    // The notices subcommand needs exactly one more argument, the database directory.
    if (args.value(0) == QLatin1String("notices") && args.size() == 2)
        return notices(args.at(1));
    if (args.value(0) == QLatin1String("delivery")) {
        qint64 megabytes = 200, set = 10;
        // Options are read as name and value pairs. An unknown name is skipped together with its
        // value, a lone trailing argument is ignored, and a value that is not a number reads as 0.
        for (int i = 1; i + 1 < args.size(); i += 2) {
            if (args.at(i) == QLatin1String("--megabytes"))
                megabytes = args.at(i + 1).toLongLong();
            else if (args.at(i) == QLatin1String("--set"))
                set = args.at(i + 1).toLongLong();
        }
        // The set is raised to at least 1 so fileBytes is never zero in the division that counts
        // the files.
        return delivery(megabytes, std::max<qint64>(1, set));
    }
    std::fprintf(stderr, "usage: mw_benchmail notices DIRECTORY | delivery [--megabytes N] [--set N]\n");
    return 2;
}
