/*
 * Makes a credential whose token endpoint is the loopback site's own, with a fixed client ID and
 * neither expiry nor user set.
 */
#include "tests/editing/AuthRig.h"

namespace verrin::test {

Credential siteCredential(const OAuthServer& site, QString access, std::optional<QString> refresh)
{
    Credential credential;
    credential.accessToken = std::move(access);
    credential.refreshToken = std::move(refresh);
    credential.clientID = u"client-1"_qs;
    credential.tokenEndpoint = *URL::parse(site.address(u"/token"_qs));
    return credential;
}

}  // namespace verrin::test
