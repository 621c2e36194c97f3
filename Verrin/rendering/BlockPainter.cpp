#include "Verrin/rendering/BlockPainter.h"

#include "Verrin/rendering/TextAttributes.h"
#include "base/UnicodeText.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

using Element = ThemeSheet::Element;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

struct Edges {
    double left;   // L: the decoration's left edge
    double width;  // W: from L to the column's right edge
};

// Whether the paragraphs above and below carry the same decoration: the
// pieces of one long code block, drawn as one.
struct Joins {
    bool above = false;
    bool below = false;
};

// `y` on a whole device pixel, so that the edges where two paragraphs of
// one block meet cover each pixel once.
double snapped(const QPainter& painter, double y)
{
    const QTransform device = painter.deviceTransform();
    if (device.m22() == 0)
        return y;
    return (std::round(y * device.m22() + device.dy()) - device.dy()) / device.m22();
}

void paintCode(QPainter& painter, const BlockDecoration::Code& code, const BlockDecoration& decoration,
               const BlockFrame& frame, Edges edges, Joins joins)
{
    const Theme& theme = decoration.theme();
    const double z = decoration.zoom;
    const double top = joins.above ? snapped(painter, frame.top) : frame.lines.top() - 10 * z;
    const double bottom = joins.below ? snapped(painter, frame.bottom) : frame.lines.bottom() + 10 * z;
    const QRectF background(edges.left, top, edges.width, bottom - top);
    if (const auto color = theme.backgroundColor(Element::codeBlock, theme.fill.withAlphaFactor(0.06))) {
        const double radius = 8 * z;
        QPainterPath path;
        path.addRoundedRect(background, radius, radius);
        // Square corners where the block goes on.
        if (joins.above)
            path.addRect(QRectF(background.left(), background.top(), background.width(), radius));
        if (joins.below)
            path.addRect(QRectF(background.left(), background.bottom() - radius, background.width(), radius));
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, theme.resolved(*color));
    }
    if (!code.language || code.language->isEmpty() || joins.above)
        return;
    const QFont font = theme.codeFont(Element::codeBlock, 10 * z, QFont::Normal);
    const QFontMetricsF metrics(font);
    const double labelWidth = metrics.horizontalAdvance(*code.language);
    painter.setFont(font);
    painter.setPen(theme.resolved(theme.tertiary));
    painter.drawText(QPointF(background.right() - labelWidth - 8 * z, background.top() + 5 * z + metrics.ascent()),
                     *code.language);
}

void paintUnderline(QPainter& painter, const BlockDecoration::Underline& underline,
                    const BlockDecoration& decoration, const BlockFrame& frame, Edges edges)
{
    const Theme& theme = decoration.theme();
    const auto border = Theme::border(theme.headingSetting(underline.level, QStringLiteral("border-bottom")), theme.separator, 1);
    if (!(border.width > 0))
        return;
    const double z = decoration.zoom;
    painter.fillRect(QRectF(edges.left, std::round(frame.lines.bottom() + 8 * z), edges.width,
                            std::max(std::round(z * border.width), 1.0)),
                     theme.resolved(border.color));
}

void paintRule(QPainter& painter, const BlockDecoration& decoration, const BlockFrame& frame, Edges edges)
{
    const Theme& theme = decoration.theme();
    const ThemeColor color = Theme::color(theme.setting(Element::rule, QStringLiteral("color"))).value_or(theme.separator);
    // One pixel at every zoom: a rule is a hairline, not a bar.
    painter.fillRect(QRectF(edges.left, std::round(frame.lines.center().y()), edges.width, 1), theme.resolved(color));
}

// Which edges of a table row's piece of the frame are drawn.
enum class FrameEdges {
    // All four: the area the frame holds, to fill.
    all,
    // Those of the table's outline only, leaving out the edges between rows: the frame's stroke.
    outline,
};

// A table row's piece of the table's frame `rect`: its corners rounded by
// `radius` where the row starts (`top`) or ends (`bottom`) the table, square
// where the frame goes on into the rows beside. The row draws its own piece
// only, so it needs no clip to keep the rest of the frame out of its band.
QPainterPath tableFramePiece(const QRectF& rect, double radius, bool top, bool bottom, FrameEdges edges)
{
    const double r = std::min({radius, rect.width() / 2, top && bottom ? rect.height() / 2 : rect.height()});
    const double d = 2 * r;
    QPainterPath path;
    const auto edgeTo = [&](QPointF point) { edges == FrameEdges::all ? path.lineTo(point) : path.moveTo(point); };
    path.moveTo(rect.left(), bottom ? rect.bottom() - r : rect.bottom());
    if (top) {
        path.arcTo(QRectF(rect.left(), rect.top(), d, d), 180, -90);
        path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
    } else {
        path.lineTo(rect.topLeft());
        edgeTo(rect.topRight());
    }
    if (bottom) {
        path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 0, -90);
        path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 270, -90);
    } else {
        path.lineTo(rect.bottomRight());
        edgeTo(rect.bottomLeft());
    }
    if (edges == FrameEdges::all || (top && bottom))
        path.closeSubpath();
    return path;
}

