/*
 * Picks an outline's address and label from its attributes and turns marked-up text into one clean
 * line.
 */
#include "Verrin/loading/outlines/OutlineFields.h"

#include "base/UnicodeText.h"
#include "markdown/HTMLMarkdown.h"

#include <QRegularExpression>

namespace verrin {

std::optional<QString> outlineLink(const OPML::Outline& outline)
{
    // The first key present decides alone, in this order: an empty "url" gives none even when
    // "htmlUrl" has an address.
    for (const QString& key : {QStringLiteral("url"), QStringLiteral("htmlUrl"), QStringLiteral("xmlUrl")}) {
        const auto found = outline.attributes.constFind(key);
        if (found == outline.attributes.cend())
            continue;
        const QStringView link = trimmedWhiteSpace(*found);
        if (link.isEmpty())
            return std::nullopt;
        return link.toString();
    }
    return std::nullopt;
}

QString outlineText(const OPML::Outline& outline)
{
    // A "text" that is present but empty still wins over "title".
    const auto text = outline.attributes.constFind(QStringLiteral("text"));
    if (text != outline.attributes.cend())
        return *text;
    return outline.attributes.value(QStringLiteral("title"));
}

QString cleanOutlineText(const QString& value)
{
    QStringView kept = value;
    // A character has at least one code unit, so a size within the bound needs no counting. Longer
    // text is cut at the end of a whole character.
    if (value.size() > maxCleanedCharacters) {
        Characters characters(value);
        Character character;
        for (qsizetype count = 0; count < maxCleanedCharacters && characters.next(character); ++count)
            kept = QStringView(value).first(character.start + character.length);
    }
    // Unicode's white space, no-break and em spaces included, as well as ASCII's.
    static const QRegularExpression whiteSpace(
        QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Tags go before references are decoded, so an escaped "&lt;b&gt;" is not taken for a tag.
    // White space is joined last to include spaces that were written as references.
    QString text = HTMLMarkdown::decodeCharacterReferences(HTMLMarkdown::stripTags(kept));
    text.replace(whiteSpace, QStringLiteral(" "));
    return trimmedWhiteSpace(text).toString();
}

}  // namespace verrin
