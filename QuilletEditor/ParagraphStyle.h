#pragma once

// The paragraph attributes of displayed text, as a text system's paragraph
// style holds them; points throughout.

#include <QMetaType>

#include <vector>

namespace verrin {

struct ParagraphStyle {
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    std::vector<double> tabStops;  // left-aligned, at these positions
    double defaultTabInterval = 0;
    double paragraphSpacing = 0;        // after the paragraph
    double paragraphSpacingBefore = 0;

    bool operator==(const ParagraphStyle&) const = default;
};

}  // namespace verrin

Q_DECLARE_METATYPE(verrin::ParagraphStyle)
