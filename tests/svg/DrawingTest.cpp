// Pixel probes of drawn pictures: each feature, and each operation the
// canvas does on its own rasters because QPainter lacks it, drawn at one
// pixel per user unit and read back at chosen points.

#include "svg/Canvas.h"
#include "svg/DrawingThreads.h"
#include "svg/RasterPicture.h"
#include "svg/RasterPool.h"
#include "svg/Renderer.h"
#include "svg/SVGImage.h"

#include "tests/support/FineDetail.h"
#include "tests/support/TestPictures.h"
#include "tests/svg/SVGTestSupport.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QtConcurrent>

#include <cmath>
#include <stop_token>

#include <gtest/gtest.h>

namespace verrin::svg {
namespace {

using test::picture;

QImage draw(const QString& svg, double scale = 1)
{
    const std::optional<QImage> image = picture(svg).render(scale);
    return image ? *image : QImage();
}

// The unpremultiplied colour at (x, y).
QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

QString sized(int width, int height, const QString& body)
{
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                          "width='%1' height='%2'>%3</svg>")
        .arg(width)
        .arg(height)
        .arg(body);
}

struct Probe {
    int x;
    int y;
    QColor expected;
    int tolerance = 12;
};

void expectProbes(const QImage& image, const std::vector<Probe>& probes, const char* what)
{
    ASSERT_FALSE(image.isNull()) << what;
    for (const Probe& probe : probes) {
        const QColor found = at(image, probe.x, probe.y);
        const auto near = [&](int a, int b) { return std::abs(a - b) <= probe.tolerance; };
        EXPECT_TRUE(near(found.alpha(), probe.expected.alpha()) &&
                    (probe.expected.alpha() == 0 ||
                     (near(found.red(), probe.expected.red()) && near(found.green(), probe.expected.green()) &&
                      near(found.blue(), probe.expected.blue()))))
            << what << " at " << probe.x << "," << probe.y << ": found " << found.name(QColor::HexArgb).toStdString()
            << ", expected " << probe.expected.name(QColor::HexArgb).toStdString();
    }
}

const QColor clear(0, 0, 0, 0);
using test::black;
using test::red;
using test::blue;
const QColor lime(0, 255, 0);

struct Case {
    const char* name;
    QString svg;
    std::vector<Probe> probes;
};

void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        expectProbes(draw(c.svg), c.probes, c.name);
}

TEST(Drawing, StrokesJoinCapAndDashAsAsked)
{
    // A right-angled corner at (50, 20) stroked 20 wide: the miter fills the
    // outer corner square, a bevel cuts it diagonally, a round join leaves
    // its far corner.
    const auto corner = [](const char* join) {
        return sized(100, 100,
                     QStringLiteral("<path d='M10 20 H50 V80' fill='none' stroke='black' stroke-width='20' "
                                    "stroke-linejoin='%1'/>")
                         .arg(QLatin1String(join)));
    };
    const auto capped = [](const char* cap) {
        return sized(100, 40,
                     QStringLiteral("<line x1='20' y1='20' x2='80' y2='20' stroke='black' stroke-width='20' "
                                    "stroke-linecap='%1'/>")
                         .arg(QLatin1String(cap)));
    };
    const auto dashed = [](int offset) {
        return sized(100, 20,
                     QStringLiteral("<line x1='0' y1='10' x2='100' y2='10' stroke='black' stroke-width='10' "
                                    "stroke-dasharray='20 20' stroke-dashoffset='%1'/>")
                         .arg(offset));
    };
    runCases({
        {"miter join", corner("miter"), {{58, 12, black}, {45, 20, black}}},
        {"bevel join", corner("bevel"), {{58, 12, clear}, {52, 18, black}}},
        {"round join", corner("round"), {{59, 11, clear}, {56, 14, black}}},
        {"butt cap", capped("butt"), {{15, 20, clear}, {85, 20, clear}, {50, 20, black}}},
        {"square cap", capped("square"), {{12, 12, black}, {88, 28, black}}},
        {"round cap", capped("round"), {{15, 20, black}, {12, 12, clear}}},
        {"dash phase 0", dashed(0), {{10, 10, black}, {30, 10, clear}, {50, 10, black}}},
        {"dash phase 10", dashed(10), {{5, 10, black}, {15, 10, clear}, {30, 10, black}}},
        {"dash phase -10", dashed(-10), {{5, 10, clear}, {15, 10, black}}},
    });
}

