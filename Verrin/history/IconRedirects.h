#pragma once

// The redirect policy of site icon requests: a redirect is followed only to
// an address of the same site as the hop it comes from (sameSite: "https"
// from anywhere, "http" only from "http", the host equal once a leading
// "www." is dropped). Otherwise the redirect answer itself is the answer, and
// its status tells the fetch there is no icon there.

#include "Verrin/loading/fetching/RedirectPolicy.h"

namespace verrin {

class IconRedirects final : public RedirectPolicy {
public:
    static const IconRedirects& shared();

    std::optional<QNetworkRequest> redirect(
        const URL& first, const URL& target, QNetworkRequest proposed) const override;
};

}  // namespace verrin
