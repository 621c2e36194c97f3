// The load flow of one web address.

#include "Verrin/loading/PageLoader.h"

#include "Verrin/loading/LoadError.h"

namespace verrin {

QCoro::Task<LoadedPage> PageLoader::loadPage(URL url, std::optional<QString> token, PageRequest::Reload reload,
    PageRequest::Connectivity connectivity, std::stop_token stop) const
{
    if (url.scheme != u"http" && url.scheme != u"https")
        throw LoadError::unsupportedScheme(url);

    // A named request: GCC 12 destroys an aggregate temporary passed to a
    // coroutine inside co_await twice, which frees the address's text early.
    const PageRequest request{url, token, reload, connectivity};
    Answer answer = co_await requestPage(request, stop);
    Fetched fetched = classify(answer);
    if (std::holds_alternative<HTMLAnswer>(fetched))
        throw LoadError::notMarkdown(QStringLiteral("text/html"), url);  // until the fallbacks exist
    LoadedPage page = std::get<LoadedPage>(std::move(fetched));
    page.requestedURL = std::move(url);
    co_return page;
}

}  // namespace verrin
