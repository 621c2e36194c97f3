// Stretchy glyphs, delimiters of a height, \big and friends, and groups
// between \left, \middle and \right.

#include "math/Typesetter.h"

#include <algorithm>
#include <cmath>

namespace verrin::math {

namespace {

// An assembly repeats its extenders until it is large enough; past this
// many repetitions it is used as it stands, however large the request.
constexpr int maxRepetitions = 200;

}  // namespace

double Typesetter::delimiterHeight(double delta, double em)
{
    // TeX's delimiter factor 901 and shortfall of half an em.
    return std::max(0.901 * 2 * delta, 2 * delta - 0.5 * em);
}

Box Typesetter::stretchy(const QString& text, MathFont::Direction direction, Style style, double size) const
{
    // Candidates are tried from cheapest to most elaborate: the first variant that is large
    // enough, then an assembly of parts, then the last variant. The result can therefore be
    // smaller than requested, and callers must read its real extent.
    const std::optional<GlyphID> glyph = m_font.glyph(text);
    if (!glyph)
        return characterBox(text, style);
    const double k = scale(style);
    // A chosen glyph's extent is its ink, unclamped: a glyph drawn wholly
    // above the baseline has a negative depth, which callers centre away.
    const auto chosen = [&](GlyphID g) {
        Box box = glyphBox(g, style);
        box.height = box.ink->y() + box.ink->height();
        box.depth = -box.ink->y();
        return box;
    };
    const MathFont::Construction* construction = m_font.construction(*glyph, direction);
    if (!construction)
        return chosen(*glyph);
    // This relies on the variants being listed from small to large. With k = 0.01 and size 20,
    // advances 1000, 1500 and 2200 measure 10, 15 and 22, so the third is taken.
    for (const auto& [variant, advance] : construction->variants) {
        if (advance * k >= size)
            return chosen(variant);
    }
    if (std::optional<Box> built = assembly(construction->parts, direction, style, size))
        return std::move(*built);
    return chosen(construction->variants.empty() ? *glyph : construction->variants.back().first);
}

std::optional<Box> Typesetter::assembly(const std::vector<MathFont::Part>& parts, MathFont::Direction direction,
                                        Style style, double size) const
{
    // An infinite or NaN size would fail both size comparisons below and run through all the
    // repetitions. Returning nothing lets stretchy fall back to its last variant.
    if (parts.empty() || !std::isfinite(size))
        return std::nullopt;
    const double k = scale(style);
    const double overlap = m_font.minConnectorOverlap() * k;
    const bool hasExtender = std::any_of(parts.begin(), parts.end(), [](const auto& part) { return part.isExtender; });

    std::vector<const MathFont::Part*> sequence;
    std::vector<double> positions;
    // Each pass rebuilds the sequence with one more copy of every extender, starting with none, so
    // the shortest assembly that can reach the size is chosen.
    for (int repetitions = 0; repetitions <= maxRepetitions; ++repetitions) {
        sequence.clear();
        for (const MathFont::Part& part : parts) {
            for (int n = 0, times = part.isExtender ? repetitions : 1; n < times; ++n)
                sequence.push_back(&part);
        }
        // Parts that are all extenders give an empty sequence at zero repetitions, and back()
        // below needs an element.
        if (sequence.empty())
            continue;
        positions.assign(1, 0);
        double slack = INFINITY;  // a single glyph has no joint to give up
        for (std::size_t i = 1; i < sequence.size(); ++i) {
            // Joints start at their greatest overlap, which makes natural the shortest length.
            // Slack is how far each joint can open while still keeping the font's minimum overlap,
            // taken from the tightest joint.
            const double joint = std::min(sequence[i - 1]->endConnector, sequence[i]->startConnector) * k;
            positions.push_back(positions.back() + sequence[i - 1]->advance * k - joint);
            slack = std::min(slack, joint - overlap);
        }
        slack = std::max(slack, 0.0);
        const double natural = positions.back() + sequence.back()->advance * k;
        if (size <= natural)
            break;
        const double joints = double(sequence.size() - 1);
        if (sequence.size() >= 2 && size <= natural + slack * joints) {
            // The missing length is spread evenly over the joints. Three parts of 10 with
            // connectors 3 and minimum overlap 1 sit at 0, 7 and 14 and measure 24, or 28 at most;
            // a request for 26 moves them to 0, 8 and 16.
            for (std::size_t i = 1; i < positions.size(); ++i)
                positions[i] += double(i) * (size - natural) / joints;
            break;
        }
        // Without an extender, further passes would build the same sequence again.
        if (!hasExtender)
            break;
    }

    Box box;
    QRectF ink;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        Box piece = glyphBox(sequence[i]->glyph, style);
        const double x = direction == MathFont::Direction::horizontal ? positions[i] : 0;
        const double y = direction == MathFont::Direction::vertical ? positions[i] : 0;
        box.place(piece, x, y);
        ink |= piece.ink->translated(x, y);
        box.width = direction == MathFont::Direction::vertical ? std::max(box.width, piece.width)
                                                               : std::max(box.width, x + piece.width);
    }
    // An assembly without ink counts as none, so the caller uses a single glyph instead.
    if (ink.isNull())
        return std::nullopt;
    box.ink = ink;
    box.height = ink.y() + ink.height();
    box.depth = -ink.y();
    return box;
}

