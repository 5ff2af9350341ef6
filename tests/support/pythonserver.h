#pragma once
// A test server written in Python, run as a child process: what the test SMTP and FTP servers
// (smtpserver.h, ftpserver.h) share. The script runs under the system Python (/usr/bin/python3 -I)
// on 127.0.0.1, prints "PORT <n>" (and any further "<WORD> <n>" lines) once listening, answers
// each control line on its stdin with one line on its stdout, "OK [...]" or "ERR <why>", writes
// its log to stderr and stops at the end of its stdin, so it ends with the test process too.
//
// A server derives from PythonServer, starts its script in its constructor and adds its own
// control lines (faults) and reads. Every call blocks for a bounded time; waiting calls keep the
// caller's events going. Needs a QCoreApplication.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace mwtest {

// Waits until done() holds or ms pass, letting the caller's events run meanwhile (a client under
// test may be working in this very thread).
bool waitUntil(const std::function<bool()>& done, int ms);

class PythonServer
{
public:
    bool ok() const;       // false when the server did not start or has ended; error() says why
    QString error() const; // the last failure of any call, with the end of the server's log
    quint16 port() const;
    QString host() const; // "127.0.0.1"

    // With TLS: the CA that signed the server's certificate (for 127.0.0.1 and localhost), and
    // an unrelated CA a client must not accept the server with. Made once per process.
    QString caFile() const;
    QString otherCaFile() const;

    // Sends one control line and waits for its OK.
    bool command(const QString& line);
    bool reset(); // all faults cleared; a server that refused connections listens again

    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;

protected:
    // kind names the server in messages ("SMTP"); its directory is made as merrowind-<dirName>-XXXXXX
    // under the temporary directory.
    PythonServer(const QString& kind, const QString& dirName);
    ~PythonServer(); // stops the server

    // Runs the script with args and reads its "PORT <n>"; needs names the Python packages the
    // script imports (for the message when Python or the script is missing). On failure the
    // process is stopped.
    bool start(const QString& script, const QString& needs, const QStringList& args);
    // A further "<word> <n>" line of the start-up; on failure the process is stopped.
    bool readPort(const char* word, quint16& value);
    // Ends the control input, so the server stops; killed when it does not within 10 s.
    void stop();
    // "--tls <mode> --cert <file> --key <file>" for the script, with the test certificates;
    // false when they could not be made. caFile() and otherCaFile() answer from then on.
    bool addTlsArguments(QStringList& args, const QString& mode);
    // Sends a control line and waits for its OK; rest gets what follows the OK.
    bool ask(const QString& line, QByteArray* rest = nullptr);
    // The number a control line answers ("OK <n>"); -1 when it does not.
    int askNumber(const QString& line);
    // Waits until the server has made the file (or has ended).
    bool waitForFile(const QString& path, int ms);
    bool running() const;
    void fail(const QString& why); // sets error() to why and the end of the server's log
    QString directory() const;     // the server's own directory, removed with it; empty when it
                                   // could not be made (error() says why)

    static constexpr int kCommandMs = 10000;

private:
    struct Process;
    std::unique_ptr<Process> p;
};

} // namespace mwtest
