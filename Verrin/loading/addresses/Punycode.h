#pragma once

// Punycode (RFC 3492): the Bootstring encoding that IDNA uses for a host
// label outside ASCII, written after the prefix "xn--".

#include <QString>
#include <QStringView>

#include <optional>

namespace verrin {

// A DNS label holds at most 63 octets; longer input is no label, and the
// bound keeps the decoder's insertions (quadratic in the length) trivial.
inline constexpr qsizetype maxPunycodeCodePoints = 63;

// The label that Punycode `text` (without "xn--") stands for, or none when it
// is malformed, too long, overflows or names a code point that is no scalar.
// Digits are read in either letter case.
std::optional<QString> decodePunycode(QStringView text);

// The Punycode of `label` without the prefix, digits in lower case; none when
// the label is longer than maxPunycodeCodePoints.
std::optional<QString> encodePunycode(QStringView label);

}  // namespace verrin
