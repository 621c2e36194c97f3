#pragma once

// The access token of window streaming: every viewer address carries it,
// and every guarded route and WebSocket upgrade must present it. It is kept
// in a file private to the user, so an address the user saved keeps
// working from one run to the next.

#include <QString>

#include <optional>

namespace verrin {

// 18 random bytes, 24 characters of URL-safe Base64.
constexpr int accessTokenBytes = 18;
// A stored token shorter than this is too weak to keep and is replaced.
constexpr qsizetype minStoredTokenLength = 20;

// "Pantile" in the program's data folder: the token and the last address.
QString streamingFolder();

// The token stored in "token" in `folder` (trimmed), when it is long
// enough and made only of the URL-safe alphabet, which an address carries
// unescaped; else a new one from the system's secure random source, written
// there (permissions 0600; a failure to write leaves it for this process
// only). None when the random source fails.
std::optional<QString> loadOrMakeAccessToken(const QString& folder);

}  // namespace verrin
