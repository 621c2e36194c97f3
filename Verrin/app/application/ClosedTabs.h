#pragma once

// The addresses of recently closed tabs, oldest first, for "Reopen Closed
// Tab". Kept in memory for the run of the program only.

#include "base/URL.h"

#include <deque>
#include <optional>

namespace verrin {

class ClosedTabs {
public:
    // Enough to undo a few closes in a row; older ones are forgotten.
    static constexpr std::size_t maxClosedTabs = 20;

    // Moves `address` to the end, dropping the oldest beyond the limit.
    void remember(const URL& address);

    // The most recently closed address that may be reopened ("http",
    // "https" or "file"), taken off the list; none when the list is empty.
    // An address of another scheme at the end is taken off and dropped.
    std::optional<URL> takeLast();

    const std::deque<URL>& addresses() const { return m_addresses; }

private:
    std::deque<URL> m_addresses;
};

}  // namespace verrin
