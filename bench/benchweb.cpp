// Reloading a web site: requisitions with their documents uploaded by FTP to a
// local server (python3-pyftpdlib) and verified, then a second run that finds
// everything in place. Prints the times, the log-ins and the peak memory.
//
//   mw_benchweb [--requisitions N (200)] [--documents N per requisition (25)] [--kilobytes N (100)]

#include "datastore/createdatabase.h"
#include "datastore/merrowinddata.h"
#include "delivery/websend.h"
#include "demo/demotemplates.h"
#include "web/ftppublisher.h"
#include "yestalk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include <sys/resource.h>

namespace {

// Integer division truncates to whole megabytes, so 1535 KB reports as 1.
long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Listening on port 0 lets the system pick a free port. The probe closes when it goes out of
// scope, which leaves that port open for the FTP server.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int requisitions = 200, perRequisition = 25, kilobytes = 100;
    const QStringList args = app.arguments();
    // Arguments are read in flag/value pairs. An unknown flag is skipped together with the value
    // after it, a flag at the very end with no value is ignored, and a value that is not a number
    // reads as 0.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--requisitions"))
            requisitions = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--documents"))
            perRequisition = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--kilobytes"))
            kilobytes = args.at(i + 1).toInt();
    }

    // Everything below is created inside this temporary directory: the database, the scanned
    // documents and the site the server serves.
    QTemporaryDir work;
    const QString dbDir = work.filePath(QStringLiteral("db"));
    const QString scans = work.filePath(QStringLiteral("scans/"));
    const QString site = work.filePath(QStringLiteral("site"));
    QDir().mkpath(dbDir);
    QDir().mkpath(scans);
    QDir().mkpath(site);
    mw::writeDemoTemplates(work.path());
    // The templates are written to the work directory, and this makes it the current directory as
    // well.
    QDir::setCurrent(work.path());

    const quint16 port = freePort();
    QProcess server;
    // Its log goes nowhere: a pipe nobody reads would stall it.
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                  QStringLiteral("-p"), QString::number(port), QStringLiteral("-w"), QStringLiteral("-d"), site,
                  QStringLiteral("-u"), QStringLiteral("bench"), QStringLiteral("-P"), QStringLiteral("bench-pw")});
    if (!server.waitForStarted()) {
        std::fprintf(stderr, "the FTP server did not start (python3-pyftpdlib)\n");
        return 1;
    }
    // Polls until the server accepts a connection: up to 100 tries, each a 100 ms connect plus a
    // 100 ms sleep, so about 20 s at most. The loop ends silently even if no try succeeds.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(100))
            break;
        QThread::msleep(100);
    }

    try {
        mw::createDatabase(mw::DatabaseLocation::parse(dbDir));
        mw::TMerrowindData data;
        data.open(mw::DatabaseLocation::parse(dbDir));
        mw::Database& db = data.database();
        // Points the settings at the local FTP server and at the directory the documents are
        // written to. The port and that path are bound as parameters.
        db.exec(QStringLiteral("UPDATE settings SET FTPHost = '127.0.0.1', FTPPort = ?, FTPUserName = 'bench', "
                               "FTPPassword = 'bench-pw', FTPUploadDir = '/jobs/', FTPPassive = 1, "
                               "HTTPWebAddress = 'http://web.example.org/jobs/', HTTPIndexName = 'index.htm', "
                               "FileLocation = ?, FileExt = 'pdf', HTTPAllowSendAsWeb = 1, HTTPAllowHTTP = 1"),
                {port, scans});
        // Byte i holds (7i+3) mod 256, so the first bytes are 3, 10, 17.
        QByteArray document(kilobytes * 1024, '\0');
        for (int i = 0; i < document.size(); ++i)
            document[i] = char((i * 7 + 3) % 256);
        {
            // All the rows are inserted in one transaction, committed once at the end.
            mw::Transaction tx(db);
            int applicant = 0;
            for (int r = 1; r <= requisitions; ++r) {
                // The requisition number is zero-padded to six digits: 42 becomes "000042".
                const QString number = QStringLiteral("%1").arg(r, 6, 10, QLatin1Char('0'));
                QString letters;
                // Eight base-26 digits of r, least significant first, spelled a to z: r = 1 gives
                // "baaaaaaa".
                for (int k = 0, v = r; k < 8; ++k, v /= 26)
                    letters += QChar(char16_t(u'a' + v % 26));
                db.exec(QStringLiteral("INSERT INTO requisitions (ReqNumber, JobPostingID, EMailAddress, WebAddress, "
                                       "SendFirstData, SendAsEMail, SendAsHTML, PositionFilled) VALUES (?, 'BENCH', "
                                       "'dept@example.com', ?, 1, 0, 1, 0)"),
                        {number, QStringLiteral("http://web.example.org/jobs/%1/index.htm").arg(letters)});
                for (int d = 0; d < perRequisition; ++d) {
                    // Applicant IDs run on across all requisitions: 200 requisitions × 25
                    // documents give 00000001 to 00005000.
                    const QString id = QStringLiteral("%1").arg(++applicant, 8, 10, QLatin1Char('0'));
                    db.exec(QStringLiteral("INSERT INTO applicants (ApplicantID, Name, Scanned) VALUES (?, ?, 1)"),
                            {id, QStringLiteral("Applicant ") + id});
                    db.exec(QStringLiteral("INSERT INTO applications (ReqNumber, ApplicantID, Approved, SemtDate) "
                                           "VALUES (?, ?, 1, '2026-11-02')"),
                            {number, id});
                    // Each applicant's document is named after the ID and placed in the directory
                    // FileLocation points at.
                    QFile f(scans + id + QStringLiteral(".pdf"));
                    if (!f.open(QIODevice::WriteOnly) || f.write(document) != document.size())
                        throw std::runtime_error("cannot write the documents");
                }
            }
            tx.commit();
        }
        // Settings are read after the commit, so the data module sees the FTP values written
        // above.
        data.ReadSettings();
        if (!data.CheckUser(QStringLiteral("SUPERVISOR"), QString(), false))
            throw std::runtime_error("no SUPERVISOR");

        YesTalk talk;
        const long before = peakMegabytes();
        // Each run gets a new FtpPublisher, so its log-in count covers that run alone. The second
        // run meets the files the first one uploaded.
        for (const char* run : {"first run", "second run"}) {
            mw::FtpPublisher ftp(data, talk);
            QElapsedTimer t;
            t.start();
            const mw::OperationResult r = mw::reloadWebSiteCommand(data, talk, &ftp);
            const double seconds = double(t.nsecsElapsed()) / 1e9;
            std::printf("%s: %lld requisitions, %lld documents of %d KB in %.2f s (%.1f documents/s), %d log-in(s), "
                        "result: %s\n",
                        run, static_cast<long long>(r.countOf(QStringLiteral("Requisitions Reloaded"))),
                        static_cast<long long>(r.countOf(QStringLiteral("Documents"))), kilobytes, seconds,
                        double(r.countOf(QStringLiteral("Documents"))) / seconds, ftp.logins(),
                        qPrintable(r.isDone() ? QStringLiteral("done") : r.error + r.text));
        }
        // The peak is the process's maximum so far, so the figure after the runs covers both runs
        // together.
        std::printf("peak memory: %ld MB (%ld MB before the runs)\n", peakMegabytes(), before);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        // The FTP server is stopped on failure too, before the program returns 1.
        server.terminate();
        server.waitForFinished();
        return 1;
    }
    server.terminate();
    server.waitForFinished();
    return 0;
}
