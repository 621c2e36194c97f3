/*
 * Draws the feTurbulence primitive as sums of Perlin noise octaves, one sum per channel of each
 * pixel. turbulence() reads the attributes and charges the drawing budget first, then builds the
 * seed's tables once and calls turbulenceNoise for each pixel, channel and octave. Pixels are
 * taken to user space and scaled by the base frequency, so one lattice cell is one unit there.
 * With stitching, the frequencies are adjusted before the wrap limits are derived from them, and
 * both double with each octave.
 */
#include "svg/Turbulence.h"

#include "svg/FilterCanvas.h"
#include "svg/Numbers.h"

#include <algorithm>
#include <cmath>

namespace verrin::svg {

namespace {

// Octaves summed at most: each one doubles the frequency.
constexpr qint64 maxTurbulenceOctaves = 10;
// The offset that keeps lattice coordinates positive.
constexpr long long perlinOffset = 4096;
// Coordinates beyond this give no noise.
constexpr double maxNoiseCoordinate = 1e9;
// Stitch products lie within ±this before they are made whole.
constexpr double maxStitchProduct = 1'000'000;

// 2^31 - 1. Seeds must stay between 1 and one less: nextRandom(0) gives the modulus itself, which
// then repeats for ever.
constexpr long long randomModulus = 2147483647;

// Computes seed * 16807 modulo 2^31 - 1 by Schrage's split, where quotient and remainder are those
// of the modulus divided by the multiplier. Seed 127773 gives 0 - 2836, which the added modulus
// turns into 2147480811.
long long nextRandom(long long seed)
{
    constexpr long long multiplier = 16807, quotient = 127773, remainder = 2836;
    long long result = multiplier * (seed % quotient) - remainder * (seed / quotient);
    if (result <= 0)
        result += randomModulus;
    return result;
}

// The slope is zero at t = 0 and t = 1, so the blend shows no creases where cells meet.
double sCurve(double t)
{
    return t * t * (3 - 2 * t);
}

double lerp(double t, double a, double b)
{
    return a + t * (b - a);
}

// Clamping comes before the cast because converting a double outside the range of long long is
// undefined.
long long stitchWhole(double value)
{
    return (long long)std::trunc(std::clamp(value, -maxStitchProduct, maxStitchProduct));
}

// The base frequency adjusted to a whole number of lattice cells over the tile.
double stitchedFrequency(double frequency, double tileSize)
{
    if (frequency == 0)
        return frequency;
    const double lo = std::floor(tileSize * frequency) / tileSize;
    const double hi = std::ceil(tileSize * frequency) / tileSize;
    // Takes the neighbour nearer by ratio. Frequency 0.05 over a tile of 50 is 2.5 cells: lo is
    // 0.04 and hi 0.06, the ratios are 1.25 and 1.2, so hi wins. A tile under one cell has lo = 0
    // and takes hi.
    return lo > 0 && frequency / lo < hi / frequency ? lo : hi;
}

}  // namespace

// The order of the draws fixes the picture for a seed: all gradients channel by channel, then the
// shuffle.
TurbulenceTables::TurbulenceTables(long long seed)
{
    // The remainder keeps the sign of the seed, so 0 becomes 1 and -5 becomes 6.
    if (seed <= 0)
        seed = -(seed % (randomModulus - 1)) + 1;
    if (seed > randomModulus - 1)
        seed = randomModulus - 1;
    for (auto& channel : gradients)
        for (int i = 0; i < latticeSize; ++i) {
            lattice[size_t(i)] = i;
            for (double& component : channel[size_t(i)]) {
                seed = nextRandom(seed);
                // Maps the draw to steps of 1/256 from -1 to 255/256; a remainder of 384 gives
                // 0.5.
                component = double((seed % (2 * latticeSize)) - latticeSize) / latticeSize;
            }
            auto& g = channel[size_t(i)];
            const double length = std::sqrt(g[0] * g[0] + g[1] * g[1]);
            // Two zero components stay a zero gradient, as dividing by the length would give NaN.
            if (length > 0) {
                g[0] /= length;
                g[1] /= length;
            }
        }
    for (int i = latticeSize - 1; i > 0; --i) {
        seed = nextRandom(seed);
        std::swap(lattice[size_t(i)], lattice[size_t(seed % latticeSize)]);
    }
    // Repeating the start lets turbulenceNoise add two indices of up to 255 without wrapping the
    // sum. The loop must run upwards: its last two rounds read entries 256 and 257, which the
    // first two wrote.
    for (int i = 0; i < latticeSize + 2; ++i) {
        lattice[size_t(latticeSize + i)] = lattice[size_t(i)];
        for (auto& channel : gradients)
            channel[size_t(latticeSize + i)] = channel[size_t(i)];
    }
}

double turbulenceNoise(int channel, double x, double y, const std::optional<TurbulenceStitch>& stitch,
                       const TurbulenceTables& tables)
{
    const auto cell = [](double v, long long& b0, long long& b1, double& r0, double& r1) {
        // The offset makes the cast round down for negative v too: -0.25 becomes 4095.75, cell
        // 4095 with r0 = 0.75. Being a multiple of 256, it leaves the wrapped index unchanged.
        const double t = v + perlinOffset;
        b0 = (long long)t;
        b1 = b0 + 1;
        r0 = t - double(b0);
        r1 = r0 - 1;
    };
    long long bx0, bx1, by0, by1;
    double rx0, rx1, ry0, ry1;
    cell(x, bx0, bx1, rx0, rx1);
    cell(y, by0, by1, ry0, ry1);
    // Corners at or past the tile's end step back one tile, so both edges share gradients; the
    // fractions stay as they are.
    if (stitch) {
        if (bx0 >= stitch->wrapX)
            bx0 -= stitch->width;
        if (bx1 >= stitch->wrapX)
            bx1 -= stitch->width;
        if (by0 >= stitch->wrapY)
            by0 -= stitch->height;
        if (by1 >= stitch->wrapY)
            by1 -= stitch->height;
    }
    const auto wrap = [](long long v) { return size_t(v & (TurbulenceTables::latticeSize - 1)); };
    const size_t i = size_t(tables.lattice[wrap(bx0)]);
    const size_t j = size_t(tables.lattice[wrap(bx1)]);
    const auto& g = tables.gradients[size_t(channel)];
    const auto dot = [&](size_t index, double rx, double ry) { return rx * g[index][0] + ry * g[index][1]; };
    const double sx = sCurve(rx0), sy = sCurve(ry0);
    // Each corner's gradient is found by hashing x, adding y and hashing again. The results blend
    // along x for both rows, then along y.
    const double a = lerp(sx, dot(size_t(tables.lattice[i + wrap(by0)]), rx0, ry0),
                          dot(size_t(tables.lattice[j + wrap(by0)]), rx1, ry0));
    const double b = lerp(sx, dot(size_t(tables.lattice[i + wrap(by1)]), rx0, ry1),
                          dot(size_t(tables.lattice[j + wrap(by1)]), rx1, ry1));
    return lerp(sy, a, b);
}

std::optional<Raster> turbulence(const Element& primitive, const FilterCanvas& canvas)
{
    auto [frequencyX, frequencyY] = numberPair(primitive.attribute(u"baseFrequency"), 0);
    if (frequencyX < 0 || frequencyY < 0)
        return canvas.transparent();
    const qint64 octaves = std::clamp<qint64>(clampedInt(numberAttribute(primitive, u"numOctaves", 1)), 0,
                                              maxTurbulenceOctaves);
    // Each pixel costs about one octave more than it sums: its coordinates,
    // and the clamping and premultiplying of its channels.
    const qint64 charged = std::clamp<qint64>(octaves, 1, maxTurbulenceOctaves) + 1;
    // 800 pixels with 3 octaves cost 800 * 4 / 8 + 1 = 401 units; the 1 keeps small rasters from
    // being free.
    if (!canvas.budget->charge(canvas.pixelCount() * charged / turbulencePixelOctavesPerUnit + 1))
        return canvas.transparent();
    std::optional<Raster> result = canvas.transparent();
    if (!result)
        return std::nullopt;
    const TurbulenceTables tables(clampedInt(std::round(numberAttribute(primitive, u"seed"))));
    const bool fractal = primitive.attribute(u"type") == u"fractalNoise";
    std::optional<TurbulenceStitch> stitch;
    const QRectF tile = canvas.toUserSpace(canvas.subregion(primitive));
    if (primitive.attribute(u"stitchTiles") == u"stitch" && tile.width() > 0 && tile.height() > 0) {
        frequencyX = stitchedFrequency(frequencyX, tile.width());
        frequencyY = stitchedFrequency(frequencyY, tile.height());
        TurbulenceStitch s;
        // The product should be whole already; adding 0.5 keeps a rounding error such as 2.9999
        // from being cut to 2.
        s.width = stitchWhole(tile.width() * frequencyX + 0.5);
        // The first cell past the right edge, offset included: a tile at x = 0 that is 3 cells
        // wide gives 4099, which wraps to 4096.
        s.wrapX = stitchWhole(tile.x() * frequencyX + perlinOffset + double(s.width));
        s.height = stitchWhole(tile.height() * frequencyY + 0.5);
        s.wrapY = stitchWhole(tile.y() * frequencyY + perlinOffset + double(s.height));
        stitch = s;
    }
    for (int row = 0; row < result->height(); ++row)
        for (int column = 0; column < result->width(); ++column) {
            const double x = ((column + 0.5) / canvas.scaleX + canvas.region.x()) * frequencyX;
            const double y = ((row + 0.5) / canvas.scaleY + canvas.region.y()) * frequencyY;
            float* out = result->pixel(column, row);
            for (int channel = 0; channel < 4; ++channel) {
                double sum = 0;
                // Nine doublings of 1e9 still fit long long in turbulenceNoise. NaN fails the test
                // too and leaves the sum at 0.
                if (std::abs(x) < maxNoiseCoordinate && std::abs(y) < maxNoiseCoordinate) {
                    double px = x, py = y, ratio = 1;
                    // A fresh copy for each channel, since the octaves below change it.
                    std::optional<TurbulenceStitch> octaveStitch = stitch;
                    for (qint64 octave = 0; octave < octaves; ++octave) {
                        const double noise = turbulenceNoise(channel, px, py, octaveStitch, tables);
                        sum += (fractal ? noise : std::abs(noise)) / ratio;
                        px *= 2;
                        py *= 2;
                        ratio *= 2;
                        if (octaveStitch) {
                            octaveStitch->width *= 2;
                            // The offset must count once after doubling: 4099 becomes 4102, 6
                            // cells past 4096.
                            octaveStitch->wrapX = 2 * octaveStitch->wrapX - perlinOffset;
                            octaveStitch->height *= 2;
                            octaveStitch->wrapY = 2 * octaveStitch->wrapY - perlinOffset;
                        }
                    }
                }
                out[channel] = clampUnit(float(fractal ? (sum + 1) / 2 : sum));
            }
            // Runs after all four channels are set, because the colours are premultiplied by the
            // finished alpha.
            for (int channel = 0; channel < 3; ++channel)
                out[channel] *= out[3];
        }
    return result;
}

}  // namespace verrin::svg
