#include "markdown/NamedCharacterReferences.h"

#include <algorithm>
#include <iterator>

namespace verrin {

namespace {

struct Entry {
    std::string_view name;
    char32_t first;
    char32_t second;
};

// Sorted by name, byte by byte.
constexpr Entry entries[] = {
#include "NamedCharacterReferences.inc"
};

}  // namespace

std::optional<CharacterReference> namedCharacterReference(std::string_view reference)
{
    const auto found = std::lower_bound(std::begin(entries), std::end(entries), reference,
                                        [](const Entry& entry, std::string_view name) { return entry.name < name; });
    if (found == std::end(entries) || found->name != reference)
        return std::nullopt;
    return CharacterReference{found->first, found->second};
}

}  // namespace verrin
