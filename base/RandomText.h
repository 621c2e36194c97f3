#pragma once

// Secrets made from the system's secure random source.

#include <QString>

#include <optional>

namespace verrin {

// `byteCount` bytes from the system's secure random source (getrandom) in
// Base64 with the URL-safe alphabet of RFC 4648 and no padding: 32 bytes give
// 43 characters, 18 bytes 24. None when the system gives no random bytes; a
// text is never made from bytes the source did not fill.
std::optional<QString> randomURLSafeText(int byteCount);

}  // namespace verrin
