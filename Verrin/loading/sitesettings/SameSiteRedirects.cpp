/*
 * Decides redirects by comparing each target with the first request, not the previous hop, so a
 * chain cannot drift to another origin step by step.
 */
#include "Verrin/loading/sitesettings/SameSiteRedirects.h"

#include "Verrin/loading/addresses/Origin.h"

namespace verrin {

const SameSiteRedirects& SameSiteRedirects::shared()
{
    static const SameSiteRedirects policy;
    return policy;
}

std::optional<QNetworkRequest> SameSiteRedirects::redirect(
    const URL& first, const URL& target, QNetworkRequest proposed) const
{
    if (originKey(first) != originKey(target))
        return std::nullopt;
    return proposed;
}

}  // namespace verrin
