#pragma once

// What the sign-in uses of an authorization server's metadata document
// (RFC 8414), and whether an address may take part in a sign-in.

#include "base/URL.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace verrin {

struct ServerMetadata {
    std::optional<QString> issuer;
    URL authorizationEndpoint;
    URL tokenEndpoint;
    std::optional<URL> registrationEndpoint;
    // The server names itself in its authorization answers ("iss", RFC
    // 9207): an answer without the name is then no answer of this server.
    bool namesIssuerInResponses = false;

    // None unless the body is a JSON object whose "authorization_endpoint"
    // and "token_endpoint" are absolute addresses, and whose "issuer" and
    // "registration_endpoint", when present, are a text and an address.
    // "authorization_response_iss_parameter_supported" counts when it is true.
    static std::optional<ServerMetadata> decode(const QByteArray& body);

    friend bool operator==(const ServerMetadata&, const ServerMetadata&) = default;
};

// Whether a sign-in may talk to `address`: "https", or "http" to a loopback
// host (the rule that bearer tokens follow).
bool isSecureSignInAddress(const URL& address);

// Whether two identifiers of an issuer or a resource name the same thing:
// equal texts, or equal but for one "/" after a bare origin.
bool sameIdentifier(const QString& named, const QString& expected);

}  // namespace verrin
