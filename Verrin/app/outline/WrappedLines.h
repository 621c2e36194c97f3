#pragma once

// Text broken into the lines it takes at a width, for controls that draw
// their own text: a row of the outline, a card of the outline grid.

#include <QFont>
#include <QString>

#include <vector>

namespace verrin {

// The lines of `text` in `font` at `width`, at word boundaries where it can
// be; at most `maxLines` of them (none: every line), the last one ending in
// an ellipsis when the text goes on.
std::vector<QString> wrappedLines(const QString& text, const QFont& font, double width, int maxLines = 0);

}  // namespace verrin