Box Typesetter::delimiter(const std::optional<QString>& text, Style style, double height) const
{
    if (!text) {
        // An absent delimiter still takes up a little space, so a group with one open side isn't
        // flush with its neighbour.
        Box null;
        null.width = 0.12 * sizeInStyle(style);
        return null;
    }
    Box box = stretchy(*text, MathFont::Direction::vertical, style, height);
    // The stretched glyph may sit anywhere relative to the baseline, so it is moved until its
    // middle lies on the math axis.
    box.lower((box.height - box.depth) / 2 - constant(MathFont::axisHeight, style));
    return box;
}

Box Typesetter::big(const Node::Big& node, Style style) const
{
    static constexpr double factors[] = {1.2, 1.8, 2.4, 3.0};
    const double f = factors[std::clamp(node.size, 1, 4) - 1];
    const double em = sizeInStyle(style);
    // This is the rule of delimiterHeight with f * em as the full span. For these four factors the
    // first term is the larger: 1.2 at em 10 gives max(10.812, 7).
    return delimiter(node.delimiter, style, std::max(0.901 * f * em, f * em - 0.5 * em));
}

Box Typesetter::withDelimiters(Box inner, const std::optional<QString>& left, const std::optional<QString>& right,
                               Style style, double height) const
{
    Box result;
    result.append(delimiter(left, style, height));
    result.append(inner);
    result.append(delimiter(right, style, height));
    return result;
}

Box Typesetter::delimited(const Node::Delimited& node, Style style, Cramped cramped) const
{
    std::vector<Box> segments;
    // Starting below any real value lets a segment with negative height or depth count as it is.
    double height = -INFINITY;
    double depth = -INFINITY;
    for (const NodeList& part : node.parts) {
        segments.push_back(list(part, style, cramped));
        height = std::max(height, segments.back().height);
        depth = std::max(depth, segments.back().depth);
    }
    const double axis = constant(MathFont::axisHeight, style);
    // Delta is the larger reach from the axis. Height 12, depth 3 and axis 2.5 give max(9.5, 5.5)
    // = 9.5. Without segments the infinities must not get through, so an empty extent on the
    // baseline is used.
    const double delta = segments.empty() ? std::max(-axis, axis) : std::max(height - axis, depth + axis);
    const double required = delimiterHeight(delta, sizeInStyle(style));

    Box result;
    result.append(delimiter(node.left, style, required));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        result.append(segments[i]);
        // The middle delimiter with index i follows segment i. All delimiters of the group are
        // requested at the same height, so they match across segments.
        if (i < node.middles.size())
            result.append(delimiter(node.middles[i], style, required));
    }
    result.append(delimiter(node.right, style, required));
    return result;
}

}  // namespace verrin::math
