/*
 * Checks how an element's style is computed from presentation attributes, style sheet rules, the
 * style attribute, animated values and inheritance. Most cases build a small SVG text, have it
 * read into a picture and ask for the style of the element with id "e". Animated values take
 * another path: they are put straight into an element that is cascaded against a parsed sheet.
 * Custom property limits are tested at the last accepted value and one past it, and the work
 * budget by giving a picture just too little and then just enough.
 */
#include "SVGTestSupport.h"

#include "svg/Style.h"

#include <gtest/gtest.h>

using namespace verrin::svg;
using verrin::SVGImage;
using verrin::svg::test::picture;

namespace {

const Paint red = Paint::color({1, 0, 0, 1});
// The CSS keyword green is rgb(0 128 0), so the middle component is 128/255 and not 1.
const Paint green = Paint::color({0, 128 / 255.0, 0, 1});
const Paint blue = Paint::color({0, 0, 1, 1});

Style styleIn(const QString& svg, const QString& id, qint64 limit = SVGImage::drawingBudget)
{
    // Each call starts a fresh budget, so what one query spends can't starve the next. Tests of
    // the budget itself pass a small limit.
    Budget budget(limit);
    return picture(svg).style(id, budget);
}

// The style of the element with id "e" in a picture with `css` and the
// element's own markup.
Style styleOf(const QString& css, const QString& element, const QString& parentAttributes)
{
    // The element sits inside a g that carries parentAttributes, so whatever it doesn't set itself
    // can be inherited from there. The pieces are joined without escaping: a < or & in css would
    // be read as markup.
    return styleIn(u"<svg><style>"_qs + css + u"</style><g "_qs + parentAttributes + u">"_qs + element + u"</g></svg>"_qs,
                   QStringLiteral("e"));
}

// An element with animated values, cascaded under `css`.
Style animated(const QString& css, Attributes attributes, Attributes values, Attributes styleValues = {})
{
    // Goes around the SVG reader to set the animated values directly. The parent is a default
    // Style, so a fill that no source sets would come out as the initial black, not as a parent's
    // color.
    Element::Data data;
    data.name = QStringLiteral("rect");
    data.attributes = std::move(attributes);
    data.animated = std::move(values);
    data.animatedStyle = std::move(styleValues);
    Budget budget(1000);
    return Style::cascade(Element(std::move(data)), Style(), StyleSheet::parse(css), {}, budget);
}

Attributes attributes(std::initializer_list<Attributes::Entry> entries)
{
    return Attributes(std::vector<Attributes::Entry>(entries));
}

}  // namespace

TEST(Cascade, StartsFromTheInitialStyle)
{
    EXPECT_EQ(styleIn(QStringLiteral("<svg id='e'/>"), QStringLiteral("e")), Style());
    // The comparison above would still hold if a default changed in Style itself, so the initial
    // values are pinned one by one here.
    const Style initial;
    EXPECT_EQ(initial.fill, Paint::color({0, 0, 0, 1}));
    EXPECT_EQ(initial.stroke, Paint::none());
    EXPECT_EQ(initial.strokeWidth, Length::user(1));
    EXPECT_EQ(initial.miterLimit, 4);
    EXPECT_EQ(initial.fontFamily, u"serif");
    EXPECT_EQ(initial.fontSize, 16);
    EXPECT_EQ(initial.lightingColor, (RGBA{1, 1, 1, 1}));
}

TEST(Cascade, InheritsOnlyTheInheritedFields)
{
    const Style child = styleOf({}, QStringLiteral("<rect id='e'/>"),
                                QStringLiteral("opacity='0.5' fill='red' clip-path='url(#c)' font-size='20' style='--v: 1'"));
    EXPECT_EQ(child.fill, red);
    EXPECT_EQ(child.fontSize, 20);
    EXPECT_EQ(child.custom.value(u"--v"_qs), u"1");
    // The parent's opacity of 0.5 and its clip path stay on the g, and the child goes back to the
    // initial values. Custom properties, by contrast, pass down like fill.
    EXPECT_EQ(child.opacity, 1);
    EXPECT_EQ(child.clipPath, std::nullopt);
}

