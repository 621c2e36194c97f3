// Filtered elements drawn in whole pictures: the filter region and the
// primitive subregions, named inputs and results, pictures and tiles,
// linear light, CSS filter functions, the guards against references and
// nesting and the budget.

#include "svg/Renderer.h"
#include "svg/SVGImage.h"
#include "svg/Turbulence.h"

#include "tests/support/TestPictures.h"
#include "tests/svg/SVGTestSupport.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace verrin::svg {
namespace {

QImage drawn(const QString& body, int width = 100, int height = 100)
{
    const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>%3</svg>")
                            .arg(width)
                            .arg(height)
                            .arg(body);
    const std::optional<QImage> image = test::picture(svg).render(1);
    return image ? *image : QImage();
}

// Where the picture should show `expected` (alpha 0: nothing drawn).
struct Spot {
    int x;
    int y;
    QColor expected;
};

const QColor none(0, 0, 0, 0);
using test::red;
using test::blue;
using test::black;
const QColor green(0, 128, 0);

void expectSpots(const QImage& image, const std::vector<Spot>& spots, const std::string& what, int tolerance = 3)
{
    ASSERT_FALSE(image.isNull()) << what;
    for (const Spot& spot : spots) {
        const QColor found = image.pixelColor(spot.x, spot.y);
        const bool alike = std::abs(found.alpha() - spot.expected.alpha()) <= tolerance
            && (spot.expected.alpha() == 0
                || (std::abs(found.red() - spot.expected.red()) <= tolerance
                    && std::abs(found.green() - spot.expected.green()) <= tolerance
                    && std::abs(found.blue() - spot.expected.blue()) <= tolerance));
        EXPECT_TRUE(alike) << what << " at " << spot.x << "," << spot.y << ": "
                           << found.name(QColor::HexArgb).toStdString() << " where "
                           << spot.expected.name(QColor::HexArgb).toStdString() << " belongs";
    }
}

// A rectangle from (20, 20) to (80, 80) through the filter of `filter`
// (the markup of a filter element with id "f").
QImage filteredSquare(const QString& filter, const QString& fill = u"black"_qs)
{
    return drawn(filter + u"<rect x='20' y='20' width='60' height='60' fill='"_qs + fill + u"' filter='url(#f)'/>"_qs);
}

TEST(FilterDrawing, TheRegionAndEachSubregionClipWhatThePrimitivesMake)
{
    const struct {
        const char* name;
        const char* filter;
        std::vector<Spot> spots;
    } cases[] = {
        {"the default region, 10% beyond the box",
         "<filter id='f'><feFlood flood-color='red'/></filter>",
         {{15, 50, red}, {13, 50, none}, {85, 85, red}, {87, 50, none}}},
        {"a subregion in user space",
         "<filter id='f'><feFlood flood-color='red' x='30' width='20'/></filter>",
         {{40, 50, red}, {25, 50, none}, {55, 50, none}, {40, 15, red}}},
        {"a subregion in bounding-box units",
         "<filter id='f' primitiveUnits='objectBoundingBox'><feFlood flood-color='red' x='0.5' width='25%'/></filter>",
         {{55, 50, red}, {45, 50, none}, {70, 50, none}}},
        {"a region x that is no length is 0, not the default",
         "<filter id='f' x='junk'><feFlood flood-color='red'/></filter>",
         {{5, 50, red}, {75, 50, none}}},
        {"a region in user space",
         "<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='50' height='100'><feFlood flood-color='red'/></filter>",
         {{5, 5, red}, {45, 95, red}, {55, 50, none}}},
        {"an unknown primitive passes its input through",
         "<filter id='f'><feNothing/></filter>",
         {{50, 50, black}, {15, 50, none}}},
        {"a desc child passes its input through",
         "<filter id='f'><desc>no primitives</desc></filter>",
         {{50, 50, black}}},
        {"an empty filter draws nothing",
         "<filter id='f'/>",
         {{50, 50, none}}},
    };
    for (const auto& c : cases)
        expectSpots(filteredSquare(QLatin1String(c.filter)), c.spots, c.name);
}

TEST(FilterDrawing, AShapeWithoutHeightIsFilteredOnlyInUserSpaceUnits)
{
    const QString line = u"<line x1='10' y1='50' x2='90' y2='50' stroke='black' stroke-width='10' filter='url(#f)'/>"_qs;
    expectSpots(drawn(u"<filter id='f'><feOffset/></filter>"_qs + line), {{50, 50, none}}, "bounding-box units");
    expectSpots(drawn(u"<filter id='f' filterUnits='userSpaceOnUse'><feOffset/></filter>"_qs + line), {{50, 50, black}},
                "user space");
}

TEST(FilterDrawing, InputsAndResultsAreFoundByTheirNames)
{
    const QString whole = u"<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='100' height='100'>"_qs;
    const struct {
        const char* name;
        const char* primitives;
        std::vector<Spot> spots;
    } cases[] = {
        {"a named result read back",
         "<feFlood flood-color='red' result='a'/><feFlood flood-color='blue'/><feMerge><feMergeNode in='a'/></feMerge>",
         {{50, 50, red}}},
        {"a result named with spaces is stored with them",
         "<feFlood flood-color='red' result=' a '/><feFlood flood-color='blue'/><feMerge><feMergeNode in='a'/></feMerge>",
         {{50, 50, blue}}},
        {"source alpha, named with spaces",
         "<feFlood flood-color='blue'/><feOffset in=' SourceAlpha '/>",
         {{50, 50, black}, {10, 10, none}}},
        {"no background is kept",
         "<feOffset in='BackgroundImage'/>",
         {{50, 50, none}}},
        {"a merge puts later nodes on top",
         "<feFlood flood-color='blue' x='0' width='50' result='b'/><feMerge><feMergeNode in='SourceGraphic'/>"
         "<feMergeNode in='b'/></feMerge>",
         {{40, 50, blue}, {55, 50, green}, {90, 90, none}}},
        {"a tile of SourceGraphic after an offset repeats the offset's subregion",
         "<feOffset x='0' y='0' width='40' height='40'/><feTile in='SourceGraphic'/>",
         {{25, 25, green}, {65, 65, green}, {65, 25, green}, {10, 10, none}, {50, 50, none}}},
        {"a picture of another element",
         "<feImage href='#c'/>",
         {{70, 70, blue}, {40, 40, none}}},
        {"a picture of the filtered element itself is transparent",
         "<feImage href='#s'/>",
         {{40, 40, none}}},
        {"the fill paint",
         "<feOffset in='FillPaint' x='0' width='10'/>",
         {{5, 5, green}, {50, 50, none}}},
    };
    for (const auto& c : cases) {
        const QString body = u"<defs><circle id='c' cx='70' cy='70' r='10' fill='blue'/></defs>"_qs + whole
            + QLatin1String(c.primitives) + u"</filter><rect id='s' x='20' y='20' width='40' height='40' fill='green' "
                                            "filter='url(#f)'/>"_qs;
        expectSpots(drawn(body), c.spots, c.name);
    }
}

TEST(FilterDrawing, EachFeImageShowsItsOwnPicture)
{
    const auto raster = [](QColor color) {
        return u"data:image/png;base64,"_qs + QString::fromLatin1(verrin::test::pngBytes(4, 4, color).toBase64());
    };
    const auto vector = [](const char* color) {
        const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
                                           "<rect width='4' height='4' fill='%1'/></svg>")
                                .arg(QLatin1String(color));
        return u"data:image/svg+xml;base64,"_qs + QString::fromLatin1(svg.toUtf8().toBase64());
    };
    const struct {
        const char* name;
        QString left;
        QString right;
    } cases[] = {
        {"raster pictures", raster(Qt::red), raster(Qt::blue)},
        {"SVG pictures", vector("red"), vector("blue")},
        {"one of each", raster(Qt::red), vector("blue")},
    };
    for (const auto& c : cases) {
        const QString filter = u"<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='100' height='100'>"
                               "<feImage preserveAspectRatio='none' x='0' width='50' result='l' href='"_qs
            + c.left + u"'/><feImage preserveAspectRatio='none' x='50' width='50' result='r' href='"_qs + c.right
            + u"'/><feMerge><feMergeNode in='l'/><feMergeNode in='r'/></feMerge></filter>"_qs;
        expectSpots(drawn(filter + u"<rect width='10' height='10' filter='url(#f)'/>"_qs),
                    {{25, 50, red}, {75, 50, blue}}, c.name);
    }
}

