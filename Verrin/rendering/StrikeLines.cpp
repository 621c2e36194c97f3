/*
 * Replaces Qt's strike line for runs that carry a strike colour of their own. `strikeOverrides`
 * yields the formats that silence Qt's line, and once the block is laid out with them,
 * `paintStrikeLines` draws a filled bar for each such run on each text line it touches.
 */
#include "Verrin/rendering/StrikeLines.h"

#include "Verrin/rendering/TextAttributes.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

bool hasStrikeColor(const QTextCharFormat& format)
{
    return format.fontStrikeOut() && format.hasProperty(TextProperty::strikeColor);
}

void paintFragmentStrike(QPainter& painter, const QTextLayout& layout, const QTextFragment& fragment, int blockStart)
{
    const QTextCharFormat format = fragment.charFormat();
    const QFontMetricsF metrics(format.font());
    // Fragments count from the document's start, text lines from the block's.
    const int from = fragment.position() - blockStart;
    const int to = from + fragment.length();
    const double thickness = std::max(metrics.lineWidth(), 1.0);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // A run at 5 to 20 on a line holding 10 to 16 is struck from 10 to 16 there, and the rest
        // on its other lines.
        const int start = std::max(from, line.textStart());
        const int end = std::min(to, line.textStart() + line.textLength());
        if (start >= end)
            continue;
        const double left = line.cursorToX(start);
        const double right = line.cursorToX(end);
        // Centres the bar on the font's strike position: with the line at 10, ascent 12, position
        // 4 and thickness 2, it covers 17 to 19.
        const double y = line.y() + line.ascent() - metrics.strikeOutPos() - thickness / 2;
        // In right-to-left text the run's end lies left of its start.
        const QRectF strike(std::min(left, right), y, std::abs(right - left), thickness);
        painter.fillRect(strike.translated(layout.position()), format.colorProperty(TextProperty::strikeColor));
    }
}

}  // namespace

QList<QTextLayout::FormatRange> strikeOverrides(const QTextBlock& block)
{
    QList<QTextLayout::FormatRange> overrides;
    QTextCharFormat plain;
    plain.setFontStrikeOut(false);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (hasStrikeColor(fragment.charFormat()))
            overrides.append({fragment.position() - block.position(), fragment.length(), plain});
    }
    return overrides;
}

void paintStrikeLines(QPainter& painter, const QTextBlock& block)
{
    const QTextLayout& layout = *block.layout();
    // The layout holds formats where runs are struck in their own colour
    // (and a code paragraph's colours); without any, the runs need not be
    // read, as a page is painted in many strips.
    if (layout.formats().isEmpty())
        return;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (hasStrikeColor(it.fragment().charFormat()))
            paintFragmentStrike(painter, layout, it.fragment(), block.position());
}

}  // namespace verrin
