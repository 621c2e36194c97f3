// Scripts at the side, limits above and below, accents, wide symbols,
// extensible arrows, overlines and underlines.

#include "math/Typesetter.h"

#include <algorithm>

namespace verrin::math {

namespace {

// Over and under braces, parentheses and brackets: their scripts are limits
// in every style, and they keep the stretch stack gaps.
const QString braceLike = QStringLiteral("⏞⏟⏜⏝⎴⎵");

bool isBraceLike(const QString& symbol)
{
    // The length check comes first because contains() also accepts an empty string and a run of
    // adjacent symbols.
    return symbol.size() == 1 && braceLike.contains(symbol);
}

double top(const QRectF& ink)
{
    // With y up, the rectangle's y is its lowest edge, so QRectF's own top() would give the bottom
    // of the ink.
    return ink.y() + ink.height();
}

}  // namespace

bool Typesetter::takesLimits(const Node& base, Style style) const
{
    // An explicit setting on the operator wins in every style; without one, limits are used in
    // display style alone. Operator groups have no such override, and the brace-like symbols take
    // limits whatever the style.
    if (const auto* op = base.as<Node::Op>())
        return op->limits.value_or(style == Style::display);
    if (const auto* group = base.as<Node::Group>())
        return group->kind == Kind::op && style == Style::display;
    if (const auto* symbol = base.as<Node::Wide>())
        return isBraceLike(symbol->text);
    return false;
}

Box Typesetter::scripts(Box base, const std::optional<NodeList>& sup, const std::optional<NodeList>& sub,
                        Style style, Cramped cramped) const
{
    const Style small = scriptStyle(style);
    double u = 0;
    double v = 0;
    // A single character starts from zero shifts, so its scripts sit at the font's standard
    // positions. A composite base starts from its own top and bottom instead, which keeps scripts
    // near the corners of a tall fraction or group.
    if (!base.isCharacter) {
        u = base.height - constant(MathFont::superscriptBaselineDropMax, small);
        v = base.depth + constant(MathFont::subscriptBaselineDropMin, small);
    }
    const double supX = base.width;
    // The subscript is tucked in under a slanted base while the superscript clears it. Width 10
    // and italic 1.5 put the superscript at 10 and the subscript at 8.5.
    const double subX = base.width - base.italic;
    // An operator keeps its full width even with just a subscript; any other base gives up its
    // italic correction unless a superscript reaches further.
    double width = base.isOperator ? base.width : base.width - base.italic;

    // The base is moved from here, so everything needed from it has been read above. The flags are
    // cleared because a base with scripts is no longer a single character or operator to later
    // constructions.
    Box result = std::move(base);
    result.italic = 0;
    result.accentX.reset();
    result.isCharacter = false;
    result.isOperator = false;

    std::optional<Box> above;
    std::optional<Box> below;
    if (sup) {
        above = list(*sup, small, cramped);
        const double shift = constant(
            cramped == Cramped::yes ? MathFont::superscriptShiftUpCramped : MathFont::superscriptShiftUp, style);
        // The largest of three bounds wins: the shift from the base, the font's standard shift,
        // and the one that keeps the superscript's bottom at its minimum height above the
        // baseline.
        u = std::max({u, shift, above->depth + constant(MathFont::superscriptBottomMin, style)});
    }
    if (sub) {
        below = list(*sub, small, Cramped::yes);
        v = std::max(v, constant(MathFont::subscriptShiftDown, style));
        // The limit on the subscript's top applies when it stands alone. With a superscript
        // present, the gap check below separates the two.
        if (!sup)
            v = std::max(v, below->height - constant(MathFont::subscriptTopMax, style));
    }
    if (above && below) {
        const double gap = (u - above->depth) - (below->height - v);
        const double least = constant(MathFont::subSuperscriptGapMin, style);
        if (gap < least) {
            // The subscript first drops by the whole shortage. Then both scripts move up together
            // by psi if the superscript's bottom is still low, which leaves the gap unchanged.
            // With u 4, depth 1, subscript height 4, v 2 and a least gap of 2, v becomes 3; a
            // bottom limit of 3.5 then gives u 4.5 and v 2.5.
            v += least - gap;
            const double psi = constant(MathFont::superscriptBottomMaxWithSubscript, style) - (u - above->depth);
            if (psi > 0) {
                u += psi;
                v -= psi;
            }
        }
    }
    if (above) {
        result.place(*above, supX, u);
        result.height = std::max(result.height, above->height + u);
        // For a superscript wholly above the baseline, depth minus u is negative and the base's
        // depth stands.
        result.depth = std::max(result.depth, above->depth - u);
        width = std::max(width, supX + above->width);
    }
    if (below) {
        result.place(*below, subX, -v);
        result.height = std::max(result.height, below->height - v);
        result.depth = std::max(result.depth, below->depth + v);
        width = std::max(width, subX + below->width);
    }
    result.width = width + constant(MathFont::spaceAfterScript, style);
    return result;
}

Box Typesetter::limits(Box base, const std::optional<NodeList>& over, const std::optional<NodeList>& under,
                       double italic, Style style, Cramped cramped) const
{
    const Style small = scriptStyle(style);
    // Limits above inherit the cramped setting, while those below are cramped in any case, as with
    // side scripts.
    std::optional<Box> above = over ? std::optional<Box>(list(*over, small, cramped)) : std::nullopt;
    std::optional<Box> below = under ? std::optional<Box>(list(*under, small, Cramped::yes)) : std::nullopt;
    const double w = std::max({base.width, above ? above->width : 0.0, below ? below->width : 0.0});

    struct Placed {
        const Box* box;
        double x;
        double y;
    };
    // The entries point at the base and at the two optionals above, which must stay in place until
    // the loop that fills the result.
    std::vector<Placed> placed{{&base, (w - base.width) / 2, 0}};
    double height = base.height;
    double depth = base.depth;
    if (above) {
        // The limit's baseline rises by the font's minimum, or by more if its depth would break
        // the gap. Base height 10, minimum rise 2, limit depth 1 and gap 2 give 10 + max(2, 3) =
        // 13.
        const double y = base.height + std::max(constant(MathFont::upperLimitBaselineRiseMin, style),
                                                above->depth + constant(MathFont::upperLimitGapMin, style));
        placed.push_back({&*above, (w - above->width + italic) / 2, y});
        height = above->height + y;
    }
    if (below) {
        const double d = base.depth + std::max(constant(MathFont::lowerLimitBaselineDropMin, style),
                                               below->height + constant(MathFont::lowerLimitGapMin, style));
        // The italic correction moves the upper limit right and the lower one left by half each,
        // following the operator's slant.
        placed.push_back({&*below, (w - below->width - italic) / 2, -d});
        depth = below->depth + d;
    }
    double shift = 0;
    // A wide lower limit can start left of zero, so everything is moved right together. With w 10,
    // both limits 10 wide and italic 2, the lower one starts at -1 and the shift is 1; the upper
    // one then ends at 12, which becomes the width.
    for (const Placed& part : placed)
        shift = std::max(shift, -part.x);
    Box result;
    double right = w + shift;
    for (const Placed& part : placed) {
        result.place(*part.box, part.x + shift, part.y);
        right = std::max(right, part.x + shift + part.box->width);
    }
    result.width = right;
    result.height = height;
    result.depth = depth;
    return result;
}

Box Typesetter::accent(const Node::Accent& node, Style style) const
{
    const double k = scale(style);
    Box base = list(node.body, style, Cramped::yes);
    std::optional<GlyphID> glyph = m_font.glyph(node.text);
    // An accent the font lacks is left out and the body stands alone.
    if (!glyph)
        return base;
    if (node.stretchy) {
        if (const auto* construction = m_font.construction(*glyph, MathFont::Direction::horizontal)) {
            const auto& variants = construction->variants;
            // Searching from the largest variant down finds the widest one that doesn't exceed the
            // body. Variants of 5, 8 and 12 over a body 10 wide give 8; if none fits, the plain
            // glyph stays.
            const auto fits = std::find_if(variants.rbegin(), variants.rend(),
                                           [&](const auto& variant) { return variant.second * k <= base.width; });
            if (fits != variants.rend())
                glyph = fits->first;
        }
    }
    const Box mark = glyphBox(*glyph, style);
    const QRectF ink = mark.ink.value_or(QRectF());
    // The font's attachment point is preferred, and the centre of the ink stands in when the font
    // gives none.
    const double attachment = m_font.topAccentAttachment(*glyph).has_value()
                                  ? *m_font.topAccentAttachment(*glyph) * k
                                  : ink.x() + ink.width() / 2;
    // For a single character the accent follows its own attachment point, or the middle of the
    // width without the italic correction. Composite bodies use their plain middle.
    const double baseAttachment =
        base.isCharacter ? base.accentX.value_or((base.width - base.italic) / 2) : base.width / 2;
    // The glyph is drawn to fit bases up to the accent base height, so it rises by the excess
    // alone and isn't lowered for shorter ones.
    const double lift = std::max(0.0, base.height - constant(MathFont::accentBaseHeight, style));

    // Copying the body keeps its width and flags. The accent may overhang the sides without
    // affecting the spacing, and an accented character still takes its scripts like a character.
    Box result = base;
    result.place(mark, baseAttachment - attachment, lift);
    result.height = std::max(base.height, lift + top(ink));
    result.italic = base.isCharacter ? base.italic : 0;
    result.accentX.reset();
    return result;
}

Box Typesetter::wide(const Node::Wide& node, Style style, Cramped cramped) const
{
    const Box base = list(node.body, style, node.over ? Cramped::yes : cramped);
    const Box symbol = stretchy(node.text, MathFont::Direction::horizontal, style, base.width);
    // A symbol without recorded ink is measured by its box, so the placement below works either
    // way.
    const QRectF ink = symbol.ink.value_or(QRectF(0, -symbol.depth, symbol.width, symbol.height + symbol.depth));
    double gap = constant(MathFont::overbarVerticalGap, style);
    if (isBraceLike(node.text))
        gap = constant(node.over ? MathFont::stretchStackGapBelowMin : MathFont::stretchStackGapAboveMin, style);
    // The ink is centred, not the advance. A body 20 wide and ink 16 wide starting at 1 give x =
    // 1, so the ink runs from 2 to 18.
    const double x = (base.width - ink.width()) / 2 - ink.x();

    Box result;
    result.place(base, 0, 0);
    result.width = base.width;
    result.height = base.height;
    result.depth = base.depth;
    if (node.over) {
        // Subtracting the ink's lower edge puts the bottom of the symbol exactly one gap above the
        // body, wherever the glyph is drawn relative to its baseline.
        const double y = gap + base.height - ink.y();
        result.place(symbol, x, y);
        result.height = y + top(ink);
    } else {
        // Here the ink's top edge lies one gap below the body, and the depth then grows by the gap
        // and the ink's full height.
        const double y = -(gap + base.depth + top(ink));
        result.place(symbol, x, y);
        result.depth = gap + base.depth + top(ink) - ink.y();
    }
    return result;
}

Box Typesetter::arrow(const Node::Arrow& node, Style style, Cramped cramped) const
{
    // A stretched arrow short of its width by more than this is scaled.
    constexpr double stretchTolerance = 0.01;
    const Style small = scriptStyle(style);
    const double em = sizeInStyle(style);
    std::optional<Box> above = node.over ? std::optional<Box>(list(*node.over, small, cramped)) : std::nullopt;
    std::optional<Box> below = node.under ? std::optional<Box>(list(*node.under, small, Cramped::yes)) : std::nullopt;
    const double annotations = std::max(above ? above->width : 0.0, below ? below->width : 0.0);
    // The shaft extends 0.4 em past the wider annotation on each side and has a minimum length. At
    // em 10, annotations 5 wide give 16 and annotations 20 wide give 28.
    const double w = std::max(0.8 * em + annotations, 1.6 * em);

    Box shaft;
    if (node.text == u"=") {
        // The equals sign is drawn as two rules of the exact width, each 0.1 em away from the
        // axis.
        const double theta = 0.7 * constant(MathFont::fractionRuleThickness, style);
        const double axis = constant(MathFont::axisHeight, style);
        shaft.items.push_back({Item::Rule{QRectF(0, axis + 0.1 * em, w, theta), {}}});
        shaft.items.push_back({Item::Rule{QRectF(0, axis - 0.1 * em - theta, w, theta), {}}});
        shaft.width = w;
        shaft.height = axis + 0.1 * em + theta;
    } else {
        shaft = stretchy(node.text, MathFont::Direction::horizontal, style, w);
        // Stretching by scale applies to a single glyph that came out too short; an assembly keeps
        // its proportions. A glyph 12 wide for a width of 16 gets a factor of 4/3.
        auto* glyph = shaft.items.size() == 1 ? std::get_if<Item::Glyph>(&shaft.items[0].value) : nullptr;
        if (glyph && shaft.width > 0 && shaft.width < w - stretchTolerance) {
            glyph->scaleX = w / shaft.width;
            shaft.width = w;
        }
    }
    // The stretched glyph can come out longer than requested, so the final width is taken from the
    // shaft itself and all parts are centred in it.
    const double e = std::max({shaft.width, annotations, 0.0});
    Box result;
    result.place(shaft, (e - shaft.width) / 2, 0);
    result.width = e;
    result.height = shaft.height;
    result.depth = shaft.depth;
    if (above) {
        const double y = std::max(constant(MathFont::stretchStackTopShiftUp, style),
                                  shaft.height + constant(MathFont::stretchStackGapAboveMin, style) + above->depth);
        result.place(*above, (e - above->width) / 2, y);
        result.height = above->height + y;
    }
    if (below) {
        // An arrow drawn wholly above the baseline has a negative depth, which lets the annotation
        // move up towards it. Height 5, depth -2 and gap 1 give 4, unless the font's minimum shift
        // is larger.
        const double y = std::max(constant(MathFont::stretchStackBottomShiftDown, style),
                                  below->height + shaft.depth + constant(MathFont::stretchStackGapBelowMin, style));
        result.place(*below, (e - below->width) / 2, -y);
        result.depth = below->depth + y;
    }
    return result;
}

Box Typesetter::overline(const NodeList& body, Style style) const
{
    Box content = list(body, style, Cramped::yes);
    const double gap = constant(MathFont::overbarVerticalGap, style);
    const double thickness = constant(MathFont::overbarRuleThickness, style);
    // The rule is placed from the content's height before that height is increased below; the
    // other order would lift it too far.
    content.items.push_back({Item::Rule{QRectF(0, content.height + gap, content.width, thickness), {}}});
    content.height += gap + thickness + constant(MathFont::overbarExtraAscender, style);
    // Dropping the character status makes scripts attach to the whole height including the rule,
    // and no italic correction pulls a subscript under it.
    content.italic = 0;
    content.isCharacter = false;
    return content;
}

Box Typesetter::underline(const NodeList& body, Style style, Cramped cramped) const
{
    Box content = list(body, style, cramped);
    const double gap = constant(MathFont::underbarVerticalGap, style);
    const double thickness = constant(MathFont::underbarRuleThickness, style);
    // The rectangle starts at its lower edge, hence the extra thickness. Depth 2, gap 1 and
    // thickness 0.5 put it from -3.5 to -3. As in overline, this must happen before the extent
    // grows.
    content.items.push_back(
        {Item::Rule{QRectF(0, -(content.depth + gap) - thickness, content.width, thickness), {}}});
    content.depth += gap + thickness + constant(MathFont::underbarExtraDescender, style);
    content.italic = 0;
    content.isCharacter = false;
    return content;
}

}  // namespace verrin::math
