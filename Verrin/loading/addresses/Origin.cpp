/*
 * Turns addresses into comparable text and answers whether two belong together. Both key builders
 * take the host from lowercasedHost and pass a port through decimalPort, so ports "0080" and "80"
 * give equal keys. sameSite compares hosts only after the schemes have passed its test.
 */
#include "Verrin/loading/addresses/Origin.h"

#include "Verrin/loading/addresses/WebAddress.h"

namespace verrin {

namespace {

QString siteHost(const URL& address)
{
    const QString host = lowercasedHost(address).value_or(QString());
    return host.startsWith(u"www.") ? host.sliced(4) : host;
}

// The port in decimal without leading zeros ("0080" is port 80).
QString decimalPort(const QString& digits)
{
    qsizetype start = 0;
    // Stops before the last digit, so "000" gives "0" rather than an empty port.
    while (start < digits.size() - 1 && digits[start] == u'0')
        ++start;
    return digits.sliced(start);
}

}  // namespace

QString originKey(const URL& address)
{
    QString key = address.scheme.value_or(QStringLiteral("https")) + QStringLiteral("://") +
                  lowercasedHost(address).value_or(QString());
    if (address.port)
        key += u':' + decimalPort(*address.port);
    return key;
}

std::optional<QString> iconOrigin(const URL& address)
{
    const QString scheme = address.scheme.value_or(QString()).toLower();
    const std::optional<QString> host = lowercasedHost(address);
    if ((scheme != u"http" && scheme != u"https") || !host)
        return std::nullopt;
    QString key = scheme + QStringLiteral("://") + *host;
    if (address.port)
        key += u':' + decimalPort(*address.port);
    return key;
}

bool sameSite(const URL& page, const URL& candidate)
{
    if (!page.scheme || !candidate.scheme)
        return false;
    const QString candidateScheme = candidate.scheme->toLower();
    const bool secureEnough =
        candidateScheme == u"https" || (candidateScheme == u"http" && page.scheme->toLower() == u"http");
    // The candidate must have a host of its own: siteHost gives an empty string for a missing one,
    // so two addresses without hosts would otherwise match.
    return secureEnough && lowercasedHost(candidate) && siteHost(page) == siteHost(candidate);
}

}  // namespace verrin
