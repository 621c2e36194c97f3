#pragma once

// The redirect policy of small fetches that must stay with one site (the
// site settings file, its mirror check, the table of contents): a redirect is
// followed only while its target has the first request's origin key;
// otherwise the redirect answer itself is the answer.

#include "Verrin/loading/fetching/RedirectPolicy.h"

namespace verrin {

class SameSiteRedirects final : public RedirectPolicy {
public:
    static const SameSiteRedirects& shared();

    std::optional<QNetworkRequest> redirect(
        const URL& first, const URL& target, QNetworkRequest proposed) const override;
};

}  // namespace verrin