TEST(FilterDrawing, LinearRGBWorksInLinearLightAndConvertsBack)
{
    // White halved: in linear light it comes back as sRGB 0.735 (188), in
    // sRGB as 0.5 (128); CSS filter functions always work in sRGB.
    const QString halve = u"<feComponentTransfer><feFuncR type='linear' slope='0.5'/><feFuncG type='linear' "
                          "slope='0.5'/><feFuncB type='linear' slope='0.5'/></feComponentTransfer>"_qs;
    expectSpots(filteredSquare(u"<filter id='f'>"_qs + halve + u"</filter>"_qs, u"white"_qs), {{50, 50, QColor(188, 188, 188)}},
                "linear light");
    expectSpots(filteredSquare(u"<filter id='f' color-interpolation-filters='sRGB'>"_qs + halve + u"</filter>"_qs,
                               u"white"_qs),
                {{50, 50, QColor(128, 128, 128)}}, "sRGB");
    expectSpots(drawn(u"<rect width='100' height='100' fill='white' color-interpolation-filters='linearRGB' "
                      "style='filter: brightness(0.5)'/>"_qs),
                {{50, 50, QColor(128, 128, 128)}}, "a CSS function");
    expectSpots(filteredSquare(u"<filter id='f'><feFlood flood-color='#808080'/></filter>"_qs),
                {{50, 50, QColor(128, 128, 128)}}, "a flood there and back");
}

