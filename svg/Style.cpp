/*
 * Computes an element's style from its parent's style, its attributes and the style sheet.
 * cascade() starts from the parent's inherited fields, gathers declarations into one list from
 * lowest to highest precedence, settles the custom properties and then passes the others in turn
 * to Style::apply(), so a later declaration overwrites an earlier one. Values holding var() first
 * go through substitute(), which bounds nesting, references and size and charges the work to the
 * caller's Budget. If the budget refuses the gathered list, nothing in it is applied; a
 * substitution that fails drops just its own declaration.
 */
#include "svg/Style.h"

#include "svg/TextMeasure.h"
#include "svg/Words.h"

#include <utility>

namespace verrin::svg {

namespace {

// The declarations of one cascade, in order of precedence, lowest first.
using Gathered = std::vector<std::pair<QString, QString>>;

// Gathered by cascade() only when the value holds var(); a plain x="5" attribute is not copied
// into the style from here.
const QString geometryNames[] = {QStringLiteral("x"),  QStringLiteral("y"),  QStringLiteral("width"),
                                 QStringLiteral("height"), QStringLiteral("cx"), QStringLiteral("cy"),
                                 QStringLiteral("r"),  QStringLiteral("rx"), QStringLiteral("ry")};

// Counters of the var() substitution of one declaration, shared by its
// nested substitutions.
struct Substitution {
    int references = 0;
    // Counts the text of nested replacements too, so a short value that expands through many
    // properties pays for what it scans.
    qint64 bytes = 0;
};

bool isVarSpace(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' ';
}

// The result is a view into `text`, so the caller's string has to outlive it.
QStringView trimmedVarSpace(QStringView text)
{
    while (!text.isEmpty() && isVarSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isVarSpace(text.back()))
        text.chop(1);
    return text;
}

// `value` with every var() replaced from `custom`, or none.
std::optional<QString> substituteVariables(QStringView value, const QMap<QString, QString>& custom, int depth,
                                           Substitution& counters)
{
    // The first call has depth 0, so depths 0 to 15 run and 16 fails. A replacement without any
    // var() still takes up a level.
    if (depth >= maxVariableDepth)
        return std::nullopt;
    counters.bytes += utf8Length(value);
    QString out;
    qsizetype i = 0;
    while (i < value.size()) {
        // The size test comes first: it keeps both sliced() and value[i + 3] inside the text.
        if (value.size() - i < 4 || value.sliced(i, 3).compare(u"var", Qt::CaseInsensitive) != 0
            || value[i + 3] != u'(') {
            out += value[i++];
            continue;
        }
        if (++counters.references > maxVariableReferences)
            return std::nullopt;
        const qsizetype open = i + 3;
        int level = 0;
        qsizetype comma = -1;
        qsizetype close = -1;
        // Finds the matching parenthesis and the first comma at the outer level. In "var(--a,
        // rgb(1,2,3))" the comma is at 7 and the close at 19; the commas inside rgb() are at level
        // 2 and are passed over.
        for (qsizetype j = open; j < value.size() && close < 0; ++j) {
            if (value[j] == u'(')
                ++level;
            else if (value[j] == u')' && --level == 0)
                close = j;
            else if (value[j] == u',' && level == 1 && comma < 0)
                comma = j;
        }
        if (close < 0)
            return std::nullopt;
        const qsizetype nameEnd = comma < 0 ? close : comma;
        const QString name = trimmedVarSpace(value.sliced(open + 1, nameEnd - open - 1)).toString();
        std::optional<QString> replacement;
        // The fallback counts only when the name is absent; a property that is present but empty
        // still replaces the var().
        if (const auto found = custom.constFind(name); found != custom.constEnd())
            replacement = *found;
        else if (comma >= 0)
            replacement = trimmedVarSpace(value.sliced(comma + 1, close - comma - 1)).toString();
        if (!replacement)
            return std::nullopt;
        const std::optional<QString> substituted = substituteVariables(*replacement, custom, depth + 1, counters);
        if (!substituted)
            return std::nullopt;
        out += *substituted;
        // Checked after each replacement so that an expanding value stops early; the check after
        // the loop covers plain text that follows the last var().
        if (utf8Length(out) > maxCustomValueBytes)
            return std::nullopt;
        i = close + 1;
    }
    if (utf8Length(out) > maxCustomValueBytes)
        return std::nullopt;
    return out;
}

// Substitutes one declaration's value and charges the work; none when the
// substitution fails or the budget is over.
std::optional<QString> substitute(QStringView value, const QMap<QString, QString>& custom, Budget& budget)
{
    Substitution counters;
    std::optional<QString> result = substituteVariables(value, custom, 0, counters);
    // Charged even when the substitution failed. Two references and 600 scanned bytes cost 2 + 1 +
    // 2 = 5.
    if (!budget.charge(counters.references + 1 + counters.bytes / 256))
        return std::nullopt;
    return result;
}

void appendBlockList(Gathered& gathered, const Declarations& declarations)
{
    for (const Declaration& declaration : declarations)
        gathered.emplace_back(declaration.name, declaration.value);
}

// With `skipTransform`, an animated "transform" attribute stays out of the cascade and so does not
// end up in cssTransform; cascade() lets the one from animatedStyle() through.
void appendAttributes(Gathered& gathered, const Attributes& attributes, bool skipTransform)
{
    for (const auto& [name, value] : attributes)
        if (!skipTransform || name != u"transform")
            gathered.emplace_back(name, value);
}

}  // namespace

const std::vector<QString>& Style::presentationAttributes()
{
    // Order matters here: "color" comes before the properties that may say currentcolor, "font"
    // before the longhands that refine it, and "font-size" before the spacings resolved against
    // it.
    static const std::vector<QString> names{
        QStringLiteral("color"), QStringLiteral("font"), QStringLiteral("font-size"), QStringLiteral("fill"),
        QStringLiteral("fill-opacity"), QStringLiteral("fill-rule"), QStringLiteral("stroke"),
        QStringLiteral("stroke-width"), QStringLiteral("stroke-opacity"), QStringLiteral("stroke-linecap"),
        QStringLiteral("stroke-linejoin"), QStringLiteral("stroke-miterlimit"), QStringLiteral("stroke-dasharray"),
        QStringLiteral("stroke-dashoffset"), QStringLiteral("font-family"), QStringLiteral("font-weight"),
        QStringLiteral("font-style"), QStringLiteral("text-anchor"), QStringLiteral("dominant-baseline"),
        QStringLiteral("alignment-baseline"), QStringLiteral("letter-spacing"), QStringLiteral("word-spacing"),
        QStringLiteral("visibility"), QStringLiteral("display"), QStringLiteral("opacity"),
        QStringLiteral("clip-path"), QStringLiteral("clip-rule"), QStringLiteral("mask"), QStringLiteral("stop-color"),
        QStringLiteral("stop-opacity"), QStringLiteral("direction"), QStringLiteral("unicode-bidi"),
        QStringLiteral("baseline-shift"), QStringLiteral("text-decoration"), QStringLiteral("writing-mode"),
        QStringLiteral("glyph-orientation-vertical"), QStringLiteral("text-orientation"),
        QStringLiteral("marker-start"), QStringLiteral("marker-mid"), QStringLiteral("marker-end"),
        QStringLiteral("filter"), QStringLiteral("flood-color"), QStringLiteral("flood-opacity"),
        QStringLiteral("lighting-color"), QStringLiteral("color-interpolation-filters"),
        QStringLiteral("paint-order"), QStringLiteral("mask-type"), QStringLiteral("vector-effect"),
        QStringLiteral("overflow"),
    };
    return names;
}

// Starts from a default Style and copies field by field, so a new inherited field must be added
// here too, or children would get its initial value.
Style Style::inheritedOnly() const
{
    static const Style initial;
    Style style = initial;
    style.fill = fill;
    style.fillOpacity = fillOpacity;
    style.fillRule = fillRule;
    style.stroke = stroke;
    style.strokeWidth = strokeWidth;
    style.strokeOpacity = strokeOpacity;
    style.lineCap = lineCap;
    style.lineJoin = lineJoin;
    style.miterLimit = miterLimit;
    style.dashes = dashes;
    style.dashOffset = dashOffset;
    style.color = color;
    style.fontFamily = fontFamily;
    style.fontSize = fontSize;
    style.bold = bold;
    style.italic = italic;
    style.textAnchor = textAnchor;
    style.baseline = baseline;
    style.letterSpacing = letterSpacing;
    style.wordSpacing = wordSpacing;
    style.visible = visible;
    style.clipRule = clipRule;
    style.rightToLeft = rightToLeft;
    style.vertical = vertical;
    style.upright = upright;
    style.underline = underline;
    style.overline = overline;
    style.lineThrough = lineThrough;
    style.markerStart = markerStart;
    style.markerMid = markerMid;
    style.markerEnd = markerEnd;
    style.paintOrder = paintOrder;
    style.filtersInLinearRGB = filtersInLinearRGB;
    style.custom = custom;
    return style;
}

Style Style::cascade(const Element& element, const Style& parent, const StyleSheet& sheet,
                     std::span<const Element> ancestors, Budget& budget)
{
    Style style = parent.inheritedOnly();

    Gathered gathered;
    for (const QString& name : presentationAttributes())
        if (std::optional<QString> value = element.attribute(name))
            gathered.emplace_back(name, std::move(*value));
    for (const QString& name : geometryNames)
        if (std::optional<QString> value = element.attribute(name); value && containsVar(*value))
            gathered.emplace_back(name, std::move(*value));
    // The blocks are walked twice, for normal and later for !important declarations, because the
    // style attribute and the animated values rank between the two.
    const std::vector<const DeclarationBlock*> blocks = sheet.matchingBlocks(element, ancestors, budget);
    for (const DeclarationBlock* block : blocks)
        appendBlockList(gathered, block->normal);
    const std::optional<QString> styleAttribute = element.attribute(u"style");
    const DeclarationBlock inlineBlock = styleAttribute ? parseDeclarations(*styleAttribute) : DeclarationBlock();
    appendBlockList(gathered, inlineBlock.normal);
    appendAttributes(gathered, element.animated(), true);
    appendAttributes(gathered, element.animatedStyle(), false);
    for (const DeclarationBlock* block : blocks)
        appendBlockList(gathered, block->important);
    appendBlockList(gathered, inlineBlock.important);

    qint64 bytes = 0;
    for (const auto& [name, value] : gathered)
        bytes += utf8Length(value);
    // Ten declarations with 320 bytes of values cost 10 + 20 = 30. This precedes any change to the
    // style, so a refusal leaves it purely inherited.
    if (!budget.charge(qint64(gathered.size()) + bytes / 16))
        return style;

    // Every custom property of the element is in place before any is
    // resolved, so one may refer to another declared after it.
    std::vector<const std::pair<QString, QString>*> customs;
    for (const auto& declaration : gathered) {
        if (!declaration.first.startsWith(u"--") || utf8Length(declaration.second) > maxCustomValueBytes)
            continue;
        // Points into `gathered`, which must not grow or be reordered from here on.
        customs.push_back(&declaration);
        // Inherited properties count towards the limit, but a name already held can still get a
        // new value when the map is full.
        if (style.custom.contains(declaration.first) || style.custom.size() < maxCustomProperties)
            style.custom.insert(declaration.first, declaration.second);
    }
    for (const auto* declaration : customs) {
        const auto found = style.custom.constFind(declaration->first);
        if (found == style.custom.constEnd() || !containsVar(*found))
            continue;
        // With --a: var(--b) and --b: 4, --a becomes 4. On failure the name is removed, so a later
        // var() of it takes its fallback; the parent's value was already overwritten and does not
        // come back.
        if (const std::optional<QString> value = substitute(*found, style.custom, budget))
            style.custom.insert(declaration->first, *value);
        else
            style.custom.remove(declaration->first);
    }

    // Ordinary properties wait until the custom ones are settled, since their var() references
    // read the final values.
    for (const auto& [name, value] : gathered) {
        if (name.startsWith(u"--"))
            continue;
        if (!containsVar(value)) {
            style.apply(name, value, parent);
        } else if (const std::optional<QString> substituted = substitute(value, style.custom, budget)) {
            style.apply(name, *substituted, parent);
        }
    }
    return style;
}

}  // namespace verrin::svg
