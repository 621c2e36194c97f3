// The load flow of one web address.

#include "Verrin/loading/addresses/RawFileAddress.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/PageLoad.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "Verrin/loading/pages/PageFallbacks.h"

#include <utility>

namespace verrin {

namespace {

// What the raw-file address of a code host's page gives: none when the
// address itself is to be asked instead (the raw file failed or answered with
// an error status). A time-out, a cancelled load and an offline load end here.
QCoro::Task<std::optional<PageLoader::Fetched>> rawFileAnswer(
    const PageLoader& loader, const PageLoad& load, URL rawFile)
{
    try {
        PageLoader::Fetched fetched = co_await loader.fetch(load.request(std::move(rawFile)), load.stop);
        if (const auto* page = std::get_if<LoadedPage>(&fetched); page && page->status >= 400)
            co_return std::nullopt;
        co_return fetched;
    } catch (const RequestError& error) {
        const bool endsLoad = error.kind() == RequestError::Kind::cancelled
            || error.kind() == RequestError::Kind::timedOut || load.isOffline() || load.stop.stop_requested();
        if (endsLoad)
            throw;
    } catch (const LoadError&) {
        // An error status or an answer that is no page: the address itself may do better.
    }
    co_return std::nullopt;
}

}  // namespace

QCoro::Task<LoadedPage> PageLoader::loadPage(URL url, std::optional<QString> token, PageRequest::Reload reload,
    PageRequest::Connectivity connectivity, std::stop_token stop) const
{
    if (url.scheme != u"http" && url.scheme != u"https")
        throw LoadError::unsupportedScheme(url);

    const PageLoad load(std::move(url), std::move(token), reload, connectivity, std::move(stop));
    std::optional<Fetched> fetched;
    if (std::optional<URL> rawFile = rawFileAddress(load.url))
        fetched = co_await rawFileAnswer(*this, load, std::move(*rawFile));
    if (!fetched)
        fetched = co_await fetch(load.request(load.url), load.stop);

    if (auto* html = std::get_if<HTMLAnswer>(&*fetched))
        co_return co_await pageForHTMLAnswer(*this, load, std::move(*html));
    LoadedPage page = std::get<LoadedPage>(std::move(*fetched));
    page.requestedURL = load.url;
    co_return page;
}

}  // namespace verrin
