#pragma once

// The neutral model of an embedded font: metrics, quadratic outlines, the
// character map and kerning pairs, and nothing else of the source. Reading
// accepts WOFF, WOFF2 and sfnt fonts with TrueType or CFF outlines, bounded in
// size and work; FontWriter writes a fresh TrueType font from the model, so
// the system's font loader never sees the embedded bytes.

#include "fonts/FontBudget.h"
#include "fonts/FontFailure.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace verrin {

struct FontFile {
    using Failure = FontFailure;

    struct Point {
        double x = 0;
        double y = 0;
        bool onCurve = true;
        friend bool operator==(const Point&, const Point&) = default;
    };
    using Contour = std::vector<Point>;
    // A glyph's outline in TrueType form: closed contours of quadratic segments,
    // two off-curve points in a row implying the on-curve point between them.
    using Outline = std::vector<Contour>;

    // A 2D affine transform mapping (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
    struct Transform {
        double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        friend bool operator==(const Transform&, const Transform&) = default;
    };
    struct Component {
        int glyph = 0;
        Transform transform;
        friend bool operator==(const Component&, const Component&) = default;
    };
    // One glyph between parsing and flattening: its contours, or its parts.
    using Raw = std::variant<Outline, std::vector<Component>>;

    struct Pair {
        int left = 0;
        int right = 0;
        int value = 0;
        friend bool operator==(const Pair&, const Pair&) = default;
    };
    struct Mapping {
        char32_t code = 0;
        int glyph = 0;
        friend bool operator==(const Mapping&, const Mapping&) = default;
    };

    // Inputs above this are refused unread: a picture's font is small, and the
    // limit bounds everything the readers allocate in proportion to the input.
    static constexpr std::int64_t maxInputBytes = 2 * 1024 * 1024;

    int unitsPerEm = 1000;
    int ascender = 800;
    int descender = -200;
    int lineGap = 0;
    std::optional<int> xHeight;
    std::optional<int> capHeight;
    int underlinePosition = -100;
    int underlineThickness = 50;
    int weight = 400;
    bool italic = false;
    std::vector<int> advances;      // one per glyph, 0...65535
    std::vector<Outline> glyphs;    // glyph 0 is the missing glyph
    std::vector<Mapping> characters;  // by code point ascending; never glyph 0, every glyph below the count
    std::vector<Pair> kerning;      // by left, then right, ascending

    // Reads a whole font. Throws FontFailure; `budget` keeps what was charged
    // in every case. Safe to call on any thread: it touches no shared state.
    static FontFile read(const QByteArray& bytes, FontBudget& budget);
};

}  // namespace verrin
