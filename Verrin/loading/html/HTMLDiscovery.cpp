/*
 * Searches an HTML head and a "Link" header for a page's title, icons, language versions and
 * declared Markdown or feed address. The HTML searches walk the opening tags of what htmlHead()
 * returns, and the header searches walk the parsed entries. Each address found is resolved against
 * the base and then filtered according to its use: alternates need a web scheme and a host, icons
 * must be on the same site, and language versions take whatever resolves. The functions share no
 * state, so they can be called in any order.
 */
#include "Verrin/loading/html/HTMLDiscovery.h"

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/html/HTMLHead.h"
#include "Verrin/loading/html/HTMLText.h"
#include "Verrin/loading/html/LinkHeader.h"
#include "Verrin/loading/pages/ContentTypes.h"
#include "markdown/HTMLMarkdown.h"

#include <initializer_list>
#include <limits>

namespace verrin {

namespace {

// Only "http" and "https" addresses are requested in place of a page.
std::optional<URL> webAddress(QStringView text, const URL& base)
{
    const auto url = resolveLink(text, base);
    if (!url || !url->host || url->host->isEmpty())
        return std::nullopt;
    if (!url->hasScheme(u"http") && !url->hasScheme(u"https"))
        return std::nullopt;
    return url;
}

bool hasTypePrefix(const QString& type, std::initializer_list<QStringView> prefixes)
{
    // The comparison is case-sensitive and the prefixes are lower case, so the type must be too.
    // Matching a prefix lets "text/markdown; charset=utf-8" through.
    for (QStringView prefix : prefixes)
        if (type.startsWith(prefix))
            return true;
    return false;
}

// The first alternate of one of the types, header first, then the head's link
// elements; the first match decides even when it does not resolve.
std::optional<URL> declaredAlternate(const std::optional<QString>& linkHeader, QStringView html, const URL& base,
                                     std::initializer_list<QStringView> typePrefixes)
{
    for (const LinkHeaderEntry& entry : linkHeaderEntries(linkHeader)) {
        if (!hasRelToken(relTokens(entry.parameter(QStringLiteral("rel"))), u"alternate"))
            continue;
        const auto type = mediaType(entry.parameter(QStringLiteral("type")));
        if (type && hasTypePrefix(*type, typePrefixes))
            return webAddress(entry.target, base);
    }
    // Reached only when no header entry had both the relation and the type, so a matching header
    // entry with a bad address still keeps the head from being searched.
    for (const HTMLTagText& tag : openingTags(htmlHead(html), {u"link"})) {
        const QHash<QString, QString> attributes = htmlAttributes(tag.text);
        if (!hasRelToken(relTokens(htmlAttribute(attributes, QStringLiteral("rel"))), u"alternate"))
            continue;
        if (!hasTypePrefix(attributes.value(QStringLiteral("type")).toLower(), typePrefixes))
            continue;
        const auto href = htmlAttribute(attributes, QStringLiteral("href"));
        // An element without an address does not count as the first match; one whose address fails
        // to resolve does, and ends the search.
        if (!href)
            continue;
        return webAddress(trimmedBlanks(decodeEntities(*href), LineEnds::trimmed), base);
    }
    return std::nullopt;
}

// An icon's address: on the page's own site and no SVG picture.
std::optional<URL> iconAddress(const std::optional<QString>& value, const URL& base)
{
    if (!value)
        return std::nullopt;
    const auto url = resolveLink(trimmedBlanks(*value, LineEnds::kept), base);
    // Checked on the resolved address, so relative links are judged by where they really lead.
    if (!url || pathExtension(*url) == u"svg" || !sameSite(base, *url))
        return std::nullopt;
    return url;
}

// The number that the leading digits of a "sizes" value make ("180x180" is
// 180); 0 without digits or for a number too large.
int iconSize(const std::optional<QString>& sizes)
{
    if (!sizes)
        return 0;
    const QStringView text = trimmedBlanks(*sizes, LineEnds::kept);
    qint64 size = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        size = size * 10 + (c.unicode() - u'0');
        // Testing after each digit keeps the 64-bit product far from overflow: 2147483647 is
        // accepted, while 2147483648 gives 0.
        if (size > std::numeric_limits<int>::max())
            return 0;
    }
    return int(size);
}

}  // namespace

