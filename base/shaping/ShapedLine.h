#pragma once

// One line of text shaped by HarfBuzz: its glyphs in visual order with their
// positions, after the Unicode bidirectional algorithm has ordered its runs
// and characters the chosen face lacks have found another face.

#include "base/shaping/Typeface.h"

#include <QPainterPath>
#include <QStringView>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace verrin {

struct ShapedGlyph {
    int face = 0;  // index into ShapedLine::faces
    quint32 id = 0;
    double x = 0;  // origin of the glyph from the line's origin, y up
    double y = 0;
    double advance = 0;
    int cluster = 0;  // UTF-16 index of the first character the glyph shows
};

struct ShapedLine {
    // Characters shaped per line: longer texts are cut, so one line's work
    // stays bounded.
    static constexpr qsizetype maxCharacters = 65536;

    std::vector<std::shared_ptr<const Typeface>> faces;
    std::vector<ShapedGlyph> glyphs;
    double size = 0;
    double width = 0;    // the sum of the advances
    double ascent = 0;   // the largest of the faces used
    double descent = 0;

    // The outline of one glyph at its place, y up.
    QPainterPath glyphOutline(const ShapedGlyph& glyph) const;
};

struct LineRequest {
    QStringView text;
    std::shared_ptr<const Typeface> face;
    double size = 12;
    // Extra advance after each UTF-16 unit, or empty.
    std::span<const double> spacing;
    // A face for a character that `face` lacks, or null; may be empty.
    std::function<std::shared_ptr<const Typeface>(char32_t)> fallback;
};

ShapedLine shapeLine(const LineRequest& request);

}  // namespace verrin
