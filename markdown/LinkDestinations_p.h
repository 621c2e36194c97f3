#pragma once

// Before md4c runs, the "*", "_" and "~" bytes inside inline link destinations
// ("](...)") are replaced by private-use characters, so that md4c cannot pair
// them with delimiters outside the link; the parser puts them back in every
// string it takes from md4c.

#include <QByteArray>

#include <optional>
#include <string_view>

namespace verrin::LinkDestinations {

// The protected text, or none when nothing needed protection or the text
// already holds one of the stand-in characters (then it is parsed as it is).
std::optional<QByteArray> protectLinkDestinations(const QByteArray& text);

// `bytes` with the stand-ins turned back into "*", "_" and "~"; `bytes` itself
// (no copy) when it holds none.
std::string_view restoreLinkDelimiters(std::string_view bytes, std::string& storage);

}  // namespace verrin::LinkDestinations
