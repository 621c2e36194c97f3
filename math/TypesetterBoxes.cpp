// The small constructions around one list: text, error markers, framed and
// coloured boxes, phantoms, smashes, laps, cancellations, the negation
// slash, rules, raised and centred boxes, style choices, mirroring, and the
// segment bar and the two angle notations.

#include "math/Typesetter.h"

#include <algorithm>

namespace verrin::math {

namespace {

constexpr RGBA errorColor{0.85, 0.1, 0.1, 1};

// Both points are in the box's own coordinates, with y growing upwards from the baseline, so a
// negative y lies below it.
Item line(QPointF from, QPointF to, double width)
{
    return {Item::Line{from, to, width, {}}};
}

// A fresh box holding the content, with the content's extent.
Box around(const Box& content, double x = 0)
{
    // The extent is assigned by hand after placing, so x moves the ink without widening the box.
    // Italic correction, accentX and the flags stay at a fresh box's defaults, and a case that
    // needs them copies them itself.
    Box box;
    box.place(content, x, 0);
    box.width = content.width;
    box.height = content.height;
    box.depth = content.depth;
    return box;
}

// The content with a margin on every side; its rectangle, y up.
Box padded(const Box& content, double margin)
{
    // The baseline stays where it was. Content 10 wide, 7 high and 2 deep with margin 3 becomes 16
    // wide, 10 high and 5 deep, and starts at x = 3.
    Box box = around(content, margin);
    box.width = content.width + 2 * margin;
    box.height = content.height + margin;
    box.depth = content.depth + margin;
    return box;
}

// With y up, the rectangle's y is its lowest edge. Height 7 and depth 2 give y = -2 and a
// rectangle height of 9.
QRectF extent(const Box& box)
{
    return QRectF(0, -box.depth, box.width, box.height + box.depth);
}

}  // namespace

Box Typesetter::decoration(const Node& node, Style style, Cramped cramped) const
{
    const double em = sizeInStyle(style);
    // The stroke thickness of frames, segment bars and angles follows the style's size, so these
    // shrink together with the content in scripts.
    const double t = 0.04 * em;
    const auto content = [&](const NodeList& body) { return list(body, style, cramped); };
    return std::visit(
        [&](const auto& value) -> Box {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Node::Text>) {
                return textBox(value.text, value.font, style);
            } else if constexpr (std::is_same_v<T, Node::Error>) {
                // An error is laid out as ordinary visible text, so a broken formula still yields
                // a box.
                return textBox(value.text, TextFont::mono, style).coloured(errorColor);
            } else if constexpr (std::is_same_v<T, Node::Boxed>) {
                Box box = padded(content(value.body), 0.3 * em);
                // The frame's rectangle is pulled in by half the thickness, so that a stroke
                // centred on it ends at the padded box's edge. At em 10 the margin is 3, the
                // stroke 0.4 and the inset 0.2.
                box.items.push_back({Item::Frame{extent(box).adjusted(t / 2, t / 2, -t / 2, -t / 2), t, {}}});
                return box;
            } else if constexpr (std::is_same_v<T, Node::ColorBox> || std::is_same_v<T, Node::FramedColorBox>) {
                const Box inner = content(value.body);
                Box box = padded(inner, 0.3 * em);
                RGBA background;
                if constexpr (std::is_same_v<T, Node::ColorBox>)
                    background = value.color;
                else
                    background = value.background;
                // The background goes to the front of the item list because an item appended after
                // the content would be painted over it. The extent is read after padding, so the
                // fill covers the margin too.
                box.items.insert(box.items.begin(), {Item::Rule{extent(box), background}});
                if constexpr (std::is_same_v<T, Node::FramedColorBox>)
                    box.items.push_back(
                        {Item::Frame{extent(box).adjusted(t / 2, t / 2, -t / 2, -t / 2), t, value.frame}});
                return box;
            } else if constexpr (std::is_same_v<T, Node::Phantom>) {
                // The content is laid out for its measurements and its items are dropped. Depth
                // follows the height flag, so a phantom without height has no depth either.
                const Box inner = content(value.body);
                Box box;
                box.width = value.width ? inner.width : 0;
                box.height = value.height ? inner.height : 0;
                box.depth = value.height ? inner.depth : 0;
                return box;
            } else if constexpr (std::is_same_v<T, Node::Smash>) {
                // The items and the width survive; just the vertical extent is cleared, so the ink
                // may overlap neighbouring lines.
                Box box = content(value.body);
                box.height = 0;
                box.depth = 0;
                return box;
            } else if constexpr (std::is_same_v<T, Node::Lap>) {
                const Box inner = content(value.body);
                // For content 10 wide the shifts are 0, -5 and -10: it runs right of the insertion
                // point, straddles it, or ends at it. The box's width is then zeroed, so what
                // follows starts at the same point.
                const double shift = value.align == MathTable::Align::left     ? 0
                                     : value.align == MathTable::Align::center ? -inner.width / 2
                                                                               : -inner.width;
                Box box = around(inner, shift);
                box.width = 0;
                box.accentX = inner.accentX;
                box.isOperator = inner.isOperator;
                return box;
            } else if constexpr (std::is_same_v<T, Node::Cancel>) {
                Box box = content(value.body);
                // The same q is the stroke's thickness and its overhang past the corners. The
                // extent isn't enlarged, so cancelling doesn't change the spacing. With both flags
                // set the two strokes form a cross.
                const double q = 0.05 * em;
                if (value.up)
                    box.items.push_back(line({-q, -box.depth - q}, {box.width + q, box.height + q}, q));
                if (value.down)
                    box.items.push_back(line({-q, box.height + q}, {box.width + q, -box.depth - q}, q));
                return box;
            } else if constexpr (std::is_same_v<T, Node::Rule>) {
                Box box;
                // The raise places the rule's lower edge. At em 10, height 0.5 and raise -0.2 span
                // y from -2 to 3, giving height 3 and depth 2; with raise 0.2 the height is 7 and
                // the depth is clamped to 0.
                box.items.push_back({Item::Rule{QRectF(0, value.raise * em, value.width * em, value.height * em), {}}});
                box.width = value.width * em;
                box.height = std::max(0.0, (value.height + value.raise) * em);
                box.depth = std::max(0.0, -value.raise * em);
                return box;
            } else if constexpr (std::is_same_v<T, Node::Raised>) {
                Box box = content(value.body);
                // Lowering by a negative amount raises the content. Depth 2 raised by 5 would
                // become -3, hence the clamps that follow.
                box.lower(-value.amount * em);
                box.height = std::max(0.0, box.height);
                box.depth = std::max(0.0, box.depth);
                return box;
            } else if constexpr (std::is_same_v<T, Node::Centered>) {
                Box box = content(value.body);
                // Half of height minus depth is the content's midpoint above the baseline. With
                // height 9, depth 1 and the axis at 2.5, the midpoint is at 4 and the content is
                // lowered by 1.5.
                box.lower((box.height - box.depth) / 2 - constant(MathFont::axisHeight, style));
                return box;
            } else if constexpr (std::is_same_v<T, Node::Choice>) {
                // Without this check, size() - 1 below would wrap around and the index would reach
                // into an empty list.
                if (value.choices.empty())
                    return {};
                // The style's enumerator value is the index, so the choices must be stored in the
                // order of Style. When there are fewer choices than styles, the last one serves
                // the rest.
                return content(value.choices[std::min(std::size_t(style), value.choices.size() - 1)]);
            } else if constexpr (std::is_same_v<T, Node::Reflected>) {
                const Box inner = content(value.body);
                Box box;
                box.width = inner.width;
                box.height = inner.height;
                box.depth = inner.depth;
                // The mirror axis is the middle of the width, so the reflected ink keeps the same
                // extent and the measurements can be copied as they are.
                box.items.push_back({Item::Mirrored{inner.items, inner.width / 2}});
                box.accentX = inner.accentX;
                box.isOperator = inner.isOperator;
                return box;
            } else if constexpr (std::is_same_v<T, Node::Segment>) {
                Box box = content(value.body);
                const double gap = 0.15 * em;
                const double tick = 0.1 * em;
                // The bar lies one gap outside the content and its end ticks reach equally far to
                // both sides. At em 10 and height 7 the bar is at 8.5 and the ticks run from 7.5
                // to 9.5, which is why the extent grows by gap + tick.
                const double y = value.over ? box.height + gap : -(box.depth + gap);
                box.items.push_back(line({0, y}, {box.width, y}, t));
                box.items.push_back(line({0, y - tick}, {0, y + tick}, t));
                box.items.push_back(line({box.width, y - tick}, {box.width, y + tick}, t));
                (value.over ? box.height : box.depth) += gap + tick;
                return box;
            } else if constexpr (std::is_same_v<T, Node::Phase>) {
                const Box inner = content(value.body);
                const double p = 0.1 * em;
                const double bottom = -(inner.depth + p);
                const double top = inner.height + p;
                // The slanted stroke leans by 0.35 of the padded height, and the content starts
                // beyond its upper end. Height 7, depth 2 and p = 1 give a span of 11 and a slant
                // of 3.85.
                const double slant = 0.35 * (top - bottom);
                Box box = around(inner, p + slant);
                box.width = inner.width + slant + 2 * p;
                box.height = top;
                box.depth = inner.depth + p;
                box.items.push_back(line({0, bottom}, {slant, top}, t));
                box.items.push_back(line({0, bottom}, {box.width, bottom}, t));
                return box;
            } else if constexpr (std::is_same_v<T, Node::ActuarialAngle>) {
                const Box inner = content(value.body);
                const double p = 0.1 * em;
                const double right = inner.width + p;
                const double top = inner.height + p;
                // The padding p is split, half before the content and half between it and the
                // vertical stroke. The extra t and t / 2 make room for the strokes' thickness.
                Box box = around(inner, p / 2);
                box.width = right + t;
                box.height = top + t / 2;
                box.depth = inner.depth;
                box.items.push_back(line({0, top}, {right, top}, t));
                box.items.push_back(line({right, top}, {right, -inner.depth}, t));
                return box;
            } else {
                // Every other case is laid out by its own construction.
                return {};
            }
        },
        node.value());
}

