/*
 * Searches a page's origin for a feed by asking likely addresses in turn. resolveFeed sets the
 * order, from the page's own guesses to paths under the page, then usual root paths, and last the
 * feeds that the root page declares; the first feed found ends the search. Its requests go through
 * one Resolution, which remembers what was asked and refuses other origins. probeFeed makes a
 * single request and sorts the answer into feed, page or nothing.
 */
#include "Verrin/site/FeedProbe.h"

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/feeds/FeedDiscovery.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/loading/html/LinkHeader.h"
#include "Verrin/loading/pages/ContentTypes.h"
#include "Verrin/loading/sitesettings/SameSiteRedirects.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>

namespace verrin {

namespace {

// The site root declares many feeds at most; only the first few are probed.
constexpr qsizetype maxRootFeeds = 3;
// Of the usual root feed paths, at most this many are probed.
constexpr qsizetype maxRootPaths = 4;

// The order matters: resolveFeed takes addresses from the front and stops at maxRootPaths.
const QStringList& rootFeedPaths()
{
    static const QStringList paths{u"/feed.json"_qs, u"/feed"_qs, u"/rss"_qs, u"/feed.xml"_qs, u"/atom.xml"_qs,
        u"/index.xml"_qs};
    return paths;
}

bool isWebAddress(const URL& address)
{
    const QString scheme = address.scheme.value_or(QString()).toLower();
    return scheme == u"http" || scheme == u"https";
}

// One resolution: what was tried, and the page's origin.
class Resolution {
public:
    // The page counts as tried from the start, so no later step asks it again.
    Resolution(const URL& page, PageSession& session, std::stop_token stop)
        : m_origin(originKey(page)), m_session(session), m_stop(std::move(stop))
    {
        m_tried.insert(page.withoutFragment().toString());
    }

    const QString& origin() const { return m_origin; }
    // Fragments are removed here and in probe, so "/feed#top" and "/feed" count as one address.
    bool wasTried(const URL& address) const { return m_tried.contains(address.withoutFragment().toString()); }

    // Probes `address` unless it was tried or lies on another origin.
    QCoro::Task<std::optional<Probed>> probe(URL address, std::chrono::milliseconds limit)
    {
        // An empty optional means that nothing was asked, unlike a Probed of kind nothing, which
        // means that the address gave no feed. After a stop request each further probe ends here,
        // so the loops in resolveFeed run out without new requests.
        if (!isWebAddress(address) || originKey(address) != m_origin || m_stop.stop_requested())
            co_return std::nullopt;
        const QString text = address.withoutFragment().toString();
        if (m_tried.contains(text))
            co_return std::nullopt;
        // Recorded before the request, so an address that fails is not asked a second time.
        m_tried.insert(text);
        co_return co_await probeFeed(std::move(address), m_session, limit, m_stop);
    }

private:
    QString m_origin;
    PageSession& m_session;
    std::stop_token m_stop;
    QSet<QString> m_tried;
};

// The feed gets the address that answered after redirects, not the one that was asked.
std::optional<PageFeed> feedOf(const std::optional<Probed>& probed)
{
    if (!probed || probed->kind != Probed::Kind::feed)
        return std::nullopt;
    return PageFeed{probed->address, std::nullopt, std::nullopt};
}

}  // namespace

// `session` is held by reference over the suspension and has to outlive the task; the other
// arguments are copies owned by the coroutine.
QCoro::Task<Probed> probeFeed(URL address, PageSession& session, std::chrono::milliseconds limit, std::stop_token stop)
{
    // The probe ends at its limit or when its caller stops, whichever comes first.
    std::stop_source probeStop;
    // If `stop` was already requested, the callback runs at once, inside this constructor.
    // probeStop stands before the callback and the timer so that it is destroyed after both, as
    // each refers to it.
    const std::stop_callback onStop(stop, [&probeStop] { probeStop.request_stop(); });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&probeStop] { probeStop.request_stop(); });
    timer.start(limit);
    QNetworkRequest request(toQUrl(address));
    request.setRawHeader("Accept", feedAccept);
    const PageSession::BodyLimit bodyLimit = [](const QByteArray&) { return probeBodyLimit; };
    const std::stop_token probeToken = probeStop.get_token();
    HTTPAnswer answer;
    try {
        answer = co_await session.fetch(
            std::move(request), PageSession::CachePolicy::protocol, SameSiteRedirects::shared(), bodyLimit, probeToken);
    } catch (...) {
        // Whatever went wrong, the address gave no feed.
        co_return Probed{};
    }
    const int status = answer.response.status;
    // The second check discards an answer that arrived although the limit had passed or the caller
    // had stopped.
    if (status < 200 || status > 299 || probeStop.stop_requested())
        co_return Probed{};
    const QString type = mediaType(answer.response.headerText("Content-Type")).value_or(QString());
    const URL& final = answer.response.url;
    // Feeds are looked for before the HTML case. isJSONFeed doesn't look at the media type, so a
    // JSON Feed sent as "text/html" or "text/plain" is still found.
    if (feedOrOutline(type, {}, answer.body) == Feed::Kind::feed || isJSONFeed(answer.body))
        co_return Probed{Probed::Kind::feed, final, std::nullopt, {}};
    // The minimum keeps first() within a body shorter than probeHTMLLimit. The cut is made in
    // bytes and may split a UTF-8 character, which then decodes to a replacement character at the
    // end.
    if (type == u"text/html")
        co_return Probed{Probed::Kind::page, final, answer.response.headerText("Link"),
            QString::fromUtf8(answer.body.first(std::min(answer.body.size(), probeHTMLLimit)))};
    co_return Probed{};
}

