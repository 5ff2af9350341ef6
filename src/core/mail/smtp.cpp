/*
 * Sends an OutgoingMail over SMTP through libcurl and turns the outcome into MailFailure lines.
 * SmtpConnection keeps one curl handle in Impl; it is opened on the first send and reused until a
 * conversation fails. Each send streams a MimeSource through the read callback. The debug callback
 * watches the conversation to note the greeting, the progress steps, refused recipients and the
 * last error reply. After curl_easy_perform, the curl code and these notes are mapped to failures,
 * and a failed conversation closes the handle, so the next send opens a fresh one.
 */
#include "mail/smtp.h"

#include "shared/curlsupport.h"

#include <curl/curl.h>

namespace mw {

// Gives one fixed sentence for each kind, with who put in for Recipient and Attachment. A
// non-empty reason is added in parentheses, as in "Could Not Connect To Mail Server. (timeout)".
QString MailFailure::line() const
{
    QString text;
    switch (kind) {
    case Authentication:
        text = QStringLiteral("Could Not Authenticate Your User ID.");
        break;
    case Connection:
        text = QStringLiteral("Could Not Connect To Mail Server.");
        break;
    case Host:
        text = QStringLiteral("The Mail Server Could Not Be Found.");
        break;
    case Failure:
        text = QStringLiteral("The E-Mail Could Not Be Sent to The Mail Server.");
        break;
    case Recipient:
        text = QStringLiteral("Could Not Find Recipent %1 On Mail Server.").arg(who);
        break;
    case Attachment:
        text = QStringLiteral("Could Not Find File Attachment:") + who;
        break;
    case Header:
        text = QStringLiteral("E-Mail Header Is Incomplete.");
        break;
    case Cancelled:
        text = QStringLiteral("Sending Was Cancelled.");
        break;
    }
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    return text;
}

struct SmtpConnection::Impl
{
    MailServer server;
    std::function<bool()> stopped;
    std::function<void(const QString&)> onStep;
    std::function<void(qint64)> onSent;
    CURL* curl = nullptr;
    // libcurl writes its own error message here; send clears it before each transfer.
    char errors[CURL_ERROR_SIZE] = {};

    // What the conversation showed, for the message being sent. Commands are
    // looked at only for their verb and the recipient: credentials are never kept.
    bool greeted = false;
    // Makes sure the resolved step is told only once, even when several addresses are tried.
    bool resolvedTold = false;
    bool dataStarted = false;
    // Set when RCPT TO goes out and cleared by any other command and by the next reply line. Only
    // the reply that directly follows RCPT TO is blamed on that recipient.
    QString pendingRecipient;
    QString lastRefusal;                    // the last reply of 400 or more
    QList<QPair<QString, QString>> refused; // recipient, reply
    MimeSource* source = nullptr;
    // A copy of the error caught in read. The exception itself is not let through libcurl's C
    // callback.
    std::unique_ptr<AttachmentError> attachmentError;

    void step(const QString& text)
    {
        if (onStep)
            onStep(text);
    }

    static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self)
    {
        auto* d = static_cast<Impl*>(self);
        const QByteArray bytes(data, qsizetype(size));
        switch (type) {
        case CURLINFO_TEXT:
            // These informational lines only drive the progress steps; the callback always returns
            // 0.
            if (bytes.startsWith("  Trying ") || bytes.startsWith("Trying ")) {
                if (!d->resolvedTold) {
                    d->resolvedTold = true;
                    d->step(QStringLiteral("SMPT Server Resolved"));
                }
            } else if (bytes.startsWith("Connected to ")) {
                d->step(QStringLiteral("Connecting To Mail Server"));
            }
            break;
        case CURLINFO_HEADER_OUT:
            if (bytes.startsWith("RCPT TO:")) {
                // "RCPT TO:<a@b>" yields "a@b": the command word is cut off, then the angle
                // brackets.
                QString who = QString::fromUtf8(bytes.mid(8)).trimmed();
                if (who.startsWith(QLatin1Char('<')))
                    who = who.mid(1, who.indexOf(QLatin1Char('>')) - 1);
                d->pendingRecipient = who;
            } else {
                d->pendingRecipient.clear();
            }
            break;
        case CURLINFO_HEADER_IN: {
            for (const QString& line : curl::replyLines(bytes)) {
                const int code = curl::replyCode(line);
                if (code == 220)
                    d->greeted = true;
                // Every reply line of 400 or more becomes the last refusal. One that answers a
                // recipient is also listed against that recipient.
                if (code >= 400) {
                    d->lastRefusal = line;
                    if (!d->pendingRecipient.isEmpty())
                        d->refused.append({d->pendingRecipient, line});
                }
                d->pendingRecipient.clear();
            }
            break;
        }
        default:
            break;
        }
        return 0;
    }

    static size_t read(char* buffer, size_t size, size_t count, void* self)
    {
        auto* d = static_cast<Impl*>(self);
        // The stop request is checked before each chunk. The abort makes curl_easy_perform return
        // CURLE_ABORTED_BY_CALLBACK, which send reports as cancelled.
        if (d->stopped && d->stopped())
            return CURL_READFUNC_ABORT;
        if (!d->dataStarted) {
            d->dataStarted = true;
            d->step(QStringLiteral("Sending Data"));
        }
        try {
            const qint64 n = d->source->read(buffer, qint64(size * count));
            // onSent gets the running total of bytes produced, not the size of this chunk. A
            // return of 0 at the message's end finishes the upload.
            if (d->onSent)
                d->onSent(d->source->produced());
            return size_t(n);
        } catch (const AttachmentError& e) {
            d->attachmentError = std::make_unique<AttachmentError>(e);
            return CURL_READFUNC_ABORT;
        }
    }

