/*
 * Sets up the libcurl handles that the mail and FTP clients use, and reads their servers' replies.
 * initialise runs curl_global_init once, however many threads call it. setConversation gives a
 * handle its address, time-outs, TLS rule, credentials and the hooks for stopping and tracing.
 * libcurl keeps using those hooks while the transfer runs. Afterwards replyLines and replyCode
 * pick out the final reply lines and their numbers.
 */
#include "shared/curlsupport.h"

#include <algorithm>
#include <mutex>

namespace mw::curl {

void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

namespace {

int stopWhenAsked(void* stopped, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // stopped is the address of the caller's std::function, handed over through
    // CURLOPT_XFERINFODATA; a non-zero return aborts the transfer, so an empty function never
    // stops it.
    const auto& asked = *static_cast<const std::function<bool()>*>(stopped);
    return (asked && asked()) ? 1 : 0;
}

} // namespace

void setConversation(CURL* curl, const Conversation& conversation, char* errors, const std::function<bool()>& stopped,
                     curl_debug_callback debug, void* self)
{
    // Zero or a negative time-out is raised to one second (0 or -5 becomes 1) before it feeds all
    // three time limits.
    const long timeout = std::max(1, conversation.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    curl_easy_setopt(curl, CURLOPT_URL, conversation.url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, conversation.protocols);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // One look-up for the connection's life: libcurl 7.88 waits a second on every
    // fresh look-up, once per FTP data connection after the usual minute of caching.
    curl_easy_setopt(curl, CURLOPT_DNS_CACHE_TIMEOUT, -1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    // A connection that stalls while the data goes out.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeout);
    if (conversation.requireTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (!conversation.caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, conversation.caFile.toLocal8Bit().constData());
    if (!conversation.user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, conversation.user.toUtf8().constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, conversation.password.toUtf8().constData());
    }
    // Progress calls are off by default; turning them on is what makes stopWhenAsked run during
    // the transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &stopWhenAsked);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stopped);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, debug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, self);
}

QStringList replyLines(const QByteArray& received)
{
    QStringList lines;
    for (const QByteArray& raw : received.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Keeps trimmed lines of at least three characters whose fourth is not '-': "250-SIZE" is
        // left out, "250 OK" and "250" are kept, and blank lines fall away.
        if (line.size() >= 3 && (line.size() == 3 || line.at(3) != QLatin1Char('-')))
            lines << line;
    }
    return lines;
}

int replyCode(const QString& line)
{
    bool ok = false;
    // "421 Busy" gives 421; "OK" or an empty line gives 0.
    const int code = line.left(3).toInt(&ok);
    return ok ? code : 0;
}

QString urlHost(const QString& host)
{
    const QString h = host.trimmed();
    // A colon marks an IPv6 address: "::1" becomes "[::1]"; one already bracketed, or a plain
    // name, comes back only trimmed.
    if (h.contains(QLatin1Char(':')) && !h.startsWith(QLatin1Char('[')))
        return QLatin1Char('[') + h + QLatin1Char(']');
    return h;
}

} // namespace mw::curl
