#pragma once

// The icon addresses that an HTML page declares.

#include "base/URL.h"

#include <QHash>

#include <optional>

namespace verrin {

struct IconLinks {
    std::optional<URL> touch;
    std::optional<URL> icon;
    // The icon whose "rel" also holds "shortcut".
    std::optional<URL> shortcut;
    std::optional<URL> tile;

    // Whether the page declares nothing usable.
    bool isEmpty() const { return !touch && !icon && !shortcut && !tile; }

    friend bool operator==(const IconLinks&, const IconLinks&) = default;
};

size_t qHash(const IconLinks& links, size_t seed = 0);

}  // namespace verrin
