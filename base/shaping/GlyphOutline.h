#pragma once

// The outline of one glyph of a HarfBuzz font as a painter path: the text
// drawing of SVG pictures and the math typesetter both read glyphs here.

#include <QPainterPath>

struct hb_font_t;

namespace verrin {

// Which way y grows in the outline: up as in the font, or down as a painter draws.
enum class GlyphAxis { up, down };

// The outline of `glyph`, its coordinates the font's scaled by `scale`,
// filled by the non-zero rule; empty when the glyph has none. `font` may be
// shared between threads once immutable.
QPainterPath glyphOutline(hb_font_t* font, quint32 glyph, double scale, GlyphAxis axis);

}  // namespace verrin
