#pragma once

// Angles and the transform lists of SVG's "transform", "gradientTransform"
// and "patternTransform" attributes.

#include <QStringView>
#include <QTransform>

#include <optional>

namespace verrin::svg {

// Degrees from a number with an optional unit "deg", "grad", "rad" or "turn"
// (no space before it); none when it does not read or is not finite.
std::optional<double> parseAngle(QStringView text);

// The transform of a list of matrix, translate, scale, rotate, skewX and
// skewY functions, the first applying last to points, as in SVG; none for an
// unknown function, a wrong argument count, a missing ")" or stray text. An
// empty text is the identity.
std::optional<QTransform> parseTransform(QStringView text);

// The local id a url() reference names: the text between "url(" and ")",
// optionally quoted, must be "#" and an id. None for references into other
// documents.
std::optional<QString> urlReferenceID(QStringView text);

}  // namespace verrin::svg