// Looks at the first character before parsing, so that HTML or XML, which begins with "<", is
// refused without a run of the JSON parser over the whole body.
bool isJSONFeed(QByteArrayView body)
{
    // The version addresses of the JSON Feed specification begin so.
    constexpr QStringView versionPrefix = u"https://jsonfeed.org/version/";
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // These are the four blanks JSON allows. An empty or wholly blank body leaves `start` at the
    // end and is no feed.
    qsizetype start = 0;
    while (start < body.size() && isBlank(body[start]))
        ++start;
    if (start == body.size() || body[start] != '{')
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    // A missing "version" gives an undefined value, which is not a string and so fails the test.
    // Only the prefix is compared, so both ".../1" and ".../1.1" pass.
    const QJsonValue version = document.object().value(u"version");
    return version.isString() && version.toString().startsWith(versionPrefix);
}

// `guess` is a copy kept in the coroutine, so its candidates stay valid between probes; `session`
// has to live until the search ends.
QCoro::Task<std::optional<PageFeed>> resolveFeed(PageFeed::Guess guess, PageSession& session, std::stop_token stop)
{
    Resolution resolution(guess.page, session, stop);
    for (const URL& candidate : guess.candidates)
        if (auto feed = feedOf(co_await resolution.probe(candidate, probeLimit)))
            co_return feed;

    const QString& origin = resolution.origin();
    // "/blog/" becomes "/blog" and gives "/blog/feed" and "/blog/index.xml". The path "/" becomes
    // empty and skips this step, since the root paths come next anyway.
    QString trimmed = guess.page.path;
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (!trimmed.isEmpty())
        for (const QString& suffix : {u"/feed"_qs, u"/index.xml"_qs})
            if (const std::optional<URL> address = URL::parse(origin + trimmed + suffix))
                if (auto feed = feedOf(co_await resolution.probe(*address, shortProbeLimit)))
                    co_return feed;

    // Tried addresses are left out before the cut to maxRootPaths, so they don't use up places.
    // With none tried, "/atom.xml" and "/index.xml" fall outside the four; if "/feed" and "/rss"
    // were tried, both are asked.
    QList<URL> rootPaths;
    for (const QString& path : rootFeedPaths())
        if (const std::optional<URL> address = URL::parse(origin + path); address && !resolution.wasTried(*address))
            rootPaths.append(*address);
    for (const URL& address : rootPaths.first(std::min(rootPaths.size(), maxRootPaths)))
        if (auto feed = feedOf(co_await resolution.probe(address, shortProbeLimit)))
            co_return feed;

    // The site root, unless the page is the root or a person's space on a
    // shared host ("/@name", "/~name"), whose root is not theirs.
    const bool personal = guess.page.path.startsWith(u"/@") || guess.page.path.startsWith(u"/~");
    const std::optional<URL> root = URL::parse(origin + u'/');
    if (trimmed.isEmpty() || personal || !root)
        co_return std::nullopt;
    // If a guess already named the root, probe gives nothing here and the search ends below.
    const std::optional<Probed> rootAnswer = co_await resolution.probe(*root, probeLimit);
    if (auto feed = feedOf(rootAnswer))
        co_return feed;
    if (!rootAnswer || rootAnswer->kind != Probed::Kind::page)
        co_return std::nullopt;
    const QList<PageFeed> declared = alternateLinks(rootAnswer->linkHeader, rootAnswer->html, rootAnswer->address);
    // Here the cut comes first: a declared feed that was tried already, or lies on another origin,
    // still takes one of the three places.
    for (const PageFeed& feed : declared.first(std::min(declared.size(), maxRootFeeds)))
        if (auto found = feedOf(co_await resolution.probe(feed.url, probeLimit)))
            co_return found;
    co_return std::nullopt;
}

}  // namespace verrin
