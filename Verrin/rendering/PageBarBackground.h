#pragma once

// What the window bars show over a page: the system's bar background, or,
// with a page bar, its opaque colour and the scheme for the bar's content.

#include "Verrin/rendering/Theme.h"

#include <QPalette>

namespace verrin {

struct PageBarBackground {
    std::optional<Theme::Bar> bar;

    // The bar's background; the palette's window colour without a page bar.
    QColor color(const QPalette& system) const;
    // The scheme of the bar's content; none keeps the system's.
    std::optional<ColorScheme> colorScheme() const;
};

}  // namespace verrin