TEST(Drawing, CanvasStrokesWhatQtsStrokerGetsWrong)
{
    runCases({
        // An open subpath ending where it began keeps its caps: no join
        // closes its first corner.
        {"open triangle",
         sized(100, 100,
               QStringLiteral("<path d='M20 20 L80 20 L20 80 L20 20' fill='none' stroke='black' stroke-width='10'/>")),
         {{16, 16, clear}, {23, 50, black}}},
        {"closed triangle",
         sized(100, 100,
               QStringLiteral("<path d='M20 20 L80 20 L20 80 Z' fill='none' stroke='black' stroke-width='10'/>")),
         {{16, 16, black}}},
        // Zero-length segments with round or square caps draw a dot.
        {"zero-length round",
         sized(100, 100,
               QStringLiteral("<path d='M50 50 L50 50' stroke='black' stroke-width='20' stroke-linecap='round'/>")),
         {{50, 50, black}, {50, 42, black}, {42, 42, clear}}},
        {"zero-length square",
         sized(100, 100,
               QStringLiteral("<path d='M50 50 Z' stroke='black' stroke-width='20' stroke-linecap='square'/>")),
         {{50, 50, black}, {43, 43, black}}},
        {"zero-length butt",
         sized(100, 100, QStringLiteral("<path d='M50 50 L50 50' stroke='black' stroke-width='20'/>")),
         {{50, 50, clear}}},
    });
}

TEST(Drawing, FillsTransformsAndUses)
{
    runCases({
        {"even-odd hole",
         sized(100, 100,
               QStringLiteral("<path fill-rule='evenodd' fill='red' d='M0 0 H100 V100 H0 Z M25 25 H75 V75 H25 Z'/>")),
         {{10, 10, red}, {50, 50, clear}}},
        {"non-zero keeps it",
         sized(100, 100, QStringLiteral("<path fill='red' d='M0 0 H100 V100 H0 Z M25 25 H75 V75 H25 Z'/>")),
         {{50, 50, red}}},
        {"translated and scaled group",
         sized(100, 100,
               QStringLiteral("<g transform='translate(50 0) scale(2)'><rect width='10' height='10' fill='blue'/></g>")),
         {{55, 15, blue}, {45, 5, clear}, {75, 5, clear}}},
        {"use places its copy",
         sized(100, 100,
               QStringLiteral("<defs><rect id='r' width='10' height='10' fill='lime'/></defs>"
                              "<use href='#r' x='60' y='60'/>")),
         {{65, 65, lime}, {5, 5, clear}}},
        {"fill opacity",
         sized(10, 10, QStringLiteral("<rect width='10' height='10' fill='blue' fill-opacity='0.5'/>")),
         {{5, 5, QColor(0, 0, 255, 128)}}},
        {"viewBox scales",
         QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 10 10'>"
                        "<rect x='5' width='5' height='5' fill='red'/></svg>"),
         {{75, 25, red}, {25, 25, clear}}},
    });
}

// Style rules match what a use element draws where it stands in the
// document: by its parent, its ancestors and its siblings there, never by
// the use element's own ancestors.
TEST(Drawing, UsedElementsMatchStyleRulesWhereTheyStand)
{
    const QString rules = QStringLiteral(
        "<style>.c > rect { fill: lime } .d rect { fill: lime } #s1 + rect { fill: lime } #s2 ~ rect { fill: lime }"
        " .y > rect { fill: lime } .outer rect { fill: red } rect:root { fill: red }</style>");
    const QString defs = QStringLiteral(
        "<defs><g class='c'><rect id='child' width='10' height='10' fill='red'/></g>"
        "<g class='d'><g><rect id='descendant' width='10' height='10' fill='red'/></g></g>"
        "<g><rect id='s1'/><rect id='adjacent' width='10' height='10' fill='red'/></g>"
        "<g><rect id='s2'/><circle/><rect id='sibling' width='10' height='10' fill='red'/></g>"
        "<symbol id='symbol' class='y'><rect width='10' height='10' fill='red'/></symbol>"
        "<g id='nested'><use href='#child'/></g>"
        "<rect id='plain' width='10' height='10' fill='lime'/></defs>");
    const char* ids[] = {"child", "descendant", "adjacent", "sibling", "symbol", "nested"};
    QString uses;
    std::vector<Probe> probes;
    for (int i = 0; i < 6; ++i) {
        uses += QStringLiteral("<use href='#%1' x='%2' width='10' height='10'/>").arg(QLatin1String(ids[i])).arg(i * 15);
        probes.push_back({i * 15 + 5, 5, lime});
    }
    // A rule naming the use element's ancestor does not reach into the copy.
    uses += QStringLiteral("<g class='outer'><use href='#plain' x='90'/></g>");
    probes.push_back({95, 5, lime});
    expectProbes(draw(sized(100, 10, rules + defs + uses)), probes, "uses");
}

