// Reading one declaration into a computed style.

#include "svg/FilterFunctions.h"
#include "svg/Style.h"
#include "svg/Transform.h"
#include "svg/Words.h"

#include "svg/AnimationValues.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

// One value can stand for several names: "dominant-baseline" and "alignment-baseline" share one,
// as do the nine geometry names, which apply() tells apart by the property name itself.
enum class Property {
    fill, stroke, fillOpacity, strokeOpacity, opacity, stopOpacity, fillRule, clipRule, strokeWidth, lineCap,
    lineJoin, miterLimit, dashArray, dashOffset, color, stopColor, floodColor, lightingColor, fontFamily, fontSize,
    fontWeight, fontStyle, font, textAnchor, baseline, letterSpacing, wordSpacing, visibility, display, direction,
    writingMode, glyphOrientation, textOrientation, unicodeBidi, baselineShift, textDecoration, marker, markerStart,
    markerMid, markerEnd, filter, transform, transformOrigin, transformBox, floodOpacity, blendMode, isolation,
    maskType, overflow, vectorEffect, paintOrder, colorInterpolationFilters, clipPath, mask, d, geometry,
};

// The name views a string literal, so the table can be constexpr and needs no set-up at run time.
struct PropertyName {
    QStringView name;
    Property property;
};

// Sorted by name, for a lookup that needs no copy of the name.
constexpr PropertyName propertyNames[] = {
        {u"-webkit-clip-path", Property::clipPath},
        {u"alignment-baseline", Property::baseline},
        {u"baseline-shift", Property::baselineShift},
        {u"clip-path", Property::clipPath},
        {u"clip-rule", Property::clipRule},
        {u"color", Property::color},
        {u"color-interpolation-filters", Property::colorInterpolationFilters},
        {u"cx", Property::geometry},
        {u"cy", Property::geometry},
        {u"d", Property::d},
        {u"direction", Property::direction},
        {u"display", Property::display},
        {u"dominant-baseline", Property::baseline},
        {u"fill", Property::fill},
        {u"fill-opacity", Property::fillOpacity},
        {u"fill-rule", Property::fillRule},
        {u"filter", Property::filter},
        {u"flood-color", Property::floodColor},
        {u"flood-opacity", Property::floodOpacity},
        {u"font", Property::font},
        {u"font-family", Property::fontFamily},
        {u"font-size", Property::fontSize},
        {u"font-style", Property::fontStyle},
        {u"font-weight", Property::fontWeight},
        {u"glyph-orientation-vertical", Property::glyphOrientation},
        {u"height", Property::geometry},
        {u"isolation", Property::isolation},
        {u"letter-spacing", Property::letterSpacing},
        {u"lighting-color", Property::lightingColor},
        {u"marker", Property::marker},
        {u"marker-end", Property::markerEnd},
        {u"marker-mid", Property::markerMid},
        {u"marker-start", Property::markerStart},
        {u"mask", Property::mask},
        {u"mask-type", Property::maskType},
        {u"mix-blend-mode", Property::blendMode},
        {u"opacity", Property::opacity},
        {u"overflow", Property::overflow},
        {u"paint-order", Property::paintOrder},
        {u"r", Property::geometry},
        {u"rx", Property::geometry},
        {u"ry", Property::geometry},
        {u"stop-color", Property::stopColor},
        {u"stop-opacity", Property::stopOpacity},
        {u"stroke", Property::stroke},
        {u"stroke-dasharray", Property::dashArray},
        {u"stroke-dashoffset", Property::dashOffset},
        {u"stroke-linecap", Property::lineCap},
        {u"stroke-linejoin", Property::lineJoin},
        {u"stroke-miterlimit", Property::miterLimit},
        {u"stroke-opacity", Property::strokeOpacity},
        {u"stroke-width", Property::strokeWidth},
        {u"text-anchor", Property::textAnchor},
        {u"text-decoration", Property::textDecoration},
        {u"text-orientation", Property::textOrientation},
        {u"transform", Property::transform},
        {u"transform-box", Property::transformBox},
        {u"transform-origin", Property::transformOrigin},
        {u"unicode-bidi", Property::unicodeBidi},
        {u"vector-effect", Property::vectorEffect},
        {u"visibility", Property::visibility},
        {u"width", Property::geometry},
        {u"word-spacing", Property::wordSpacing},
        {u"writing-mode", Property::writingMode},
        {u"x", Property::geometry},
        {u"y", Property::geometry},
};

