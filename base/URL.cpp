/*
 * Splits addresses into their parts, resolves references against a base and writes them out again.
 * parse() cuts the text from left to right and passes the parts other than scheme, port and
 * bracketed hosts through encoded(), which knows what each Component may hold. An unset optional
 * means that a part is absent, which is not the same as present but empty, and resolved() and
 * toString() rely on that difference. The conversions to and from QUrl and the hash all go through
 * the text form.
 */
#include "base/URL.h"

#include "base/UnicodeText.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <memory>

namespace verrin {

namespace {

// The parts of a reference, each with its own set of characters that may
// stand unescaped (RFC 3986, section 3).
enum class Component { user, password, host, ipLiteral, path, query, fragment };

bool isUnreserved(char16_t c)
{
    return isASCIIAlpha(c) || isASCIIDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

bool isSubDelimiter(char16_t c)
{
    return QStringView(u"!$&'()*+,;=").contains(QChar(c));
}

// Unreserved characters and sub-delimiters may stand in every part, and the switch adds what else
// a part allows. A user may not hold ":", which would start the password. "%" is allowed nowhere
// here, because encoded() must first look at what follows it.
bool mayStandIn(char16_t c, Component component)
{
    if (isUnreserved(c) || isSubDelimiter(c))
        return true;
    switch (component) {
    case Component::user:
    case Component::host:
        return false;
    case Component::password:
    case Component::ipLiteral:
        return c == u':';
    case Component::path:
        return c == u':' || c == u'@' || c == u'/';
    case Component::query:
    case Component::fragment:
        return c == u':' || c == u'@' || c == u'/' || c == u'?';
    }
    return false;
}

// The high four bits come first: 0xE9 becomes "%E9".
void appendPercentEncodedByte(QString& result, unsigned byte)
{
    static constexpr char16_t hexDigits[] = u"0123456789ABCDEF";
    result += QChar(u'%');
    result += QChar(hexDigits[byte >> 4]);
    result += QChar(hexDigits[byte & 0xF]);
}

}  // namespace

// Takes raw bytes and makes one path segment of them. "/" is encoded, so a name cannot split into
// two segments, and so is each "%", even before two hex digits: "50%" becomes "50%25" and "%41"
// becomes "%2541". This differs from encoded(), which keeps escapes.
QString percentEncodedSegment(QByteArrayView bytes)
{
    static constexpr QStringView kept = u"-._~!'*+,;=@";
    QString segment;
    segment.reserve(bytes.size());
    for (const char byte : bytes) {
        // A plain char may be signed, and widening it directly would turn the byte 0xE9 into
        // 0xFFE9.
        const auto c = char16_t(static_cast<unsigned char>(byte));
        if (c < 0x80 && (isASCIIAlpha(c) || isASCIIDigit(c) || kept.contains(QChar(c))))
            segment += QChar(c);
        else
            appendPercentEncodedByte(segment, static_cast<unsigned char>(byte));
    }
    return segment;
}

// Writes the UTF-8 bytes of `scalar` as escapes, one to four by its size. U+20AC falls in the
// three-byte range and gives 0xE2, 0x82, 0xAC, so "%E2%82%AC". Surrogates are not checked for
// here; encoded() replaces lone ones before the call.
void appendPercentEncoded(QString& result, char32_t scalar)
{
    if (scalar < 0x80) {
        appendPercentEncodedByte(result, scalar);
    } else if (scalar < 0x800) {
        appendPercentEncodedByte(result, 0xC0 | (scalar >> 6));
        appendPercentEncodedByte(result, 0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        appendPercentEncodedByte(result, 0xE0 | (scalar >> 12));
        appendPercentEncodedByte(result, 0x80 | ((scalar >> 6) & 0x3F));
        appendPercentEncodedByte(result, 0x80 | (scalar & 0x3F));
    } else {
        appendPercentEncodedByte(result, 0xF0 | (scalar >> 18));
        appendPercentEncodedByte(result, 0x80 | ((scalar >> 12) & 0x3F));
        appendPercentEncodedByte(result, 0x80 | ((scalar >> 6) & 0x3F));
        appendPercentEncodedByte(result, 0x80 | (scalar & 0x3F));
    }
}

namespace {

// `text` with every character that `component` may not hold percent-encoded as
// UTF-8. Escapes already present ("%" and two hexadecimal digits) are kept; a
// lone surrogate is encoded as U+FFFD.
QString encoded(QStringView text, Component component)
{
    // Most addresses hold nothing to encode, and are copied whole.
    if (std::all_of(text.begin(), text.end(), [component](QChar c) { return c.unicode() < 0x80 && mayStandIn(c.unicode(), component); }))
        return text.toString();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        // Both digits must be there for an escape. In "100%" the sign fails this test and the next
        // two, so the last branch makes it "100%25".
        if (c == u'%' && i + 2 < text.size() && isASCIIHexDigit(text[i + 1].unicode()) && isASCIIHexDigit(text[i + 2].unicode())) {
            result += text.sliced(i, 3);
            i += 3;
        } else if (c < 0x80 && mayStandIn(c, component)) {
            result += QChar(c);
            ++i;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendPercentEncoded(result, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            i += 2;
        } else {
            appendPercentEncoded(result, QChar::isSurrogate(c) ? 0xFFFD : c);
            ++i;
        }
    }
    return result;
}

// The static is opened once, on the first call, even when several threads arrive together. It is
// null when ICU could not open it, which idnaASCII() tests for.
const UIDNA* uts46()
{
    struct Closer {
        void operator()(UIDNA* idna) const { uidna_close(idna); }
    };
    // Nontransitional processing with the bidirectional and joiner checks, as
    // current browsers do; the object is immutable once opened and may be
    // shared between threads.
    static const std::unique_ptr<UIDNA, Closer> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<UIDNA, Closer>(
            uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status));
    }();
    return idna.get();
}

// The IDNA ASCII form of a host outside ASCII, or none when a label fails
// IDNA (including the DNS limits of 63 octets a label and 253 a name).
std::optional<QString> idnaASCII(QStringView host)
{
    // Hyphen positions are not checked, so that registered names such as
    // "r3---sn" stay readable.
    constexpr uint32_t ignoredErrors = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    const UIDNA* idna = uts46();
    if (!idna)
        return std::nullopt;
    QString result(host.size() + 16, Qt::Uninitialized);
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = uidna_nameToASCII(idna, reinterpret_cast<const UChar*>(host.utf16()),
                                                 int32_t(host.size()), reinterpret_cast<UChar*>(result.data()),
                                                 int32_t(result.size()), &info, &status);
        // ICU reports the length it needs, so the next pass has room. That leaves no place for a
        // terminator, which ICU treats as a warning and not as a failure.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            result.resize(length);
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~ignoredErrors) != 0)
            return std::nullopt;
        result.resize(length);
        return result;
    }
}