    QByteArray url() const
    {
        const QString host = curl::urlHost(server.host);
        // TLS from the first byte (smtps) is used for Tls security, or for ByPort on port 465.
        // Otherwise plain smtp is used, upgraded with STARTTLS when security is StartTls.
        const bool tlsFirst =
            server.security == MailSecurity::Tls || (server.security == MailSecurity::ByPort && server.port == 465);
        return QStringLiteral("%1://%2:%3")
            .arg(tlsFirst ? QStringLiteral("smtps") : QStringLiteral("smtp"), host)
            .arg(server.port)
            .toUtf8();
    }

    void open()
    {
        curl::initialise();
        // greeted belongs to the handle, so only a new handle resets it.
        greeted = false;
        curl = curl_easy_init();
        if (!curl)
            throw std::runtime_error("libcurl could not be started");
        curl::setConversation(
            curl, curl::conversationWith(server, url(), "smtp,smtps", server.security == MailSecurity::StartTls),
            errors, stopped, &Impl::debug, this);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Impl::read);
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
#if LIBCURL_VERSION_NUM >= 0x080200
        // The transfer goes on when some recipients are refused; the debug callback collects the
        // refused ones.
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT_ALLOWFAILS, 1L);
#else
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
#endif
    }

    void close()
    {
        if (curl) {
            curl_easy_cleanup(curl); // says QUIT on a connection still open
            // Setting the pointer to null makes close safe to call again and makes send open a new
            // handle.
            curl = nullptr;
        }
    }
};

SmtpConnection::SmtpConnection(MailServer server, std::function<bool()> stopped,
                               std::function<void(const QString&)> onStep, std::function<void(qint64)> onSent)
    : d(std::make_unique<Impl>())
{
    d->server = std::move(server);
    d->stopped = std::move(stopped);
    d->onStep = std::move(onStep);
    d->onSent = std::move(onSent);
}

SmtpConnection::~SmtpConnection() { d->close(); }

void SmtpConnection::disconnect()
{
    // The step is told only when a handle is open.
    if (d->curl) {
        d->step(QStringLiteral("Disconnecting from SMTP Server"));
        d->close();
    }
}

bool SmtpConnection::send(const OutgoingMail& mail, QList<MailFailure>& failures)
{
    // Reset on every send, so serverUnreachable-style checks see only the last send's result.
    m_neverConnected = false;
    // A bad sender or an empty recipient list fails as Header before anything touches the network.
    if (!mime::isValidAddress(mail.fromAddress) || mail.to.isEmpty()) {
        failures.append({MailFailure::Header, QString(), QString()});
        return false;
    }
    if (!d->curl)
        d->open();

    // The source lives only for this transfer; d->source is cleared once curl_easy_perform
    // returns.
    MimeSource source(mail, d->onStep);
    d->source = &source;
    // The per-message notes are reset, but greeted is not: a reused handle was already greeted.
    d->dataStarted = false;
    d->pendingRecipient.clear();
    d->lastRefusal.clear();
    d->refused.clear();
    d->attachmentError.reset();
    d->errors[0] = '\0';

    curl_easy_setopt(d->curl, CURLOPT_MAIL_FROM, ('<' + mail.fromAddress.toUtf8() + '>').constData());
    curl_slist* recipients = nullptr;
    for (const QString& to : mail.to)
        recipients = curl_slist_append(recipients, ('<' + to.toUtf8() + '>').constData());
    curl_easy_setopt(d->curl, CURLOPT_MAIL_RCPT, recipients);
    const CURLcode rc = curl_easy_perform(d->curl);
    // The recipient list is taken off the handle before it is freed, so the handle keeps no
    // pointer to freed memory.
    curl_easy_setopt(d->curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_slist_free_all(recipients);
    d->source = nullptr;

    const QString said = QString::fromUtf8(d->errors).trimmed();
    // The server's own refusal is preferred over libcurl's message.
    const QString reason = !d->lastRefusal.isEmpty() ? d->lastRefusal : said;
    bool ok = rc == CURLE_OK;
    // An attachment error is checked first because its abort also returns
    // CURLE_ABORTED_BY_CALLBACK; it must not be reported as a cancel.
    if (d->attachmentError) {
        const AttachmentError& e = *d->attachmentError;
        failures.append({MailFailure::Attachment, e.fileName(), e.reason()});
        ok = false;
    } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
        failures.append({MailFailure::Cancelled, QString(), QString()});
    } else if (rc == CURLE_COULDNT_RESOLVE_HOST) {
        m_neverConnected = true;
        failures.append({MailFailure::Host, QString(), said});
    } else if (rc == CURLE_COULDNT_CONNECT || (rc == CURLE_OPERATION_TIMEDOUT && !d->greeted)) {
        m_neverConnected = true;
        failures.append({MailFailure::Connection, QString(), said});
    } else if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE) {
        m_neverConnected = true;
        failures.append({MailFailure::Connection, QString(),
                         QStringLiteral("the mail server's certificate could not be verified: ") + said});
    } else if (rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_USE_SSL_FAILED) {
        m_neverConnected = true;
        failures.append(
            {MailFailure::Connection, QString(), QStringLiteral("no secure connection could be made: ") + said});
    } else if (rc == CURLE_LOGIN_DENIED) {
        failures.append({MailFailure::Authentication, QString(), reason});
    } else if (rc != CURLE_OK) {
        failures.append(
            {MailFailure::Failure, QString(), reason.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : reason});
    }
    // Recipients refused while others took the message (or all refused).
    for (const auto& [who, reply] : std::as_const(d->refused)) {
        failures.append({MailFailure::Recipient, who, reply});
        ok = false;
    }
    if (rc != CURLE_OK)
        d->close(); // a broken conversation is not reused
    return ok;
}

} // namespace mw
