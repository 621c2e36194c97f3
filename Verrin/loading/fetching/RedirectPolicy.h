#pragma once

// Decides, hop by hop, how a request follows a redirect. The session checks
// each target first (only "http" and "https", a bounded number of hops) and
// then asks the policy that the request was sent with.

#include "base/URL.h"

#include <QNetworkRequest>

#include <optional>

namespace verrin {

class RedirectPolicy {
public:
    virtual ~RedirectPolicy() = default;

    // The request to send to `target` for an exchange that began at `first`,
    // made from `proposed` (the previous hop's request aimed at `target`); or
    // none, to stop and make the redirect answer itself the answer.
    virtual std::optional<QNetworkRequest> redirect(
        const URL& first, const URL& target, QNetworkRequest proposed) const = 0;
};

}  // namespace verrin
