#pragma once

// The CSS basic shapes of "clip-path": inset(), circle(), ellipse(),
// polygon() and path(), with a reference box.

#include "svg/Path.h"

#include <QRectF>
#include <QSizeF>
#include <QStringView>

#include <optional>

namespace verrin::svg {

struct BasicShape {
    Path path;  // in the user space of the clipped element
    Qt::FillRule fillRule = Qt::WindingFill;

    // Longer shape texts (UTF-8 bytes) are refused.
    static constexpr qsizetype maxBytes = 65536;
    // Points of one polygon().
    static constexpr int maxPolygonPoints = 10'000;

    // The shape of `text` for an element whose object bounding box is `box`
    // (empty when it has none), with its resolved stroke width, viewport and
    // font size; none for a text that is no accepted shape.
    static std::optional<BasicShape> parse(QStringView text, const QRectF& box, double strokeWidth, QSizeF viewport,
                                           double fontSize);
};

}  // namespace verrin::svg
