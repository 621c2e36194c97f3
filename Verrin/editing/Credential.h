#pragma once

// The sign-in of one origin, and its stored form: one compact JSON object
// ("accessToken", "refreshToken", "expiresAt", "user", "clientID",
// "tokenEndpoint"), with "expiresAt" in seconds since 1 January 2001 UTC.
// The keyring holds one such object per origin key; an older
// "credentials.json" held a map of them.

#include "base/URL.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace verrin {

struct Credential {
    QString accessToken;
    std::optional<QString> refreshToken;
    // None: the access token never runs out.
    std::optional<QDateTime> expiresAt;
    // The user's name as the token endpoint gave it.
    std::optional<QString> user;
    QString clientID;
    // Where refreshes go.
    URL tokenEndpoint;

    QJsonObject toJSON() const;
    QByteArray encoded() const;
    // None unless "accessToken", "clientID" and "tokenEndpoint" are there
    // as texts, the endpoint an absolute address, and every other known
    // member has its type. Unknown members are ignored.
    static std::optional<Credential> fromJSON(const QJsonObject& object);
    static std::optional<Credential> decode(const QByteArray& bytes);

    friend bool operator==(const Credential&, const Credential&) = default;
};

using Credentials = QMap<QString, Credential>;

// The credentials of an older "credentials.json": every entry, or none at
// all when any part of the file does not decode.
Credentials decodeCredentialFile(const QByteArray& bytes);

}  // namespace verrin
