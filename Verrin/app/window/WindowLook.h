#pragma once

// The look of a browser window around its page: the colour scheme the
// window prefers (the page theme's own, else the system's), the colour of
// its bar (from the page background), and the palettes its chrome is drawn
// with. A dark theme thus darkens the whole window, not the page alone.

#include "Verrin/rendering/PageBarBackground.h"
#include "Verrin/rendering/Theme.h"

#include <QPalette>

#include <optional>

namespace verrin {

// The bar of a window showing pages in `pageTheme`: the page element's
// "background" (from the theme's sheet, else from the Standard sheet) in the
// theme's effective scheme, made to contrast with its content. None when
// the background is not a colour.
std::optional<Theme::Bar> windowBar(const Theme& pageTheme);

// `system` when it already is of `scheme`; else a plain palette of that scheme.
QPalette schemePalette(const QPalette& system, ColorScheme scheme);

// The palette of a bar over `window`: the bar's opaque colour as the
// background and its content in the bar's scheme; `window` without a bar.
QPalette barPalette(const QPalette& window, const PageBarBackground& background);

}  // namespace verrin
