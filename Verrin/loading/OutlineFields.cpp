/*
 * Reads an outline's link and label by trying attributes in a fixed order, where the first one
 * present decides.
 */
#include "Verrin/loading/OutlineFields.h"

#include "base/UnicodeText.h"

namespace verrin {

std::optional<QString> outlineLink(const OPML::Outline& outline)
{
    for (const QString& key : {QStringLiteral("url"), QStringLiteral("htmlUrl"), QStringLiteral("xmlUrl")}) {
        const auto found = outline.attributes.constFind(key);
        if (found == outline.attributes.cend())
            continue;
        const QStringView link = trimmedWhiteSpace(*found);
        // A blank attribute ends the search: a blank url gives no link even beside a filled
        // htmlUrl.
        if (link.isEmpty())
            return std::nullopt;
        return link.toString();
    }
    return std::nullopt;
}

QString outlineText(const OPML::Outline& outline)
{
    const auto text = outline.attributes.constFind(QStringLiteral("text"));
    // An empty text attribute still wins over title.
    if (text != outline.attributes.cend())
        return *text;
    return outline.attributes.value(QStringLiteral("title"));
}

}  // namespace verrin
