#pragma once

// The redirect policy of page requests, and of every request that may carry
// the user's bearer token: redirects are followed, but "Authorization" goes
// only where the first request's origin key is the target's. A header removed
// once stays removed, even when a later hop comes back to that origin.

#include "Verrin/loading/fetching/RedirectPolicy.h"

namespace verrin {

class RedirectGuard final : public RedirectPolicy {
public:
    static const RedirectGuard& shared();

    std::optional<QNetworkRequest> redirect(
        const URL& first, const URL& target, QNetworkRequest proposed) const override;
};

}  // namespace verrin
