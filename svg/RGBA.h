#pragma once

// A colour of the SVG engine: sRGB components, not premultiplied. Colours
// from the wide-gamut functions (color(), lab(), lch(), oklab(), oklch()) may
// lie outside 0 to 1: extended sRGB.

#include <QColor>
#include <QStringView>

#include <optional>

namespace verrin::svg {

struct RGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    // A CSS colour: "#" and 3, 4, 6 or 8 hexadecimal digits; rgb(), rgba(),
    // hsl(), hsla(), lab(), lch(), oklab(), oklch() and color(); the named
    // colours and "transparent", in any letter case. None for other text
    // ("none", "currentcolor", a url()).
    static std::optional<RGBA> parse(QStringView text);

    // The colour with its alpha times `opacity`: extended sRGB when a
    // component lies outside 0 to 1, else plain sRGB.
    QColor color(double opacity) const;

    bool operator==(const RGBA& other) const = default;
};

}  // namespace verrin::svg
