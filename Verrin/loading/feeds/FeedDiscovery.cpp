/*
 * Finds feed addresses from what a page declares or, failing that, from hints about its platform.
 * pageFeeds() asks alternateLinks() first, and only an empty answer leads to guessFeeds(), which
 * tries the platform rules, then the slug platform, then profile pages. knownFeedURL() stands
 * apart: it needs only the page's address and no HTML. Guesses are put together as text and
 * parsed, not fetched, so a guessed address need not exist.
 */
#include "Verrin/loading/feeds/FeedDiscovery.h"

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/html/HTMLHead.h"
#include "Verrin/loading/html/HTMLText.h"
#include "Verrin/loading/html/LinkHeader.h"
#include "Verrin/loading/pages/ContentTypes.h"

#include <algorithm>
#include <array>

namespace verrin {

namespace {

using namespace FeedHosts;

// A declared link before its address is resolved. The last three fields form the sort key, and
// position differs for each link, so the order is fixed although std::sort is not stable.
struct FeedLink {
    QString href;
    std::optional<QString> title;
    bool fromPage = false;
    int rank = 4;
    qsizetype position = 0;
};

// The order matters: feedRank() returns the index in this array, so moving an entry changes which
// feed is listed first.
constexpr std::array<QStringView, 4> feedMediaTypes{
    u"application/feed+json", u"application/atom+xml", u"application/rss+xml", u"application/rdf+xml"};

// A link with rel "alternate" needs a feed media type, because alternates also name things such as
// translations. With rel "feed" the type may be missing, but a type that is present must still be
// in the list.
bool isFeedLink(const std::vector<QString>& tokens, const std::optional<QString>& type)
{
    if (!hasRelToken(tokens, u"alternate") && !hasRelToken(tokens, u"feed"))
        return false;
    if (type)
        return std::find(feedMediaTypes.begin(), feedMediaTypes.end(), QStringView(*type)) != feedMediaTypes.end();
    return hasRelToken(tokens, u"feed");
}

bool isWebAddress(const URL& url)
{
    const QString scheme = url.scheme.value_or(QString()).toLower();
    return (scheme == u"http" || scheme == u"https") && url.host && !url.host->isEmpty();
}

QString siteOf(const QString& host) { return host.startsWith(u"www.") ? host.sliced(4) : host; }

// True only for a real subdomain: for "substack.com", the host "a.substack.com" passes, while
// "substack.com" itself and "notsubstack.com" do not. The size test comes first because it keeps
// the index of the dot within the host.
bool endsWithDomain(QStringView host, QStringView domain)
{
    return host.size() > domain.size() && host.endsWith(domain) && host[host.size() - domain.size() - 1] == u'.';
}

bool isSlugCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'-';
}

// The longest run of slug characters starting at `from`, which must not lie past the end of the
// text. The result is a view into `text` and is empty when the first character does not fit.
QStringView slugAt(QStringView text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && isSlugCharacter(text[end]))
        ++end;
    return text.sliced(from, end - from);
}

// The pieces of an address text put together.
QString joined(std::initializer_list<QStringView> pieces)
{
    QString text;
    for (QStringView piece : pieces)
        text += piece;
    return text;
}

std::optional<URL> parsedAddress(const QString& text) { return URL::parse(text); }

QList<URL> oneAddress(const QString& text)
{
    if (const auto url = parsedAddress(text))
        return {*url};
    return {};
}

// What a page says about itself in its head.
struct PageFacts {
    std::optional<QString> generator;
    std::optional<URL> openGraphURL;
    std::optional<URL> canonicalURL;
    bool hasIconLink = false;
};

// Reads the facts from the head in one pass, the first usable tag winning for each. A canonical or
// "og:url" address that resolveLink() refuses leaves its field unset, so a later tag can still
// fill it.
PageFacts pageFacts(QStringView html, const URL& page)
{
    PageFacts facts;
    for (const HTMLTagText& tag : openingTags(htmlHead(html), {u"meta", u"link"})) {
        const QHash<QString, QString> attributes = htmlAttributes(tag.text);
        if (tag.name == u"meta") {
            const auto content = htmlAttribute(attributes, QStringLiteral("content"));
            const std::optional<QString> decoded = content ? std::optional(decodeEntities(*content)) : std::nullopt;
            if (decoded && !facts.generator &&
                attributes.value(QStringLiteral("name")).toLower() == u"generator")
                facts.generator = decoded;
            if (decoded && !facts.openGraphURL &&
                attributes.value(QStringLiteral("property")).toLower() == u"og:url")
                facts.openGraphURL = resolveLink(*decoded, page);
            continue;
        }
        const std::vector<QString> tokens = relTokens(htmlAttribute(attributes, QStringLiteral("rel")));
        const auto href = htmlAttribute(attributes, QStringLiteral("href"));
        if (hasRelToken(tokens, u"canonical") && !facts.canonicalURL && href)
            facts.canonicalURL = resolveLink(trimmedBlanks(decodeEntities(*href), LineEnds::kept), page);
        if (hasRelToken(tokens, u"icon") ||
            std::any_of(tokens.begin(), tokens.end(), [](const QString& t) { return t.startsWith(u"apple-touch-icon"); }))
            facts.hasIconLink = true;
    }
    return facts;
}

