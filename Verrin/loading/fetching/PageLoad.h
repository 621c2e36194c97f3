#pragma once

// One load of a web address: what every request it makes shares, and which of
// them may carry the user's token.

#include "Verrin/loading/fetching/PageRequest.h"
#include "base/URL.h"

#include <QString>

#include <optional>
#include <stop_token>

namespace verrin {

struct PageLoad {
    // The address the caller asked for.
    const URL url;
    // The user's access token for `url`'s origin.
    const std::optional<QString> token;
    const PageRequest::Reload reload;
    const PageRequest::Connectivity connectivity;
    const std::stop_token stop;

    PageLoad(URL url, std::optional<QString> token, PageRequest::Reload reload,
        PageRequest::Connectivity connectivity, std::stop_token stop);

    bool isOffline() const { return connectivity == PageRequest::Connectivity::offline; }

    // A request for `address` with this load's reload and connectivity. It
    // carries the token only when `address` has `url`'s origin key, so that a
    // Markdown version, a site feed or a raw file elsewhere never sees it.
    PageRequest request(URL address, std::optional<URL> pageForPost = std::nullopt) const;

private:
    // `url`'s origin key, worked out once.
    const QString m_originKey;
};

}  // namespace verrin
