/*
 * Gives each request of one load the settings they share, and the token only by origin key.
 */
#include "Verrin/loading/fetching/PageLoad.h"

#include "Verrin/loading/addresses/Origin.h"

#include <utility>

namespace verrin {

// The key is taken from this->url because the parameter has already been moved from.
PageLoad::PageLoad(URL url, std::optional<QString> token, PageRequest::Reload reload,
    PageRequest::Connectivity connectivity, std::stop_token stop)
    : url(std::move(url)), token(std::move(token)), reload(reload), connectivity(connectivity),
      stop(std::move(stop)), m_originKey(originKey(this->url))
{
}

PageRequest PageLoad::request(URL address, std::optional<URL> pageForPost) const
{
    // Compared before `address` is moved into the request.
    std::optional<QString> carried = originKey(address) == m_originKey ? token : std::nullopt;
    return PageRequest{std::move(address), std::move(carried), reload, connectivity, std::move(pageForPost)};
}

}  // namespace verrin