TEST(Cascade, OrdersItsSources)
{
    struct Case {
        const char16_t* css;
        const char16_t* element;
        Paint fill;
    };
    // The parent is filled green, so green in the last two rows means the value was inherited,
    // even for text that can't be read as a paint. "g rect" beats the later "rect" because two
    // type selectors are more specific than one; order decides between equals, as in the row with
    // two plain rect rules.
    const Case cases[] = {
        {u"", u"<rect id='e' fill='blue'/>", blue},
        {u"rect { fill: red }", u"<rect id='e' fill='blue'/>", red},
        {u"rect { fill: red }", u"<rect id='e' fill='blue' style='fill: green'/>", green},
        {u"rect { fill: red !important }", u"<rect id='e' style='fill: green'/>", red},
        {u"rect { fill: red !important }", u"<rect id='e' style='fill: green !important'/>", green},
        {u"#e { fill: blue } rect { fill: red }", u"<rect id='e'/>", blue},
        {u"rect { fill: blue } rect { fill: red }", u"<rect id='e'/>", red},
        {u"g rect { fill: blue } rect { fill: red }", u"<rect id='e'/>", blue},
        {u"rect { fill: red; fill: blue }", u"<rect id='e'/>", blue},
        {u"", u"<rect id='e' fill='inherit'/>", green},
        {u"", u"<rect id='e' fill='nonsense'/>", green},
    };
    for (const Case& test : cases)
        EXPECT_EQ(styleOf(QString::fromUtf16(test.css), QString::fromUtf16(test.element), QStringLiteral("fill='green'")).fill,
                  test.fill)
            << QString::fromUtf16(test.css).toStdString() << " " << QString::fromUtf16(test.element).toStdString();
}

TEST(Cascade, PlacesAnimatedValuesBetweenStyleAndImportant)
{
    const Attributes styled = attributes({{u"style"_qs, u"fill: green"_qs}, {u"transform"_qs, u"scale(2)"_qs}});
    // The sources climb step by step: the style attribute says green, the animated attribute turns
    // that blue, and an important rule beats both with red. In the third check the animated style
    // value, red, wins over the animated attribute, blue.
    EXPECT_EQ(animated({}, styled, attributes({{u"fill"_qs, u"blue"_qs}})).fill, blue);
    EXPECT_EQ(animated(u"rect { fill: red !important }"_qs, styled, attributes({{u"fill"_qs, u"blue"_qs}})).fill, red);
    EXPECT_EQ(animated({}, styled, attributes({{u"fill"_qs, u"blue"_qs}}), attributes({{u"fill"_qs, u"red"_qs}})).fill, red);
    // An animated transform attribute never becomes the CSS transform.
    EXPECT_EQ(animated({}, styled, attributes({{u"transform"_qs, u"scale(3)"_qs}})).cssTransform, std::nullopt);
    // The animated style attribute is the one read.
    EXPECT_EQ(animated({}, styled, attributes({{u"style"_qs, u"fill: blue"_qs}})).fill, blue);
}

