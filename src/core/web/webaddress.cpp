/*
 * Checks and creates the web addresses of requisitions' directories. webDirProblem explains why an
 * address's directory may not be written to, and it is empty when the address can be used.
 * RandomWebAddress builds a candidate address from eight random lower-case letters. NewWebAddress
 * keeps drawing candidates until WebAddressInUse finds no requisition that names the same
 * directory.
 */
#include "web/webaddress.h"

#include "datastore/merrowinddata.h"
#include "shared/identifiers.h"

#include <sodium.h>

namespace mw {

QString webDirProblem(const QString& webAddress)
{
    const QString name = WebDirName(webAddress);
    // An empty name or one that starts with "." fails at once; the loop then keeps plain true only
    // while every character is in the allowed set. For example "ab-c.d" passes, while ".x" and "a
    // b" fail.
    bool plain = !name.isEmpty() && name.at(0) != QLatin1Char('.');
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        plain = plain && ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                          u == '_' || u == '.');
    }
    if (!plain)
        return QStringLiteral("The web address \"%1\" does not name a directory of its own on the web server (its "
                              "last directory must be a plain name such as \"abcdefgh\"); nothing was sent to the "
                              "server.")
            .arg(printableText(webAddress));
    if (const QString fault = webAddressPathFault(webAddress); !fault.isEmpty())
        return QStringLiteral("The web address \"%1\" cannot be used: its path %2; nothing was sent to the server.")
            .arg(printableText(webAddress), fault);
    return QString();
}

QString RandomWebAddress(const TMerrowindData& data)
{
    // A negative result is the only failure; an earlier successful call makes later ones return
    // without harm.
    if (sodium_init() < 0)
        throw std::runtime_error("the system's random source cannot be used");
    QString letters;
    for (int i = 0; i < 8; ++i)
        letters += QChar(char16_t(u'a' + randombytes_uniform(26)));
    // The base and index name are lower-cased too, so the whole address comes back in lower case.
    return (data.SystemInfo.HTTPWebAddress + letters + QLatin1Char('/') + data.SystemInfo.HTTPIndexName).toLower();
}

bool WebAddressInUse(TMerrowindData& data, const QString& webAddress)
{
    return !webDirectoryUser(data.database(), webAddress, QString()).isEmpty();
}

QString NewWebAddress(TMerrowindData& data)
{
    // There are 26^8 possible names, so the loop ends on the first candidate that no requisition
    // uses.
    for (;;) {
        const QString candidate = RandomWebAddress(data);
        if (!WebAddressInUse(data, candidate))
            return candidate;
    }
}

} // namespace mw