Box Typesetter::negated(const Node::Negated& node, Style style, Cramped cramped, Kind& kind) const
{
    auto [innerKind, box] = atom(node.node, style, cramped);
    // The kind is set before the early return, so the caller gets one even when no slash is drawn.
    // A negated ordinary atom becomes a relation and takes a relation's spacing; other kinds are
    // kept.
    kind = innerKind == Kind::ord ? Kind::rel : innerKind;
    std::optional<GlyphID> slash = m_font.glyph(u"\u0338");
    if (!slash)
        slash = m_font.glyph(u"/");
    // With neither the combining slash nor a plain one in the font, the symbol is returned without
    // a mark.
    if (!slash)
        return box;
    const Box mark = glyphBox(*slash, style);
    const QRectF ink = mark.ink.value_or(QRectF());
    // The slash is centred by its ink and not by its advance, because a combining glyph's ink need
    // not lie within its advance.
    const double x = box.width / 2 - ink.center().x();
    const double y = (box.height - box.depth) / 2 - ink.center().y();
    box.place(mark, x, y);
    // The slash may stick out above or below the symbol. Ink from -2 to 7 moved up by 1 needs at
    // least height 8 and depth 1.
    box.height = std::max(box.height, ink.y() + ink.height() + y);
    box.depth = std::max(box.depth, -(ink.y() + y));
    // Scripts on the result are then placed from its height and depth, as for a composite base.
    box.isCharacter = false;
    return box;
}

}  // namespace verrin::math
