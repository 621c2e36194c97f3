/*
 * Decides which filter primitives can take the fast route and whether their combined work stays
 * within limits. prefersFastRoute() looks at a whole filter and its pixel count, while admit() is
 * asked primitive by primitive, in filter order, because it carries forward the cost of the
 * previous result and of the named ones. A primitive's cost is 1 plus that of its inputs, counted
 * again for every use.
 */
#include "svg/FastFilterRoute.h"

#include "svg/Numbers.h"
#include "svg/Words.h"

#include <algorithm>

namespace verrin::svg {

namespace {

// Children of a merge counted, as the merge reads them.
constexpr int maxFastMergeNodes = 64;

bool equalDeviations(const Element& primitive, double fallback)
{
    // One number serves both axes: "4" passes, "4 2" and "-1" do not, and a missing or empty list
    // uses the fallback.
    const std::optional<QString> text = primitive.attribute(u"stdDeviation");
    const std::vector<double> list = text ? numbers(*text) : std::vector<double>();
    const double x = list.empty() ? fallback : list[0];
    const double y = list.size() > 1 ? list[1] : x;
    return x == y && x >= 0;
}

bool isSeparableBlend(QStringView mode)
{
    static const QStringView modes[] = {u"normal", u"multiply", u"screen", u"darken", u"lighten", u"overlay",
                                        u"hard-light", u"color-dodge", u"color-burn", u"soft-light",
                                        u"difference", u"exclusion"};
    return std::find(std::begin(modes), std::end(modes), mode) != std::end(modes);
}

std::vector<std::optional<QString>> mergeInputs(const Element& primitive)
{
    std::vector<std::optional<QString>> inputs;
    int seen = 0;
    for (const Element& child : primitive.children()) {
        if (seen++ >= maxFastMergeNodes)
            break;
        if (child.name() == u"feMergeNode")
            inputs.push_back(child.attribute(u"in"));
    }
    return inputs;
}

}  // namespace

bool fastRouteAccepts(const Element& primitive)
{
    const QString& name = primitive.name();
    if (name == u"feGaussianBlur")
        return equalDeviations(primitive, 0);
    if (name == u"feDropShadow")
        return equalDeviations(primitive, 2);
    if (name == u"feOffset" || name == u"feFlood" || name == u"feMerge" || name == u"feTile" || name == u"feImage"
        || name == u"feColorMatrix")
        return true;
    // A missing operator passes too, since an empty optional differs from any string.
    if (name == u"feComposite")
        return primitive.attribute(u"operator") != u"arithmetic";
    if (name == u"feBlend")
        return isSeparableBlend(primitive.attribute(u"mode").value_or(QStringLiteral("normal")));
    // With no feFunc children this holds as well; types such as table or gamma refuse the
    // primitive.
    if (name == u"feComponentTransfer")
        return std::all_of(primitive.children().begin(), primitive.children().end(), [](const Element& child) {
            if (!child.name().startsWith(u"feFunc"))
                return true;
            const QString type = child.attribute(u"type").value_or(QString());
            return type.isEmpty() || type == u"linear" || type == u"identity";
        });
    return false;
}

bool prefersFastRoute(const std::vector<FilterPrimitive>& primitives, const FilterCanvas& canvas)
{
    return canvas.pixelCount() >= minFastRoutePixels
        && std::all_of(primitives.begin(), primitives.end(),
                       [](const FilterPrimitive& primitive) { return fastRouteAccepts(primitive.element); });
}

qint64 FastRouteCosts::inputCost(const std::optional<QString>& name) const
{
    if (!name)
        return m_previous;
    const QString trimmed = trimmedBlanks(*name).toString();
    // Named results are looked up before the built-in names, so a result called SourceGraphic
    // hides the built-in. An unknown name counts as the previous result, just like a missing one.
    if (const auto found = m_results.constFind(trimmed); found != m_results.constEnd())
        return *found;
    static const QStringView builtIn[] = {u"SourceGraphic", u"SourceAlpha", u"FillPaint", u"StrokePaint",
                                          u"BackgroundImage", u"BackgroundAlpha"};
    return std::find(std::begin(builtIn), std::end(builtIn), QStringView(trimmed)) != std::end(builtIn) ? 1
                                                                                                        : m_previous;
}

bool FastRouteCosts::admit(const Element& primitive, const FilterCanvas& canvas)
{
    const QString& name = primitive.name();
    const std::optional<QString> in = primitive.attribute(u"in");
    const std::optional<QString> in2 = primitive.attribute(u"in2");
    // An input listed twice is counted twice: xor counts both of its inputs two times and a drop
    // shadow its single one.
    std::vector<std::optional<QString>> inputs;
    if (name == u"feMerge")
        inputs = mergeInputs(primitive);
    else if (name == u"feComposite" && primitive.attribute(u"operator") == u"xor")
        inputs = {in, in2, in, in2};
    else if (name == u"feComposite" || name == u"feBlend")
        inputs = {in, in2};
    else if (name == u"feDropShadow")
        inputs = {in, in};
    else if (name != u"feFlood" && name != u"feImage")
        inputs = {in};
    // A merge of 3 nodes is charged 4 times the canvas cost. The charge comes before the graph
    // limit is tested, so a primitive refused there has already been charged.
    const qint64 nodes = name == u"feMerge" ? qint64(inputs.size()) : 0;
    if (!canvas.budget->charge((nodes + 1) * canvas.cost()))
        return false;
    qint64 cost = 1;
    // Feeding a result into both inputs of the next blend more than doubles the cost: 3, 7, 15
    // when starting from SourceGraphic. Capping at one past the limit prevents overflow yet still
    // fails the test below.
    for (const std::optional<QString>& input : inputs)
        cost = std::min(cost + inputCost(input), maxGraphCost + 1);
    if (cost > maxGraphCost)
        return false;
    if (const std::optional<QString> result = primitive.attribute(u"result"))
        m_results.insert(*result, cost);
    m_previous = cost;
    return true;
}

}  // namespace verrin::svg
