/*
 * Makes and changes links in Markdown source by working on the text itself, without a parsed
 * document. The editing functions find one place by words or by pattern, change a copy and return
 * it whole, or return none when there is nothing to do. Where a title or plain words become a
 * link's text they go through escapedLinkText; where a link exists already, its text is reused as
 * written because its escapes are in place. Relative addresses are worked out on decoded path
 * segments and encoded again when written.
 */
#include "Verrin/editing/PageLinks.h"

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/addresses/WebAddress.h"
#include "base/UnicodeText.h"

#include <functional>

namespace verrin {

namespace {

// A slug this long names a page well enough; a title may be far longer.
constexpr qsizetype maxSlugLength = 60;

QString trimmedSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(start, end - start).toString();
}

QString trimmedDashes(QStringView text)
{
    while (text.startsWith(u'-'))
        text = text.sliced(1);
    while (text.endsWith(u'-'))
        text.chop(1);
    return text.toString();
}

// The path segments of an address, decoded to bytes for comparison.
QList<QByteArray> decodedSegments(QStringView path)
{
    QList<QByteArray> segments;
    // Decoding makes different spellings of a segment equal, such as "%7Eann" and "~ann", so
    // relativeLink finds the whole common part.
    for (const QStringView segment : path.split(u'/', Qt::SkipEmptyParts))
        segments.append(QByteArray::fromPercentEncoding(segment.toUtf8()));
    return segments;
}

// A link's text as the reader sees it: emphasis marks and the escapes of
// brackets taken out, white space trimmed.
QString readLinkText(QStringView written)
{
    // "**Read** \[me\]" becomes "Read [me]", which is what a reader would select on the page.
    static const QRegularExpression emphasis(uR"([*_~`])"_qs);
    QString text = written.toString();
    text.remove(emphasis);
    text.replace(u"\\["_qs, u"["_qs).replace(u"\\]"_qs, u"]"_qs);
    return trimmedWhiteSpace(text).toString();
}

// The first inline link of `source` that is no picture and that `accepts`.
std::optional<QRegularExpressionMatch> firstLink(
    const QString& source, const std::function<bool(const QRegularExpressionMatch&)>& accepts)
{
    QRegularExpressionMatchIterator matches = markdownLinkPattern().globalMatch(source);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // The pattern matches from "[" on, so a picture shows only by the "!" just before the
        // match. The first test keeps a match at position 0 from looking before the text.
        if (match.capturedStart() > 0 && source[match.capturedStart() - 1] == u'!')
            continue;
        if (accepts(match))
            return match;
    }
    return std::nullopt;
}

}  // namespace

const QRegularExpression& wikiLinkPattern()
{
    static const QRegularExpression pattern(uR"(\[\[([^\[\]\n]{1,120})\]\])"_qs);
    return pattern;
}

const QRegularExpression& markdownLinkPattern()
{
    static const QRegularExpression pattern(uR"(\[((?:[^\[\]\n]|\[[^\]\n]*\])*)\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\))"_qs);
    return pattern;
}

QString escapedLinkText(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'[' || c == u']')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QString wikiLinkReplacement(const QRegularExpressionMatch& match, QStringList& titles)
{
    const QString title = trimmedSpacesAndTabs(match.capturedView(1));
    // Titles are added in the order of the calls, duplicates included.
    titles.append(title);
    QString stem = pageSlug(title);
    if (stem.isEmpty())
        stem = u"page"_qs;
    return u'[' + escapedLinkText(title) + u"]("_qs + stem + u".md)"_qs;
}

QString pageSlug(QStringView title)
{
    // "Café & Bar!" folds to "cafe & bar!", then becomes "cafe-bar-" as each run of other
    // characters adds one dash, and ends as "cafe-bar".
    const QString folded = foldedForMatching(normalizedNFKC(title));
    QString slug;
    for (qsizetype i = 0; i < folded.size();) {
        const char32_t scalar = scalarAt(folded, i);
        // A character above 0xFFFF takes two UTF-16 units; stepping by one would read its second
        // half as another character.
        i += scalar > 0xFFFF ? 2 : 1;
        if (scalar < 0x80 && (isASCIIAlpha(scalar) || isASCIIDigit(scalar)))
            slug += QChar(char16_t(scalar));
        else if (!slug.endsWith(u'-'))
            slug += u'-';
    }
    const QString trimmed = trimmedDashes(slug);
    // The cut at 60 can fall right after a dash, so the ends are trimmed again: a dash in the
    // sixtieth place leaves 59 characters.
    return trimmedDashes(QStringView(trimmed).first(std::min(trimmed.size(), maxSlugLength))).toLower();
}