// Has three outcomes: addresses, an empty list that ends all guessing, and none, which lets
// guessFeeds() go on to its other rules. The tests run from top to bottom, so a "ghost" generator
// on a newsletter subdomain gives "/rss/" and not "/feed". The generator must already be in lower
// case.
std::optional<QList<URL>> platformGuess(const QString& site, const QString& generator, const QString& origin)
{
    const auto guess = [&](QStringView path) -> std::optional<QList<URL>> {
        const QList<URL> addresses = oneAddress(joined({origin, path}));
        // An address that does not parse becomes none, since an empty list would claim that the
        // platform has no feeds.
        if (addresses.isEmpty())
            return std::nullopt;
        return addresses;
    };
    if (std::find(std::begin(shortPostHosts), std::end(shortPostHosts), QStringView(site)) != std::end(shortPostHosts))
        return QList<URL>();
    if (generator.contains(u"ghost"))
        return guess(u"/rss/");
    if (generator.contains(u"bear") || endsWithDomain(site, minimalBlogDomain))
        return guess(u"/feed/");
    if (endsWithDomain(site, plainBlogDomain))
        return guess(u"/rss/");
    if (endsWithDomain(site, newsletterDomain))
        return guess(u"/feed");
    if (generator.contains(u"wordpress"))
        return guess(u"/feed/");
    if (generator.contains(u"hugo"))
        return guess(u"/index.xml");
    if (generator.contains(u"jekyll"))
        return guess(u"/feed.xml");
    return std::nullopt;
}

// The slug of a blog at the slug platform named in `text`, or empty.
QStringView slugInAddressText(QStringView text)
{
    for (qsizetype at = text.indexOf(u"/@"); at >= 0; at = text.indexOf(u"/@", at + 1)) {
        const QStringView before = text.first(at);
        if (!before.endsWith(slugBlogHost) && !before.endsWith(slugBlogAltDomain))
            continue;
        if (const QStringView slug = slugAt(text, at + 2); !slug.isEmpty())
            return slug;
    }
    return {};
}

// The "/@name" of a path that is only that (with an optional trailing "/").
std::optional<QStringView> profileName(QStringView path)
{
    if (!path.startsWith(u"/@"))
        return std::nullopt;
    // The result leaves out the "/@": both "/@name" and "/@name/" give "name", while "/@name/1"
    // gives none because of the inner slash.
    QStringView name = path.sliced(2);
    if (name.endsWith(u'/'))
        name.chop(1);
    if (name.isEmpty() || name.contains(u'/'))
        return std::nullopt;
    return name;
}

// Accepts 2 to 30 characters: lower-case ASCII letters, digits and hyphens, with no hyphen in
// front. Capital letters are refused, not folded.
bool isQuilletName(QStringView name)
{
    if (name.size() < 2 || name.size() > 30)
        return false;
    const auto allowed = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); };
    if (!allowed(name[0]))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [&](QChar c) { return allowed(c) || c == u'-'; });
}

// One path segment after `prefix` that makes up the rest of `path`.
std::optional<QStringView> soleSegmentAfter(QStringView path, QStringView prefix)
{
    if (!path.startsWith(prefix))
        return std::nullopt;
    const QStringView rest = path.sliced(prefix.size());
    // With the prefix "/profile/", the path "/profile/abc" gives "abc", while "/profile/" and
    // "/profile/abc/post" give none.
    if (rest.isEmpty() || rest.contains(u'/'))
        return std::nullopt;
    return rest;
}

