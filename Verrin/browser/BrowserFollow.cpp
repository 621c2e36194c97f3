// Following the site's feed of the page a window shows: which feeds the page
// offers, confirming a guessed one, and handing it to the chosen reader.

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/FollowDesktop.h"
#include "Verrin/loading/feeds/FeedDiscovery.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/site/FeedProbe.h"

#include <algorithm>

namespace verrin {

URL BrowserModel::sampleFeedURL()
{
    // Parsing a fixed, valid address gives a value, so it can be dereferenced untested.
    // readersToOffer uses it to ask whether an application would open such a feed.
    return *URL::parse(u"https://example.com/feed.xml");
}

// Feeds the page declares come first, joined by the source named in its metadata. Guesses are used
// when there are none of these, and all of them go into a single entry that follow() has confirmed
// before using it.
QList<PageFeed> BrowserModel::pageFeeds() const
{
    if (!m_page || m_editor || m_url == aboutHomeURL())
        return {};
    QList<PageFeed> feeds;
    for (const PageFeed& feed : m_page->feeds)
        if (!feed.guess)
            feeds.append(feed);
    const std::optional<URL>& source = m_metadata.sourceURL;
    const auto isSource = [&](const PageFeed& feed) { return feed.url == *source; };
    // `source` is tested first because isSource dereferences it. A source on the local disk is no
    // feed to follow, and one the page already declares is not listed twice.
    if (source && source->scheme.value_or(QString()).toLower() != u"file" && std::none_of(feeds.begin(), feeds.end(), isSource)) {
        const std::optional<QString> title = m_metadata.sourceTitle && !m_metadata.sourceTitle->isEmpty()
            ? m_metadata.sourceTitle
            : std::nullopt;
        feeds.append(PageFeed{*source, title, std::nullopt});
    }
    if (!feeds.isEmpty())
        return feeds;
    QList<URL> candidates;
    const auto add = [&](const URL& candidate) {
        if (!candidates.contains(candidate))
            candidates.append(candidate);
    };
    // The order matters, because the first candidate becomes the address shown. Known addresses
    // [a, b] and guesses [b, c] give [a, b, c], with a in front.
    for (const URL& known : knownFeedURL(m_page->requestedURL))
        add(known);
    for (const PageFeed& feed : m_page->feeds)
        if (feed.guess)
            for (const URL& candidate : feed.guess->candidates)
                add(candidate);
    if (candidates.isEmpty())
        return {};
    return {PageFeed{candidates.first(), std::nullopt, PageFeed::Guess{candidates, m_page->requestedURL}}};
}

// Runs up to three times for one press: a guess is confirmed first, a missing reader is asked for
// next, and then the feed is handed over. Each step comes back here with what it found.
void BrowserModel::follow(
    const PageFeed& feed, const std::optional<FeedReader>& reader, const std::optional<QString>& addressTemplate)
{
    if (feed.guess) {
        // One confirmation at a time, however often Follow is pressed.
        if (m_isCheckingFeed)
            return;
        setIsCheckingFeed(true);
        confirmFeed(QPointer<BrowserModel>(this), *feed.guess, reader, addressTemplate);
        return;
    }
    if (!reader) {
        m_offeredReaders = readersToOffer();
        setSubscribeChoice(feed);
        return;
    }
    if (reader->kind == FeedReader::Kind::copy) {
        copyFeedAddress(feed.url);
        return;
    }
    const std::optional<URL> address = followURL(feed.url, addressTemplate, *reader);
    if (!address) {
        copyInstead(feed.url, tr("Choose how to follow sites in Settings: the feed's address is copied."));
        return;
    }
    // Without a host or a desktop the feed cannot be handed over, which is treated like a desktop
    // that has no application for the address.
    FollowDesktop* desktop = m_host ? m_host->followDesktop() : nullptr;
    if (!desktop || !desktop->open(*address, reader->app))
        copyInstead(feed.url,
            tr("No app opens “%1” links: the feed's address is copied. Choose another reader in Settings.")
                .arg(address->scheme.value_or(QString())));
}

void BrowserModel::followWithReader(const FeedReader& reader, const PageFeed& feed)
{
    Settings& settings = *m_services.settings;
    // The choice is stored for next time and also passed on directly, so that follow() does not
    // ask for a reader again.
    settings.setValue(FeedReader::readerKey, reader.stored());
    setSubscribeChoice(std::nullopt);
    const QJsonValue stored = settings.value(FeedReader::templateKey);
    follow(feed, reader, stored.isString() ? std::optional(stored.toString()) : std::nullopt);
}

void BrowserModel::copyFeedAddress(const URL& address)
{
    if (FollowDesktop* desktop = m_host ? m_host->followDesktop() : nullptr)
        desktop->copy(address.toString());
    setNotice(tr("Feed address copied"));
}

void BrowserModel::copyInstead(const URL& feed, const QString& why)
{
    if (FollowDesktop* desktop = m_host ? m_host->followDesktop() : nullptr)
        desktop->copy(feed.toString());
    setAlert(why);
}

std::vector<FeedReader> BrowserModel::readersToOffer() const
{
    FollowDesktop* desktop = m_host ? m_host->followDesktop() : nullptr;
    const QJsonValue stored = m_services.settings->value(FeedReader::templateKey);
    const std::optional<QString> addressTemplate = stored.isString() ? std::optional(stored.toString()) : std::nullopt;
    std::vector<FeedReader> offered;
    for (const FeedReader& reader : FeedReader::choices(desktop ? std::optional(desktop->feedReaderApps()) : std::nullopt)) {
        // The desktop's choice and the user's own address only where some
        // application would take their addresses.
        const bool general = (reader.kind == FeedReader::Kind::feedApp && !reader.app)
            || reader.kind == FeedReader::Kind::custom;
        if (general) {
            // Tried with the sample feed, since a reader is offered before its real address is
            // built. A reader with no address, or one no application opens, is left out.
            const std::optional<URL> address = followURL(sampleFeedURL(), addressTemplate, reader);
            if (!address || !desktop || !desktop->hasAppToOpen(*address))
                continue;
        }
        offered.push_back(reader);
    }
    return offered;
}

QCoro::Task<> BrowserModel::confirmFeed(QPointer<BrowserModel> model, PageFeed::Guess guess,
    std::optional<FeedReader> reader, std::optional<QString> addressTemplate)
{
    // Remembered before the wait and compared after it, to notice a navigation that happened
    // meanwhile.
    const int navigations = model->m_navigations;
    // An empty token never asks to stop, so the search runs to its end even when the user moves
    // on.
    const std::stop_token untilDone;
    const std::optional<PageFeed> feed
        = co_await resolveFeed(std::move(guess), model->m_services.loader->session(), untilDone);
    if (!model)
        co_return;
    // Cleared before the navigation test. If it were left set after the user moved on, follow()
    // would ignore guessed feeds from then on.
    model->setIsCheckingFeed(false);
    // The user moved on meanwhile: the answer is about a page no longer shown.
    if (model->m_navigations != navigations)
        co_return;
    if (!feed) {
        model->setAlert(tr("No feed found on this site."));
        co_return;
    }
    model->follow(*feed, reader, addressTemplate);
}

}  // namespace verrin
