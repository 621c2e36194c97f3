/*
 * Lets each redirect proceed, but drops the bearer token once the target leaves the first origin.
 */
#include "Verrin/loading/fetching/RedirectGuard.h"

#include "Verrin/loading/addresses/Origin.h"

namespace verrin {

const RedirectGuard& RedirectGuard::shared()
{
    static const RedirectGuard guard;
    return guard;
}

std::optional<QNetworkRequest> RedirectGuard::redirect(
    const URL& first, const URL& target, QNetworkRequest proposed) const
{
    // Qt removes a raw header set to a null value.
    if (originKey(first) != originKey(target))
        proposed.setRawHeader("Authorization", QByteArray());
    return proposed;
}

}  // namespace verrin