// Expects `path` without trailing slashes, so an empty path is the front page. Each platform
// branch ends in its own return, which keeps an unsuitable page there from reaching the general
// profile rule at the end.
std::optional<QString> knownFeedText(const QString& host, const QString& site, QStringView path, const QString& origin)
{
    const bool quillet = host == quilletHost || endsWithDomain(host, quilletHost);
    if (quillet) {
        if (const auto name = soleSegmentAfter(path, u"/@"); name && isQuilletName(*name))
            return joined({origin, u"/@", *name, u"/feed.json"});
        if (endsWithDomain(host, quilletHost) && path.isEmpty())
            return joined({origin, u"/feed.json"});
        return std::nullopt;
    }
    if (std::find(std::begin(shortPostHosts), std::end(shortPostHosts), QStringView(site)) != std::end(shortPostHosts))
        return std::nullopt;
    if (site == microblogAppHost) {
        if (const auto id = soleSegmentAfter(path, u"/profile/"))
            return joined({u"https://", microblogAppHost, u"/profile/", *id, u"/rss"});
        return std::nullopt;
    }
    if (site == longformHost) {
        const auto segment = soleSegmentAfter(path, u"/");
        // Accepts "@name" or a segment without any "@"; a lone "@" and "a@b" are refused. "/@name"
        // becomes "/feed/@name", and "/feed" itself is kept out so that it is not taken for a
        // name.
        const bool valid = segment && (segment->startsWith(u'@') ? segment->size() > 1 : !segment->contains(u'@'));
        if (valid && *segment != u"feed")
            return joined({u"https://", longformHost, u"/feed/", *segment});
        return std::nullopt;
    }
    if (endsWithDomain(site, longformHost)) {
        if (path.isEmpty())
            return joined({u"https://", host, u"/feed"});
        return std::nullopt;
    }
    if (endsWithDomain(site, newsletterDomain)) {
        if (path.isEmpty() || path == u"/archive")
            return joined({u"https://", host, u"/feed"});
        return std::nullopt;
    }
    const auto profile = soleSegmentAfter(path, u"/@");
    if ((profile && !profile->contains(u'@')) || soleSegmentAfter(path, u"/users/"))
        return joined({origin, path, u".rss"});
    return std::nullopt;
}

}  // namespace

int feedRank(const std::optional<QString>& mediaType)
{
    if (!mediaType)
        return 4;
    const auto found = std::find(feedMediaTypes.begin(), feedMediaTypes.end(), QStringView(*mediaType));
    // The fallback rank 4 equals the number of listed types, so unknown formats sort after all
    // known ones.
    return found == feedMediaTypes.end() ? 4 : int(found - feedMediaTypes.begin());
}

// Gathers links from the header and the head, sorts them, and only then resolves, filters and
// cuts. The limit therefore drops the lowest-placed feeds, and refused or repeated links do not
// use up places.
QList<PageFeed> alternateLinks(const std::optional<QString>& linkHeader, QStringView html, const URL& base)
{
    std::vector<FeedLink> links;
    for (const LinkHeaderEntry& entry : linkHeaderEntries(linkHeader)) {
        const auto type = mediaType(entry.parameter(QStringLiteral("type")));
        if (!isFeedLink(relTokens(entry.parameter(QStringLiteral("rel"))), type))
            continue;
        std::optional<QString> title;
        if (const auto extended = entry.parameter(QStringLiteral("title*")))
            title = decodeExtValue(*extended);
        // The plain title serves only when "title*" gave none.
        if (!title)
            title = entry.parameter(QStringLiteral("title"));
        links.push_back({entry.target, title, false, feedRank(type), qsizetype(links.size())});
    }
    for (const HTMLTagText& tag : openingTags(htmlHead(html), {u"link"})) {
        const QHash<QString, QString> attributes = htmlAttributes(tag.text);
        const auto href = htmlAttribute(attributes, QStringLiteral("href"));
        if (!href)
            continue;
        const auto type = mediaType(htmlAttribute(attributes, QStringLiteral("type")));
        if (!isFeedLink(relTokens(htmlAttribute(attributes, QStringLiteral("rel"))), type))
            continue;
        links.push_back({*href, htmlAttribute(attributes, QStringLiteral("title")), true, feedRank(type),
                         qsizetype(links.size())});
    }
    // False sorts before true, so source outweighs format: an RSS entry from the header (rank 2)
    // comes before a JSON feed from the page (rank 0).
    std::sort(links.begin(), links.end(), [](const FeedLink& a, const FeedLink& b) {
        return std::tie(a.fromPage, a.rank, a.position) < std::tie(b.fromPage, b.rank, b.position);
    });

    QList<PageFeed> feeds;
    for (const FeedLink& link : links) {
        if (feeds.size() >= maxDeclaredFeeds)
            break;
        // Entities are decoded before trimming, so that a blank written as an entity is trimmed as
        // well.
        const QString href = link.href.contains(u'&') ? decodeEntities(link.href) : link.href;
        const auto url = resolveLink(trimmedBlanks(href, LineEnds::trimmed), base);
        if (!url || !isWebAddress(*url))
            continue;
        // Addresses are compared after resolving, so a relative and an absolute form of one
        // address count as the same. The earlier, better placed link keeps its title.
        if (std::any_of(feeds.begin(), feeds.end(), [&](const PageFeed& feed) { return feed.url == *url; }))
            continue;
        std::optional<QString> title = link.title ? std::optional(cleanTitle(*link.title)) : std::nullopt;
        if (title && title->isEmpty())
            title.reset();
        feeds.append(PageFeed{*url, title, std::nullopt});
    }
    return feeds;
}