// An ASCII host skips IDNA and keeps its letter case. A host that fails IDNA does not make the
// address unreadable: its UTF-8 bytes are percent-encoded instead.
QString encodedHost(QStringView host)
{
    if (isASCII(host))
        return encoded(host, Component::host);
    const std::optional<QString> ascii = idnaASCII(host);
    return encoded(ascii ? QStringView(*ascii) : host, Component::host);
}

bool isIPLiteralText(QStringView inside)
{
    for (const QChar c : inside) {
        if (c.unicode() >= 0x80 || !mayStandIn(c.unicode(), Component::ipLiteral))
            return false;
    }
    return true;
}

// An empty text passes, which parseAuthority() needs for a host without a port.
bool isDigits(QStringView text)
{
    for (const QChar c : text) {
        if (!isASCIIDigit(c.unicode()))
            return false;
    }
    return true;
}

// Reads "[userinfo@]host[:port]" into `url`; false when it cannot be read.
bool parseAuthority(QStringView authority, URL& url)
{
    QStringView hostAndPort = authority;
    // The last "@" ends the user information, so an earlier one belongs to it and is encoded:
    // "a@b@host" has the user "a%40b".
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
        const QStringView userInfo = authority.first(at);
        // The first colon splits here, so the password may hold more of them: "u:p:q" gives "u"
        // and "p:q".
        const qsizetype colon = userInfo.indexOf(u':');
        url.user = encoded(colon < 0 ? userInfo : userInfo.first(colon), Component::user);
        if (colon >= 0)
            url.password = encoded(userInfo.sliced(colon + 1), Component::password);
        hostAndPort = authority.sliced(at + 1);
    }

    QStringView port;
    // A literal holds colons itself, so the port is looked for only behind the bracket. In
    // "[::1]:80" the bracket closes at 4, the three units from 1 are "::1", and ":80" remains.
    if (hostAndPort.startsWith(u'[')) {
        const qsizetype close = hostAndPort.indexOf(u']');
        if (close < 0 || !isIPLiteralText(hostAndPort.sliced(1, close - 1)))
            return false;
        const QStringView afterLiteral = hostAndPort.sliced(close + 1);
        if (!afterLiteral.isEmpty() && !afterLiteral.startsWith(u':'))
            return false;
        if (!afterLiteral.isEmpty())
            port = afterLiteral.sliced(1);
        // The brackets stay part of the host, so toString() can write it as it is.
        url.host = hostAndPort.first(close + 1).toString();
    } else {
        const qsizetype colon = hostAndPort.lastIndexOf(u':');
        if (colon >= 0)
            port = hostAndPort.sliced(colon + 1);
        url.host = encodedHost(colon < 0 ? hostAndPort : hostAndPort.first(colon));
    }

    if (!isDigits(port))
        return false;
    // An empty port means the default one (RFC 3986, section 6.2.3).
    if (!port.isEmpty())
        url.port = port.toString();
    return true;
}

