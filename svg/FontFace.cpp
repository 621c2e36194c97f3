/*
 * Reads the text between the braces of an @font-face block into a FontFace. FontFace::parse cuts
 * the block into declarations at semicolons and each declaration at its first colon, then fills
 * the family, weight range, style and source by name. A later declaration replaces an earlier one
 * of the same name, except that a weight it cannot use leaves the range as it was. chooseSource
 * walks the comma-separated entries of a source list in order and settles on the first that passes
 * its tests. Without both a family and a source there is no face.
 */
#include "svg/FontFace.h"

#include "svg/Words.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace verrin::svg {

namespace {

// Splits at `separator` outside quotes and parentheses; the last piece may be
// empty.
std::vector<QStringView> splitOutside(QStringView text, QChar separator)
{
    std::vector<QStringView> pieces;
    qsizetype start = 0;
    for (;;) {
        // Testing the depth keeps "url(data:font/woff2;base64,AAAA)" in one piece, whether the
        // separator is the semicolon between declarations or the comma between sources.
        const qsizetype end =
            findOutsideQuotes(text, start, [separator](QChar c, int depth) { return c == separator && depth == 0; });
        if (end < 0)
            break;
        pieces.push_back(text.sliced(start, end - start));
        start = end + 1;
    }
    pieces.push_back(text.sliced(start));
    return pieces;
}

QStringView skipLeading(QStringView text, QStringView characters)
{
    while (!text.isEmpty() && characters.contains(text.front()))
        text = text.sliced(1);
    return text;
}

// Takes the exact words "bold" and "normal", or digits after an optional sign. The range is left
// to parse: "-5" gives -5 here and is turned down there.
std::optional<int> weight(QStringView piece)
{
    if (piece == u"bold")
        return 700;
    if (piece == u"normal")
        return 400;
    qsizetype i = piece.startsWith(u'+') || piece.startsWith(u'-') ? 1 : 0;
    if (i == piece.size())
        return std::nullopt;
    for (; i < piece.size(); ++i)
        if (piece[i] < u'0' || piece[i] > u'9')
            return std::nullopt;
    bool ok = false;
    // The characters are already known to be digits, so toInt fails here just for a value too
    // large for an int.
    const int value = piece.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The first acceptable entry of a "src" value: a url() of a data: address,
// optionally followed by one of the accepted formats.
std::optional<QString> chooseSource(QStringView value)
{
    static const QStringView formats[] = {u"", u"format(woff2)", u"format(woff)", u"format(truetype)",
                                           u"format(opentype)"};
    for (QStringView entry : splitOutside(value, u',')) {
        entry = trimmedSpace(entry);
        if (!entry.startsWith(u"url(", Qt::CaseInsensitive))
            continue;
        const QStringView inside = trimmedSpace(entry.sliced(4));
        QStringView address;
        QStringView rest;
        if (!inside.isEmpty() && (inside.front() == u'"' || inside.front() == u'\'')) {
            // Looking for the same quote that opened the address lets a parenthesis or the other
            // quote stand inside it.
            const qsizetype close = inside.indexOf(inside.front(), 1);
            if (close < 0)
                continue;
            const qsizetype parenthesis = inside.indexOf(u')', close + 1);
            if (parenthesis < 0)
                continue;
            address = inside.sliced(1, close - 1);
            rest = inside.sliced(parenthesis + 1);
        } else {
            const qsizetype parenthesis = inside.indexOf(u')');
            if (parenthesis < 0)
                continue;
            address = trimmedSpace(inside.first(parenthesis));
            rest = inside.sliced(parenthesis + 1);
        }
        QString format;
        // Quotes, spaces and case are dropped before comparing, so `format( "WOFF2" )` matches as
        // "format(woff2)". Further text after the format makes the entry fail.
        for (QChar c : trimmedSpace(rest).toString().toLower())
            if (c != u'"' && c != u'\'' && !c.isSpace())
                format += c;
        if (std::find(std::begin(formats), std::end(formats), QStringView(format)) == std::end(formats))
            continue;
        if (!address.startsWith(u"data:", Qt::CaseInsensitive))
            continue;
        return address.toString();
    }
    return std::nullopt;
}

}  // namespace

std::optional<FontFace> FontFace::parse(QStringView block)
{
    FontFace face;
    std::optional<QString> source;
    for (QStringView piece : splitOutside(block, u';')) {
        // The first colon ends the name; later ones, as in "src: url(data:...", belong to the
        // value.
        const qsizetype colon = piece.indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = trimmedSpace(piece.first(colon)).toString().toLower();
        const QStringView value = skipLeading(piece.sliced(colon + 1), u" \t\n");
        if (name == u"font-family") {
            face.family = trimmedOf(value, u" \t\n'\"").toString().toLower();
        } else if (name == u"font-weight") {
            std::vector<QStringView> pieces;
            for (QStringView word : value.split(u' ', Qt::SkipEmptyParts))
                pieces.push_back(word);
            if (pieces.empty())
                continue;
            // A single word is both front and back, so "bold" gives 700 to 700 while "300 700"
            // gives 300 to 700.
            const std::optional<int> low = weight(pieces.front());
            const std::optional<int> high = weight(pieces.back());
            if (low && high && *low >= 1 && *low <= 1000 && *low <= *high && *high <= 1000) {
                face.lowestWeight = *low;
                face.highestWeight = *high;
            }
        } else if (name == u"font-style") {
            face.italic = value.startsWith(u"italic") || value.startsWith(u"oblique");
        } else if (name == u"src") {
            // A later "src" replaces the earlier one even when it yields no source, and the block
            // may then end up without a face.
            source = chooseSource(value);
        }
    }
    if (face.family.isEmpty() || !source)
        return std::nullopt;
    face.source = std::move(*source);
    return face;
}

}  // namespace verrin::svg
