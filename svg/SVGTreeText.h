#pragma once

// The text form of a picture's element tree with every element's computed
// style, as tools/verrin-svg prints it and tests compare it. The form is
// described in docs/svg-tree.md; it is stable: lines are added, never renamed.

#include "svg/SVGImage.h"

#include <QString>

namespace verrin::svg {

QString treeText(const SVGImage& image);

// The fields of `style` that differ from `parent`, as "name: value" joined by
// "; "; empty when none does.
QString styleDifferences(const Style& style, const Style& parent);

}  // namespace verrin::svg
