/*
 * Turns sign-ins into JSON and back. Writing goes through toJSON(), with encoded() adding the
 * compact text form. Both readers, for a single credential and for an older file of many, end in
 * fromJSON(), so the same checks hold for each. Bad input is never thrown about: it gives none, or
 * an empty map for a file.
 */
#include "Verrin/editing/Credential.h"

#include "Verrin/editing/JSONFields.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

// A stored expiry past this is no date a server meant: it keeps the
// conversion to milliseconds far from overflowing.
constexpr double maxStoredSeconds = 1e11;

}  // namespace

QJsonObject Credential::toJSON() const
{
    QJsonObject object{
        {u"accessToken"_qs, accessToken},
        {u"clientID"_qs, clientID},
        {u"tokenEndpoint"_qs, tokenEndpoint.toString()},
    };
    // Optional members are left out when unset, not written as null.
    if (refreshToken)
        object.insert(u"refreshToken"_qs, *refreshToken);
    // Milliseconds become seconds with the fraction kept: 1500 ms after the reference date is
    // stored as 1.5, and a date before it is negative.
    if (expiresAt)
        object.insert(u"expiresAt"_qs, double(referenceDate().msecsTo(*expiresAt)) / 1000.0);
    if (user)
        object.insert(u"user"_qs, *user);
    return object;
}

QByteArray Credential::encoded() const
{
    return QJsonDocument(toJSON()).toJson(QJsonDocument::Compact);
}

std::optional<Credential> Credential::fromJSON(const QJsonObject& object)
{
    const QJsonValue access = object.value(QLatin1StringView("accessToken"));
    const QJsonValue client = object.value(QLatin1StringView("clientID"));
    const QJsonValue endpoint = object.value(QLatin1StringView("tokenEndpoint"));
    if (!access.isString() || !client.isString() || !endpoint.isString())
        return std::nullopt;
    const std::optional<URL> tokenEndpoint = URL::parse(endpoint.toString());
    if (!tokenEndpoint || !tokenEndpoint->scheme || !tokenEndpoint->host)
        return std::nullopt;
    Credential credential;
    credential.accessToken = access.toString();
    credential.clientID = client.toString();
    credential.tokenEndpoint = *tokenEndpoint;
    if (!readOptionalText(object, QLatin1StringView("refreshToken"), credential.refreshToken)
        || !readOptionalText(object, QLatin1StringView("user"), credential.user))
        return std::nullopt;
    const QJsonValue expires = object.value(QLatin1StringView("expiresAt"));
    // A missing member means no expiry. A null one is not undefined, so it fails the number check
    // and the whole credential is refused.
    if (!expires.isUndefined()) {
        if (!expires.isDouble() || !std::isfinite(expires.toDouble()))
            return std::nullopt;
        // The finite check has to come first, as clamping would let a NaN through. A stored 1e12
        // becomes 1e11 seconds, or 1e14 ms, which fits well within 64 bits.
        const double seconds = std::clamp(expires.toDouble(), -maxStoredSeconds, maxStoredSeconds);
        credential.expiresAt = referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
    }
    return credential;
}

std::optional<Credential> Credential::decode(const QByteArray& bytes)
{
    // Malformed text parses to a null document, which is not an object and so gives none.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    return fromJSON(document.object());
}

Credentials decodeCredentialFile(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return {};
    Credentials credentials;
    const QJsonObject object = document.object();
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        const std::optional<Credential> credential
            = entry.value().isObject() ? Credential::fromJSON(entry.value().toObject()) : std::nullopt;
        // One bad entry discards those already read. The caller sees the same empty map for a
        // damaged file as for one without entries.
        if (!credential)
            return {};
        credentials.insert(entry.key(), *credential);
    }
    return credentials;
}

}  // namespace verrin
