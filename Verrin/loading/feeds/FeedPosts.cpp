/*
 * Matches page addresses to feed posts by comparing keys instead of whole addresses. Each post
 * address is resolved against the feed's address and reduced by addressKey(), and findPost() looks
 * for the page's key among the results. postForAddress() searches without fragments first and
 * brings them in only when the page has one.
 */
#include "Verrin/loading/feeds/FeedPosts.h"

#include "base/UnicodeText.h"

namespace verrin::Feed {

namespace {

// A post's address text resolved against the feed's address; none when it
// does not parse or has no host.
std::optional<URL> candidateAddress(const QString& text, const URL& base)
{
    const std::optional<URL> parsed = URL::parse(trimmedWhiteSpace(text));
    if (!parsed)
        return std::nullopt;
    URL resolved = parsed->resolved(base);
    if (!resolved.host || resolved.host->isEmpty())
        return std::nullopt;
    return resolved;
}

bool names(const std::optional<QString>& text, const QString& pageKey, const URL& base, Fragments fragments)
{
    if (!text)
        return false;
    const std::optional<URL> candidate = candidateAddress(*text, base);
    return candidate && addressKey(*candidate, fragments) == pageKey;
}

// Whether the address text names the page apart from its fragment and
// carries a fragment of its own.
bool namesWithOwnFragment(const std::optional<QString>& text, const QString& pageKey, const URL& base)
{
    if (!names(text, pageKey, base, Fragments::ignore))
        return false;
    const std::optional<URL> own = URL::parse(trimmedWhiteSpace(*text));
    return own && own->fragment;
}

}  // namespace

QString addressKey(const URL& address, Fragments fragments)
{
    QString host = address.host.value_or(QString()).toLower();
    if (host.startsWith(u"www."))
        host.remove(0, 4);
    QString path = address.path;
    if (path.endsWith(u'/'))
        path.chop(1);
    // The "?" is written even without a query, so an absent and an empty query give the same key.
    QString key = host + path + u'?' + address.query.value_or(QString());
    if (fragments == Fragments::compare)
        key += u'#' + address.fragment.value_or(QString());
    return key;
}

const Post* findPost(const Contents& contents, const URL& page, const URL& base, Fragments fragments)
{
    const QString pageKey = addressKey(page, fragments);
    // This pass covers the whole feed before links are tried for posts that have a permalink, so a
    // post whose permalink is the page wins over an earlier one that merely links there.
    for (const Post& post : contents.posts) {
        if (names(post.permalink ? post.permalink : post.link, pageKey, base, fragments))
            return &post;
    }
    for (const Post& post : contents.posts) {
        if (names(post.link, pageKey, base, fragments))
            return &post;
    }
    return nullptr;
}

std::optional<FoundPost> postForAddress(const URL& page, const URL& base, const Contents& contents)
{
    const Post* post = findPost(contents, page, base, Fragments::ignore);
    if (!post)
        return std::nullopt;
    if (!page.fragment)
        return FoundPost{*post, page};
    if (const Post* exact = findPost(contents, page, base, Fragments::compare))
        return FoundPost{*exact, page};
    // With posts at /log#a and /log#b, the page /log#c finds nothing; if the feed has only /log,
    // that post is shown under /log.
    const QString pageKey = addressKey(page, Fragments::ignore);
    for (const Post& other : contents.posts) {
        if (namesWithOwnFragment(other.permalink, pageKey, base) || namesWithOwnFragment(other.link, pageKey, base))
            return std::nullopt;
    }
    return FoundPost{*post, page.withoutFragment()};
}

bool isFeedSite(const URL& page, const Contents& contents)
{
    if (page.query.value_or(QString()).isEmpty() && (page.path.isEmpty() || page.path == u"/"))
        return true;
    if (!contents.site)
        return false;
    // The site is not resolved against a base, so a relative one has no host and matches nothing.
    const std::optional<URL> site = URL::parse(trimmedWhiteSpace(*contents.site));
    if (!site || !site->host || site->host->isEmpty())
        return false;
    return addressKey(*site, Fragments::ignore) == addressKey(page, Fragments::ignore);
}

}  // namespace verrin::Feed
