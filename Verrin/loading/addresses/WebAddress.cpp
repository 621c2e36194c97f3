#include "Verrin/loading/addresses/WebAddress.h"

#include "base/UnicodeText.h"

#include <QStringList>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <limits>

namespace verrin {

namespace {

constexpr QStringView appScheme = u"verrin";
// The host of the sign-in callback, which is never opened as a page.
constexpr QStringView signInCallbackHost = u"oauth";
// TCP and UDP ports are 16-bit numbers.
constexpr quint64 largestPort = 65535;

bool isWebScheme(QStringView lowercasedScheme)
{
    return lowercasedScheme == u"http" || lowercasedScheme == u"https";
}

quint64 defaultPort(QStringView webScheme)
{
    return webScheme == u"https" ? 443 : 80;
}

int hexDigitValue(QChar c)
{
    if (isASCIIDigit(c.unicode()))
        return c.unicode() - u'0';
    return (c.unicode() | 0x20) - u'a' + 10;
}

// Whether one host label is written as a number: hexadecimal after "0x", or
// decimal digits otherwise ("0x" alone counts).
bool endsInNumber(QStringView label)
{
    if (label.startsWith(u"0x", Qt::CaseInsensitive)) {
        for (const QChar c : label.sliced(2)) {
            if (!isASCIIHexDigit(c.unicode()))
                return false;
        }
        return true;
    }
    if (label.isEmpty())
        return false;
    for (const QChar c : label) {
        if (!isASCIIDigit(c.unicode()))
            return false;
    }
    return true;
}

// One IPv4 part in decimal, octal (leading "0") or hexadecimal ("0x").
std::optional<quint64> parseIPv4Number(QStringView label)
{
    if (label.isEmpty())
        return std::nullopt;
    quint64 radix = 10;
    if (label.startsWith(u"0x", Qt::CaseInsensitive)) {
        radix = 16;
        label = label.sliced(2);
    } else if (label.size() >= 2 && label.startsWith(u'0')) {
        radix = 8;
        label = label.sliced(1);
    }
    quint64 number = 0;
    for (const QChar c : label) {
        if (!isASCIIHexDigit(c.unicode()))
            return std::nullopt;
        const quint64 digit = quint64(hexDigitValue(c));
        if (digit >= radix || number > (std::numeric_limits<quint64>::max() - digit) / radix)
            return std::nullopt;
        number = number * radix + digit;
    }
    return number;
}

struct IPv4Outcome {
    enum class Kind { notIPv4, invalid, dottedDecimal };
    Kind kind;
    QString dottedDecimal;
};

// A host whose last label is a number is an IPv4 address in one of its forms
// ("0x7f.1", "2130706433", "0300.0250.1.1"), rewritten to dotted decimal.
IPv4Outcome canonicalIPv4Host(QStringView host)
{
    constexpr qsizetype maxParts = 4;  // an IPv4 address has four bytes
    // One dot at the end closes the last label rather than begin another.
    const QStringView labelsText = host.endsWith(u'.') ? host.chopped(1) : host;
    // Most hosts are names, known by their last label without taking the
    // others apart.
    if (!endsInNumber(labelsText.sliced(labelsText.lastIndexOf(u'.') + 1)))
        return {IPv4Outcome::Kind::notIPv4, {}};
    const QList<QStringView> labels = labelsText.split(u'.');
    if (labels.size() > maxParts)
        return {IPv4Outcome::Kind::invalid, {}};

    std::array<quint64, maxParts> numbers{};
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const std::optional<quint64> number = parseIPv4Number(labels[i]);
        if (!number)
            return {IPv4Outcome::Kind::invalid, {}};
        numbers[i] = *number;
    }
    const qsizetype count = labels.size();
    quint64 value = numbers[count - 1];
    if (value >= (quint64(1) << (8 * (5 - count))))
        return {IPv4Outcome::Kind::invalid, {}};
    for (qsizetype i = 0; i < count - 1; ++i) {
        if (numbers[i] > 255)
            return {IPv4Outcome::Kind::invalid, {}};
        value += numbers[i] << (8 * (3 - i));
    }
    const QString dotted = QStringLiteral("%1.%2.%3.%4")
                               .arg((value >> 24) & 0xFF)
                               .arg((value >> 16) & 0xFF)
                               .arg((value >> 8) & 0xFF)
                               .arg(value & 0xFF);
    return {IPv4Outcome::Kind::dottedDecimal, dotted};
}

bool isIPv6Text(QStringView text)
{
    const QByteArray bytes = text.toLatin1();
    in6_addr address;
    return inet_pton(AF_INET6, bytes.constData(), &address) == 1;
}

// The checked, lower-cased host of a web address, or none when it is refused.
std::optional<QString> checkedWebHost(const std::optional<QString>& encodedHost)
{
    if (!encodedHost)
        return std::nullopt;
    const QString host = encodedHost->toLower();
    if (host.isEmpty() || host.contains(u'%'))
        return std::nullopt;
    if (host.startsWith(u'[')) {
        if (!host.endsWith(u']') || !isIPv6Text(QStringView(host).sliced(1, host.size() - 2)))
            return std::nullopt;
        return host;
    }
    const IPv4Outcome ipv4 = canonicalIPv4Host(host);
    switch (ipv4.kind) {
    case IPv4Outcome::Kind::invalid:
        return std::nullopt;
    case IPv4Outcome::Kind::dottedDecimal:
        return ipv4.dottedDecimal;
    case IPv4Outcome::Kind::notIPv4:
        break;
    }
    return host;
}

std::optional<quint64> portNumber(QStringView digits)
{
    quint64 number = 0;
    for (const QChar c : digits) {
        number = number * 10 + quint64(c.unicode() - u'0');
        if (number > largestPort)
            return std::nullopt;
    }
    return number;
}

// A path with its "." and ".." segments applied; "%2e" counts as a dot. The
// path of an address with a host is empty or begins with "/".
QString removeDotSegments(const QString& path)
{
    // An escape is looked for only in a path with a "%", which most lack.
    if (!path.contains(u'.') && !(path.contains(u'%') && path.contains(u"%2e", Qt::CaseInsensitive)))
        return path.isEmpty() ? QStringLiteral("/") : path;
    QList<QStringView> segments = QStringView(path).split(u'/');
    segments.removeFirst();
    QList<QStringView> output;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString meaning = segments[i].toString().toLower().replace(QStringLiteral("%2e"), QStringLiteral("."));
        const bool last = i == segments.size() - 1;
        if (meaning == u"." || meaning == u"..") {
            if (meaning == u".." && !output.isEmpty())
                output.removeLast();
            if (last)
                output.append(QStringView());
        } else {
            output.append(segments[i]);
        }
    }
    QString result = QStringLiteral("/");
    for (qsizetype i = 0; i < output.size(); ++i) {
        if (i > 0)
            result += u'/';
        result += output[i];
    }
    return result;
}

