#pragma once

// The look a window's pages are rendered with: the page zoom and the theme.

#include "Verrin/rendering/Theme.h"
#include "base/Settings.h"

namespace verrin {

struct PageLook {
    double zoom = 1;
    Theme theme = Theme::standard();

    // The zoom of "textZoom" (1 when unset) and the built-in theme named by
    // "theme" ("standard" when unset or unknown).
    static PageLook current(const Settings& settings);
};

}  // namespace verrin
