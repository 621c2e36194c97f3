#pragma once

// The transform an element is drawn with: its CSS "transform" property placed
// around "transform-origin" in the "transform-box", or else its SVG
// "transform" attribute.

#include "svg/Element.h"
#include "svg/Style.h"

#include <QRectF>
#include <QSizeF>
#include <QStringView>
#include <QTransform>

#include <optional>

namespace verrin::svg {

// The 2D transform functions of CSS, read left to right (the last applies to
// points first); none for an unknown or 3D function, a matrix() without six
// arguments, a missing ")" or stray text. Units of arguments are ignored.
std::optional<QTransform> parseCSSTransform(QStringView text);

// The element's transform in a viewport of `viewport`, its object bounding
// box being `boundingBox` (none when it has no extent); none when it has
// neither a usable CSS transform nor a transform attribute.
std::optional<QTransform> cssTransform(const Element& element, const Style& style, QSizeF viewport,
                                       std::optional<QRectF> boundingBox);

}  // namespace verrin::svg