void paintTableRow(QPainter& painter, const TableRow& row, const BlockDecoration& decoration, const BlockFrame& frame,
                   Edges edges, const TableColumns& columns)
{
    const Theme& theme = decoration.theme();
    const double z = decoration.zoom;
    const double g = row.geometry->zoom;
    const bool header = row.index == 0;
    const bool last = row.index == row.geometry->rowCount - 1;
    const double top = header ? frame.lines.top() - 7 * g : frame.top;
    const double bottom = last ? frame.lines.bottom() + 7 * g : frame.bottom;
    const QRectF band(edges.left + columns.left, top, columns.total, bottom - top);
    // The frame's stroke lies inside the band: its outline is half a pen in
    // from the band's sides, and from its ends where the table ends. Where
    // it goes on into the next row it ends on a whole device pixel, so that
    // the rows' pieces cover each pixel once.
    const QRectF outline(QPointF(band.left() + 0.5, header ? band.top() + 0.5 : snapped(painter, band.top())),
                         QPointF(band.right() - 0.5, last ? band.bottom() - 0.5 : snapped(painter, band.bottom())));
    const double radius = 8 * z;
    const double hairline = 1 / std::max(painter.deviceTransform().m11(), 1.0);
    const QColor separator = theme.resolved(theme.separator);

    const auto headerColor = Theme::color(theme.setting(Element::table, QStringLiteral("header")));
    const auto fill = [&](const QColor& color) {
        painter.fillPath(tableFramePiece(outline, radius, header, last, FrameEdges::all), color);
    };
    if (header && headerColor) {
        fill(theme.resolved(*headerColor));
    } else {
        const double alpha = header ? 0.055 : (row.index % 2 == 0 && theme.isOn(Element::table, QStringLiteral("stripes")) ? 0.022 : 0);
        if (alpha > 0)
            fill(withAlpha(theme.resolved(theme.fill), alpha));
    }
    for (size_t i = 1; i < columns.x.size(); ++i)
        painter.fillRect(QRectF(edges.left + columns.x[i], band.top(), hairline, band.height()),
                         withAlpha(separator, 0.3));
    if (!last)
        painter.fillRect(QRectF(band.left(), band.bottom() - hairline, band.width(), hairline),
                         withAlpha(separator, header ? 0.8 : 0.5));

    // Flat ends, so that the pieces of the frame's sides meet the rows
    // beside without overlapping them.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(tableFramePiece(outline, radius, header, last, FrameEdges::outline),
                       QPen(separator, 1, Qt::SolidLine, Qt::FlatCap));
}

void paintQuoteBars(QPainter& painter, const BlockDecoration& decoration, const BlockFrame& frame, Joins joins)
{
    const auto style = decoration.theme().quoteBar();
    const double barWidth = decoration.zoom * style.width;
    if (!(barWidth > 0))
        return;
    const QColor color = decoration.theme().resolved(style.color);
    const double z = decoration.zoom;
    for (double x : decoration.bars) {
        const bool above = joins.above || decoration.barsAbove.contains(x);
        const bool below = joins.below || decoration.barsBelow.contains(x);
        const double top = above ? frame.top : frame.lines.top() - 2 * z;
        const double bottom = below ? frame.bottom : frame.lines.bottom() + 2 * z;
        const double left = frame.rightToLeft ? frame.containerRight - x - barWidth : frame.containerLeft + x;
        const QRectF bar(left, top, barWidth, bottom - top);
        const double radius = std::min(bar.height(), barWidth) / 2;
        QPainterPath path;
        path.addRoundedRect(bar, radius, radius);
        // A bar that goes on into the next or previous paragraph gets square
        // ends there, so the paragraphs' pieces join into one bar.
        if (above)
            path.addRect(QRectF(bar.left(), bar.top() - 0.5, barWidth, barWidth));
        if (below)
            path.addRect(QRectF(bar.left(), bar.bottom() - barWidth, barWidth, barWidth + 0.5));
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, color);
    }
}

