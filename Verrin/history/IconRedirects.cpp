#include "Verrin/history/IconRedirects.h"

#include "Verrin/loading/addresses/Origin.h"

namespace verrin {

namespace {

// The session hands each hop the previous hop's request aimed at the new
// target; the address that hop was sent to rides along in this attribute,
// so that each step is judged from where it comes and not from the first.
constexpr auto hopAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 24);

}  // namespace

const IconRedirects& IconRedirects::shared()
{
    static const IconRedirects policy;
    return policy;
}

std::optional<QNetworkRequest> IconRedirects::redirect(const URL& first, const URL& target, QNetworkRequest proposed) const
{
    const QVariant hop = proposed.attribute(hopAttribute);
    const std::optional<URL> from = hop.isValid() ? URL::parse(hop.toString()) : std::nullopt;
    if (!sameSite(from.value_or(first), target))
        return std::nullopt;
    proposed.setAttribute(hopAttribute, target.toString());
    return proposed;
}

}  // namespace verrin