std::optional<QList<URL>> guessFeeds(QStringView html, const URL& page)
{
    const auto host = lowercasedHost(page);
    if (!host)
        return std::nullopt;
    const QString site = siteOf(*host);
    const PageFacts facts = pageFacts(html, page);
    const QString generator = facts.generator.value_or(QString()).toLower();
    const QString origin = originKey(page);

    // An empty list still counts as a value here, so a platform without feeds returns at once and
    // no later rule can guess for it.
    if (auto guess = platformGuess(site, generator, origin))
        return guess;

    // The address a page gives for itself comes before the one it was loaded from: a blog shown
    // under another host may name its slug platform address only there.
    const URL reference = facts.canonicalURL ? *facts.canonicalURL : facts.openGraphURL ? *facts.openGraphURL : page;
    const QString referenceText = reference.toString();
    QString slug = slugInAddressText(referenceText).toString();
    // Covers a page on the alternative domain whose canonical or "og:url" address points elsewhere
    // and so holds no slug.
    if (slug.isEmpty() && endsWithDomain(site, slugBlogAltDomain) && page.path.startsWith(u"/@"))
        slug = slugAt(page.path, 2).toString();
    if (!slug.isEmpty()) {
        // The order counts, because pageFeeds() uses the first candidate as the feed's address.
        QList<URL> candidates = oneAddress(joined({u"https://", slugBlogHost, u"/@", slug, u"/rss"}));
        candidates += oneAddress(joined({u"https://", slugBlogApiHost, u"/blogs/rss/@", slug}));
        return candidates;
    }

    const auto user = profileName(page.path);
    // The last rule is only for paths that are just a profile name, and a head with an icon link
    // rules it out.
    if (!user || facts.hasIconLink)
        return std::nullopt;
    // The page's address is searched along with the generator, so "mastodon" in the host name is
    // enough when no generator is given.
    const QString said = joined({generator, u" ", page.toString()});
    if (!said.contains(u"mastodon", Qt::CaseInsensitive) && !said.contains(u"activitypub", Qt::CaseInsensitive))
        return std::nullopt;
    const QList<URL> addresses = oneAddress(joined({origin, u"/@", *user, u".rss"}));
    if (addresses.isEmpty())
        return std::nullopt;
    return addresses;
}

QList<PageFeed> pageFeeds(const std::optional<QString>& linkHeader, QStringView html, const URL& page)
{
    if (QList<PageFeed> declared = alternateLinks(linkHeader, html, page); !declared.isEmpty())
        return declared;
    const auto candidates = guessFeeds(html, page);
    if (!candidates || candidates->isEmpty())
        return {};
    // The feed carries the first candidate as its address, while the guess keeps the whole list
    // and the page it came from.
    return {PageFeed{candidates->first(), std::nullopt, PageFeed::Guess{*candidates, page}}};
}

QList<URL> knownFeedURL(const URL& page)
{
    const QString scheme = page.scheme.value_or(QString()).toLower();
    const auto host = lowercasedHost(page);
    if ((scheme != u"http" && scheme != u"https") || !host)
        return {};
    QStringView path = page.path;
    // All trailing slashes go, so "/@name/" is treated like "/@name", and "/" becomes the empty
    // path that stands for the front page.
    while (path.endsWith(u'/'))
        path.chop(1);
    const auto text = knownFeedText(*host, siteOf(*host), path, originKey(page));
    return text ? oneAddress(*text) : QList<URL>();
}

}  // namespace verrin