TEST(FilterDrawing, CSSFilterFunctionsRunThroughTheirFilterElement)
{
    expectSpots(drawn(u"<rect width='50' height='50' fill='white' style='filter: invert(1)'/>"_qs),
                {{25, 25, black}}, "invert");
    expectSpots(drawn(u"<rect width='40' height='40' fill='red' style='filter: drop-shadow(20px 30px 0 blue)'/>"_qs),
                {{20, 20, red}, {50, 60, blue}, {50, 20, none}}, "a drop shadow");
    expectSpots(drawn(u"<rect width='50' height='50' fill='red' style='filter: nonsense(1)'/>"_qs), {{25, 25, red}},
                "an unknown function draws unfiltered");
}

TEST(FilterDrawing, ReferencesAndNestingStopAtTheirLimits)
{
    const QString pass = u"<feOffset/>"_qs;
    const auto filters = [&](int count) {
        QString defs;
        for (int i = 1; i <= count; ++i)
            defs += QStringLiteral("<filter id='f%1' filterUnits='userSpaceOnUse' x='0' y='0' width='100' "
                                   "height='100'>%2</filter>")
                        .arg(i)
                        .arg(pass);
        return defs;
    };
    const auto nested = [&](int depth) {
        QString open, close;
        for (int i = 1; i < depth; ++i) {
            open += QStringLiteral("<g filter='url(#f%1)'>").arg(i);
            close += u"</g>"_qs;
        }
        return filters(depth) + open + QStringLiteral("<rect width='50' height='50' filter='url(#f%1)'/>").arg(depth)
            + close;
    };
    expectSpots(drawn(nested(3)), {{25, 25, black}}, "three runs nested");
    expectSpots(drawn(nested(4)), {{25, 25, none}}, "four runs nested");
    expectSpots(drawn(filters(1) + u"<g filter='url(#f1)'><rect width='50' height='50' filter='url(#f1)'/></g>"_qs),
                {{25, 25, none}}, "the same filter inside its own source");
    // The 65th child would flood the picture red.
    QString many = u"<filter id='f'>"_qs;
    for (int i = 0; i < 64; ++i)
        many += pass;
    many += u"<feFlood flood-color='red'/></filter>"_qs;
    expectSpots(filteredSquare(many), {{50, 50, black}, {15, 15, none}}, "64 primitives at most");
}

