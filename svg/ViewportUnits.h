#pragma once

// Viewport units (vw, vh, vmin, vmax) rewritten as user units once a
// picture's size is known, so no later parser needs to know the viewport.

#include <QString>

namespace verrin::svg {

// `text` with every number followed by a viewport unit (with no word
// character before the number or after the unit) replaced by its value in user units for a viewport of `width` by
// `height`, written as "%.6g". The insides of url() references are copied
// unchanged.
QString replacingViewportUnits(const QString& text, double width, double height);

}  // namespace verrin::svg