// Binary search, case-sensitive. A new entry must go in at its sorted place, where "-" comes
// before the letters, or lookups near it can miss.
std::optional<Property> findProperty(QStringView name)
{
    const auto found = std::lower_bound(std::begin(propertyNames), std::end(propertyNames), name,
                                        [](const PropertyName& entry, QStringView key) { return entry.name < key; });
    // lower_bound gives the first name not less than the key, which need not be equal:
    // "fill-color" lands on "fill-opacity" and is turned down here.
    if (found == std::end(propertyNames) || found->name != name)
        return std::nullopt;
    return found->property;
}

// The id of a "url(#id)" value; none for any other value.
std::optional<QString> urlID(QStringView value)
{
    if (!value.startsWith(u"url("))
        return std::nullopt;
    const qsizetype close = value.indexOf(u')');
    if (close < 0)
        return std::nullopt;
    // Skips the four characters of "url(" and stops at the first ")"; text after that is ignored,
    // so "url(#a) red" passes on "#a".
    return urlReferenceID(value.sliced(4, close - 4));
}

// Tells a bold numeric weight: 600 and 700 pass, while 599, "+700" and "700.5" do not.
bool isWholeNumberAbove599(QStringView text)
{
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    // Without its leading zeros, a number of more than three digits is at least 1000. The length
    // test can then answer for it, and toInt() never sees a number that would overflow.
    while (text.size() > 1 && text.front() == u'0')
        text = text.sliced(1);
    return text.size() > 3 || text.toInt() > 599;
}

// currentcolor is resolved at once to a copy of the color the style holds at this point, so
// "color" has to be applied before the properties that refer to it.
std::optional<RGBA> colorOrCurrent(QStringView value, const Style& style)
{
    if (value.compare(u"currentcolor", Qt::CaseInsensitive) == 0)
        return style.color;
    return RGBA::parse(value);
}

// None for an unknown name. "normal" is not in the table because apply() handles it before calling
// this.
std::optional<Style::BlendMode> blendMode(QStringView name)
{
    using Mode = Style::BlendMode;
    static const QHash<QString, Mode> modes{
        {QStringLiteral("multiply"), Mode::multiply},       {QStringLiteral("screen"), Mode::screen},
        {QStringLiteral("overlay"), Mode::overlay},         {QStringLiteral("darken"), Mode::darken},
        {QStringLiteral("lighten"), Mode::lighten},         {QStringLiteral("color-dodge"), Mode::colorDodge},
        {QStringLiteral("color-burn"), Mode::colorBurn},    {QStringLiteral("hard-light"), Mode::hardLight},
        {QStringLiteral("soft-light"), Mode::softLight},    {QStringLiteral("difference"), Mode::difference},
        {QStringLiteral("exclusion"), Mode::exclusion},     {QStringLiteral("hue"), Mode::hue},
        {QStringLiteral("saturation"), Mode::saturation},   {QStringLiteral("color"), Mode::color},
        {QStringLiteral("luminosity"), Mode::luminosity},   {QStringLiteral("plus-lighter"), Mode::plusLighter},
    };
    const auto found = modes.constFind(name.toString());
    return found == modes.constEnd() ? std::nullopt : std::optional(*found);
}