TEST(Cascade, SubstitutesCustomProperties)
{
    // With a green parent, a green result below means the fill declaration was dropped and the
    // inherited value stayed. That is what a missing name without a fallback and an unclosed var(
    // lead to.
    const QString parent = QStringLiteral("fill='green'");
    const auto fill = [&](const QString& style) {
        return styleOf({}, u"<rect id='e' style='"_qs + style + u"'/>"_qs, parent).fill;
    };
    EXPECT_EQ(fill(QStringLiteral("--c: red; fill: var(--c)")), red);
    EXPECT_EQ(fill(QStringLiteral("fill: var(--missing, blue)")), blue);
    EXPECT_EQ(fill(QStringLiteral("fill: var(--missing)")), green);
    // The function name ignores case, spaces around the name are allowed, and --c may be declared
    // after its use.
    EXPECT_EQ(fill(QStringLiteral("fill: VAR( --c );--c:red")), red);
    EXPECT_EQ(fill(QStringLiteral("--a: var(--b); --b: red; fill: var(--a)")), red);
    EXPECT_EQ(fill(QStringLiteral("--a: var(--a); fill: var(--a, blue)")), blue);  // removed, so the fallback serves
    EXPECT_EQ(fill(QStringLiteral("--c: red; fill: var(--c")), green);

    // References per declaration: up to the limit they resolve.
    const auto references = [&](int count) {
        // With --x as 1, --y becomes a run of ones, one for each reference. A count past the limit
        // drops the whole declaration instead of cutting it short, and the lookup then gives an
        // empty string.
        return styleOf({}, u"<rect id='e' style='--x: 1; --y: "_qs + QStringLiteral("var(--x)").repeated(count) + u"'/>"_qs,
                       parent)
            .custom.value(u"--y"_qs);
    };
    EXPECT_EQ(references(maxVariableReferences), QString(maxVariableReferences, u'1'));
    EXPECT_EQ(references(maxVariableReferences + 1), QString());

    const auto customValue = [&](qsizetype bytes) {
        return styleOf({}, u"<rect id='e' style='--big: "_qs + QString(bytes, u'x') + u"'/>"_qs, parent).custom;
    };
    // The limit is inclusive: a value of exactly maxCustomValueBytes is kept, and one more x
    // removes the property.
    EXPECT_TRUE(customValue(maxCustomValueBytes).contains(u"--big"_qs));
    EXPECT_FALSE(customValue(maxCustomValueBytes + 1).contains(u"--big"_qs));
    // Nor may a substitution make a longer value.
    const Style grown = styleOf({}, u"<rect id='e' style='--a: "_qs + QString(3000, u'x') + u"; --b: var(--a)var(--a)'/>"_qs,
                                parent);
    // As written, --b is short, but with both copies of --a put in it would hold 6000 characters.
    // The size therefore has to be checked on the result, not just on the source text.
    EXPECT_FALSE(grown.custom.contains(u"--b"_qs));

    // Substitutions nest sixteen deep, not seventeen. Declared from the top
    // down, each property resolves through all those below it.
    const auto chain = [&](int top) {
        // For a top of 2 this builds "--v2: var(--v1);--v1: var(--v0);--v0: red; fill: var(--v2)".
        // The var() in fill is a level too, so a chain nests top + 1 substitutions, which is why
        // maxVariableDepth - 1 is the last top that works.
        QString style;
        for (int i = top; i > 0; --i)
            style += QStringLiteral("--v%1: var(--v%2);").arg(i).arg(i - 1);
        return fill(style + QStringLiteral("--v0: red; fill: var(--v%1)").arg(top));
    };
    EXPECT_EQ(chain(maxVariableDepth - 1), red);
    EXPECT_EQ(chain(maxVariableDepth), green);
    // Declared from the bottom up, each resolves through one already resolved.
    QString upward = QStringLiteral("--v0: red;");
    // Forty properties are far more than the nesting limit, yet this resolves: --v1 is already red
    // when --v2 asks for it, so no reference goes deeper than one level.
    for (int i = 1; i < 40; ++i)
        upward += QStringLiteral("--v%1: var(--v%2);").arg(i).arg(i - 1);
    EXPECT_EQ(fill(upward + u"fill: var(--v39)"_qs), red);
}

