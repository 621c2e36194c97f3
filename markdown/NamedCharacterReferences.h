#pragma once

// The 2,125 named character references of HTML5 that end in ";".

#include <optional>
#include <string_view>

namespace verrin {

struct CharacterReference {
    char32_t first = 0;
    char32_t second = 0;  // 0 when the reference stands for one code point
};

// The longest reference as written, "&" and ";" included.
constexpr std::size_t longestNamedCharacterReference = 33;

// `reference` as written, "&" and ";" included ("&amp;"); none when unknown.
std::optional<CharacterReference> namedCharacterReference(std::string_view reference);

}  // namespace verrin