TEST(Drawing, ClipsAndGroupOpacity)
{
    runCases({
        {"clip edge",
         sized(100, 100,
               QStringLiteral("<clipPath id='c'><rect width='50' height='100'/></clipPath>"
                              "<rect width='100' height='100' fill='red' clip-path='url(#c)'/>")),
         {{48, 50, red}, {52, 50, clear}}},
        {"bounding-box clip units",
         sized(100, 100,
               QStringLiteral("<clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='0.5' height='1'/>"
                              "</clipPath><rect x='20' width='60' height='100' fill='red' clip-path='url(#c)'/>")),
         {{45, 50, red}, {55, 50, clear}}},
        // Overlapping children of a half-transparent group: the overlap is
        // no darker than the rest, the group's opacity applied once.
        {"group opacity once",
         sized(100, 50,
               QStringLiteral("<g opacity='0.5'><rect width='60' height='50' fill='blue'/>"
                              "<rect x='40' width='60' height='50' fill='blue'/></g>")),
         {{20, 25, QColor(0, 0, 255, 128)}, {50, 25, QColor(0, 0, 255, 128)}}},
        {"element opacity per element",
         sized(100, 50,
               QStringLiteral("<rect width='60' height='50' fill='blue' opacity='0.5'/>"
                              "<rect x='40' width='60' height='50' fill='blue' opacity='0.5'/>")),
         {{50, 25, QColor(0, 0, 255, 191)}}},
    });
}

TEST(Drawing, CanvasBlendsInHSLModes)
{
    // A pure red's luminosity taken on a blue backdrop, and so on: each of
    // the four non-separable modes against a colour computed by hand.
    const auto blended = [](const char* mode) {
        return sized(10, 10,
                     QStringLiteral("<rect width='10' height='10' fill='#0000ff'/>"
                                    "<rect width='10' height='10' fill='#ff0000' style='mix-blend-mode: %1'/>")
                         .arg(QLatin1String(mode)));
    };
    runCases({
        {"multiply", blended("multiply"), {{5, 5, black}}},
        {"screen", blended("screen"), {{5, 5, QColor(255, 0, 255)}}},
        // Red's hue at blue's saturation and luminosity (0.11), clipped
        // into the gamut towards grey.
        {"hue", blended("hue"), {{5, 5, QColor(93, 0, 0)}}},
        {"color", blended("color"), {{5, 5, QColor(92, 0, 0)}}},
        // Blue at red's luminosity 0.3, clipped into the gamut.
        {"luminosity", blended("luminosity"), {{5, 5, QColor(54, 54, 255)}}},
        {"saturation", blended("saturation"), {{5, 5, blue}}},
    });
}

TEST(Drawing, GradientsSpreadInterpolateAndKeepEqualStops)
{
    const auto spread = [](const char* method) {
        return sized(100, 10,
                     QStringLiteral("<linearGradient id='g' gradientUnits='userSpaceOnUse' x1='0' x2='20' "
                                    "spreadMethod='%1'><stop offset='0' stop-color='red'/>"
                                    "<stop offset='1' stop-color='blue'/></linearGradient>"
                                    "<rect width='100' height='10' fill='url(#g)'/>")
                         .arg(QLatin1String(method)));
    };
    runCases({
        {"pad", spread("pad"), {{1, 5, red, 30}, {50, 5, blue}, {99, 5, blue}}},
        {"reflect", spread("reflect"), {{21, 5, blue, 30}, {39, 5, red, 30}}},
        {"repeat", spread("repeat"), {{21, 5, red, 30}, {39, 5, blue, 30}}},
        // Stops at one offset make a hard edge, which QGradient would merge.
        {"equal offsets",
         sized(100, 10,
               QStringLiteral("<linearGradient id='g'><stop offset='0' stop-color='red'/>"
                              "<stop offset='0.5' stop-color='red'/><stop offset='0.5' stop-color='blue'/>"
                              "<stop offset='1' stop-color='blue'/></linearGradient>"
                              "<rect width='100' height='10' fill='url(#g)'/>")),
         {{48, 5, red, 20}, {52, 5, blue, 20}}},
        // Black to white half way: 128 in sRGB, 188 in linear RGB.
        {"sRGB midpoint",
         sized(100, 10,
               QStringLiteral("<linearGradient id='g'><stop offset='0' stop-color='black'/>"
                              "<stop offset='1' stop-color='white'/></linearGradient>"
                              "<rect width='100' height='10' fill='url(#g)'/>")),
         {{50, 5, QColor(128, 128, 128), 6}}},
        {"linearRGB midpoint",
         sized(100, 10,
               QStringLiteral("<linearGradient id='g' color-interpolation='linearRGB'>"
                              "<stop offset='0' stop-color='black'/><stop offset='1' stop-color='white'/>"
                              "</linearGradient><rect width='100' height='10' fill='url(#g)'/>")),
         {{50, 5, QColor(188, 188, 188), 6}}},
        {"radial",
         sized(100, 100,
               QStringLiteral("<radialGradient id='g'><stop offset='0' stop-color='red'/>"
                              "<stop offset='1' stop-color='blue'/></radialGradient>"
                              "<rect width='100' height='100' fill='url(#g)'/>")),
         {{50, 50, red, 20}, {99, 50, blue, 20}, {2, 2, blue, 20}}},
    });
}

