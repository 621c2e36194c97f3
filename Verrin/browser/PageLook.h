#pragma once

// The look a window's pages are rendered with: the page zoom and the theme.

#include "Verrin/browser/BrowserServices.h"
#include "Verrin/rendering/Theme.h"
#include "base/Settings.h"

namespace verrin {

struct PageLook {
    double zoom = 1;
    Theme theme = Theme::standard();

    // The zoom of "textZoom" (1 when unset) and the theme for `page` while
    // "theme" names the chosen theme ("standard" when unset).
    static PageLook current(const Settings& settings, const ThemeService& themes, const std::optional<URL>& page);
};

}  // namespace verrin
