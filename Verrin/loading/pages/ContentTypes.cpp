/*
 * Sorts a fetched body by media type, path extension and first bytes, turns bytes into text, and
 * takes apart header values and HTML tags. The functions share only constant tables; what ties
 * them together is the lower-case form that media types, extensions and file names must have
 * before a lookup. Both text decoders try the declared charset through ICU and fall back to UTF-8.
 * The choice of a code language runs through the path helpers and ends in a table or the alias
 * lookup. Absence comes back as an empty optional or string, so a caller can go on to its next
 * source.
 */
#include "Verrin/loading/pages/ContentTypes.h"

#include "markdown/CodeLanguages.h"
#include "base/UnicodeText.h"

#include <unicode/ucnv.h>

#include <array>
#include <memory>
#include <string_view>
#include <utility>

namespace verrin {

namespace {

using namespace std::string_view_literals;

// A zero byte this early means binary data, not text.
constexpr qsizetype binaryTestBytes = 8192;
// Only the beginning of a body decides whether it is an HTML page.
constexpr qsizetype htmlSniffBytes = 4096;

// Keys must be lower case, because lookup() compares them exactly. Both views point at string
// literals, so the tables own no memory.
struct Pair {
    std::u16string_view key;
    std::u16string_view language;
};

// Whole file names, consulted only when the name has no extension: "Dockerfile" is found here,
// "Dockerfile.dev" is not.
constexpr std::array<Pair, 9> codeFileNames{{
    {u"dockerfile"sv, u"dockerfile"sv}, {u"containerfile"sv, u"dockerfile"sv},
    {u"makefile"sv, u"makefile"sv},     {u"gnumakefile"sv, u"makefile"sv},
    {u"gemfile"sv, u"ruby"sv},          {u"rakefile"sv, u"ruby"sv},
    {u"podfile"sv, u"ruby"sv},          {u"brewfile"sv, u"ruby"sv},
    {u"vagrantfile"sv, u"ruby"sv},
}};

// The count must match the rows: a larger one would leave entries with an empty key, which would
// match an answer without a media type.
constexpr std::array<Pair, 21> codeMediaTypes{{
    {u"application/json"sv, u"json"sv},
    {u"application/ld+json"sv, u"json"sv},
    {u"application/manifest+json"sv, u"json"sv},
    {u"text/css"sv, u"css"sv},
    {u"application/javascript"sv, u"javascript"sv},
    {u"text/javascript"sv, u"javascript"sv},
    {u"application/x-javascript"sv, u"javascript"sv},
    {u"application/ecmascript"sv, u"javascript"sv},
    {u"application/xml"sv, u"xml"sv},
    {u"text/xml"sv, u"xml"sv},
    {u"application/yaml"sv, u"yaml"sv},
    {u"application/x-yaml"sv, u"yaml"sv},
    {u"text/yaml"sv, u"yaml"sv},
    {u"text/x-yaml"sv, u"yaml"sv},
    {u"application/toml"sv, u"toml"sv},
    {u"application/x-sh"sv, u"shell"sv},
    {u"text/x-shellscript"sv, u"shell"sv},
    {u"application/x-shellscript"sv, u"shell"sv},
    {u"application/sql"sv, u"sql"sv},
    {u"text/x-diff"sv, u"diff"sv},
    {u"text/x-patch"sv, u"diff"sv},
}};

// In codeLanguage() these outrank the media type, so a "notes.txt" sent as "application/json" is
// not shown as code.
constexpr std::array<std::u16string_view, 7> textExtensions{
    u"md"sv, u"markdown"sv, u"txt"sv, u"text"sv, u"html"sv, u"htm"sv, u"xhtml"sv,
};

template <std::size_t N> std::optional<QString> lookup(const std::array<Pair, N>& table, QStringView key)
{
    for (const Pair& pair : table)
        if (QStringView(pair.key) == key)
            return QStringView(pair.language).toString();
    return std::nullopt;
}

// Decodes the whole path at once, so that an address wrapped inside it shows its "://" even when
// written as "%3A%2F%2F".
QString decodedPath(const URL& address)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(address.path.toUtf8()));
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// The bytes in the named charset through an ICU converter that stops at the
// first byte sequence that is invalid or has no Unicode mapping.
std::optional<QString> decodedWithCharset(QByteArrayView bytes, const char* charset)
{
    // ICU both reads and writes this status: a call that finds a failure in it does nothing, so
    // one variable serves all the calls.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(charset, &status));
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    // Without this the converter would put substitution characters in place of bad bytes and
    // report success, and the callers would never reach their fallback.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Comes after the charset was opened, so an unknown charset name gives none even for an empty
    // body.
    if (bytes.isEmpty())
        return QString();
    // No charset gives more than two UTF-16 units per byte, plus a flush.
    QString text(bytes.size() * 2 + 16, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
                                         int32_t(text.size()), bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Drops the unused room: three bytes get 3 * 2 + 16 = 22 units, of which plain ASCII fills
    // three.
    text.truncate(length);
    return text;
}

// True for text that was probably in a single-byte charset: "caf" and the byte E9 decode to "caf"
// and U+FFFD. One genuine non-ASCII character shows that the UTF-8 made sense and gives false, as
// does pure ASCII.
bool hasOnlyReplacementsOutsideASCII(const QString& text)
{
    bool replacement = false;
    for (QChar c : text) {
        if (c.unicode() == 0xFFFD)
            replacement = true;
        else if (c.unicode() >= 0x80)
            return false;
    }
    return replacement;
}

// The index just after the next `terminator` at or after `from`, or -1 when
// it does not come.
qsizetype after(QStringView text, qsizetype from, QStringView terminator)
{
    const qsizetype found = text.indexOf(terminator, from);
    return found < 0 ? -1 : found + terminator.size();
}

// The name must end where the text ends or be followed by ">" or white space, so "<htmlx" does not
// pass for "<html".
bool startsWithTag(QStringView rest, QStringView lowerName)
{
    if (rest.size() < lowerName.size() || rest.first(lowerName.size()).compare(lowerName, Qt::CaseInsensitive) != 0)
        return false;
    if (rest.size() == lowerName.size())
        return true;
    const QChar next = rest[lowerName.size()];
    return next == u'>' || isWhiteSpace(next.unicode());
}

// Digits, ":" and "_" end a name, so xml:lang="en" is stored under "lang".
bool isAttributeNameCharacter(QChar c) { return isASCIIAlpha(c.unicode()) || c == u'-'; }

bool isASCIIPunctuationOrSymbol(QChar c)
{
    const char16_t u = c.unicode();
    return u > 0x20 && u < 0x7F && !isASCIIAlpha(u) && !isASCIIDigit(u);
}

}  // namespace

// The first test that matches wins. What the body shows outranks its labels, so a feed sent as
// "text/html" is still found.
Feed::Kind feedOrOutline(QStringView mediaType, QStringView extension, QByteArrayView body)
{
    if (mediaType.contains(u"markdown") || extension == u"md" || extension == u"markdown")
        return Feed::Kind::neither;
    if (const Feed::Kind sniffed = Feed::sniffFeed(body); sniffed != Feed::Kind::neither)
        return sniffed;
    if (mediaType.contains(u"opml") || extension == u"opml")
        return Feed::Kind::outline;
    if (mediaType.startsWith(u"application/rss+xml") || mediaType.startsWith(u"application/atom+xml"))
        return Feed::Kind::feed;
    if (extension == u"rss" || extension == u"atom")
        return Feed::Kind::feed;
    return Feed::Kind::neither;
}

QString lastPathComponent(const URL& address)
{
    QStringView path = address.path;
    while (path.endsWith(u'/'))
        path.chop(1);
    // Without a "/" the index is -1 and the slice starts at 0, taking the whole path. Splitting
    // comes before decoding, so an escaped "%2F" stays inside its component: "/x/a%2Fb" gives
    // "a/b".
    const QStringView encoded = path.sliced(path.lastIndexOf(u'/') + 1);
    // ASCII without an escape reads the same decoded, and most paths are so.
    if (!encoded.contains(u'%') && isASCII(encoded))
        return encoded.toString();
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toUtf8()));
}

