#pragma once
// What the program's libcurl clients (mail, FTP) share: starting the library once,
// the options every conversation starts with, the reply lines a server sent and
// their codes, and a host name as a URL wants it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <curl/curl.h>

#include <functional>
#include <utility>

namespace mw::curl {

// Where a conversation goes and how it is held.
struct Conversation
{
    QByteArray url;
    const char* protocols = ""; // those libcurl may speak, "smtp,smtps"
    // For connecting, for each wait for the server and for a transfer that stalls; at
    // least one second.
    int timeoutSeconds = 0;
    bool requireTls = false; // STARTTLS or AUTH TLS, never without it
    QString caFile;          // a site's own certificate authority, besides the system's
    QString user;            // credentials are given only with a user
    QString password;
};

// Starts libcurl for the whole program; safe to call from any thread, any number of times.
void initialise();
// A conversation under a server's own settings: its time-out, certificate authority,
// user and password (the fields of that name that MailServer and FtpServer have).
template <typename Server>
Conversation conversationWith(const Server& server, QByteArray url, const char* protocols, bool requireTls)
{
    return {std::move(url), protocols, server.timeoutSeconds, requireTls, server.caFile, server.user, server.password};
}

// Sets the options every conversation of the program starts with: libcurl's own
// messages go to errors (CURL_ERROR_SIZE bytes); no signals; the server's address
// is looked up once for the connection's life; a transfer stops as soon as stopped
// (may be empty) says so; what passes between the two sides goes to debug with self.
// errors, stopped and self stay in use for as long as curl lives.
void setConversation(CURL* curl, const Conversation& conversation, char* errors, const std::function<bool()>& stopped,
                     curl_debug_callback debug, void* self);
// The final lines of the replies in what a server sent (a line "250-..." goes on in
// the next one and is left out), trimmed.
QStringList replyLines(const QByteArray& received);
// The three-digit code at the start of a server's reply line; 0 when there is none.
int replyCode(const QString& line);
// The host for a URL: an IPv6 address in brackets, anything else as it is (trimmed).
QString urlHost(const QString& host);

} // namespace mw::curl
