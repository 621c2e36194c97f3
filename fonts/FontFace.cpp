/*
 * Turns the text of one @font-face block into a FontFace and later decodes the font bytes its
 * source carries. Parsing splits the block into declarations, and a src value into entries, with
 * the same quote-aware splitter, then keeps the first entry that passes as a data: address. The
 * pieces on the way are views into the caller's string; the finished face holds that string with
 * an offset and a length. The payload and its size are checked only on decoding, so a parsed face
 * can still yield no bytes.
 */
#include "fonts/FontFace.h"

#include <vector>

namespace verrin {

namespace {

bool isSpaceTabOrLineFeed(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isFamilyTrim(QChar c)
{
    return isSpaceTabOrLineFeed(c) || c == u'\'' || c == u'"';
}

// Moves both ends inwards while `trim` accepts the character there; a text made up wholly of such
// characters gives an empty view. The result points into the same storage as `text`.
template<typename Predicate>
QStringView trimmed(QStringView text, Predicate trim)
{
    qsizetype from = 0, to = text.size();
    while (from < to && trim(text[from]))
        ++from;
    while (to > from && trim(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

QStringView trimmedSpace(QStringView text)
{
    return trimmed(text, [](QChar c) { return c.isSpace(); });
}

// Splits at `separator` outside quotes and parentheses; a backslash is an
// ordinary character. The text after the last separator is the last piece.
std::vector<QStringView> splitOutside(QStringView text, QChar separator)
{
    std::vector<QStringView> pieces;
    QChar quote;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes only the same quote character counts, so an apostrophe within double
        // quotes ends nothing. A quote left open swallows every later separator.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // An unmatched closing parenthesis is ignored: a negative depth would block the splits
            // after it, which need depth 0.
            if (depth > 0)
                --depth;
        } else if (c == separator && depth == 0) {
            pieces.push_back(text.mid(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(text.mid(start));
    return pieces;
}

// Reads bold, normal or an optionally signed whole number; 1.5, a bare sign or an empty piece
// gives none. The range is left to the caller, so -5 comes back as -5.
std::optional<int> weightNumber(QStringView piece)
{
    if (piece == u"bold")
        return 700;
    if (piece == u"normal")
        return 400;
    qsizetype i = 0;
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-'))
        ++i;
    if (i == piece.size())
        return std::nullopt;
    long long value = 0;
    for (; i < piece.size(); ++i) {
        if (piece[i] < u'0' || piece[i] > u'9')
            return std::nullopt;
        // The cap keeps a long run of digits from overflowing, and stays far above the 1000 that
        // parse accepts.
        value = std::min<long long>(value * 10 + (piece[i].unicode() - u'0'), 1000000);
    }
    return int(piece[0] == u'-' ? -value : value);
}

// The data: address of one src entry, or none when the entry is not an
// acceptable url() of a font format read here.
std::optional<QStringView> dataAddress(QStringView entry)
{
    entry = trimmedSpace(entry);
    if (!entry.startsWith(u"url(", Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView inside = trimmedSpace(entry.mid(4));
    QStringView address, rest;
    if (!inside.isEmpty() && (inside[0] == u'\'' || inside[0] == u'"')) {
        const qsizetype close = inside.indexOf(inside[0], 1);
        if (close < 0)
            return std::nullopt;
        // Text between the closing quote and the parenthesis is passed over. Searching after the
        // quote lets a quoted address contain parentheses.
        const qsizetype paren = inside.indexOf(u')', close + 1);
        if (paren < 0)
            return std::nullopt;
        address = inside.mid(1, close - 1);
        rest = inside.mid(paren + 1);
    } else {
        const qsizetype paren = inside.indexOf(u')');
        if (paren < 0)
            return std::nullopt;
        address = trimmedSpace(inside.left(paren));
        rest = inside.mid(paren + 1);
    }
    // The format hint is compared without spaces, quotes or case: ` format("WOFF2")` becomes
    // format(woff2). An entry without a hint is accepted too.
    QString format;
    for (const QChar c : rest)
        if (!c.isSpace() && c != u'\'' && c != u'"')
            format += c.toLower();
    if (!format.isEmpty() && format != u"format(woff2)" && format != u"format(woff)"
        && format != u"format(truetype)" && format != u"format(opentype)")
        return std::nullopt;
    if (!address.startsWith(u"data:", Qt::CaseInsensitive))
        return std::nullopt;
    return address;
}

// Counts the bytes the text would take in UTF-8, stopping once the count passes `stopAbove`;
// beyond that limit the result only tells that it was exceeded.
qsizetype utf8Length(QStringView text, qsizetype stopAbove)
{
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size() && length <= stopAbove; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            length += 1;
        else if (c < 0x800)
            length += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            length += 4;
            ++i;
        } else {
            // A surrogate without its partner lands here and counts as three bytes.
            length += 3;
        }
    }
    return length;
}

bool isBase64Character(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/'
        || c == u'=';
}

}  // namespace

std::optional<FontFace> FontFace::parse(const QString& text, qsizetype start, qsizetype length)
{
    const QStringView block = QStringView(text).mid(start, length);
    FontFace face;
    std::optional<QStringView> source;
    for (const QStringView declaration : splitOutside(block, u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = trimmedSpace(declaration.left(colon)).toString().toLower();
        QStringView value = declaration.mid(colon + 1);
        while (!value.isEmpty() && isSpaceTabOrLineFeed(value[0]))
            value = value.mid(1);
        if (name == u"font-family") {
            face.m_family = trimmed(value, isFamilyTrim).toString().toLower();
        } else if (name == u"font-weight") {
            std::vector<QStringView> pieces;
            for (const QStringView piece : value.split(u' ', Qt::SkipEmptyParts))
                pieces.push_back(piece);
            if (pieces.empty())
                continue;
            const std::optional<int> lo = weightNumber(pieces.front());
            const std::optional<int> hi = weightNumber(pieces.back());
            // One number serves as both ends, so 700 gives 700 to 700, while 100 900 gives a
            // range. A reversed or out-of-range pair leaves the earlier weights in place.
            if (lo && hi && *lo >= 1 && *lo <= 1000 && *lo <= *hi && *hi <= 1000) {
                face.m_minWeight = *lo;
                face.m_maxWeight = *hi;
            }
        } else if (name == u"font-style") {
            face.m_italic = value.startsWith(u"italic") || value.startsWith(u"oblique");
        } else if (name == u"src") {
            // A later src replaces an earlier one even if none of its entries is acceptable; the
            // block then describes no face.
            source.reset();
            for (const QStringView entry : splitOutside(value, u',')) {
                if ((source = dataAddress(entry)))
                    break;
            }
        }
    }
    if (face.m_family.isEmpty() || !source)
        return std::nullopt;
    face.m_text = text;
    // The views still point into `text`, so the pointer difference is an offset into the whole
    // string, not into the block. The copy in m_text shares that storage, which keeps the offset
    // valid.
    face.m_sourceStart = source->data() - text.constData();
    face.m_sourceLength = source->size();
    return face;
}

std::optional<QByteArray> FontFace::decodedSource() const
{
    const QStringView uri = source();
    const qsizetype comma = uri.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    if (!uri.left(comma).endsWith(u";base64", Qt::CaseInsensitive) || utf8Length(uri, maxSourceBytes) > maxSourceBytes)
        return std::nullopt;
    // Line breaks and spaces inside the payload are skipped; what is left
    // must be whole, padded Base64.
    QByteArray payload;
    payload.reserve(uri.size() - comma);
    for (const QChar c : uri.mid(comma + 1))
        if (isBase64Character(c))
            payload.append(char(c.unicode()));
    // Padding may stand only at the end: AB== passes, while A=== fails because an equals sign
    // remains once two are cut off. An empty payload passes and decodes to no bytes.
    const qsizetype padding = payload.endsWith("==") ? 2 : payload.endsWith('=') ? 1 : 0;
    if (payload.size() % 4 != 0 || payload.left(payload.size() - padding).contains('='))
        return std::nullopt;
    return QByteArray::fromBase64(payload);
}

}  // namespace verrin