QString pathExtension(const URL& address)
{
    const QString component = lastPathComponent(address);
    // Only the last dot counts: "data.tar.GZ" gives "gz", while ".profile" and "name." give
    // nothing.
    const qsizetype dot = component.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    if (dot <= 0 || dot == component.size() - 1)
        return QString();
    return component.sliced(dot + 1).toLower();
}

std::optional<QString> canonicalLanguage(const QString& name)
{
    // A name without an alias stands for itself; either way the result must be a language the
    // highlighter knows.
    const QString language = Syntax::languageAliases().value(name, name);
    if (Syntax::languages().contains(language))
        return language;
    return std::nullopt;
}

// Goes from strong evidence to weak: types and extensions that rule code out, then the media type,
// and the address only when the type says nothing useful.
std::optional<QString> codeLanguage(const QString& contentType, const URL& address)
{
    // The whole value stays in use only when it has no non-empty piece, as for an empty
    // Content-Type.
    QString type = contentType.toLower();
    for (const QStringView piece : QStringView(contentType).tokenize(u';', Qt::SkipEmptyParts)) {
        type = trimmedWhiteSpace(piece).toString().toLower();
        break;
    }
    const QString extension = pathExtension(address);
    if (type.contains(u"markdown") || type.contains(u"html"))
        return std::nullopt;
    for (std::u16string_view text : textExtensions)
        if (QStringView(text) == extension)
            return std::nullopt;
    if (auto language = lookup(codeMediaTypes, type))
        return language;
    // Structured suffixes cover types the table does not list: "application/problem+json" is shown
    // as "json".
    if (type.endsWith(u"+json"))
        return QStringLiteral("json");
    if (type.endsWith(u"+xml"))
        return QStringLiteral("xml");
    // Seven characters are "text/x-", so "text/x-python" asks for "python". An unknown name falls
    // through to the next test, which returns none.
    if (type.startsWith(u"text/x-"))
        if (auto language = canonicalLanguage(type.sliced(7)))
            return language;
    // Any other specific type is final: "image/png" is not code even at an address ending in
    // ".py".
    if (!type.isEmpty() && type != u"text/plain" && type != u"application/octet-stream")
        return std::nullopt;
    if (address.scheme.value_or(QString()).toLower() != u"file") {
        // A query or an address wrapped inside another is a web page's
        // address, not a file's.
        if (address.query || decodedPath(address).contains(u"://"))
            return std::nullopt;
    }
    // An extension settles the matter even when it is unknown; the file name table is not tried
    // after it.
    if (!extension.isEmpty())
        return canonicalLanguage(extension);
    return lookup(codeFileNames, lastPathComponent(address).toLower());
}

