#pragma once

// The drawing instructions of a laid-out piece of a formula, in the piece's
// own coordinates: points, origin on the baseline at the left edge, y growing
// upward. An absent colour is the default colour the caller draws with.

#include "math/Node.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace verrin::math {

struct Item {
    // One glyph of the shared math font, stretched horizontally by scaleX about its origin.
    struct Glyph {
        std::uint16_t glyph = 0;
        double size = 0;
        QPointF at;
        double scaleX = 1;
        std::optional<RGBA> color;
        bool operator==(const Glyph&) const = default;
    };
    // A run of text in one of the text fonts, its line origin at `at`.
    struct Text {
        QString text;
        TextFont font = TextFont::roman;
        double size = 0;
        QPointF at;
        std::optional<RGBA> color;
        bool operator==(const Text&) const = default;
    };
    struct Rule {
        QRectF rect;
        std::optional<RGBA> color;
        bool operator==(const Rule&) const = default;
    };
    // A straight stroke with round caps.
    struct Line {
        QPointF from;
        QPointF to;
        double width = 0;
        std::optional<RGBA> color;
        bool operator==(const Line&) const = default;
    };
    // The outline of a rectangle.
    struct Frame {
        QRectF rect;
        double width = 0;
        std::optional<RGBA> color;
        bool operator==(const Frame&) const = default;
    };
    // Items reflected in the vertical line x = about.
    struct Mirrored {
        std::vector<Item> items;
        double about = 0;
        bool operator==(const Mirrored&) const = default;
    };

    std::variant<Glyph, Text, Rule, Line, Frame, Mirrored> value;
    bool operator==(const Item&) const = default;
};

}  // namespace verrin::math