TEST(Cascade, CapsCustomPropertyNames)
{
    QString style;
    // Declares ten names more than the cap. The later --p0 arrives when the map is full and must
    // still replace its old value, 0.
    for (int i = 0; i < maxCustomProperties + 10; ++i)
        style += QStringLiteral("--p%1: %1;").arg(i);
    const Style many = styleOf({}, u"<rect id='e' style='"_qs + style + u"--p0: new'/>"_qs, {});
    EXPECT_EQ(many.custom.size(), maxCustomProperties);
    EXPECT_EQ(many.custom.value(u"--p0"_qs), u"new");  // existing names may still change
}

TEST(Cascade, PutsGeometryWithVariablesIntoTheStyle)
{
    const Style withVar = styleOf({}, QStringLiteral("<rect id='e' x='var(--x)' y='5' style='--x: 5'/>"), {});
    // A geometry attribute moves into the style when it holds a var(), with the variable already
    // replaced. The plain y='5' is left out of the map, so a reader of geometry must still look at
    // the attribute.
    EXPECT_EQ(withVar.geometry.value(u"x"_qs), u"5");
    EXPECT_FALSE(withVar.geometry.contains(u"y"_qs));
    // Geometry set by a rule lands in the same map as text. For d, the path() wrapper and its
    // quotes are gone and the bare path data remains.
    EXPECT_EQ(styleOf(u"rect { width: 7px; d: path('M0 0 L10 10') }"_qs, QStringLiteral("<rect id='e'/>"), {}).geometry,
              (QMap<QString, QString>{{u"width"_qs, u"7px"_qs}, {u"d"_qs, u"M0 0 L10 10"_qs}}));
}

TEST(Cascade, KeepsOnlyWhatIsInheritedPastTheBudget)
{
    const QString svg = QStringLiteral("<svg fill='red'><rect id='e' fill='blue' opacity='0.5' stroke='blue'/></svg>");
    const Style rich = styleIn(svg, QStringLiteral("e"));
    EXPECT_EQ(rich.fill, blue);
    // The root charges 1 for its one declaration, the rect 3 for its three.
    const Style poor = styleIn(svg, QStringLiteral("e"), 3);
    // Of the 3 units, 2 are left after the root, too few for the rect's three declarations. None
    // of them is applied, so the opacity is 1 and the fill is the root's red. A limit of 4 pays
    // for exactly 1 + 3.
    EXPECT_EQ(poor.fill, red);
    EXPECT_EQ(poor.opacity, 1);
    EXPECT_EQ(styleIn(svg, QStringLiteral("e"), 4).fill, blue);
}

TEST(Cascade, AnswersQueriesByID)
{
    const SVGImage image = picture(QStringLiteral(
        "<svg id='root'><style>@media (prefers-color-scheme: dark) { rect { fill: white } }</style>"
        "<g id='a'><g id='b'><rect id='c' fill='red'/></g></g><rect id='c'/></svg>"));
    // The element itself isn't counted among its ancestors. The root and an unknown id both give
    // an empty list, so emptiness alone doesn't show that an id is missing.
    EXPECT_TRUE(image.ancestors(u"root"_qs).empty());
    // The first c lies under b, a and the root, hence 3; the second c would give 1.
    EXPECT_EQ(image.ancestors(u"c"_qs).size(), 3u);
    EXPECT_TRUE(image.ancestors(u"nobody"_qs).empty());
    Budget budget(1000);
    EXPECT_EQ(image.style(u"nobody"_qs, budget), Style());
    EXPECT_EQ(image.style(u"c"_qs, budget).fill, red);  // the first element with the id
    EXPECT_TRUE(image.usesColorScheme());
    const SVGImage dark = image.withScheme(StyleSheet::Scheme::dark);
    // The media rule now matches, and a sheet rule beats the fill='red' attribute, so the same
    // rect turns white.
    EXPECT_EQ(dark.style(u"c"_qs, budget).fill, Paint::color({1, 1, 1, 1}));
    EXPECT_EQ(image.style(u"c"_qs, budget).fill, red);  // the picture itself is unchanged
    EXPECT_FALSE(picture(QStringLiteral("<svg/>")).usesColorScheme());
}
