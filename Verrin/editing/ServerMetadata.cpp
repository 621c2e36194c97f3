/*
 * Takes from an authorization server's JSON the members the sign-in needs, and judges addresses
 * and identifiers. Decoding is strict: a missing endpoint or an optional member of the wrong type
 * refuses the whole document, except for the flag, which falls back to false. Decoding tests the
 * form of an address only, so an endpoint that came through it has still to be put to
 * isSecureSignInAddress.
 */
#include "Verrin/editing/ServerMetadata.h"

#include "Verrin/loading/fetching/PageLoader.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace verrin {

namespace {

// A relative address such as "/token" parses without a scheme and host and is refused here.
std::optional<URL> absoluteAddress(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    std::optional<URL> address = URL::parse(value.toString());
    if (!address || !address->scheme || !address->host)
        return std::nullopt;
    return address;
}

}  // namespace

std::optional<ServerMetadata> ServerMetadata::decode(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<URL> authorization = absoluteAddress(object.value(QLatin1StringView("authorization_endpoint")));
    const std::optional<URL> token = absoluteAddress(object.value(QLatin1StringView("token_endpoint")));
    if (!authorization || !token)
        return std::nullopt;
    ServerMetadata metadata{std::nullopt, *authorization, *token, std::nullopt};
    const QJsonValue issuer = object.value(QLatin1StringView("issuer"));
    // An explicit null is treated like a missing member; any other value has to be a text.
    if (!issuer.isUndefined() && !issuer.isNull()) {
        if (!issuer.isString())
            return std::nullopt;
        metadata.issuer = issuer.toString();
    }
    // toBool converts nothing: the text "true" or the number 1 counts as false.
    metadata.namesIssuerInResponses
        = object.value(QLatin1StringView("authorization_response_iss_parameter_supported")).toBool(false);
    const QJsonValue registration = object.value(QLatin1StringView("registration_endpoint"));
    if (!registration.isUndefined() && !registration.isNull()) {
        metadata.registrationEndpoint = absoluteAddress(registration);
        if (!metadata.registrationEndpoint)
            return std::nullopt;
    }
    return metadata;
}

bool isSecureSignInAddress(const URL& address)
{
    // The scheme is lowered in a copy, so that "HTTPS" is judged like "https" while the caller's
    // address stays as written.
    URL lowered = address;
    if (lowered.scheme)
        lowered.scheme = lowered.scheme->toLower();
    return lowered.host && PageLoader::mayCarryToken(lowered);
}

bool sameIdentifier(const QString& named, const QString& expected)
{
    if (named == expected)
        return true;
    // The extra "/" is accepted in `named` alone, and just when `expected` has no path, query or
    // fragment.
    const std::optional<URL> address = URL::parse(expected);
    const bool bareOrigin = address && address->path.isEmpty() && !address->query && !address->fragment;
    return bareOrigin && named == expected + u'/';
}

}  // namespace verrin