// A stop at opacity 0 keeps its colour: half way from opaque red to
// transparent blue is half-transparent purple, not half-transparent red.
TEST(Drawing, GradientStopsMixTheirColoursApartFromTheirOpacity)
{
    const auto fading = [](const char* kind, const char* interpolation) {
        return sized(100, 100,
                     QStringLiteral("<%1 id='g' color-interpolation='%2'><stop offset='0' stop-color='red'/>"
                                    "<stop offset='1' stop-color='blue' stop-opacity='0'/></%1>"
                                    "<rect width='100' height='100' fill='url(#g)'/>")
                         .arg(QLatin1String(kind), QLatin1String(interpolation)));
    };
    // Half way in linear RGB: each channel's linear 0.5, 188 in sRGB.
    const QColor purple(128, 0, 128, 128);
    const QColor linearPurple(188, 0, 188, 128);
    runCases({
        {"linear, sRGB", fading("linearGradient", "sRGB"), {{50, 50, purple, 8}, {1, 50, red, 8}}},
        {"linear, linear RGB", fading("linearGradient", "linearRGB"), {{50, 50, linearPurple, 8}}},
        // The circle's radius is 50: half way lies 25 from the centre.
        {"radial, sRGB", fading("radialGradient", "sRGB"), {{75, 50, purple, 8}, {50, 25, purple, 8}}},
        {"radial, linear RGB", fading("radialGradient", "linearRGB"), {{75, 50, linearPurple, 8}}},
    });
}

TEST(Drawing, PatternsTileFromTheirOrigin)
{
    // A 20-unit tile whose left half is red, placed from x = 5.
    const QString tiled = sized(
        100, 20,
        QStringLiteral("<pattern id='p' patternUnits='userSpaceOnUse' x='5' width='20' height='20'>"
                       "<rect width='10' height='20' fill='red'/></pattern>"
                       "<rect width='100' height='20' fill='url(#p)'/>"));
    runCases({
        {"tile origin", tiled, {{3, 10, clear}, {7, 10, red}, {13, 10, red}, {17, 10, clear}, {27, 10, red}}},
        {"bounding-box tile",
         sized(100, 20,
               QStringLiteral("<pattern id='p' width='0.5' height='1' patternContentUnits='objectBoundingBox'>"
                              "<rect width='0.25' height='1' fill='blue'/></pattern>"
                              "<rect width='100' height='20' fill='url(#p)'/>")),
         {{10, 10, blue}, {40, 10, clear}, {60, 10, blue}, {90, 10, clear}}},
    });
}

