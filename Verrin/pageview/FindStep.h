#pragma once

// Stepping through a find's matches, as every finder does it.

#include <optional>

namespace verrin {

// The match after `current` (`direction` 1) or before it (-1) among `count`
// matches, round and round; from none, the first or the last.
inline std::optional<int> steppedMatch(std::optional<int> current, int count, int direction)
{
    if (count == 0)
        return std::nullopt;
    return current ? (*current + direction + count) % count : (direction > 0 ? 0 : count - 1);
}

}  // namespace verrin
