// Fractions, stacks without a rule (binomial coefficients) and radicals.

#include "math/Typesetter.h"

#include <algorithm>

namespace verrin::math {

Box Typesetter::fraction(const Node::Fraction& node, Style current, Cramped cramped) const
{
    // A style set on the node replaces the surrounding one for the constants, the size of the
    // parts and the delimiters.
    const Style style = node.style.value_or(current);
    const bool display = style == Style::display;
    const double em = sizeInStyle(style);
    const Style parts = fractionStyle(style);
    const Box num = list(node.num, parts, cramped);
    // The denominator is cramped whatever the context, while the numerator inherits the setting.
    const Box den = list(node.den, parts, Cramped::yes);
    const double axis = constant(MathFont::axisHeight, style);

    double theta = 0;
    double u = 0;
    double d = 0;
    if (node.rule) {
        theta = constant(MathFont::fractionRuleThickness, style);
        const double u0 = constant(
            display ? MathFont::fractionNumeratorDisplayStyleShiftUp : MathFont::fractionNumeratorShiftUp, style);
        const double d0 = constant(
            display ? MathFont::fractionDenominatorDisplayStyleShiftDown : MathFont::fractionDenominatorShiftDown,
            style);
        const double gapNum =
            constant(display ? MathFont::fractionNumDisplayStyleGapMin : MathFont::fractionNumeratorGapMin, style);
        const double gapDen =
            constant(display ? MathFont::fractionDenomDisplayStyleGapMin : MathFont::fractionDenominatorGapMin, style);
        // The standard shift grows by whatever clearance is missing between the numerator's bottom
        // and the rule's top edge. With u0 7, depth 2, axis 2.5 and theta 0.4 the clearance is 5 -
        // 2.7 = 2.3; a minimum of 3 raises u to 7.7.
        u = u0 + std::max(0.0, gapNum - (u0 - num.depth - (axis + theta / 2)));
        d = d0 + std::max(0.0, gapDen - ((axis - theta / 2) - (den.height - d0)));
    } else {
        u = constant(display ? MathFont::stackTopDisplayStyleShiftUp : MathFont::stackTopShiftUp, style);
        d = constant(display ? MathFont::stackBottomDisplayStyleShiftDown : MathFont::stackBottomShiftDown, style);
        const double least = constant(display ? MathFont::stackDisplayStyleGapMin : MathFont::stackGapMin, style);
        // Without a rule the parts must clear each other directly, and a shortage is shared
        // equally. A gap of 1 where 3 is required moves each part by 1.
        const double gap = (u - num.depth) - (den.height - d);
        if (gap < least) {
            u += (least - gap) / 2;
            d += (least - gap) / 2;
        }
    }
    const bool delimited = node.left || node.right;
    // No side space is added when delimiters follow, because withDelimiters puts a delimiter on
    // both sides and an absent one brings the same 0.12 em.
    const double side = delimited ? 0 : 0.12 * em;
    const double w = std::max(num.width, den.width);

    Box box;
    box.width = w + 2 * side;
    box.height = u + num.height;
    box.depth = d + den.depth;
    box.place(num, side + (w - num.width) / 2, u);
    box.place(den, side + (w - den.width) / 2, -d);
    if (node.rule)
        box.items.push_back({Item::Rule{QRectF(side, axis - theta / 2, w, theta), {}}});
    if (!delimited)
        return box;
    // The delimiters are asked to cover the whole box, but not less than a minimum that depends on
    // the style. This must be computed before the box is moved away.
    const double height = std::max(box.height + box.depth, (display ? 2.39 : 1.01) * em);
    return withDelimiters(std::move(box), node.left, node.right, style, height);
}

Box Typesetter::radical(const Node::Radical& node, Style style) const
{
    const Box body = list(node.body, style, Cramped::yes);
    const double theta = constant(MathFont::radicalRuleThickness, style);
    double gap = constant(style == Style::display ? MathFont::radicalDisplayStyleVerticalGap
                                                  : MathFont::radicalVerticalGap,
                          style);
    const double needed = theta + gap + body.height + body.depth;
    Box sign = stretchy(QStringLiteral("√"), MathFont::Direction::vertical, style, needed);
    // A sign taller than needed gives half its excess to the gap, which keeps the body centred
    // under the rule. If 20 is needed and the sign measures 24, the gap grows by 2.
    if (sign.height + sign.depth > needed)
        gap += (sign.height + sign.depth - needed) / 2;
    const double ruleTop = body.height + gap + theta;
    // This brings the sign's top level with the rule's top edge. It also changes the sign's depth,
    // so it has to come before the degree is placed.
    sign.lower(sign.height - ruleTop);

    Box result;
    double signX = 0;
    std::optional<Box> degree;
    double degreeY = 0;
    // An empty degree is treated like a missing one, so it adds no kerns.
    if (node.degree && !node.degree->empty()) {
        degree = list(*node.degree, Style::scriptScript, Cramped::no);
        const double before = constant(MathFont::radicalKernBeforeDegree, style);
        const double after = constant(MathFont::radicalKernAfterDegree, style);
        // The degree's baseline is a percentage of the sign's full height, measured from the
        // sign's bottom. At 60%, a sign of total height 20 and depth 5 puts it at 12 - 5 = 7.
        degreeY = m_font.constant(MathFont::radicalDegreeBottomRaisePercent) / 100 * (sign.height + sign.depth) -
                  sign.depth;
        result.place(*degree, std::max(0.0, before), degreeY);
        // The kern after the degree is usually negative and tucks the degree into the sign. The
        // clamp keeps the sign from starting left of the box.
        signX = std::max(0.0, before + degree->width + after);
    }
    result.place(sign, signX, 0);
    const double bodyX = signX + sign.width;
    result.place(body, bodyX, 0);
    result.items.push_back({Item::Rule{QRectF(bodyX, ruleTop - theta, body.width, theta), {}}});
    result.width = bodyX + body.width;
    // The extra ascender adds blank space above the rule, and a degree that rises higher still
    // extends the box.
    result.height = ruleTop + constant(MathFont::radicalExtraAscender, style);
    if (degree)
        result.height = std::max(result.height, degreeY + degree->height);
    result.depth = std::max(body.depth, sign.depth);
    return result;
}

}  // namespace verrin::math
