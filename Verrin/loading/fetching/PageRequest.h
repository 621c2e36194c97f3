#pragma once

// One request for a page, as the load flow and the fallbacks make it.

#include "base/URL.h"

#include <QString>

#include <optional>

namespace verrin {

struct PageRequest {
    enum class Reload { no, yes };
    enum class Connectivity { online, offline };

    URL url;
    // The user's access token for this address's origin, already chosen by
    // the caller; sent only over "https" or to a loopback host.
    std::optional<QString> token{};
    // The user asked to reload: the cached answer is revalidated.
    Reload reload = Reload::no;
    // Offline: only cached answers may be used.
    Connectivity connectivity = Connectivity::online;
    // Present only when the request fetches the site feed of an HTML page:
    // the page whose post is wanted.
    std::optional<URL> pageForPost{};
};

}  // namespace verrin
