/*
 * Takes apart link headers and link attribute values by moving indexes over string views.
 * linkHeaderEntries cuts a header into elements, linkHeaderEntry takes the target out of each, and
 * parametersOf reads what follows the ">" into a hash. The remaining functions each interpret one
 * value, such as a "rel" or an extended title, that the caller has already picked out. Results are
 * copies, so they outlive the text they were read from.
 */
#include "Verrin/loading/html/LinkHeader.h"

#include "Verrin/loading/html/HTMLText.h"
#include "base/UnicodeText.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>

namespace verrin {

namespace {

bool isSpace(QChar c) { return isWhiteSpace(c.unicode()); }

// Returns text.size() when only spaces are left, so the result must be checked before it is used
// as an index.
qsizetype skipSpaces(QStringView text, qsizetype i)
{
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return i;
}

// A "*" is allowed, so "title*" is a name of its own, stored beside "title" rather than over it.
bool isParameterNameCharacter(QChar c)
{
    return !isSpace(c) && c != u'=' && c != u';' && c != u',' && c != u'"';
}

// Reads the parameters of a header element after its target. A parameter is
// "; name = value" with a double-quoted or a bare value; text that is none is
// passed over up to the next ";".
QHash<QString, QString> parametersOf(QStringView text)
{
    QHash<QString, QString> parameters;
    // Once no closing quote is left, none is found later either: remembering it
    // keeps a header full of unclosed quotes linear.
    bool closingQuoteLeft = true;
    // From here on `i` is the ";" that introduces the parameter being read, or -1 when there is
    // none left.
    qsizetype i = text.indexOf(u';');
    while (i >= 0) {
        qsizetype at = skipSpaces(text, i + 1);
        const qsizetype nameStart = at;
        while (at < text.size() && isParameterNameCharacter(text[at]))
            ++at;
        const qsizetype nameEnd = at;
        at = skipSpaces(text, at);
        if (nameEnd == nameStart || at >= text.size() || text[at] != u'=') {
            // A name without "=" is dropped, and the search goes on just after the current ";". In
            // "; foo; rel=next" it moves from index 0 to index 5 and then reads "rel".
            i = text.indexOf(u';', i + 1);
            continue;
        }
        at = skipSpaces(text, at + 1);
        QStringView value;
        const qsizetype closingQuote =
            at < text.size() && text[at] == u'"' && closingQuoteLeft ? text.indexOf(u'"', at + 1) : -1;
        if (at < text.size() && text[at] == u'"' && closingQuote < 0)
            closingQuoteLeft = false;
        if (closingQuote >= 0) {
            value = text.sliced(at + 1, closingQuote - at - 1);
            at = closingQuote + 1;
        } else {
            // A quote that is never closed is read as a bare value with the quote character kept,
            // so the damage ends at the next space or ";" and later parameters are still found.
            const qsizetype valueStart = at;
            while (at < text.size() && text[at] != u';' && !isSpace(text[at]))
                ++at;
            value = text.sliced(valueStart, at - valueStart);
        }
        const QString name = text.sliced(nameStart, nameEnd - nameStart).toString().toLower();
        if (!parameters.contains(name))
            parameters.insert(name, value.toString());
        // The search resumes behind the value, so a ";" inside a closed pair of quotes does not
        // start a parameter.
        i = text.indexOf(u';', at);
    }
    return parameters;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One malformed escape refuses the whole text, so the caller never gets a partly decoded value.
// The result is bytes, not characters: "%C3%A9" gives the two bytes of one UTF-8 letter.
std::optional<QByteArray> percentDecoded(const QByteArray& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        // Both digits must exist before they are read: in "a%41" the "%" is at 1 and 1 + 2 is
        // below the size 4, while "a%4" stops here.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        i += 2;
    }
    return bytes;
}

}  // namespace

std::optional<QString> LinkHeaderEntry::parameter(const QString& name) const
{
    // The keys were stored in lower case and are compared exactly, so `name` must be lower case to
    // be found.
    if (const auto found = parameters.constFind(name); found != parameters.constEnd())
        return *found;
    return std::nullopt;
}

std::vector<LinkHeaderEntry> linkHeaderEntries(const std::optional<QString>& header)
{
    std::vector<LinkHeaderEntry> entries;
    if (!header)
        return entries;
    const QStringView text = *header;
    const auto add = [&](QStringView piece) {
        if (piece.isEmpty())
            return;
        if (auto entry = linkHeaderEntry(piece))
            entries.push_back(std::move(*entry));
    };
    qsizetype pieceStart = 0;
    for (qsizetype comma = text.indexOf(u','); comma >= 0; comma = text.indexOf(u',', comma + 1)) {
        const qsizetype next = skipSpaces(text, comma + 1);
        // A comma inside a title is usually no separator. In <a>; title="x, y", <b> the first
        // comma is followed by "y" and skipped; the second is followed by "<" and ends the piece.
        if (next < text.size() && text[next] == u'<') {
            add(text.sliced(pieceStart, comma - pieceStart));
            pieceStart = comma + 1;
        }
    }
    // No comma follows the last piece, so it is added after the loop; for a header with a single
    // element this is the whole value.
    add(text.sliced(pieceStart));
    return entries;
}

std::optional<LinkHeaderEntry> linkHeaderEntry(QStringView element)
{
    const qsizetype open = element.indexOf(u'<');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = element.indexOf(u'>', open + 1);
    if (close < 0)
        return std::nullopt;
    // An empty target, "<>", still makes an entry; resolving or refusing it is left to the caller.
    return LinkHeaderEntry{element.sliced(open + 1, close - open - 1).toString(),
                           parametersOf(element.sliced(close + 1))};
}

std::vector<QString> relTokens(const std::optional<QString>& rel)
{
    std::vector<QString> tokens;
    if (!rel)
        return tokens;
    const QString lower = rel->toLower();
    qsizetype start = -1;
    // The loop runs one step past the text and treats that position as a space, so a token at the
    // very end is stored without a separate case. The size test comes first and keeps lower[i]
    // within bounds.
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        const bool space = i == lower.size() || isSpace(lower[i]);
        if (space && start >= 0) {
            tokens.push_back(lower.sliced(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return tokens;
}

bool hasRelToken(const std::vector<QString>& tokens, QStringView token)
{
    // The comparison is exact, so with tokens from relTokens `token` must be lower case.
    return std::any_of(tokens.begin(), tokens.end(), [&](const QString& t) { return t == token; });
}

std::optional<QString> mediaType(const std::optional<QString>& type)
{
    if (!type)
        return std::nullopt;
    const QString lower = type->toLower();
    // Only the first non-empty piece is used: "Text/HTML; charset=utf-8" gives "text/html". The
    // pieces are views, so `lower` has to be a named string that lives through the loop.
    for (const QStringView piece : QStringView(lower).tokenize(u';', Qt::SkipEmptyParts))
        return trimmedBlanks(piece, LineEnds::trimmed).toString();
    return std::nullopt;
}

std::optional<QString> decodeExtValue(QStringView value)
{
    const qsizetype first = value.indexOf(u'\'');
    if (first < 0)
        return std::nullopt;
    // The language between the two quotes is ignored, and any later quote belongs to the value.
    const qsizetype second = value.indexOf(u'\'', first + 1);
    if (second < 0)
        return std::nullopt;
    const QString charset = value.first(first).toString().toLower();
    const auto bytes = percentDecoded(value.sliced(second + 1).toUtf8());
    if (!bytes)
        return std::nullopt;
    if (charset == u"iso-8859-1")
        return QString::fromLatin1(*bytes);
    if (charset != u"utf-8")
        return std::nullopt;
    // Stateless makes a sequence cut off at the end an error instead of a state kept for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result is assigned to a QString, so hasError() has to be
    // asked after this line.
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace verrin
