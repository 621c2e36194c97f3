#include "Verrin/editing/PageLinks.h"

#include "Verrin/loading/Origin.h"
#include "base/UnicodeText.h"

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
    for (const QStringView segment : path.split(u'/', Qt::SkipEmptyParts))
        segments.append(QByteArray::fromPercentEncoding(segment.toUtf8()));
    return segments;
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
    titles.append(title);
    QString stem = pageSlug(title);
    if (stem.isEmpty())
        stem = u"page"_qs;
    return u'[' + escapedLinkText(title) + u"]("_qs + stem + u".md)"_qs;
}

QString pageSlug(QStringView title)
{
    const QString folded = foldedForMatching(normalizedNFKC(title));
    QString slug;
    for (qsizetype i = 0; i < folded.size();) {
        const char32_t scalar = scalarAt(folded, i);
        i += scalar > 0xFFFF ? 2 : 1;
        if (scalar < 0x80 && (isASCIIAlpha(scalar) || isASCIIDigit(scalar)))
            slug += QChar(char16_t(scalar));
        else if (!slug.endsWith(u'-'))
            slug += u'-';
    }
    const QString trimmed = trimmedDashes(slug);
    return trimmedDashes(QStringView(trimmed).first(std::min(trimmed.size(), maxSlugLength))).toLower();
}

QString relativeLink(const URL& page, const URL& target)
{
    if (originKey(page) != originKey(target))
        return target.toString();
    const bool pageIsFolder = page.path.endsWith(u'/');
    QList<QByteArray> base = decodedSegments(page.path);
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
    return link.isEmpty() ? u"./"_qs : link;
}

std::optional<QString> appendingLinkItem(const QString& title, const QString& link, const QString& source)
{
    if (source.contains(u"]("_qs + link + u')'))
        return std::nullopt;
    static const QRegularExpression trailingSpace(uR"(\s+$)"_qs);
    QString trimmed = source;
    trimmed.remove(trailingSpace);
    const QStringList lines = trimmed.split(u'\n', Qt::SkipEmptyParts);
    const QString lastLine = lines.isEmpty() ? QString() : lines.last();
    QString marker = u"- "_qs;
    bool continues = false;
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
    if (trimmed.isEmpty())
        return std::nullopt;
    for (qsizetype from = 0;;) {
        const qsizetype at = source.indexOf(trimmed, from);
        if (at < 0)
            return std::nullopt;
        const qsizetype end = at + trimmed.size();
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
    QRegularExpressionMatchIterator matches = markdownLinkPattern().globalMatch(source);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() > 0 && source[match.capturedStart() - 1] == u'!')
            continue;
        QString text = match.captured(1);
        text.remove(QRegularExpression(uR"([*_~`])"_qs));
        text.replace(u"\\["_qs, u"["_qs).replace(u"\\]"_qs, u"]"_qs);
        if (trimmedSpacesAndTabs(text) != wanted)
            continue;
        QString linked = source;
        linked.replace(match.capturedStart(), match.capturedLength(),
            u'[' + match.captured(1) + u"]("_qs + link + u')');
        return linked;
    }
    return std::nullopt;
}

}  // namespace verrin