TEST(FilterDrawing, LargeRegionsAreDrawnAtAReducedScaleAndStretchedBack)
{
    const QImage image = drawn(u"<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='2000' height='2000'>"
                               "<feFlood flood-color='red' x='1000'/></filter><rect width='10' height='10' "
                               "filter='url(#f)'/>"_qs,
                               2000, 2000);
    expectSpots(image, {{1995, 1995, red}, {1003, 10, red}, {996, 10, none}}, "a 2000-unit region");
}

TEST(FilterDrawing, ARunOutOfBudgetDrawsWhatItHadOrNothing)
{
    // Each primitive over a million pixels costs tens of thousands of
    // units: the chain stops long before its 64th primitive and shows the
    // flood it made first. (A morphology of radius 0 passes its input on.)
    QString chain = u"<filter id='f' filterUnits='userSpaceOnUse' x='0' y='0' width='1000' height='1000'>"
                    "<feFlood flood-color='red'/>"_qs;
    for (int i = 0; i < 63; ++i)
        chain += u"<feMorphology radius='0'/>"_qs;
    chain += u"<feFlood flood-color='blue'/></filter>"_qs;
    expectSpots(drawn(chain + u"<rect width='10' height='10' filter='url(#f)'/>"_qs, 1000, 1000), {{500, 500, red}},
                "the chain stopped");
    // A drawing whose budget cannot pay for the canvas draws the element not at all.
    const SVGImage image = test::picture(u"<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'>"
                                         "<rect width='10' height='10'/>"_qs
                                         + chain + u"<rect x='100' width='800' height='800' filter='url(#f)'/></svg>"_qs);
    QImage target(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    target.fill(0);
    Drawing drawing(20'000);
    drawPicture(image, target, QTransform(), drawing, nullptr);
    expectSpots(target, {{5, 5, black}, {500, 500, none}}, "no budget for the canvas");
}

TEST(FilterDrawing, TurbulenceIsChargedByItsPixelOctavesAndAChainOfItStops)
{
    const auto spent = [](const QString& primitives, int side) {
        const SVGImage image = test::picture(
            QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%1'><filter id='f' "
                           "filterUnits='userSpaceOnUse' x='0' y='0' width='%1' height='%1'>%2</filter>"
                           "<rect width='10' height='10' filter='url(#f)'/></svg>")
                .arg(side)
                .arg(primitives));
        QImage target(side, side, QImage::Format_ARGB32_Premultiplied);
        target.fill(0);
        Drawing drawing;
        drawPicture(image, target, QTransform(), drawing, nullptr);
        return std::pair(drawing.budget.spent(), target);
    };
    // Nine octaves more over 100 × 100 pixels.
    EXPECT_EQ(spent(u"<feTurbulence baseFrequency='0.05' numOctaves='10'/>"_qs, 100).first
                  - spent(u"<feTurbulence baseFrequency='0.05' numOctaves='1'/>"_qs, 100).first,
              100 * 100 * 9 / turbulencePixelOctavesPerUnit);

    // Ten octaves over a million pixels cost most of a drawing's budget: of
    // a chain of them (each of its own seed) only the first is drawn, and
    // the flood at its end never is.
    QString chain = u"<feFlood flood-color='red'/>"_qs;
    for (int seed = 1; seed <= 62; ++seed)
        chain += QStringLiteral("<feTurbulence baseFrequency='0.05' numOctaves='10' seed='%1'/>").arg(seed);
    const auto [chainSpent, stopped] = spent(chain + u"<feFlood flood-color='blue'/>"_qs, 1000);
    EXPECT_GT(chainSpent, SVGImage::drawingBudget);
    const QImage first = spent(u"<feFlood flood-color='red'/><feTurbulence baseFrequency='0.05' numOctaves='10' "
                               "seed='1'/>"_qs,
                               1000)
                             .second;
    EXPECT_TRUE(stopped == first);
}

}  // namespace
}  // namespace verrin::svg