bool isTabOrNewline(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r';
}

QString removeTabsAndNewlines(QStringView text)
{
    QString result = text.toString();
    result.removeIf(isTabOrNewline);
    return result;
}

QStringView trimmedControlsAndSpaces(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() <= 0x20)
        ++start;
    while (end > start && text[end - 1].unicode() <= 0x20)
        --end;
    return text.sliced(start, end - start);
}

// The scheme that `text` begins with, lower-cased, when it has one. A run of
// scheme characters holds no ":", so it is all the text before the first one.
std::optional<QString> leadingScheme(QStringView text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0 || !isSchemeSyntax(text.first(colon)))
        return std::nullopt;
    return text.first(colon).toString().toLower();
}

std::optional<QString> lowercasedScheme(const URL& address)
{
    if (!address.scheme)
        return std::nullopt;
    return address.scheme->toLower();
}

// Link text of a web scheme, written the loose way pages write it, in the form
// the parser reads as the page meant it.
struct WebLinkText {
    QString text;
    bool relative;
};

WebLinkText webLinkText(QString text, const std::optional<QString>& ownScheme, const std::optional<URL>& base)
{
    const qsizetype beforeQuery = indexOfAny(text, u"?#");
    for (qsizetype i = 0; i < beforeQuery; ++i) {
        if (text[i] == u'\\')
            text[i] = u'/';
    }
    const QStringView rest = ownScheme ? QStringView(text).sliced(ownScheme->size() + 1) : QStringView(text);
    qsizetype slashes = 0;
    while (slashes < rest.size() && rest[slashes] == u'/')
        ++slashes;
    const QStringView remainder = rest.sliced(slashes);

    if (!ownScheme)
        return {slashes >= 2 ? QStringLiteral("//") + remainder.toString() : text, true};
    if (base && lowercasedScheme(*base) == ownScheme && slashes < 2)
        return {rest.toString(), true};
    // Most links are written in this form already, and keep their text.
    if (slashes == 2 && text.startsWith(*ownScheme))
        return {std::move(text), false};
    return {*ownScheme + QStringLiteral("://") + remainder.toString(), false};
}

bool isBlank(QChar c)
{
    return c == u'\t' || isSpaceSeparator(c.unicode());
}

QString collapsedBlankRuns(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i;
        while (end < text.size() && (text[end] == u' ' || text[end] == u'\t'))
            ++end;
        if (end - i >= 2) {
            result += u'\n';
            i = end;
        } else {
            result += text[i];
            ++i;
        }
    }
    return result;
}