QString relativeLink(const URL& page, const URL& target)
{
    if (originKey(page) != originKey(target))
        return target.toString();
    const bool pageIsFolder = page.path.endsWith(u'/');
    QList<QByteArray> base = decodedSegments(page.path);
    // Links resolve against the folder of the page, so the page's own file name is left out. From
    // "/docs/a/x.md" to "/docs/b/y.md" the common part is "docs", one ".." leaves "a", and the
    // link is "../b/y.md".
    if (!pageIsFolder && !base.isEmpty())
        base.removeLast();
    const QList<QByteArray> path = decodedSegments(target.path);
    qsizetype common = 0;
    while (common < base.size() && common < path.size() && base[common] == path[common])
        ++common;
    QStringList parts;
    for (qsizetype i = common; i < base.size(); ++i)
        parts.append(u".."_qs);
    for (qsizetype i = common; i < path.size(); ++i)
        parts.append(percentEncodedSegment(path[i]));
    QString link = parts.join(u'/');
    if (target.path.endsWith(u'/') && !link.isEmpty() && !link.endsWith(u'/'))
        link += u'/';
    // An empty link would mean the page itself, not the folder it is in.
    return link.isEmpty() ? u"./"_qs : link;
}

QString linkDestination(const URL& target, const URL& page)
{
    // The arguments are the other way round from relativeLink, and since both are URLs a swap
    // compiles. Returning here also keeps the query and fragment from being added to a whole
    // address below.
    if (originKey(target) != originKey(page))
        return target.toString();
    QString destination = relativeLink(page, target);
    if (target.query)
        destination += u'?' + *target.query;
    if (target.fragment)
        destination += u'#' + *target.fragment;
    return destination;
}

std::optional<QString> appendingLinkItem(const QString& title, const QString& link, const QString& source)
{
    // The closing parenthesis makes the destination match to its end: "](a.md#top)" does not count
    // as a link to "a.md".
    if (source.contains(u"]("_qs + link + u')'))
        return std::nullopt;
    static const QRegularExpression trailingSpace(uR"(\s+$)"_qs);
    QString trimmed = source;
    trimmed.remove(trailingSpace);
    const QStringList lines = trimmed.split(u'\n', Qt::SkipEmptyParts);
    const QString lastLine = lines.isEmpty() ? QString() : lines.last();
    QString marker = u"- "_qs;
    bool continues = false;
    // The marker of the last line is taken over because a different one would start a new list in
    // Markdown. "* One" with title "Two" and link "two.md" becomes "* One", then "* [Two](two.md)"
    // on the next line. An indented last line does not match and gets a new list after a blank
    // line.
    for (const QStringView listMarker : {u"- ", u"* ", u"+ "}) {
        if (lastLine.startsWith(listMarker)) {
            marker = listMarker.toString();
            continues = true;
            break;
        }
    }
    const QString item = marker + u'[' + escapedLinkText(title) + u"]("_qs + link + u')';
    QString separator;
    if (continues)
        separator = u"\n"_qs;
    else if (!trimmed.isEmpty())
        separator = u"\n\n"_qs;
    return trimmed + separator + item + u'\n';
}

std::optional<QString> linkWords(QStringView words, const QString& source, const QString& link)
{
    const QStringView trimmed = trimmedWhiteSpace(words);
    // Empty words would be found at position 0 of any source.
    if (trimmed.isEmpty())
        return std::nullopt;
    for (qsizetype from = 0;;) {
        const qsizetype at = source.indexOf(trimmed, from);
        if (at < 0)
            return std::nullopt;
        const qsizetype end = at + trimmed.size();
        // Either side is enough, since the words may be only the start or the end of a link's
        // text. For "news" in "[Big news](n.md) and news", the first hit is followed by "](" and
        // passed over, and the second becomes the link.
        const bool isLinkText = (at > 0 && source[at - 1] == u'[') || QStringView(source).sliced(end).startsWith(u"](");
        if (!isLinkText) {
            QString linked = source;
            linked.replace(at, trimmed.size(), u'[' + escapedLinkText(trimmed) + u"]("_qs + link + u')');
            return linked;
        }
        from = end;
    }
}

std::optional<QString> linkWordsIgnoringEmphasis(QStringView words, const QString& source, const QString& link)
{
    const QString wanted = trimmedWhiteSpace(words).toString();
    const auto match = firstLink(source, [&](const QRegularExpressionMatch& found) {
        return readLinkText(found.capturedView(1)) == wanted;
    });
    if (!match)
        return std::nullopt;
    QString linked = source;
    // The whole old link is replaced, with any title it had, but its text stays as written: for
    // "Read me", "[**Read** me](old.md)" keeps its emphasis and changes only where it points.
    linked.replace(match->capturedStart(), match->capturedLength(), u'[' + match->captured(1) + u"]("_qs + link + u')');
    return linked;
}

std::optional<QString> unlinkingWords(QStringView words, const URL& link, const QString& source, const URL& page)
{
    const QString wanted = trimmedWhiteSpace(words).toString();
    const auto match = firstLink(source, [&](const QRegularExpressionMatch& found) {
        // The destination is resolved first, so a relative link matches the full address. It also
        // chooses between links that read the same but lead to different pages.
        return readLinkText(found.capturedView(1)) == wanted && resolveLink(found.capturedView(2), page) == link;
    });
    if (!match)
        return std::nullopt;
    QString unlinked = source;
    unlinked.replace(match->capturedStart(), match->capturedLength(), match->captured(1));
    return unlinked;
}

}  // namespace verrin
