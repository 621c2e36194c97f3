#pragma once

// The addresses of recently closed tabs, oldest first, for "Reopen Closed
// Tab", each with the place it stood at: its window and its index there.
// Kept in memory for the run of the program only.

#include "base/URL.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <optional>

namespace verrin {

class ClosedTabs {
public:
    // Enough to undo a few closes in a row; older ones are forgotten.
    static constexpr std::size_t maxClosedTabs = 20;

    struct Tab {
        URL url;
        // The window the tab was closed in, while it lives, and its index there.
        QPointer<QObject> window;
        int index = 0;
    };

    // Moves `address` to the end, dropping the oldest beyond the limit.
    void remember(const URL& address, QObject* window = nullptr, int index = 0);

    // The most recently closed tab that may be reopened ("http", "https" or
    // "file"), taken off the list; none when the list is empty. An address
    // of another scheme at the end is taken off and dropped.
    std::optional<Tab> takeLast();

    bool isEmpty() const { return m_tabs.empty(); }
    // Oldest first.
    std::deque<URL> addresses() const;

private:
    std::deque<Tab> m_tabs;
};

}  // namespace verrin