std::optional<QString> decodeText(QByteArrayView body, const std::optional<QString>& charset)
{
    if (body.size() > maxDecodedTextBytes)
        return std::nullopt;
    // Runs before the charset is looked at, so UTF-16 text with ASCII letters near its start is
    // refused even when declared.
    if (body.first(std::min(body.size(), binaryTestBytes)).contains('\0'))
        return std::nullopt;
    if (charset && !charset->isEmpty()) {
        if (auto text = decodedWithCharset(body, charset->toLatin1().constData()))
            return text;
    }
    QString text = decodeUTF8(std::string_view(body.data(), body.size()));
    // Text that mixes valid UTF-8 with a few bad bytes stays UTF-8 with replacements, as it also
    // does if the second conversion fails.
    if (hasOnlyReplacementsOutsideASCII(text)) {
        if (auto windows = decodedWithCharset(body, "windows-1252"))
            return windows;
    }
    return text;
}

// Unlike decodeText() this has no size or zero-byte test and gives a string in every case.
QString decodeDeclaredText(QByteArrayView body, const std::optional<QString>& charset)
{
    if (charset && !charset->isEmpty()) {
        if (auto text = decodedWithCharset(body, charset->toLatin1().constData()))
            return *text;
    }
    return decodeUTF8(std::string_view(body.data(), body.size()));
}

std::optional<QString> contentTypeCharset(const std::optional<QString>& contentType)
{
    if (!contentType)
        return std::nullopt;
    bool first = true;
    // Empty pieces are kept so that the media type's place is always the first: "; charset=utf-8"
    // still yields "utf-8".
    for (const QStringView piece : QStringView(*contentType).tokenize(u';')) {
        if (std::exchange(first, false))
            continue;  // the media type itself
        const QStringView parameter = trimmedWhiteSpace(piece);
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals < 0 || trimmedWhiteSpace(parameter.first(equals)).compare(u"charset", Qt::CaseInsensitive) != 0)
            continue;
        QStringView value = trimmedWhiteSpace(parameter.sliced(equals + 1));
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.sliced(1, value.size() - 2);
        // The first "charset" decides, even when it is empty; the decoders treat an empty name
        // like none.
        return value.toString();
    }
    return std::nullopt;
}

bool looksLikeHTML(QByteArrayView body)
{
    const QByteArrayView head = body.first(std::min(body.size(), htmlSniffBytes));
    QString decoded = decodeUTF8(std::string_view(head.data(), head.size()));
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);
    const QStringView text = decoded;
    qsizetype i = 0;
    // Each round skips white space and then one comment or XML declaration, in any order and
    // number, until something else begins.
    while (true) {
        while (i < text.size() && isWhiteSpace(text[i].unicode()))
            ++i;
        const QStringView rest = text.sliced(i);
        if (rest.startsWith(u"<!--")) {
            // Searching behind the four opening characters keeps their own dashes from closing the
            // comment, as they would in "<!-->".
            i = after(text, i + 4, u"-->");
        } else if (rest.size() > 5 && rest.first(5).compare(u"<?xml", Qt::CaseInsensitive) == 0 &&
                   isWhiteSpace(rest[5].unicode())) {
            i = after(text, i + 5, u"?>");
        } else {
            break;
        }
        // The comment or declaration does not end within the bytes examined, so nothing after it
        // can be judged.
        if (i < 0)
            return false;
    }
    // Fifteen characters hold the longer name, "<!doctype html" with 14, and the one after it that
    // startsWithTag() inspects.
    const QStringView word = text.sliced(i).first(std::min<qsizetype>(text.size() - i, 15));
    return startsWithTag(word, u"<!doctype html") || startsWithTag(word, u"<html");
}

