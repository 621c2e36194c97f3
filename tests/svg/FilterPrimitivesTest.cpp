// The filter primitives on rasters, probed pixel by pixel against values
// worked out by hand from each primitive's formula (noise against an
// independent implementation of the reference generator).

#include "svg/FilterCanvas.h"
#include "svg/Turbulence.h"

#include "tests/svg/SVGTestSupport.h"

#include <cmath>
#include <map>

#include <gtest/gtest.h>

namespace verrin::svg {
namespace {

// A canvas of `width` × `height` pixels at one pixel per user unit.
struct Frame {
    Frame(int width, int height, qint64 limit = 1'000'000'000) : budget(limit), pool(budget)
    {
        canvas.region = QRectF(0, 0, width, height);
        canvas.budget = &budget;
        canvas.pool = &pool;
    }

    Raster raster(const FilterPixel& everywhere = {0, 0, 0, 0})
    {
        std::optional<Raster> made = canvas.transparent();
        made->fill(everywhere);
        return std::move(*made);
    }

    // Applies `primitive` (markup of one element) with `in` as its first
    // input and `in2` as its second.
    std::optional<Raster> apply(const QString& markup, const Raster& in, const Raster* in2 = nullptr,
                                const Style& style = Style())
    {
        const Element primitive = element(markup);
        return canvas.apply(primitive, style, [&](const std::optional<QString>& name) -> const Raster* {
            return name == u"second" && in2 ? in2 : &in;
        });
    }

    static Element element(const QString& markup)
    {
        return test::tree(u"<svg xmlns='http://www.w3.org/2000/svg'>"_qs + markup + u"</svg>"_qs).children().front();
    }

    Budget budget;
    RasterPool pool;
    FilterCanvas canvas;
};

void expectPixel(const Raster& raster, int x, int y, const FilterPixel& expected, const std::string& what,
                 float tolerance = 0.002f)
{
    const float* p = raster.pixel(x, y);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(p[c], expected[size_t(c)], tolerance)
            << what << " at " << x << "," << y << " channel " << c << " of (" << p[0] << ", " << p[1] << ", " << p[2]
            << ", " << p[3] << ")";
}

TEST(FilterPrimitives, EachCompositeOperatorCombinesKnownColoursByItsFormula)
{
    Frame frame(2, 2);
    const Raster a = frame.raster({0.5f, 0, 0, 0.5f});
    const Raster b = frame.raster({0, 0, 0.8f, 0.8f});
    const std::vector<std::pair<const char*, FilterPixel>> cases{
        {"", {0.5f, 0, 0.4f, 0.9f}},
        {"operator='over'", {0.5f, 0, 0.4f, 0.9f}},
        {"operator='lighter'", {0.5f, 0, 0.4f, 0.9f}},
        {"operator='in'", {0.4f, 0, 0, 0.4f}},
        {"operator='out'", {0.1f, 0, 0, 0.1f}},
        {"operator='atop'", {0.4f, 0, 0.4f, 0.8f}},
        {"operator='xor'", {0.1f, 0, 0.4f, 0.5f}},
        {"operator='arithmetic' k1='1' k2='0.5' k3='0.25' k4='0.1'", {0.35f, 0.1f, 0.3f, 0.95f}},
        {"operator='arithmetic'", {0, 0, 0, 0}},
        // Past the valid range, clamped: colour at most the alpha.
        {"operator='arithmetic' k2='3' k4='-0.2'", {1, 0, 0, 1}},
    };
    for (const auto& [attributes, expected] : cases) {
        const std::optional<Raster> result =
            frame.apply(u"<feComposite in2='second' "_qs + QLatin1String(attributes) + u"/>"_qs, a, &b);
        ASSERT_TRUE(result) << attributes;
        expectPixel(*result, 1, 1, expected, attributes);
    }
}

TEST(FilterPrimitives, EachBlendModeMixesSourceAndBackdropByItsFormula)
{
    // The source unpremultiplied is (1, 0.5, 0) at alpha 0.6 over an opaque
    // backdrop (0.25, 0.5, 0.75): the result is 0.4 backdrop + 0.6 f.
    Frame frame(2, 2);
    const Raster source = frame.raster({0.6f, 0.3f, 0, 0.6f});
    const Raster backdrop = frame.raster({0.25f, 0.5f, 0.75f, 1});
    const std::vector<std::pair<const char*, FilterPixel>> cases{
        {"normal", {0.7f, 0.5f, 0.3f, 1}},      {"hue", {0.7f, 0.5f, 0.3f, 1}},
        {"multiply", {0.25f, 0.35f, 0.3f, 1}},  {"screen", {0.7f, 0.65f, 0.75f, 1}},
        {"darken", {0.25f, 0.5f, 0.3f, 1}},     {"lighten", {0.7f, 0.5f, 0.75f, 1}},
        {"overlay", {0.4f, 0.5f, 0.6f, 1}},     {"hard-light", {0.7f, 0.5f, 0.3f, 1}},
        {"color-dodge", {0.7f, 0.8f, 0.75f, 1}}, {"color-burn", {0.25f, 0.2f, 0.3f, 1}},
        {"soft-light", {0.4f, 0.5f, 0.6375f, 1}}, {"difference", {0.55f, 0.2f, 0.75f, 1}},
        {"exclusion", {0.55f, 0.5f, 0.75f, 1}},
    };
    for (const auto& [mode, expected] : cases) {
        const std::optional<Raster> result =
            frame.apply(u"<feBlend in2='second' mode='"_qs + QLatin1String(mode) + u"'/>"_qs, source, &backdrop);
        ASSERT_TRUE(result) << mode;
        expectPixel(*result, 0, 0, expected, mode);
    }
    const Raster clear = frame.raster();
    const std::optional<Raster> over = frame.apply(u"<feBlend in2='second' mode='multiply'/>"_qs, clear, &backdrop);
    expectPixel(*over, 0, 0, {0.25f, 0.5f, 0.75f, 1}, "transparent source");
}

TEST(FilterPrimitives, ColourMatricesOfEachTypeWorkOnUnpremultipliedColour)
{
    // (1, 0.5, 0.25) at alpha 0.5.
    Frame frame(2, 2);
    const Raster in = frame.raster({0.5f, 0.25f, 0.125f, 0.5f});
    const std::vector<std::pair<const char*, FilterPixel>> cases{
        {"type='saturate' values='0'", {0.29425f, 0.29425f, 0.29425f, 0.5f}},
        {"type='saturate'", {0.5f, 0.25f, 0.125f, 0.5f}},
        {"type='hueRotate' values='180'", {0.0885f, 0.3385f, 0.4635f, 0.5f}},
        {"type='luminanceToAlpha'", {0, 0, 0, 0.588225f}},
        {"values='0 0 1 0 0  0 1 0 0 0  1 0 0 0 0  0 0 0 0.5 0'", {0.0625f, 0.125f, 0.25f, 0.25f}},
        {"type='matrix' values='0 0 1 0 0  0 1 0 0 0  1 0 0 0 0  0 0 0 0.5'", {0.5f, 0.25f, 0.125f, 0.5f}},
    };
    for (const auto& [attributes, expected] : cases) {
        const std::optional<Raster> result =
            frame.apply(u"<feColorMatrix "_qs + QLatin1String(attributes) + u"/>"_qs, in);
        ASSERT_TRUE(result) << attributes;
        expectPixel(*result, 1, 0, expected, attributes);
    }
}

TEST(FilterPrimitives, TransferFunctionsOfEachTypeMapTheirChannel)
{
    Frame frame(2, 2);
    const Raster in = frame.raster({0.5f, 0.25f, 0.125f, 0.5f});
    const Raster clear = frame.raster();
    const struct {
        const char* functions;
        const Raster& input;
        FilterPixel expected;
    } cases[] = {
        // Unpremultiplied (1, 0.5, 0.25, 0.5) becomes (0.6, 0.6, 0.5, 0.8).
        {"<feFuncR type='linear' slope='0.5' intercept='0.1'/>"
         "<feFuncG type='gamma' amplitude='2' exponent='2' offset='0.1'/>"
         "<feFuncB type='table' tableValues='0 1 0'/><feFuncA type='discrete' tableValues='0.2 0.8'/>",
         in, {0.48f, 0.48f, 0.4f, 0.8f}},
        {"<feFuncA type='linear' intercept='1'/>", clear, {0, 0, 0, 1}},
        {"<feFuncR type='linear' slope='0'/><feFuncR type='linear' slope='0.5'/>", in, {0.25f, 0.25f, 0.125f, 0.5f}},
        {"<feFuncR type='table'/>", in, {0.5f, 0.25f, 0.125f, 0.5f}},
        {"<feFuncR type='linear' slope=' 0.5' intercept='0'/>", in, {0.5f, 0.25f, 0.125f, 0.5f}},
        {"<feFuncG type='discrete' tableValues='0 0.2 0.4 0.6'/>", in, {0.5f, 0.2f, 0.125f, 0.5f}},
    };
    for (const auto& c : cases) {
        const std::optional<Raster> result =
            frame.apply(u"<feComponentTransfer>"_qs + QLatin1String(c.functions) + u"</feComponentTransfer>"_qs, c.input);
        ASSERT_TRUE(result) << c.functions;
        expectPixel(*result, 0, 1, c.expected, c.functions);
    }
}

TEST(FilterPrimitives, BoxBlursSpreadAnImpulseByTheirWindows)
{
    // σ 1.5 makes three windows of 3: an impulse spreads as 1 3 6 7 6 3 1
    // over 27; σ 1 makes windows of 2, 2 and 3: 1 3 4 3 1 over 12. The
    // large raster is blurred in bands on several threads: impulses every
    // 20 pixels show every row and column was blurred once and in place.
    for (const int side : {21, 300}) {
        Frame frame(side, side);
        Raster impulses = frame.raster();
        std::vector<QPoint> centres;
        for (int y = 10; y + 10 < side + 1; y += 20)
            for (int x = 10; x + 10 < side + 1; x += 20) {
                impulses.pixel(x, y)[3] = 1;
                centres.emplace_back(x, y);
            }
        const auto blurred = [&](const char* deviation) {
            return frame.apply(u"<feGaussianBlur stdDeviation='"_qs + QLatin1String(deviation) + u"'/>"_qs, impulses);
        };
        const std::optional<Raster> alongX = blurred("1.5 0");
        const std::optional<Raster> even = blurred("1");
        const std::string size = " on " + std::to_string(side) + " pixels";
        for (const QPoint& c : centres) {
            const float weights[] = {1, 3, 6, 7, 6, 3, 1};
            for (int i = 0; i < 7; ++i)
                expectPixel(*alongX, c.x() - 3 + i, c.y(), {0, 0, 0, weights[i] / 27}, "σ 1.5 along x" + size);
            expectPixel(*alongX, c.x() - 4, c.y(), {0, 0, 0, 0}, "beyond the windows" + size);
            expectPixel(*alongX, c.x(), c.y() - 1, {0, 0, 0, 0}, "not along y" + size);
            const float evenWeights[] = {1, 3, 4, 3, 1};
            for (int i = 0; i < 5; ++i)
                expectPixel(*even, c.x() - 2 + i, c.y(), {0, 0, 0, evenWeights[i] / 12 * 4.0f / 12},
                            "σ 1 along both axes" + size);
            expectPixel(*even, c.x(), c.y() + 1, {0, 0, 0, 3.0f / 12 * 4.0f / 12}, "σ 1 below" + size);
        }
    }
    Frame frame(21, 21);
    Raster impulse = frame.raster();
    impulse.pixel(10, 10)[3] = 1;
    const auto blurred = [&](const char* deviation) {
        return frame.apply(u"<feGaussianBlur stdDeviation='"_qs + QLatin1String(deviation) + u"'/>"_qs, impulse);
    };
    expectPixel(*blurred("0.5"), 10, 10, {0, 0, 0, 1}, "too narrow to blur");
    expectPixel(*blurred("0"), 10, 10, {0, 0, 0, 1}, "no deviation");
    const std::optional<Raster> negative = blurred("-1 2");
    ASSERT_TRUE(negative);
    expectPixel(*negative, 10, 10, {0, 0, 0, 0}, "a negative deviation");
}

TEST(FilterPrimitives, OffsetsShiftByWholePixelsAndLeaveTransparentEdges)
{
    Frame frame(10, 4);
    Raster in = frame.raster();
    for (int x = 0; x < 10; ++x)
        in.pixel(x, 1)[3] = float(x + 1) / 10;
    const std::optional<Raster> left = frame.apply(u"<feOffset dx='-3'/>"_qs, in);
    expectPixel(*left, 0, 1, {0, 0, 0, 0.4f}, "moved left");
    expectPixel(*left, 6, 1, {0, 0, 0, 1}, "the last column moved left");
    expectPixel(*left, 7, 1, {0, 0, 0, 0}, "the edge left behind");
    const std::optional<Raster> down = frame.apply(u"<feOffset dx='0.5' dy='1.4'/>"_qs, in);
    expectPixel(*down, 1, 2, {0, 0, 0, 0.1f}, "halves round away from zero");
    expectPixel(*down, 1, 1, {0, 0, 0, 0}, "the row moved down");
}

TEST(FilterPrimitives, MorphologyGrowsAndShrinksByItsRadius)
{
    Frame frame(300, 21);
    Raster dot = frame.raster();
    std::fill(dot.pixel(10, 10), dot.pixel(10, 10) + 4, 1.0f);
    const std::optional<Raster> dilated = frame.apply(u"<feMorphology operator='dilate' radius='2'/>"_qs, dot);
    expectPixel(*dilated, 8, 8, {1, 1, 1, 1}, "the corner of the grown square");
    expectPixel(*dilated, 12, 12, {1, 1, 1, 1}, "the far corner");
    expectPixel(*dilated, 13, 10, {0, 0, 0, 0}, "outside the radius");
    const std::optional<Raster> eroded = frame.apply(u"<feMorphology radius='1 0'/>"_qs, *dilated);
    expectPixel(*eroded, 9, 8, {1, 1, 1, 1}, "kept inside");
    expectPixel(*eroded, 8, 10, {0, 0, 0, 0}, "the eroded left edge");
    expectPixel(*eroded, 10, 7, {0, 0, 0, 0}, "rows not eroded stay outside");
    const std::optional<Raster> tiny = frame.apply(u"<feMorphology operator='dilate' radius='0.4'/>"_qs, dot);
    expectPixel(*tiny, 11, 10, {0, 0, 0, 0}, "a radius that rounds to 0");
    Raster edge = frame.raster();
    std::fill(edge.pixel(0, 0), edge.pixel(0, 0) + 4, 1.0f);
    const std::optional<Raster> wide = frame.apply(u"<feMorphology operator='dilate' radius='500 0'/>"_qs, edge);
    expectPixel(*wide, 128, 0, {1, 1, 1, 1}, "a radius of 500 acts as 128");
    expectPixel(*wide, 129, 0, {0, 0, 0, 0}, "beyond 128");
}

TEST(FilterPrimitives, DisplacementMapsReadTheInputWhereTheMapPoints)
{
    Frame frame(20, 20);
    Raster in = frame.raster();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            in.pixel(x, y)[3] = float(x + 20 * y) / 400;
    // Red 1 and alpha 1 shift by scale × 0.5 along both axes.
    const Raster map = frame.raster({1, 0, 0, 1});
    const std::optional<Raster> shifted =
        frame.apply(u"<feDisplacementMap in2='second' scale='10' xChannelSelector='R'/>"_qs, in, &map);
    expectPixel(*shifted, 2, 3, {0, 0, 0, float(7 + 20 * 8) / 400}, "read from (7, 8)");
    expectPixel(*shifted, 16, 3, {0, 0, 0, 0}, "read from outside");
    const std::optional<Raster> copied = frame.apply(u"<feDisplacementMap in2='second'/>"_qs, in, &map);
    expectPixel(*copied, 5, 6, in.pixelAt(5, 6, false), "no scale");
    const Raster empty = frame.raster();
    const std::optional<Raster> halfBack = frame.apply(u"<feDisplacementMap in2='second' scale='4'/>"_qs, in, &empty);
    expectPixel(*halfBack, 5, 6, in.pixelAt(3, 4, false), "a transparent map shifts by −scale / 2");
}

TEST(FilterPrimitives, ConvolutionAppliesTheRotatedKernelWithEachEdgeMode)
{
    // The kernel's one weight sits left of centre; rotated by 180 degrees it
    // reads the pixel to the left, so content moves one pixel right.
    Frame frame(10, 3);
    Raster in = frame.raster();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            in.pixel(x, y)[3] = float(x + 1) / 10;
    const auto convolved = [&](const QString& attributes) {
        return frame.apply(u"<feConvolveMatrix kernelMatrix='0 0 0 0 0 1 0 0 0' "_qs + attributes + u"/>"_qs, in);
    };
    expectPixel(*convolved({}), 5, 1, {0, 0, 0, 0.5f}, "shifted right");
    expectPixel(*convolved({}), 0, 1, {0, 0, 0, 0.1f}, "duplicate edge");
    expectPixel(*convolved(u"edgeMode='wrap'"_qs), 0, 1, {0, 0, 0, 1}, "wrapped edge");
    expectPixel(*convolved(u"edgeMode='none'"_qs), 0, 1, {0, 0, 0, 0}, "no edge");
    expectPixel(*convolved(u"targetX='7'"_qs), 5, 1, {0, 0, 0, 0.4f}, "a target past the order acts as 2");
    const auto refused = [&](const QString& markup) {
        const std::optional<Raster> result = frame.apply(markup, in);
        ASSERT_TRUE(result) << markup.toStdString();
        expectPixel(*result, 5, 1, {0, 0, 0, 0}, markup.toStdString());
    };
    refused(u"<feConvolveMatrix order='3 0' kernelMatrix='1'/>"_qs);
    refused(u"<feConvolveMatrix kernelMatrix='1 1 1 1 1 1 1 1'/>"_qs);
    refused(u"<feConvolveMatrix order='10' kernelMatrix='1'/>"_qs);
    const std::optional<Raster> zeroSum = frame.apply(u"<feConvolveMatrix order='3 1' kernelMatrix='1 0 -1'/>"_qs, in);
    expectPixel(*zeroSum, 5, 1, {0, 0, 0, 0.2f}, "a kernel summing to 0 is divided by 1");
    const Raster red = frame.raster({0.5f, 0, 0, 0.5f});
    const std::optional<Raster> kept =
        frame.apply(u"<feConvolveMatrix kernelMatrix='0 0 0 0 1 0 0 0 0' preserveAlpha='true'/>"_qs, red);
    expectPixel(*kept, 4, 1, {0.5f, 0, 0, 0.5f}, "identity with preserved alpha");
}

TEST(FilterPrimitives, TurbulenceMatchesTheReferenceGenerator)
{
    // Values from a separate transcription of the reference noise code.
    Frame frame(20, 20);
    const auto noise = [&](const QString& attributes) {
        const Element primitive = Frame::element(u"<feTurbulence "_qs + attributes + u"/>"_qs);
        return frame.canvas.apply(primitive, Style(), [](const std::optional<QString>&) { return nullptr; });
    };
    const QString base = u"baseFrequency='0.05 0.07' numOctaves='3' seed='7'"_qs;
    const std::optional<Raster> turbulence = noise(base);
    expectPixel(*turbulence, 3, 5, {0.121475f, 0.134394f, 0.144850f, 0.381414f}, "turbulence");
    expectPixel(*turbulence, 17, 9, {0.029023f, 0.039341f, 0.072625f, 0.124726f}, "turbulence");
    const std::optional<Raster> fractal = noise(base + u" type='fractalNoise'"_qs);
    expectPixel(*fractal, 3, 5, {0.161649f, 0.107443f, 0.204949f, 0.309293f}, "fractal noise");
    expectPixel(*fractal, 17, 9, {0.188283f, 0.201112f, 0.349387f, 0.490764f}, "fractal noise");
    const std::optional<Raster> stitched =
        noise(u"baseFrequency='0.13 0.11' numOctaves='2' seed='3' type='fractalNoise' stitchTiles='stitch'"_qs);
    expectPixel(*stitched, 2, 3, {0.251693f, 0.193614f, 0.106984f, 0.528000f}, "stitched");
    expectPixel(*stitched, 19, 3, {0.097545f, 0.201384f, 0.179063f, 0.285411f}, "stitched at the right edge");
    expectPixel(*noise(u"type='fractalNoise' numOctaves='0'"_qs), 4, 4, {0.25f, 0.25f, 0.25f, 0.5f}, "no octave");
    expectPixel(*noise(u"numOctaves='0'"_qs), 4, 4, {0, 0, 0, 0}, "no octave of turbulence");
    const std::optional<Raster> rounded = noise(u"baseFrequency='0.05 0.07' seed='2.5'"_qs);
    const std::optional<Raster> three = noise(u"baseFrequency='0.05 0.07' seed='3'"_qs);
    expectPixel(*rounded, 6, 6, three->pixelAt(6, 6, false), "seeds round half away from zero");
    expectPixel(*noise(u"baseFrequency='-0.1'"_qs), 6, 6, {0, 0, 0, 0}, "a negative frequency");
}

TEST(FilterPrimitives, LightingFollowsTheSurfaceNormalAndTheLight)
{
    // Alpha rising 0.1 per column makes the normal (−0.2, 0, 1) / |…|.
    Frame frame(20, 12);
    Raster ramp = frame.raster();
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            ramp.pixel(x, y)[3] = float(x) / 10;
    const QString distant = u"<feDistantLight azimuth='0' elevation='45'/>"_qs;
    const std::optional<Raster> diffuse =
        frame.apply(u"<feDiffuseLighting>"_qs + distant + u"</feDiffuseLighting>"_qs, ramp);
    expectPixel(*diffuse, 5, 5, {0.5547f, 0.5547f, 0.5547f, 1}, "diffuse on the slope");
    const std::optional<Raster> specular =
        frame.apply(u"<feSpecularLighting>"_qs + distant + u"</feSpecularLighting>"_qs, ramp);
    expectPixel(*specular, 5, 5, {0.83089f, 0.83089f, 0.83089f, 0.83089f}, "specular on the slope");
    const Raster flat = frame.raster({1, 1, 1, 1});
    Style tinted;
    tinted.lightingColor = RGBA{1, 0.5, 0, 1};
    const std::optional<Raster> overhead = frame.apply(
        u"<feDiffuseLighting><feDistantLight elevation='90'/></feDiffuseLighting>"_qs, flat, nullptr, tinted);
    expectPixel(*overhead, 0, 11, {1, 0.5f, 0, 1}, "a light straight above, at the edge too");
    const auto spot = [&](const char* cone) {
        return frame.apply(u"<feDiffuseLighting><feSpotLight x='5.5' y='5.5' z='10' pointsAtX='5.5' pointsAtY='5.5' "_qs
                               + QLatin1String(cone) + u"/></feDiffuseLighting>"_qs,
                           flat);
    };
    expectPixel(*spot(""), 5, 5, {1, 1, 1, 1}, "under the spot");
    expectPixel(*spot(""), 19, 5, {0.2925f, 0.2925f, 0.2925f, 1}, "aside from the spot");
    expectPixel(*spot("limitingConeAngle='45'"), 19, 5, {0, 0, 0, 1}, "outside the cone");
    const std::optional<Raster> unlit = frame.apply(u"<feDiffuseLighting><desc/></feDiffuseLighting>"_qs, flat);
    expectPixel(*unlit, 5, 5, {0, 0, 0, 0}, "no light source");
}

TEST(FilterPrimitives, LinearRGBConvertsBothWaysOnUnpremultipliedColour)
{
    Frame frame(1, 1);
    Raster grey = frame.raster({0.25f, 0.5f, 0.02f, 0.5f});
    grey.toLinearRGB();
    expectPixel(grey, 0, 0, {0.107021f, 0.5f, 0.001548f, 0.5f}, "to linear light", 0.0005f);
    grey.toSRGB();
    expectPixel(grey, 0, 0, {0.25f, 0.5f, 0.02f, 0.5f}, "and back", 0.0005f);
    frame.canvas.linearRGB = true;
    const FilterPixel flood = frame.canvas.floodPixel(RGBA{0.5, 1, 0, 1}, 0.5);
    EXPECT_NEAR(flood[0], 0.214041f * 0.5f, 0.0005f);
    EXPECT_NEAR(flood[1], 0.5f, 0.0005f);
    EXPECT_NEAR(flood[3], 0.5f, 0.0005f);
}

TEST(FilterPrimitives, BudgetRefusalsGiveTransparentResultsNotWork)
{
    // A budget already spent: the costly primitives answer transparent
    // rasters (or nothing when even those are refused) without running.
    Frame frame(64, 64, 10);
    frame.budget.charge(11);
    const Element convolve = Frame::element(u"<feConvolveMatrix kernelMatrix='1 1 1 1 1 1 1 1 1'/>"_qs);
    const Element noise = Frame::element(u"<feTurbulence baseFrequency='0.1'/>"_qs);
    Frame source(64, 64);
    const Raster in = source.raster({1, 1, 1, 1});
    for (const Element& primitive : {convolve, noise}) {
        const std::optional<Raster> result =
            frame.canvas.apply(primitive, Style(), [&](const std::optional<QString>&) { return &in; });
        EXPECT_FALSE(result && result->opaqueBounds()) << primitive.name().toStdString();
    }
    // Raster bytes are charged: a canvas of 1024 × 1024 floats is 65,536 units.
    Frame counted(1024, 1024);
    const qint64 before = counted.budget.spent();
    ASSERT_TRUE(counted.canvas.transparent());
    EXPECT_EQ(counted.budget.spent() - before, 1024 * 1024 * 16 / RasterPool::bytesPerUnit);
}

}  // namespace
}  // namespace verrin::svg