bool isLineBreak(QChar c)
{
    return isLineTerminator(c.unicode());
}

QStringList nonBlankLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        QStringView line = text.sliced(start, i - start);
        while (!line.isEmpty() && isBlank(line.front()))
            line = line.sliced(1);
        while (!line.isEmpty() && isBlank(line.back()))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line.toString());
        start = i + 1;
    }
    return lines;
}

}  // namespace

std::optional<URL> addressURL(const URL& address)
{
    if (!address.scheme || !isSchemeSyntax(*address.scheme))
        return address;
    URL url = address;
    const QString scheme = address.scheme->toLower();
    url.scheme = scheme;
    if (!isWebScheme(scheme))
        return url;

    const std::optional<QString> host = checkedWebHost(address.host);
    if (!host)
        return std::nullopt;
    url.host = host;

    // The port as written: one or more digits.
    if (address.port) {
        const std::optional<quint64> port = portNumber(*address.port);
        if (!port)
            return std::nullopt;
        if (*port == defaultPort(scheme))
            url.port.reset();
    }

    if (url.password && url.password->isEmpty())
        url.password.reset();
    if (url.user && url.user->isEmpty() && !url.password)
        url.user.reset();

    url.path = removeDotSegments(url.path);
    return url;
}

std::optional<URL> webURLFromAppURL(const URL& address)
{
    if (!address.scheme || address.scheme->toLower() != appScheme)
        return address;
    const QString text = address.toString();
    const std::optional<URL> web = URL::parse(QStringLiteral("https") + text.sliced(address.scheme->size()));
    if (!web)
        return std::nullopt;
    const std::optional<URL> normalised = addressURL(*web);
    if (!normalised || normalised->host == signInCallbackHost)
        return std::nullopt;
    return normalised;
}

std::optional<URL> resolveLink(QStringView linkText, const std::optional<URL>& base)
{
    QString text = removeTabsAndNewlines(linkText);
    // Most links have nothing around them to trim, and keep their copy.
    if (const QStringView trimmed = trimmedControlsAndSpaces(text); trimmed.size() != text.size())
        text = trimmed.toString();
    const std::optional<QString> ownScheme = leadingScheme(text);
    const std::optional<QString> scheme = ownScheme ? ownScheme : base ? lowercasedScheme(*base) : std::nullopt;
    bool relative = !ownScheme;
    if (scheme && isWebScheme(*scheme)) {
        WebLinkText web = webLinkText(std::move(text), ownScheme, base);
        text = std::move(web.text);
        relative = web.relative;
    }

    if (text.isEmpty()) {
        if (!base)
            return std::nullopt;
        return addressURL(base->withoutFragment());
    }
    // A colon before the first "/" of a relative link is not a scheme's end.
    if (relative && QStringView(text).first(indexOfAny(text, u"/?#")).contains(u':'))
        text.prepend(u"./");

    const std::optional<URL> reference = URL::parse(text);
    if (!reference)
        return std::nullopt;
    const std::optional<URL> normalised = addressURL(base ? reference->resolved(*base) : *reference);
    if (!normalised)
        return std::nullopt;
    return webURLFromAppURL(*normalised);
}

std::optional<QString> lowercasedHost(const URL& address)
{
    if (!address.host || address.host->isEmpty())
        return std::nullopt;
    return address.host->toLower();
}

bool isBrowsableAddress(const URL& address)
{
    const QString scheme = address.scheme.value_or(QString()).toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"file";
}

bool hasFileScheme(const URL& address)
{
    return address.scheme && address.scheme->compare(u"file", Qt::CaseInsensitive) == 0;
}

QString cleanAddressText(QStringView text, CollapseRuns collapseRuns)
{
    const QString collapsed = collapseRuns == CollapseRuns::yes ? collapsedBlankRuns(text) : text.toString();
    if (std::none_of(collapsed.begin(), collapsed.end(), isLineBreak))
        return text.toString();
    const QStringList lines = nonBlankLines(collapsed);
    if (lines.isEmpty())
        return {};
    if (!looksLikeAddress(lines.front()))
        return lines.join(u' ');
    QString joined = lines.front();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].contains(u' ') || lines[i].contains(u"://"))
            break;
        joined += lines[i];
    }
    return joined;
}

bool looksLikeAddress(QStringView text)
{
    if (text.contains(u' '))
        return false;
    if (text.contains(u"://") || text.startsWith(u"about:") || text.startsWith(u"localhost"))
        return true;
    return text.contains(u'.') || text.contains(u'/');
}

}  // namespace verrin