std::optional<QString> htmlTitle(QStringView html)
{
    const QStringView head = htmlHead(html);
    for (const HTMLTagText& tag : openingTags(head, {u"title"})) {
        const qsizetype textEnd = head.indexOf(u'<', tag.end);
        // With no "<" left, no later title element can follow either, so the search ends.
        if (textEnd < 0)
            return std::nullopt;
        const auto closing = HTMLMarkdown::nextTag(head, textEnd);
        // The first "<" after the opening tag must itself begin the closing title tag. For a text
        // like "a < b" it does not, and the next title element is tried.
        if (!closing || closing->start != textEnd || !closing->closing || closing->name != u"title")
            continue;
        const QString title = cleanTitle(head.sliced(tag.end, textEnd - tag.end).toString());
        // A title that is empty after cleaning ends the search; later ones are not tried.
        if (title.isEmpty())
            return std::nullopt;
        return title;
    }
    return std::nullopt;
}

IconLinks iconLinks(QStringView html, const URL& base)
{
    IconLinks links;
    // Starts below the 0 that iconSize() gives for a missing size, so an icon without sizes can
    // still be chosen. Only a strictly larger size replaces it: of none, "32x32" and another
    // "32x32", the second wins.
    int bestTouch = -1;
    int bestIcon = -1;
    for (const HTMLTagText& tag : openingTags(htmlHead(html), {u"link", u"meta"})) {
        const QHash<QString, QString> attributes = htmlAttributes(tag.text);
        if (tag.name == u"meta") {
            if (!links.tile && attributes.value(QStringLiteral("name")).toLower() == u"msapplication-tileimage")
                links.tile = iconAddress(htmlAttribute(attributes, QStringLiteral("content")), base);
            continue;
        }
        const auto rel = htmlAttribute(attributes, QStringLiteral("rel"));
        if (!rel)
            continue;
        const auto address = iconAddress(htmlAttribute(attributes, QStringLiteral("href")), base);
        // The type catches SVG icons whose path does not end in that extension.
        if (!address || attributes.value(QStringLiteral("type")).toLower().contains(u"svg"))
            continue;
        const std::vector<QString> tokens = relTokens(rel);
        const int size = iconSize(htmlAttribute(attributes, QStringLiteral("sizes")));
        // The order of these branches matters. A link that is both a touch icon and a plain one
        // counts as touch, and "shortcut icon" is taken out before it can compete on size with the
        // plain icons.
        if (hasRelToken(tokens, u"apple-touch-icon") || hasRelToken(tokens, u"apple-touch-icon-precomposed")) {
            if (size > bestTouch) {
                links.touch = address;
                bestTouch = size;
            }
        } else if (hasRelToken(tokens, u"icon") && hasRelToken(tokens, u"shortcut")) {
            if (!links.shortcut)
                links.shortcut = address;
        } else if (hasRelToken(tokens, u"icon") && size > bestIcon) {
            links.icon = address;
            bestIcon = size;
        }
    }
    return links;
}

QList<LanguageVariant> languageVariants(const std::optional<QString>& linkHeader, const URL& base)
{
    QList<LanguageVariant> variants;
    for (const LinkHeaderEntry& entry : linkHeaderEntries(linkHeader)) {
        const QString language = entry.parameters.value(QStringLiteral("hreflang"));
        if (language.isEmpty() || !hasRelToken(relTokens(entry.parameter(QStringLiteral("rel"))), u"alternate"))
            continue;
        // An entry that does not resolve is skipped and the rest are still read, unlike in
        // declaredAlternate(). Repeated languages are all kept.
        if (const auto url = resolveLink(entry.target, base))
            variants.append(LanguageVariant{language, *url});
    }
    return variants;
}

std::optional<URL> markdownAlternate(const std::optional<QString>& linkHeader, QStringView html, const URL& base)
{
    return declaredAlternate(linkHeader, html, base, {u"text/markdown"});
}

std::optional<URL> siteFeedLink(const std::optional<QString>& linkHeader, QStringView html, const URL& base)
{
    // Neither format has precedence: within the header or the head, whichever comes first is
    // taken.
    return declaredAlternate(linkHeader, html, base, {u"application/rss+xml", u"application/atom+xml"});
}

}  // namespace verrin