// Dash lengths; empty (no dashing) for "none", more than 64 entries or a
// negative one.
std::vector<Length> dashArray(QStringView value)
{
    // More dashes than this draw as none: each is a segment of every stroke.
    constexpr size_t maxDashes = 64;
    std::vector<Length> dashes;
    if (value == u"none")
        return dashes;
    for (QStringView piece : splitAtCommasAndSpaces(value)) {
        const std::optional<Length> length = Length::parse(piece);
        // An unreadable piece is skipped, whereas a negative length or a 65th entry below discards
        // the whole list.
        if (!length)
            continue;
        if (length->value < 0 || dashes.size() == maxDashes)
            return {};
        dashes.push_back(*length);
    }
    // The count may be odd, which Pen::dashes does not allow, so the list cannot serve as a pen's
    // dashes as it stands.
    return dashes;
}

// Turns a partial list into a full order: "markers" gives markers, fill, stroke. None means the
// caller keeps the order it has.
std::optional<std::array<Style::PaintStep, 3>> paintOrder(QStringView value)
{
    using Step = Style::PaintStep;
    if (value == u"normal")
        return std::array{Step::fill, Step::stroke, Step::markers};
    std::vector<Step> steps;
    for (QStringView word : splitWords(value)) {
        std::optional<Step> step;
        if (word == u"fill")
            step = Step::fill;
        else if (word == u"stroke")
            step = Step::stroke;
        else if (word == u"markers")
            step = Step::markers;
        // Unknown words are passed over, but a step named twice makes the whole value invalid.
        if (!step)
            continue;
        if (std::find(steps.begin(), steps.end(), *step) != steps.end())
            return std::nullopt;
        steps.push_back(*step);
    }
    if (steps.empty())
        return std::nullopt;
    // Steps left out follow in their normal order. As repeats were refused above, this brings the
    // list to exactly three entries, which the array below relies on.
    for (Step step : {Step::fill, Step::stroke, Step::markers})
        if (std::find(steps.begin(), steps.end(), step) == steps.end())
            steps.push_back(step);
    return std::array{steps[0], steps[1], steps[2]};
}

// Lines add up instead of replacing each other: an element that inherits an underline and sets
// "overline" has both.
void applyTextDecoration(Style& style, QStringView value)
{
    bool none = false, underline = false, overline = false, lineThrough = false;
    for (QStringView word : value.split(u' ', Qt::SkipEmptyParts)) {
        none = none || word == u"none";
        underline = underline || word == u"underline";
        overline = overline || word == u"overline";
        lineThrough = lineThrough || word == u"line-through";
    }
    // Clears what was there before the new lines are added, so "none underline" leaves just the
    // underline, wherever "none" stands in the value.
    if (none)
        style.underline = style.overline = style.lineThrough = false;
    style.underline = style.underline || underline;
    style.overline = style.overline || overline;
    style.lineThrough = style.lineThrough || lineThrough;
}

// The font shorthand: style and weight words, then the size (a line height
// after "/" ignored) and the family.
void applyFont(Style& style, QStringView value, const Style& parent)
{
    const QList<QStringView> words = value.split(u' ', Qt::SkipEmptyParts);
    // Words before the size that match nothing are skipped. The first word that reads as a size
    // ends the loop, since the rest is the family.
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QStringView word = words[i];
        if (word == u"italic" || word == u"oblique") {
            style.italic = true;
            continue;
        }
        // Tested before the size, so that 700 in "700 12px serif" is taken as a weight and never
        // reaches parseFontSize().
        if (word == u"bold" || isWholeNumberAbove599(word)) {
            style.bold = true;
            continue;
        }
        const qsizetype slash = word.indexOf(u'/');
        // "12px/1.5" is read as "12px". Relative sizes go by the parent's size, as they do for
        // font-size alone.
        const std::optional<double> size = parseFontSize(slash < 0 ? word : word.first(slash), parent.fontSize);
        if (!size)
            continue;
        style.fontSize = *size;
        // The family is put together again with single spaces, so runs of spaces within it
        // collapse. With no words left, the family the style already has stays.
        QStringList family;
        for (qsizetype j = i + 1; j < words.size(); ++j)
            family.push_back(words[j].toString());
        if (!family.isEmpty())
            style.fontFamily = family.join(u' ');
        return;
    }
}