// A tile a hundred thousand trillion trillion times taller than the picture,
// turned: each tile's clip is cut to what can show, and its pixels are
// charged, so the picture draws its row of dots at every width with little
// of its budget. (Given whole to the rasterizer, one such clip took seconds.)
TEST(Drawing, AnEndlessPatternTileDrawsWithinItsBudgetAtEveryWidth)
{
    const SVGImage image = picture(QStringLiteral(
        "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='300'><pattern id='p' width='10' height='1e89' "
        "patternUnits='userSpaceOnUse' patternTransform='rotate(30)'><circle cx='5' cy='5' r='2'/></pattern>"
        "<rect width='600' height='300' fill='url(#p)'/></svg>"));
    for (const int width : {100, 300, 500, 600, 1200}) {
        const double scale = width / 600.0;
        QImage target(width, width / 2, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        Drawing drawing;
        drawPicture(image, target, QTransform::fromScale(scale, scale), drawing, nullptr);
        EXPECT_LT(drawing.budget.spent(), SVGImage::drawingBudget / 20) << width;
        if (width < 300)
            continue;  // dots of less than a pixel are no sure probe
        // The dot of column 30, turned by 30 degrees about the origin, and
        // a point far from the row.
        const double x = 305 * std::cos(M_PI / 6) - 5 * std::sin(M_PI / 6);
        const double y = 305 * std::sin(M_PI / 6) + 5 * std::cos(M_PI / 6);
        expectProbes(target, {{int(x * scale), int(y * scale), black}, {int(540 * scale), int(30 * scale), clear}},
                     QByteArray::number(width).constData());
    }
}

TEST(Drawing, MarkersTurnAndMasksTakeLuminance)
{
    // An arrow pointing along +x in its own space, at the end of a line
    // going down: with orient auto it points down.
    const auto marked = [](const char* orient) {
        return sized(100, 100,
                     QStringLiteral("<marker id='m' markerUnits='userSpaceOnUse' markerWidth='20' markerHeight='20' "
                                    "refX='0' refY='10' orient='%1'><rect width='20' height='6' y='7' "
                                    "fill='red'/></marker>"
                                    "<line x1='50' y1='10' x2='50' y2='50' stroke='black' marker-end='url(#m)'/>")
                         .arg(QLatin1String(orient)));
    };
    const auto masked = [](const char* colour) {
        return sized(20, 20,
                     QStringLiteral("<mask id='k'><rect width='20' height='20' fill='%1'/></mask>"
                                    "<rect width='20' height='20' fill='blue' mask='url(#k)'/>")
                         .arg(QLatin1String(colour)));
    };
    runCases({
        {"marker auto", marked("auto"), {{50, 65, red}, {62, 50, clear}}},
        {"marker fixed", marked("0"), {{62, 50, red}, {50, 65, clear}}},
        {"marker angle", marked("90"), {{50, 65, red}}},
        {"white mask", masked("white"), {{10, 10, blue}}},
        {"black mask", masked("black"), {{10, 10, clear}}},
        // Luminance of #808080 is 0.5 in sRGB.
        {"grey mask", masked("#808080"), {{10, 10, QColor(0, 0, 255, 128)}}},
        {"alpha mask",
         sized(20, 20,
               QStringLiteral("<mask id='k' mask-type='alpha'><rect width='10' height='20' fill='black'/></mask>"
                              "<rect width='20' height='20' fill='blue' mask='url(#k)'/>")),
         {{5, 10, blue}, {15, 10, clear}}},
    });
}

// The bounds of the pixels with any ink.
QRect inked(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST(Drawing, TextSitsOnItsBaselineAndFollowsItsPath)
{
    const QImage line = draw(sized(200, 100, QStringLiteral("<text x='10' y='60' font-size='40' "
                                                            "font-family='sans-serif'>xxx</text>")));
    const QRect ink = inked(line);
    ASSERT_FALSE(ink.isEmpty());
    // Lower-case x: from the baseline up to about half the size.
    EXPECT_NEAR(ink.bottom(), 59, 2);
    EXPECT_GT(ink.top(), 30);
    EXPECT_NEAR(ink.left(), 10, 3);

    const QImage anchored = draw(sized(200, 100, QStringLiteral("<text x='190' y='60' font-size='40' "
                                                                "text-anchor='end'>xxx</text>")));
    EXPECT_NEAR(inked(anchored).right(), 190, 3);

    // Along a vertical path going down, the letters stand on their side
    // over the line x = 50.
    const QImage onPath = draw(sized(100, 200, QStringLiteral("<path id='p' d='M50 10 V190'/>"
                                                              "<text font-size='30'><textPath href='#p'>xxxx"
                                                              "</textPath></text>")));
    const QRect pathInk = inked(onPath);
    ASSERT_FALSE(pathInk.isEmpty());
    EXPECT_GT(pathInk.height(), 2 * pathInk.width());
    EXPECT_LE(pathInk.left(), 50);
    EXPECT_GE(pathInk.top(), 9);
}

TEST(Drawing, ImagesFromDataAddressesAndNestedPictures)
{
    QImage tiny(2, 2, QImage::Format_ARGB32);
    tiny.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
    const QString nested = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                                          "<rect width='10' height='10' fill='blue'/></svg>");
    runCases({
        {"raster stretched",
         sized(40, 40,
               QStringLiteral("<image width='20' height='20' preserveAspectRatio='none' "
                              "href='data:image/png;base64,%1'/>")
                   .arg(QString::fromLatin1(png.toBase64()))),
         {{10, 10, red}, {30, 30, clear}}},
        {"nested picture",
         sized(40, 40,
               QStringLiteral("<image x='20' y='20' width='20' height='20' href='data:image/svg+xml;base64,%1'/>")
                   .arg(QString::fromLatin1(nested.toUtf8().toBase64()))),
         {{30, 30, blue}, {10, 10, clear}}},
        // Qt decodes XPM too, but pages never show it.
        {"no other formats",
         sized(40, 40,
               QStringLiteral("<image width='20' height='20' href='data:image/x-xpixmap;base64,%1'/>")
                   .arg(QString::fromLatin1(QByteArray("/* XPM */\nstatic char *x[] = {\"1 1 1 1\",\"a c #FF0000\","
                                                       "\"a\"};")
                                                .toBase64()))),
         {{10, 10, clear}}},
    });
}

// The mean difference per channel a raster drawn smaller may have from the
// mean of the pixels each drawn pixel covers, and the least by which one
// drawn by sampling differs.
constexpr double averagedTolerance = 2;
constexpr double samplingDifference = 10;

// A raster of rings finer than the pixels it is drawn at, drawn a quarter and
// an eighth of its size, and twice in one drawing: each time averaged, not
// sampled into rings of its own.
TEST(Drawing, ImagesDrawnSmallerAreAveraged)
{
    const QImage rings = verrin::test::fineRings(2000);
    const QByteArray png = verrin::test::pngOf(rings);
    const QString image = QStringLiteral("<image id='rings' width='500' height='500' href='data:image/png;base64,%1'/>")
                              .arg(QString::fromLatin1(png.toBase64()));
    const QImage quarter = verrin::test::boxAveraged(rings, 4);
    struct Shrunk {
        const char* name;
        QString svg;
        double scale;
        QRect part;  // of the drawing, compared with `expected`
        QImage expected;
    };
    const QString twice = image + QStringLiteral("<use href='#rings' x='500'/>");
    for (const Shrunk& c : {
             Shrunk{"a quarter", sized(500, 500, image), 1, QRect(0, 0, 500, 500), quarter},
             Shrunk{"an eighth", sized(500, 500, image), 0.5, QRect(0, 0, 250, 250), verrin::test::boxAveraged(rings, 8)},
             Shrunk{"drawn again", sized(1000, 500, twice), 1, QRect(500, 0, 500, 500), quarter},
         }) {
        const QImage drawn = draw(c.svg, c.scale);
        EXPECT_LE(verrin::test::meanDifference(drawn.copy(c.part), c.expected), averagedTolerance) << c.name;
    }
    // Painted smoothly, the rings show patterns of their own.
    QImage sampled(500, 500, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sampled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, 500, 500), rings);
    painter.end();
    EXPECT_GT(verrin::test::meanDifference(sampled, quarter), samplingDifference);
}

