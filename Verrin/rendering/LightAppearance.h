#pragma once

// Drawing in the light look whatever the desktop shows, for paper: a page's
// dynamic colours resolve as light, and what a drawing takes from the
// desktop's palette (the text, the secondary text) comes from a fixed light
// palette.

#include "Verrin/rendering/Theme.h"

#include <QPalette>

#include <functional>

namespace verrin {

// The palette of the light look: black text, secondary text black at half
// strength, white grounds.
QPalette lightPalette();

// Runs `draw` once, at once, with `theme` made to resolve its dynamic
// colours in the light appearance and the light palette.
void drawInLightAppearance(const Theme& theme,
                           const std::function<void(const Theme& light, const QPalette& palette)>& draw);

}  // namespace verrin