// The slash goes with the segment: "/a/b" becomes "/a". Without a slash, lastIndexOf gives -1 and
// the output is emptied.
void removeLastSegment(QString& output)
{
    output.truncate(std::max<qsizetype>(output.lastIndexOf(u'/'), 0));
}

// RFC 3986, section 5.2.4.
QString removeDotSegments(QStringView input)
{
    static constexpr QStringView slash = u"/";
    QString output;
    output.reserve(input.size());
    // Each pass shortens the input, so the loop ends. For "/a/b/../c" the output grows to "/a/b";
    // then "/../c" shrinks to "/c" and the output to "/a", and the result is "/a/c".
    while (!input.isEmpty()) {
        if (input.startsWith(u"../")) {
            input = input.sliced(3);
        } else if (input.startsWith(u"./") || input.startsWith(u"/./")) {
            input = input.sliced(2);
        } else if (input == u"/.") {
            input = slash;
        } else if (input.startsWith(u"/../")) {
            input = input.sliced(3);
            removeLastSegment(output);
        } else if (input == u"/..") {
            input = slash;
            removeLastSegment(output);
        } else if (input == u"." || input == u"..") {
            input = {};
        } else {
            // The search starts at 1 so that a leading slash is moved together with the segment
            // behind it.
            qsizetype end = input.indexOf(u'/', 1);
            if (end < 0)
                end = input.size();
            output += input.first(end);
            input = input.sliced(end);
        }
    }
    return output;
}

// RFC 3986, section 5.2.3.
QString mergedPath(const URL& base, const QString& path)
{
    if (base.host && base.path.isEmpty())
        return u'/' + path;
    // What follows the last slash of the base is replaced: "z" against "/x/y" gives "/x/z". With
    // no slash in the base, nothing of it is kept.
    return base.path.first(base.path.lastIndexOf(u'/') + 1) + path;
}

}  // namespace

bool isSchemeSyntax(QStringView text)
{
    if (text.isEmpty() || !isASCIIAlpha(text[0].unicode()))
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!isASCIIAlpha(u) && !isASCIIDigit(u) && u != u'+' && u != u'.' && u != u'-')
            return false;
    }
    return true;
}

