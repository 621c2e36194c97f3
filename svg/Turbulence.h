#pragma once

// Perlin noise as feTurbulence draws it: the lattice of 256 gradients per
// colour channel made from a seed by a Park–Miller generator, and the noise
// at a point, wrapping at a tile's edges when stitched.

#include <array>
#include <optional>

namespace verrin::svg {

// Pixel-octaves (one octave of noise for the four channels of one pixel)
// that cost one work unit of the drawing budget: about what a unit of the
// lighting and morphology primitives costs (bench/svg_filters times each
// primitive's chain per unit), so a chain of turbulence stops as soon as
// other hostile chains do.
constexpr long long turbulencePixelOctavesPerUnit = 8;

struct TurbulenceTables {
    static constexpr int latticeSize = 256;

    // The seed as written, made whole; it is brought into the generator's range here.
    explicit TurbulenceTables(long long seed);

    std::array<int, 2 * latticeSize + 2> lattice;
    std::array<std::array<std::array<double, 2>, 2 * latticeSize + 2>, 4> gradients;
};

struct TurbulenceStitch {
    long long width = 0;
    long long height = 0;
    long long wrapX = 0;
    long long wrapY = 0;
};

double turbulenceNoise(int channel, double x, double y, const std::optional<TurbulenceStitch>& stitch,
                       const TurbulenceTables& tables);

}  // namespace verrin::svg