// Ask with a lower-case name, since that is how they are stored. An attribute written as alt=""
// gives an empty string, not none.
std::optional<QString> htmlAttribute(const QHash<QString, QString>& attributes, const QString& name)
{
    if (const auto found = attributes.constFind(name); found != attributes.constEnd())
        return *found;
    return std::nullopt;
}

// One pass from name to name: in "<a HREF='x' disabled>" both "a" and "disabled" are dropped for
// want of "=", and "href" is stored with "x".
QHash<QString, QString> htmlAttributes(QStringView tag)
{
    QHash<QString, QString> attributes;
    const qsizetype size = tag.size();
    const auto skipSpaces = [&](qsizetype i) {
        while (i < size && isWhiteSpace(tag[i].unicode()))
            ++i;
        return i;
    };
    // Once a quote has no closing partner, no later one of that kind has:
    // remembering it keeps a tag full of unclosed quotes linear.
    bool closingLeft[2] = {true, true};
    qsizetype i = 0;
    while (i < size) {
        if (!isAttributeNameCharacter(tag[i])) {
            ++i;
            continue;
        }
        const qsizetype nameStart = i;
        while (i < size && isAttributeNameCharacter(tag[i]))
            ++i;
        const qsizetype nameEnd = i;
        qsizetype at = skipSpaces(i);
        if (at >= size || tag[at] != u'=')
            continue;
        at = skipSpaces(at + 1);
        if (at >= size)
            continue;
        std::optional<QStringView> value;
        const QChar first = tag[at];
        if (first == u'"' || first == u'\'') {
            bool& left = closingLeft[first == u'"' ? 0 : 1];
            const qsizetype close = left ? tag.indexOf(first, at + 1) : -1;
            // An unclosed quote is read as part of an unquoted value, so a="b c gives "a" the
            // value "b with its quote.
            if (close < 0) {
                left = false;
            } else {
                value = tag.sliced(at + 1, close - at - 1);
                at = close + 1;
            }
        }
        if (!value) {
            const qsizetype valueStart = at;
            while (at < size && tag[at] != u'>' && !isWhiteSpace(tag[at].unicode()))
                ++at;
            // Only a ">" straight after the "=" leads here; the attribute is dropped and the scan
            // resumes behind its name.
            if (at == valueStart)
                continue;
            value = tag.sliced(valueStart, at - valueStart);
        }
        QString name = tag.sliced(nameStart, nameEnd - nameStart).toString();
        for (QChar& c : name)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
        attributes.insert(name, value->toString());
        // Jumps past the value, so that words inside it are not taken for attributes, as in
        // title="see href=x".
        i = at;
    }
    return attributes;
}

QMap<QString, QString> headerDictionary(const HTTPResponse& response)
{
    QMap<QString, QString> headers;
    QHash<QString, QString> spelling;  // lower-case name to the name as first received
    for (const auto& [rawName, rawValue] : response.headers) {
        const QString name = QString::fromLatin1(rawName);
        const QString value = QString::fromLatin1(rawValue);
        const QString key = name.toLower();
        // Names match without regard to case: "Link: a" followed by "link: b" becomes one "Link"
        // entry, "a, b". Both maps are filled together, so the entry already exists here.
        if (const auto known = spelling.constFind(key); known != spelling.constEnd()) {
            headers[*known] += QStringLiteral(", ") + value;
            continue;
        }
        spelling.insert(key, name);
        headers.insert(name, value);
    }
    return headers;
}

QStringList headerListItems(QStringView value)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    QStringList items;
    // Empty pieces are dropped before trimming, so "a,,b" gives two items but "a, ,b" gives three.
    for (QStringView item : value.tokenize(u',', Qt::SkipEmptyParts)) {
        while (!item.isEmpty() && isBlank(item.front()))
            item = item.sliced(1);
        while (!item.isEmpty() && isBlank(item.back()))
            item.chop(1);
        items.append(item.toString());
    }
    return items;
}

QString escapePunctuation(QStringView text)
{
    QString result;
    result.reserve(text.size() + text.size() / 4);
    for (QChar c : text) {
        // The backslash is itself in the escaped range, so one already in the text is doubled;
        // "a*b (c)" becomes "a\*b (c)".
        if (isASCIIPunctuationOrSymbol(c) && c != u'(' && c != u')')
            result += u'\\';
        result += c;
    }
    return result;
}

}  // namespace verrin