std::optional<URL> URL::parse(QStringView text)
{
    URL url;
    QStringView rest = text;

    // A colon counts only before the first "/", "?" or "#", so "a/b:c" is a path while "a:b" has
    // the scheme "a".
    const qsizetype firstSegmentEnd = indexOfAny(text, u"/?#");
    if (const qsizetype colon = text.first(firstSegmentEnd).indexOf(u':'); colon >= 0) {
        // A colon in the first segment ends a scheme; if what stands before
        // it is no scheme, the text is no reference.
        if (!isSchemeSyntax(text.first(colon)))
            return std::nullopt;
        url.scheme = text.first(colon).toString();
        rest = text.sliced(colon + 1);
    }

    if (rest.startsWith(u"//")) {
        rest = rest.sliced(2);
        const qsizetype authorityEnd = indexOfAny(rest, u"/?#");
        if (!parseAuthority(rest.first(authorityEnd), url))
            return std::nullopt;
        rest = rest.sliced(authorityEnd);
    }

    const qsizetype pathEnd = indexOfAny(rest, u"?#");
    url.path = encoded(rest.first(pathEnd), Component::path);
    rest = rest.sliced(pathEnd);

    if (rest.startsWith(u'?')) {
        const qsizetype queryEnd = indexOfAny(rest, u"#");
        // queryEnd counts from the "?" at 0: in "?a=1#b" it is 4, and the three units behind the
        // mark are taken. A lone "?" gives an empty query, not an absent one.
        url.query = encoded(rest.sliced(1, queryEnd - 1), Component::query);
        rest = rest.sliced(queryEnd);
    }
    if (rest.startsWith(u'#'))
        url.fragment = encoded(rest.sliced(1), Component::fragment);
    return url;
}

URL URL::resolved(const URL& base) const
{
    // Starting from a copy keeps the fragment of the reference; that of the base is never taken
    // over.
    URL target = *this;
    // A reference with its own scheme or host takes nothing else from the base, except the scheme
    // when it begins with "//".
    if (scheme || host) {
        if (!scheme)
            target.scheme = base.scheme;
        target.path = removeDotSegments(path);
        return target;
    }
    target.scheme = base.scheme;
    target.user = base.user;
    target.password = base.password;
    target.host = base.host;
    target.port = base.port;
    if (path.isEmpty()) {
        target.path = base.path;
        if (!query)
            target.query = base.query;
    } else {
        // "../c" against "/a/b/d" is merged to "/a/b/../c" and reduced to "/a/c".
        target.path = removeDotSegments(path.startsWith(u'/') ? path : mergedPath(base, path));
    }
    return target;
}

URL URL::withoutFragment() const
{
    URL result = *this;
    result.fragment.reset();
    return result;
}

// Case is ignored because parse() keeps the scheme as it was written.
bool URL::hasScheme(QStringView name) const
{
    return scheme && scheme->compare(name, Qt::CaseInsensitive) == 0;
}

QString URL::toString() const
{
    // The text is reserved whole, then written without temporaries: a page
    // writes out the address of each of its links.
    const auto withMark = [](const std::optional<QString>& part) { return part ? part->size() + 1 : 0; };
    const qsizetype authority = host ? 2 + withMark(user) + withMark(password) + host->size() + withMark(port) : 0;
    QString result;
    result.reserve(withMark(scheme) + authority + path.size() + withMark(query) + withMark(fragment));
    const auto append = [&result](QChar mark, const QString& part) {
        result += mark;
        result += part;
    };
    if (scheme) {
        result += *scheme;
        result += u':';
    }
    // User, password and port are written only along with a host, since without "//" they would be
    // read back as part of the path.
    if (host) {
        result += u"//";
        if (user || password) {
            result += user.value_or(QString());
            if (password)
                append(u':', *password);
            result += u'@';
        }
        result += *host;
        if (port)
            append(u':', *port);
    }
    result += path;
    if (query)
        append(u'?', *query);
    if (fragment)
        append(u'#', *fragment);
    return result;
}

QUrl toQUrl(const URL& url)
{
    // Strict mode makes QUrl return an invalid address where the default mode would try to repair
    // the text.
    return QUrl(url.toString(), QUrl::StrictMode);
}

std::optional<URL> urlFromQUrl(const QUrl& url)
{
    // An empty QUrl is not valid either, so it gives none rather than an empty reference.
    if (!url.isValid())
        return std::nullopt;
    return URL::parse(url.toString(QUrl::FullyEncoded));
}

size_t qHash(const URL& url, size_t seed)
{
    // Two addresses with the same text share a hash, whichever way they were made.
    return qHash(url.toString(), seed);
}

}  // namespace verrin
