#pragma once

// The page's text column: as wide as the theme's "max-width" at the zoom,
// centred in the view, never closer than a minimum to the view's sides.

#include "Verrin/rendering/Theme.h"

namespace verrin {

struct PageColumn {
    // Used when the theme gives no number for the column width.
    static constexpr double defaultWidth = 760;
    static constexpr double minimumSideInset = 36;
    static constexpr double verticalInset = 30;

    // The column width at zoom 1: the page's "max-width" when its own sheet
    // sets it, else the default sheet's; a value other than a number gives the default.
    static double width(const Theme& theme);
    // Left and right of the column in a view `viewWidth` wide.
    static double sideInset(double viewWidth, double columnWidth);
};

}  // namespace verrin