// `fontSize` is the element's own size at the time of the call, so a font-size applied afterwards
// does not alter a spacing already resolved.
std::optional<double> spacing(QStringView value, double fontSize)
{
    if (value == u"normal")
        return 0.0;
    const std::optional<Length> length = Length::parse(value);
    return length ? std::optional(length->resolved(0, fontSize)) : std::nullopt;
}

// Keeps the field when the value could not be read, so an invalid declaration leaves the result of
// a lower-ranking one, or the inherited value, in force.
template<typename T>
void setIf(T& field, const std::optional<T>& value)
{
    if (value)
        field = *value;
}

}  // namespace

std::optional<double> parseOpacity(QStringView text)
{
    const bool percent = text.endsWith(u'%');
    const std::optional<double> number = strictNumber(percent ? text.chopped(1) : text);
    if (!number)
        return std::nullopt;
    const double value = percent ? *number / 100 : *number;
    // "50%" gives 0.5 and "1.7" gives 1. NaN needs its own test because clamp() compares with "<",
    // which is false for NaN, and would let it through.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

std::optional<double> parseFontSize(QStringView text, double parentSize)
{
    static const QHash<QString, double> keywords{
        {QStringLiteral("xx-small"), 9}, {QStringLiteral("x-small"), 10}, {QStringLiteral("small"), 13},
        {QStringLiteral("medium"), 16},  {QStringLiteral("large"), 18},   {QStringLiteral("x-large"), 24},
        {QStringLiteral("xx-large"), 32},
    };
    // Larger sizes are clamped: text metrics grow with them.
    constexpr double maxFontSize = 10'000;
    // With a parent size of 16, "larger" gives 19.2 and "smaller" about 13.3, while the keywords
    // in the table do not depend on the parent.
    std::optional<double> size;
    if (const auto found = keywords.constFind(text.toString()); found != keywords.constEnd())
        size = *found;
    else if (text == u"smaller")
        size = parentSize / 1.2;
    else if (text == u"larger")
        size = parentSize * 1.2;
    else if (const std::optional<Length> length = Length::parse(text))
        size = length->resolved(parentSize, parentSize);
    // Written as a negated ">" so that NaN is refused along with zero and negative sizes.
    if (!size || !(*size > 0))
        return std::nullopt;
    return std::min(*size, maxFontSize);
}

// Called by cascade() once per declaration, lowest precedence first, so each call may overwrite
// the one before. Bad input is met in two ways: fields set through setIf() or a guard keep their
// value, while those chosen by comparing keywords fall back to a default. The property name is
// expected to be free of a "--" prefix and the value of var(), both of which cascade() deals with.
void Style::apply(QStringView property, QStringView rawValue, const Style& parent)
{
    const std::optional<Property> found = findProperty(property);
    if (!found)
        return;
    // A view into the caller's text; cases that keep the text make their own copy with toString().
    const QStringView value = rawValue.trimmed();
    if (value == u"inherit") {
        // Only these copy the parent's value; inherited fields already hold it.
        switch (*found) {
        // Opacity starts at 1 on each element, so the parent's value has to be fetched.
        case Property::opacity:
            opacity = parent.opacity;
            break;
        // Fill is inherited already, but a lower-ranking declaration may have changed it; copying
        // the parent's value undoes that. The same goes for stroke.
        case Property::fill:
            fill = parent.fill;
            break;
        case Property::stroke:
            stroke = parent.stroke;
            break;
        case Property::stopColor:
            stopColor = parent.stopColor;
            break;
        case Property::stopOpacity:
            stopOpacity = parent.stopOpacity;
            break;
        default:
            break;
        }
        // "inherit" ends here for every property, so the cases below never have to parse it.
        return;
    }
    switch (*found) {
    case Property::fill:
        setIf(fill, Paint::parse(value));
        break;
    case Property::stroke:
        setIf(stroke, Paint::parse(value));
        break;
    case Property::fillOpacity:
        setIf(fillOpacity, parseOpacity(value));
        break;
    case Property::strokeOpacity:
        setIf(strokeOpacity, parseOpacity(value));
        break;
    case Property::opacity:
        setIf(opacity, parseOpacity(value));
        break;
    case Property::stopOpacity:
        setIf(stopOpacity, parseOpacity(value));
        break;
    case Property::floodOpacity:
        setIf(floodOpacity, parseOpacity(value));
        break;
    case Property::fillRule:
        // Anything but "evenodd" selects the nonzero rule, so an unknown word resets an inherited
        // even-odd rule.
        fillRule = value == u"evenodd" ? Qt::OddEvenFill : Qt::WindingFill;
        break;
    case Property::clipRule:
        clipRule = value == u"evenodd" ? Qt::OddEvenFill : Qt::WindingFill;
        break;
    case Property::strokeWidth:
        // A width of zero is accepted; a negative one is ignored and the earlier width stays.
        if (const std::optional<Length> length = Length::parse(value); length && length->value >= 0)
            strokeWidth = *length;
        break;
    case Property::lineCap:
        lineCap = value == u"round" ? Qt::RoundCap : value == u"square" ? Qt::SquareCap : Qt::FlatCap;
        break;
    case Property::lineJoin:
        lineJoin = value == u"round" ? Qt::RoundJoin : value == u"bevel" ? Qt::BevelJoin : Qt::MiterJoin;
        break;
    case Property::miterLimit:
        // The comparison also turns down NaN, which is never >= 1.
        if (const std::optional<double> limit = strictNumber(value); limit && *limit >= 1)
            miterLimit = *limit;
        break;
    case Property::dashArray:
        // Assigned even when empty, so that "none" switches off dashes inherited from the parent.
        dashes = dashArray(value);
        break;
    case Property::dashOffset:
        // Unlike the dashes themselves, the offset may be negative.
        setIf(dashOffset, Length::parse(value));
        break;
    case Property::color:
        // Parsed without colorOrCurrent(), which for currentcolor would only return the value this
        // field already has.
        setIf(color, RGBA::parse(value));
        break;
    case Property::stopColor:
        setIf(stopColor, colorOrCurrent(value, *this));
        break;
    case Property::floodColor:
        setIf(floodColor, colorOrCurrent(value, *this));
        break;
    case Property::lightingColor:
        setIf(lightingColor, colorOrCurrent(value, *this));
        break;
    case Property::fontFamily:
        fontFamily = value.toString();
        break;
    case Property::fontSize:
        // Measured against the parent's size, not the element's own, so two declarations of
        // "larger" do not compound: under a parent of 16 both give 19.2.
        setIf(fontSize, parseFontSize(value, parent.fontSize));
        break;
    case Property::fontWeight:
        // Weights come down to a flag, so "normal", "lighter" and 500 all turn bold off.
        bold = value == u"bold" || value == u"bolder" || isWholeNumberAbove599(value);
        break;
    case Property::fontStyle:
        italic = value == u"italic" || value == u"oblique";
        break;
    case Property::font:
        applyFont(*this, value, parent);
        break;
    case Property::textAnchor:
        textAnchor = value == u"middle" ? TextAnchor::middle : value == u"end" ? TextAnchor::end : TextAnchor::start;
        break;
    case Property::baseline:
        // Both baseline properties write this field and the last one applied wins. Names not
        // listed, such as "alphabetic", give automatic.
        baseline = value == u"middle" || value == u"central"                ? Baseline::middle
            : value == u"hanging" || value == u"text-before-edge" ? Baseline::hanging
                                                                            : Baseline::automatic;
        break;
    case Property::letterSpacing:
        setIf(letterSpacing, spacing(value, fontSize));
        break;
    case Property::wordSpacing:
        setIf(wordSpacing, spacing(value, fontSize));
        break;
    case Property::visibility:
        // "hidden" and "collapse" both hide. The field is inherited, yet an element can set
        // "visible" again under a hidden parent.
        visible = value == u"visible";
        break;
    case Property::display:
        displayed = value != u"none";
        break;
    case Property::direction:
        rightToLeft = value == u"rtl";
        break;
    case Property::writingMode:
        vertical = value == u"tb" || value == u"tb-rl" || value == u"vertical-rl" || value == u"vertical-lr";
        break;
    case Property::glyphOrientation:
        // Three states: "auto" leaves the choice open, "0" or "0deg" is upright, and any other
        // angle, such as "90", is not.
        upright = value == u"auto" ? std::nullopt : std::optional(value == u"0" || value == u"0deg");
        break;
    case Property::textOrientation:
        // Writes the same field as glyph-orientation-vertical and overrides it when applied later;
        // "mixed" leaves the choice open again.
        upright = value == u"upright" ? std::optional(true) : value == u"sideways" ? std::optional(false) : std::nullopt;
        break;
    case Property::unicodeBidi:
        unicodeBidi = value.toString();
        break;
    case Property::baselineShift:
        baselineShift = value.toString();
        break;
    case Property::textDecoration:
        applyTextDecoration(*this, value);
        break;
    case Property::marker:
        // The shorthand sets all three at once. A value without a url(), such as "none", clears
        // them, and a marker-start applied later can still replace its part.
        markerStart = markerMid = markerEnd = urlID(value);
        break;
    case Property::markerStart:
        markerStart = urlID(value);
        break;
    case Property::markerMid:
        markerMid = urlID(value);
        break;
    case Property::markerEnd:
        markerEnd = urlID(value);
        break;
    case Property::filter:
        filter = urlID(value);
        // At most one of the two filter fields is set. Clearing this one first stops an earlier
        // function list from surviving next to a new url() or "none".
        filterFunctions.reset();
        if (!filter && value != u"none" && !cssFunctionList(value).empty())
            filterFunctions = value.toString();
        break;
    case Property::transform:
        // "none" clears the transform, including one set by a lower-ranking declaration.
        cssTransform = value == u"none" ? std::nullopt : std::optional(value.toString());
        break;
    case Property::transformOrigin:
        transformOrigin = value.toString();
        break;
    case Property::transformBox:
        transformBox = value.toString();
        break;
    case Property::blendMode:
        if (value == u"normal")
            blendMode.reset();
        else if (const std::optional<BlendMode> mode = svg::blendMode(value))
            blendMode = mode;
        break;
    case Property::isolation:
        isolated = value == u"isolate";
        break;
    case Property::maskType:
        maskByAlpha = value == u"alpha";
        break;
    case Property::overflow:
        overflowVisible = value == u"visible" || value == u"auto";
        break;
    case Property::vectorEffect:
        nonScalingStroke = value == u"non-scaling-stroke";
        break;
    case Property::paintOrder:
        setIf(paintOrder, svg::paintOrder(value));
        break;
    case Property::colorInterpolationFilters:
        // Linear is the default, so "auto" and unknown values select it as well.
        filtersInLinearRGB = !(value == u"sRGB" || value == u"srgb");
        break;
    case Property::clipPath:
        clipPath = urlID(value);
        // The same pattern as for filter: an id or a shape, never both. "circle(50%)" has a
        // parenthesis and is kept as a shape, while "none" has none and leaves both empty.
        clipShape.reset();
        if (!clipPath && value.contains(u'('))
            clipShape = value.toString();
        break;
    case Property::mask:
        mask = urlID(value);
        break;
    case Property::d:
        if (value == u"none")
            geometry.remove(QStringLiteral("d"));
        else if (value.startsWith(u"path(") && value.endsWith(u')'))
            geometry.insert(QStringLiteral("d"), trimmedOf(value.sliced(5, value.size() - 6), u" '\"").toString());
        break;
    case Property::geometry:
        // Stored as unparsed text under the property's own name, so one case serves all nine and
        // the last declaration of a name wins.
        geometry.insert(property.toString(), value.toString());
        break;
    }
}

}  // namespace verrin::svg
