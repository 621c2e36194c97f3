#pragma once

// Angles and the transform lists of SVG's "transform", "gradientTransform"
// and "patternTransform" attributes.

#include <QStringView>
#include <QTransform>

#include <functional>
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

// The transform of a list of functions "name(arguments)" between spaces and
// commas, each read by `function` from its trimmed name and its argument
// text; the first function applies last to points. None when a function
// gives none, a ")" is missing or stray text stands between functions.
std::optional<QTransform> transformList(
    QStringView text, const std::function<std::optional<QTransform>(QStringView name, QStringView arguments)>& function);

// The local id a url() reference names: the text between "url(" and ")",
// optionally quoted, must be "#" and an id. None for references into other
// documents.
std::optional<QString> urlReferenceID(QStringView text);

}  // namespace verrin::svg