// A picture that holds itself through a data address, `depth` times over.
QString nestedPicture(int depth)
{
    QString inner = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                                   "<rect width='10' height='10' fill='red'/></svg>");
    for (int i = 0; i < depth; ++i)
        inner = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                               "<image width='10' height='10' href='data:image/svg+xml;base64,%1'/></svg>")
                    .arg(QString::fromLatin1(inner.toUtf8().toBase64()));
    return inner;
}

TEST(Drawing, NestingAndRastersStayWithinTheirLimits)
{
    // Pictures nest two deep below the one drawn; a third is not drawn.
    expectProbes(draw(nestedPicture(2)), {{5, 5, red}}, "shallow nesting");
    expectProbes(draw(nestedPicture(3)), {{5, 5, clear}}, "deep nesting");

    // Masks in masks in groups: each layer a raster of the whole picture,
    // refused once the live bytes pass the cap, and the drawing still ends.
    QString deep = QStringLiteral("<rect width='4000' height='4000' fill='red'/>");
    for (int i = 0; i < 12; ++i)
        deep = QStringLiteral("<g opacity='0.99'>%1<rect width='1' height='1' fill='blue'/></g>").arg(deep);
    const SVGImage layered = picture(sized(4000, 4000, deep));
    QImage target(4000, 4000, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    Drawing drawing;
    drawPicture(layered, target, QTransform(), drawing, nullptr);
    EXPECT_LE(drawing.rasters.liveBytes(), 0);
    EXPECT_GT(drawing.budget.spent(), 0);
}

TEST(RasterPool, ChargesEveryRasterAndCapsTheLiveBytes)
{
    Budget budget(1'000'000'000);
    RasterPool pool(budget);
    std::vector<RasterPool::Raster> kept;
    const QSize side(2048, 2048);  // 16 MiB each
    constexpr int asked = 20;
    for (int i = 0; i < asked; ++i)
        if (auto raster = pool.make(side))
            kept.push_back(std::move(*raster));
    EXPECT_EQ(qint64(kept.size()), RasterPool::maxLiveBytes / (4LL * 2048 * 2048));
    // Refused rasters are charged too: asking is work a picture can repeat.
    EXPECT_EQ(budget.spent(), asked * 4LL * 2048 * 2048 / RasterPool::bytesPerUnit);
    EXPECT_FALSE(pool.make(side));
    kept.pop_back();
    EXPECT_TRUE(pool.make(side));

    // A budget spent refuses rasters however few are alive.
    Budget small(10);
    RasterPool starved(small);
    EXPECT_FALSE(starved.make(QSize(100, 100)));
}

TEST(RasterPool, ReusedRastersStartTransparent)
{
    // Small rasters come from the heap, large ones from mapped memory: both
    // are handed back to the pool and must not show their old pixels.
    Budget budget(1'000'000'000);
    RasterPool pool(budget);
    for (const QSize size : {QSize(16, 16), QSize(1024, 1024)}) {
        {
            std::optional<RasterPool::Raster> dirty = pool.make(size);
            ASSERT_TRUE(dirty);
            dirty->image.fill(Qt::red);
        }
        std::optional<RasterPool::Raster> again = pool.make(size);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->image.pixel(size.width() - 1, size.height() - 1), 0u) << size.width();
        EXPECT_EQ(pool.liveBytes(), qint64(size.width()) * size.height() * 4);
    }
}

TEST(RasterPicture, DecimatesLargePicturesToTheirPixelBound)
{
    struct Row {
        qint64 pixels;
        int factor;
    };
    constexpr qint64 most = RasterPicture::maxDecodedPixels;
    for (const Row& row : {Row{1000, 1}, Row{most, 1}, Row{most + 1, 2}, Row{most * 4 + 3, 2}, Row{(most + 1) * 4, 4},
                           Row{(most + 1) * 16, 8}, Row{most * 64, 8}}) {
        const RasterPicture::Decimation decimation = RasterPicture::decimation(row.pixels);
        EXPECT_EQ(decimation.factor, row.factor) << row.pixels;
        EXPECT_LE(decimation.decoded, RasterPicture::maxDecodedPixels) << row.pixels;
    }
}

TEST(DrawingThreads, HaveLargeStacksAndDrawDeepPictures)
{
    EXPECT_GE(drawingThreads().stackSize(), 8u * 1024 * 1024);
    // Groups nested as deep as the reader allows, drawn on a drawing thread.
    QString deep;
    for (int i = 0; i < 60; ++i)
        deep += QStringLiteral("<g>");
    deep += QStringLiteral("<rect width='10' height='10' fill='red'/>");
    for (int i = 0; i < 60; ++i)
        deep += QStringLiteral("</g>");
    const QString svg = sized(10, 10, deep);
    QFuture<QImage> drawing = QtConcurrent::run(&drawingThreads(), [&] { return draw(svg); });
    expectProbes(drawing.result(), {{5, 5, red}}, "deep groups");
}


quint32 crc32Of(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

QByteArray chunk(const QByteArray& kind, const QByteArray& body)
{
    const auto bigEndian = [](quint32 value) {
        QByteArray out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[i] = char(value >> (24 - 8 * i));
        return out;
    };
    return bigEndian(quint32(body.size())) + kind + body + bigEndian(crc32Of(kind + body));
}

// A one-bit grey PNG `side` pixels square, white in its first eight
// columns and black elsewhere: large in pixels, small in bytes.
QByteArray largeGreyPNG(int side)
{
    QByteArray header;
    for (const quint32 value : {quint32(side), quint32(side)})
        for (int i = 0; i < 4; ++i)
            header.push_back(char(value >> (24 - 8 * i)));
    header.append("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter choice, not interlaced
    const int rowBytes = (side + 7) / 8;
    QByteArray rows;
    rows.reserve(qsizetype(side) * (rowBytes + 1));
    for (int y = 0; y < side; ++y) {
        rows.push_back('\0');  // no filter
        rows.push_back('\xFF');
        rows.append(rowBytes - 1, '\0');
    }
    // qCompress writes a zlib stream after four bytes of length.
    const QByteArray compressed = qCompress(rows).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) +
        chunk("IEND", {});
}

TEST(RasterPicture, DecodesALargePNGDecimatedWhileReading)
{
    constexpr int side = 4097;  // 16,785,409 pixels: just past the bound
    const QByteArray png = largeGreyPNG(side);
    const std::optional<RasterPicture::Header> header = RasterPicture::header(png);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->pixels, QSize(side, side));
    const std::optional<QImage> image = RasterPicture::decode(png, *header);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(2049, 2049));
    EXPECT_EQ(image->pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(image->pixelColor(2000, 2000), QColor(Qt::black));
    // A broken stream is refused, quietly.
    QByteArray broken = png;
    broken[broken.size() / 2] = char(~broken[broken.size() / 2]);
    EXPECT_FALSE(RasterPicture::decode(broken, *header));
}


// A nested picture drawn through twenty uses is read once for the drawing.
TEST(Drawing, ReadsANestedPictureOncePerDrawing)
{
    const QString nested = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                                          "<rect width='10' height='10' fill='blue'/></svg>");
    QString uses;
    for (int i = 0; i < 20; ++i)
        uses += QStringLiteral("<use href='#i' x='%1'/>").arg(i * 10);
    const SVGImage image = picture(sized(
        200, 10,
        QStringLiteral("<defs><image id='i' width='10' height='10' href='data:image/svg+xml;base64,%1'/></defs>%2")
            .arg(QString::fromLatin1(nested.toUtf8().toBase64()), uses)));
    QImage target(200, 10, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    Drawing drawing;
    drawPicture(image, target, QTransform(), drawing, nullptr);
    EXPECT_EQ(drawing.pictures.entries.size(), 1u);
    expectProbes(target, {{5, 5, blue}, {195, 5, blue}}, "twenty uses");
}

// Uses of uses, ten at each of eight levels, would draw a hundred million
// rectangles: the drawing stops at its work budget, having drawn the first.
TEST(Drawing, AUseFanOutStopsAtItsWorkBudget)
{
    QString levels = QStringLiteral("<rect id='l0' width='1' height='1' fill='red'/>");
    for (int level = 1; level <= 8; ++level) {
        levels += QStringLiteral("<g id='l%1'>").arg(level);
        for (int i = 0; i < 10; ++i)
            levels += QStringLiteral("<use href='#l%1'/>").arg(level - 1);
        levels += QStringLiteral("</g>");
    }
    const SVGImage image = picture(sized(10, 10, QStringLiteral("<defs>%1</defs><use href='#l8'/>").arg(levels)));
    QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    // A small budget: the full one takes seconds of drawing to spend.
    Drawing drawing(20'000);
    drawPicture(image, target, QTransform(), drawing, nullptr);
    EXPECT_TRUE(drawing.budget.over());
    expectProbes(target, {{0, 0, red}, {5, 5, clear}}, "fan-out");
}

// A drawing no longer wanted is stopped through its budget: once stopped it
// draws nothing more, and a picture's raster stopped so is none at all.
TEST(Drawing, AStoppedDrawingWindsDownAtItsNextStep)
{
    const SVGImage image = picture(sized(10, 10, QStringLiteral("<rect width='10' height='10' fill='red'/>")));
    std::stop_source stop;
    stop.request_stop();
    QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    Drawing drawing(SVGImage::drawingBudget, stop.get_token());
    drawPicture(image, target, QTransform(), drawing, nullptr);
    EXPECT_TRUE(drawing.budget.over());
    EXPECT_LE(drawing.budget.spent(), 10);
    expectProbes(target, {{5, 5, clear}}, "stopped");
    EXPECT_FALSE(image.render(1, stop.get_token()));
    EXPECT_TRUE(image.render(1, std::stop_source().get_token()));
}

}  // namespace
}  // namespace verrin::svg
