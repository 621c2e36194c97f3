#pragma once

// Which addresses belong together: origins, for deciding where a bearer token
// may go, and sites, for deciding which icons a page may name.

#include "base/URL.h"

#include <QString>

#include <optional>

namespace verrin {

// "scheme://host[:port]": the scheme as written ("https" when there is none),
// the host in lower case (empty when there is none), and the port only when
// the address names one. Two addresses share an origin when their keys are
// equal; an explicit default port gives a key of its own.
QString originKey(const URL& address);

// The key of a site's icon: "scheme://host[:port]" with the scheme and the
// host in lower case and the port, when the address names one, in decimal.
// None unless the scheme is "http" or "https" and the host is not empty. As
// with origin keys, an explicit default port gives a key of its own.
std::optional<QString> iconOrigin(const URL& address);

// Whether `candidate` may stand for the site of `page`: it is "https", or
// "http" on an "http" page (never a step down from "https"), has a host, and
// its host equals the page's once one leading "www." is removed from each.
bool sameSite(const URL& page, const URL& candidate);

}  // namespace verrin
