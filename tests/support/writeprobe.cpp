// Another running copy for the contention tests, on the plain database connection:
//   writeprobe LOCATION hold MS          start a read, print READING, keep it open for MS ms
//                                        (0: until stdin closes), then end it
//   writeprobe LOCATION freeze ID        change applicant ID in a transaction, print FROZEN
//                                        and stay in it until stdin closes (a copy
//                                        frozen mid-transaction), then take it back
//   writeprobe LOCATION long ID MS       a long writer: transactions of MS ms of edits to
//                                        applicant ID each, ended early when another copy
//                                        waits to write (and the copy let in), print WRITING
//                                        after the first begins, until stdin closes; then
//                                        "DONE <transactions>"
//   writeprobe LOCATION write ID WAITMS  post single edits of applicant ID (Phone = 1, 2, ...)
//                                        back to back, waiting at most WAITMS for a busy
//                                        database; print WRITING after the first, and at
//                                        the end (stdin closed) "DONE <written> <failed> <last>"
// Errors of the probe itself go to stderr with exit status 1.

#include "datastore/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int hold(mw::Database& db, int ms)
{
    db.exec(QStringLiteral("BEGIN"));
    // A cursor stopped on its first row: the read stays open until it ends.
    QSqlQuery q = db.exec(QStringLiteral("SELECT ApplicantID FROM applicants"));
    if (!q.next()) {
        std::fprintf(stderr, "hold: no applicants to read\n");
        return 1;
    }
    say("READING");
    if (ms > 0) {
        QThread::msleep(static_cast<unsigned long>(ms));
    } else {
        std::string line;
        std::getline(std::cin, line);
    }
    q.finish();
    db.exec(QStringLiteral("COMMIT"));
    return 0;
}

int freeze(mw::Database& db, const QString& id)
{
    db.exec(QStringLiteral("BEGIN"));
    db.exec(QStringLiteral("UPDATE applicants SET Phone = 'frozen' WHERE ApplicantID = ?"), {id});
    say("FROZEN");
    std::string line;
    std::getline(std::cin, line);
    db.exec(QStringLiteral("ROLLBACK"));
    return 0;
}

int longWriter(mw::Database& db, const QString& id, int ms)
{
    std::atomic<bool> stop{false};
    std::thread watcher([&stop] {
        std::string line;
        std::getline(std::cin, line);
        stop = true;
    });
    long transactions = 0, value = 0;
    while (!stop) {
        mw::Transaction tx(db);
        if (++transactions == 1)
            say("WRITING");
        QElapsedTimer age;
        age.start();
        while (!stop && age.elapsed() < ms && !db.othersWaiting())
            db.exec(QStringLiteral("UPDATE applicants SET City = ? WHERE ApplicantID = ?"),
                    {QString::number(++value), id});
        tx.commit();
        db.yieldToWaiting();
    }
    watcher.join();
    std::printf("DONE %ld\n", transactions);
    return 0;
}

int write(mw::Database& db, const QString& id, int waitMs)
{
    db.setBusyTimeout(waitMs);
    std::atomic<bool> stop{false};
    std::thread watcher([&stop] {
        std::string line;
        std::getline(std::cin, line);
        stop = true;
    });
    long written = 0, failed = 0, last = 0;
    while (!stop) {
        const long value = last + 1;
        try {
            mw::Transaction tx(db);
            db.exec(QStringLiteral("UPDATE applicants SET Phone = ? WHERE ApplicantID = ?"),
                    {QString::number(value), id});
            tx.commit();
            last = value;
            if (++written == 1)
                say("WRITING");
        } catch (const mw::DbError& e) {
            ++failed;
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        }
    }
    watcher.join();
    std::printf("DONE %ld %ld %ld\n", written, failed, last);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4)
        return 2;
    mw::Database db;
    try {
        db.open(mw::DatabaseLocation::parse(args[1]));
        if (args[2] == QLatin1String("hold"))
            return hold(db, args[3].toInt());
        if (args[2] == QLatin1String("long") && args.size() >= 5)
            return longWriter(db, args[3], args[4].toInt());
        if (args[2] == QLatin1String("freeze"))
            return freeze(db, args[3]);
        if (args[2] == QLatin1String("write") && args.size() >= 5)
            return write(db, args[3], args[4].toInt());
    } catch (const mw::DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 2;
}
