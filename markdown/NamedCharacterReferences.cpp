#include "markdown/NamedCharacterReferences.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

static_assert(std::max_element(std::begin(entries), std::end(entries),
                               [](const Entry& a, const Entry& b) { return a.name.size() < b.name.size(); })
                  ->name.size()
              == longestNamedCharacterReference);

// The entries by a hash of their name, probed linearly: a page's references
// are found with one comparison, mostly (six at most, 1.17 on average),
// instead of the dozen of a binary search.
constexpr std::size_t referenceSlotCount = 8192;

constexpr std::size_t referenceSlot(std::string_view name)
{
    std::size_t hash = name.size();
    for (char c : name)
        hash = hash * 31 + static_cast<unsigned char>(c);
    return hash % referenceSlotCount;
}

// Each slot holds one more than the place of its entry, or 0.
constexpr std::array<std::uint16_t, referenceSlotCount> referenceSlots = [] {
    std::array<std::uint16_t, referenceSlotCount> slots{};
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        std::size_t slot = referenceSlot(entries[i].name);
        while (slots[slot] != 0)
            slot = (slot + 1) % referenceSlotCount;
        slots[slot] = std::uint16_t(i + 1);
    }
    return slots;
}();

}  // namespace

std::optional<CharacterReference> namedCharacterReference(std::string_view reference)
{
    for (std::size_t slot = referenceSlot(reference); referenceSlots[slot] != 0;
         slot = (slot + 1) % referenceSlotCount) {
        const Entry& entry = entries[referenceSlots[slot] - 1u];
        if (entry.name == reference)
            return CharacterReference{entry.first, entry.second};
    }
    return std::nullopt;
}

}  // namespace verrin