void paintInlineCode(QPainter& painter, const QTextBlock& block, const BlockDecoration& decoration)
{
    const Theme& theme = decoration.theme();
    const auto color = theme.backgroundColor(Element::code, theme.fill.withAlphaFactor(0.075));
    if (!color)
        return;
    const double z = decoration.zoom;
    const QTextLayout& layout = *block.layout();
    const QString text = block.text();
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
        const QTextFragment piece = fragment.fragment();
        const QTextCharFormat format = piece.charFormat();
        if (!format.boolProperty(TextProperty::inlineCode))
            continue;
        const int start = piece.position() - block.position();
        const int end = start + piece.length();
        const QFontMetricsF metrics(format.font());
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int from = std::max(start, line.textStart());
            int to = std::min(end, line.textStart() + line.textLength());
            while (to > from && (isWhiteSpace(text.at(to - 1).unicode()) || text.at(to - 1) == QChar::LineSeparator))
                --to;
            if (to <= from)
                continue;
            const double x1 = line.cursorToX(from);
            const double x2 = line.cursorToX(to);
            const double baseline = layout.position().y() + line.y() + line.ascent();
            QPainterPath path;
            path.addRoundedRect(QRectF(layout.position().x() + x1 - 3 * z, baseline - metrics.ascent() - 1.5 * z,
                                       x2 - x1 + 6 * z, metrics.ascent() + metrics.descent() + 3 * z),
                                4 * z, 4 * z);
            painter.fillPath(path, theme.resolved(*color));
        }
    }
}

void paintTaskBox(QPainter& painter, const QTextBlock& block, const BlockDecoration& decoration,
                  const BlockFrame& frame, Edges edges)
{
    const QTextLayout& layout = *block.layout();
    if (layout.lineCount() == 0)
        return;
    const Theme& theme = decoration.theme();
    const double z = decoration.zoom;
    const QTextLine first = layout.lineAt(0);
    const double side = 15 * z;
    // Before the item's text: 8 points left of it, or right of it right to left.
    const double x = frame.rightToLeft ? edges.left + edges.width + 8 * z : edges.left - 8 * z - side;
    const QRectF box(x, layout.position().y() + first.y() + first.ascent() - 12.5 * z, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!*decoration.task) {
        // The box's outline 1.3 points wide, filled as the ring it is: a
        // translucent pen would be turned into that ring anew for every box.
        const double width = 1.3 * z;
        QPainterPath ring;
        ring.addRoundedRect(box, 4.15 * z, 4.15 * z);
        ring.addRoundedRect(box.adjusted(width, width, -width, -width), 2.85 * z, 2.85 * z);
        painter.fillPath(ring, withAlpha(theme.resolved(theme.secondary), 0.6));
    } else {
        QPainterPath path;
        path.addRoundedRect(box, 4 * z, 4 * z);
        painter.fillPath(path, theme.resolved(theme.accent));
        const QColor mark = theme.background ? theme.resolved(*theme.background) : QColor(Qt::white);
        painter.setPen(QPen(mark, 2 * z, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF points[] = {{box.left() + 3.8 * z, box.center().y() + 0.2 * z},
                                  {box.left() + 6.4 * z, box.bottom() - 4 * z},
                                  {box.right() - 3.6 * z, box.top() + 4 * z}};
        painter.drawPolyline(points, 3);
    }
    painter.restore();
}

}  // namespace

void paintBlockDecoration(QPainter& painter, const QTextBlock& block, const BlockDecoration& decoration,
                          const BlockFrame& frame, const TableColumns* columns)
{
    if (frame.lines.isEmpty())
        return;
    // From the indent to the column's far edge, mirrored right to left.
    const Edges edges = frame.rightToLeft
        ? Edges{frame.containerLeft, frame.containerRight - decoration.indent - frame.containerLeft}
        : Edges{frame.containerLeft + decoration.indent, frame.containerRight - frame.containerLeft - decoration.indent};
    const Joins joins{blockDecoration(block.previous()) == &decoration, blockDecoration(block.next()) == &decoration};
    painter.save();
    if (const auto* code = std::get_if<BlockDecoration::Code>(&decoration.kind)) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintCode(painter, *code, decoration, frame, edges, joins);
    } else if (const auto* underline = std::get_if<BlockDecoration::Underline>(&decoration.kind)) {
        paintUnderline(painter, *underline, decoration, frame, edges);
    } else if (std::holds_alternative<BlockDecoration::Rule>(decoration.kind)) {
        paintRule(painter, decoration, frame, edges);
    } else if (const auto* row = std::get_if<BlockDecoration::TableRow>(&decoration.kind); row && columns) {
        paintTableRow(painter, *row->row, decoration, frame, edges, *columns);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (!decoration.bars.empty())
        paintQuoteBars(painter, decoration, frame, joins);
    if (decoration.hasInlineCode)
        paintInlineCode(painter, block, decoration);
    if (decoration.task)
        paintTaskBox(painter, block, decoration, frame, edges);
    painter.restore();
}

}  // namespace verrin
