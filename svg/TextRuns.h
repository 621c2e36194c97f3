#pragma once

// The records the text drawing passes between its layout and its painting:
// a run of characters with one style and its own positions, the position
// lists of an element, and what one text element has gathered so far.

#include "svg/Renderer.h"

namespace verrin::svg {

struct Renderer::Run {
    QString text;
    Style style;
    std::optional<double> x;
    std::optional<double> y;
    double dx = 0;
    double dy = 0;
    std::optional<double> rotate;
    double shift = 0;
    std::optional<QChar> embedding;
    std::optional<int> onPath;
};

struct Renderer::Positions {
    std::vector<double> x, y, dx, dy, rotate;
    int start = 0;
};

struct Renderer::Collection {
    std::vector<Run> runs;
    int count = 0;
    bool lastWasSpace = true;
    std::vector<Element> textPaths;
};

// How far a chunk of `length` starts before its anchor point under the
// text-anchor of `style`, whose direction decides which end "start" is.
inline double anchorShift(const Style& style, double length)
{
    const bool atStart = style.textAnchor == Style::TextAnchor::start;
    const bool atEnd = style.textAnchor == Style::TextAnchor::end;
    if (style.textAnchor == Style::TextAnchor::middle)
        return length / 2;
    return (style.rightToLeft ? atStart : atEnd) ? length : 0;
}

}  // namespace verrin::svg
