#pragma once

// A typeset box: its extent around the baseline and the items that draw it,
// in points, y growing upward from the baseline, origin at the left end of
// the baseline.

#include "math/Item.h"

#include <optional>

namespace verrin::math {

// The item moved by (dx, dy).
Item offset(const Item& item, double dx, double dy);
// The item in `color` where it has no colour of its own; the innermost
// colour wins because constructions apply theirs from the inside out.
Item coloured(const Item& item, const RGBA& color);

struct Box {
    double width = 0;
    double height = 0;   // above the baseline
    double depth = 0;    // below the baseline
    std::vector<Item> items;
    double italic = 0;                  // italic correction
    std::optional<double> accentX;      // where an accent over the box is centred
    std::optional<QRectF> ink;          // inked bounds, y up: (x, y) the lower left corner
    bool isCharacter = false;           // exactly one character of the math font
    bool isOperator = false;            // a large-operator symbol

    // Appends the items of `other`, moved by (x, y); this box's extent stays.
    void place(const Box& other, double x, double y);
    // Sets `other` after this box on its baseline: the width grows by its
    // width, the height and depth reach its own.
    void append(const Box& other);
    // Moves the items and the ink down by d: the height shrinks and the
    // depth grows by d (a negative d raises).
    void lower(double d);
    Box coloured(const RGBA& color) const;
};

}  // namespace verrin::math
