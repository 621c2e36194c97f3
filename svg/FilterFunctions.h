#pragma once

// CSS filter function lists ("blur(2px) grayscale(1)") turned into an
// equivalent SVG filter element, which the filter drawing runs like one
// written in the document.

#include "svg/Element.h"
#include "svg/RGBA.h"

#include <QRectF>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace verrin::svg {

// Functions per list; a longer list is refused whole.
constexpr int maxFilterFunctions = 16;
// How far a filter region may grow beyond the element on each side.
constexpr double maxFilterMargin = 10'000;

// The functions of a "filter" value as (lower-case name, argument text)
// pairs; empty when the text is not a function list.
std::vector<std::pair<QString, QString>> cssFunctionList(QStringView text);

// A "filter" element doing what the list does to an element with bounding
// box `box`, font size `fontSize` and current colour `currentColor`; none
// when the list is empty or a function is unknown or refuses its arguments.
std::optional<Element> filterElement(QStringView functions, const QRectF& box, double fontSize,
                                     const RGBA& currentColor);

}  // namespace verrin::svg
