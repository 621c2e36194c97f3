/*
 * Turns a title that may hold HTML into one line of inline Markdown. plainTitle cuts the input
 * first, then walks it tag by tag: text between tags goes through collapsedText, which escapes it,
 * while link marks are added directly and so stay markup. Trimming and escaping of the line's
 * start come last, on the whole line.
 */
#include "Verrin/loading/pages/PlainTitle.h"

#include "base/UnicodeText.h"
#include "markdown/HTMLMarkdown.h"

#include <optional>

namespace verrin {

namespace {

// The first `count` scalars of the text.
QStringView leadingScalars(QStringView text, qsizetype count)
{
    qsizetype end = 0;
    // Counting scalars rather than code units keeps a surrogate pair whole at the cut.
    for (qsizetype scalars = 0; end < text.size() && scalars < count; ++scalars)
        end += scalarAt(text, end) > 0xFFFF ? 2 : 1;
    return text.first(end);
}

// Escaped text with each run of white space as one space.
QString collapsedText(QStringView text)
{
    QString result;
    result.reserve(text.size());
    bool inSpace = false;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t scalar = scalarAt(text, i);
        const qsizetype length = scalar > 0xFFFF ? 2 : 1;
        if (isWhiteSpace(scalar)) {
            if (!inSpace)
                result += u' ';
            inSpace = true;
        } else {
            result += text.sliced(i, length);
            inSpace = false;
        }
        i += length;
    }
    return HTMLMarkdown::escapeMarkdown(result);
}

QStringView trimmedSpacesAndTabs(QStringView text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

}  // namespace

QString plainTitle(QStringView text, TitleLinks links)
{
    const QStringView source = leadingScalars(text, maxPlainTitleLength);
    QString result;
    // Holds a value exactly while a "[" has been written and its "](" is still owed.
    std::optional<QString> openHref;
    const auto closeLink = [&] {
        result += QStringLiteral("](") + HTMLMarkdown::angleLinkDestination(*openHref) + u')';
        openHref.reset();
    };
    qsizetype position = 0;
    while (const std::optional<HTMLMarkdown::Tag> tag = HTMLMarkdown::nextTag(source, position)) {
        result += collapsedText(source.sliced(position, tag->start - position));
        position = tag->end;
        if (links == TitleLinks::drop || tag->name != u"a")
            continue;
        if (tag->closing) {
            // A closing tag with no open link adds nothing, and an "a" inside an open link is
            // ignored, so links never nest.
            if (openHref)
                closeLink();
        } else if (!openHref) {
            openHref = HTMLMarkdown::attributeValue(u"href", tag->attributes);
            if (openHref)
                result += u'[';
        }
    }
    result += collapsedText(source.sliced(position));
    // A link left open, perhaps by the cut, is closed here to keep the brackets paired.
    if (openHref)
        closeLink();
    return HTMLMarkdown::escapeBlockStart(trimmedSpacesAndTabs(result).toString());
}

}  // namespace verrin
