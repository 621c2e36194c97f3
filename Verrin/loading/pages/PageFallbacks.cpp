#include "Verrin/loading/pages/PageFallbacks.h"

#include "Verrin/loading/addresses/AddressDisplay.h"
#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/feeds/FeedDiscovery.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/html/HTMLDiscovery.h"
#include "Verrin/loading/pages/ContentTypes.h"
#include "markdown/HTMLMarkdown.h"

#include <QCoreApplication>

#include <utility>

namespace verrin {

namespace {

// The address that answered, or the requested one when the answer names none.
URL answerAddress(const PageLoader::HTMLAnswer& answer, const PageLoad& load)
{
    return answer.response.url.scheme ? answer.response.url : load.url;
}

// Every page shown for the HTML page names the address asked for and carries
// the HTML page's icons, and its feeds ahead of the page's own.
LoadedPage finished(LoadedPage page, const HTMLAnswerDiscovery& found, const PageLoad& load)
{
    page.requestedURL = load.url;
    page.icon = found.icons;
    return page.addingFeeds(found.feeds);
}

// What a failed request of an offline load does.
enum class OfflineFailure {
    // On to the next step, as online.
    skipsStep,
    // The load ends with the failure, rather than show a card for a page
    // whose feed is simply not in the cache.
    endsLoad,
};

// The page that one optional step's request gives; none when it answers with
// HTML or an error status, or fails, so that the next step is tried. A
// cancelled load ends here.
QCoro::Task<std::optional<LoadedPage>> optionalPage(
    const PageLoader& loader, const PageLoad& load, PageRequest request, OfflineFailure offlineFailure)
{
    try {
        PageLoader::Fetched fetched = co_await loader.fetch(std::move(request), load.stop);
        if (auto* page = std::get_if<LoadedPage>(&fetched); page && page->status < 400)
            co_return std::move(*page);
    } catch (const RequestError& error) {
        const bool cancelled = error.kind() == RequestError::Kind::cancelled || load.stop.stop_requested();
        if (cancelled || (offlineFailure == OfflineFailure::endsLoad && load.isOffline()))
            throw;
    } catch (const LoadError&) {
        // An answer that is no page, or a feed of another site: on to the next step.
    }
    co_return std::nullopt;
}

bool isSiteRoot(const URL& address)
{
    return address.path.isEmpty() || address.path == u"/";
}

URL llmsTextAddress(const URL& site)
{
    return URL::parse(u"/llms.txt")->resolved(site);
}

// The page whose post is wanted from the site feed: the answer's address,
// with the requested fragment when the answer lost it on the way.
URL postAddress(const HTMLAnswerDiscovery& found, const PageLoad& load)
{
    URL address = found.address;
    if (!address.fragment)
        address.fragment = load.url.fragment;
    return address;
}

QString cardTitle(const PageLoader::HTMLAnswer& answer, const URL& address)
{
    if (std::optional<QString> title = htmlTitle(answer.text))
        return *title;
    if (const std::optional<QString> host = lowercasedHost(address))
        return displayAddress(*host);
    return address.toString();
}

}  // namespace

HTMLAnswerDiscovery discoverHTMLAnswer(const PageLoader::HTMLAnswer& answer, const PageLoad& load)
{
    HTMLAnswerDiscovery found;
    found.address = answerAddress(answer, load);
    const std::optional<QString> link = answer.response.headerText("Link");
    found.feeds = pageFeeds(link, answer.text, found.address);
    found.icons = iconLinks(answer.text, found.address);
    found.markdownAlternate = markdownAlternate(link, answer.text, found.address);
    found.siteFeed = siteFeedLink(link, answer.text, found.address);
    return found;
}

LoadedPage webPageCard(const PageLoader::HTMLAnswer& answer, const PageLoad& load)
{
    const URL address = answerAddress(answer, load);
    const QString title = cardTitle(answer, address);
    LoadedPage card;
    card.url = address;
    card.requestedURL = load.url;
    // The address as an autolink, whose character references the parser reads, so "&" is written as one.
    card.source = QStringLiteral("# ") + escapePunctuation(title) + QStringLiteral("\n\n")
        + HTMLMarkdown::angleLinkDestination(address.toString()) + u'\n';
    card.contentType = QStringLiteral("text/html");
    card.status = answer.response.status;
    card.allow = {QStringLiteral("GET")};
    card.byteCount = answer.body.size();
    card.cacheControl = answer.response.headerText("Cache-Control");
    card.responseHeaders = headerDictionary(answer.response);
    card.wasAuthenticated = load.token.has_value();
    URL htmlPage = address;
    if (load.url.fragment)
        htmlPage.fragment = load.url.fragment;
    card.htmlPage = std::move(htmlPage);
    card.webPageTitle = title;
    return card;
}

QCoro::Task<LoadedPage> pageForHTMLAnswer(const PageLoader& loader, const PageLoad& load, PageLoader::HTMLAnswer answer)
{
    const HTMLAnswerDiscovery found = discoverHTMLAnswer(answer, load);

    if (found.markdownAlternate && *found.markdownAlternate != load.url) {
        std::optional<LoadedPage> page
            = co_await optionalPage(loader, load, load.request(*found.markdownAlternate), OfflineFailure::skipsStep);
        if (page) {
            page->note = PageLoader::tr("Markdown version of %1").arg(load.url.toString());
            co_return finished(std::move(*page), found, load);
        }
    }

    if (isSiteRoot(load.url)) {
        std::optional<LoadedPage> page
            = co_await optionalPage(loader, load, load.request(llmsTextAddress(load.url)), OfflineFailure::skipsStep);
        if (page) {
            page->note = PageLoader::tr("This site has no Markdown version — showing its llms.txt");
            page->htmlPage = found.address;
            co_return finished(std::move(*page), found, load);
        }
    }

    if (found.siteFeed && *found.siteFeed != load.url) {
        std::optional<LoadedPage> page = co_await optionalPage(
            loader, load, load.request(*found.siteFeed, postAddress(found, load)), OfflineFailure::endsLoad);
        if (page) {
            page->htmlPage = found.address;
            co_return finished(std::move(*page), found, load);
        }
    }

    co_return finished(webPageCard(answer, load), found, load);
}

}  // namespace verrin
