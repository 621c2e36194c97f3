// The Gaussian blur as three successive box blurs per axis, with running
// sums so its cost does not depend on the deviation, and the whole-pixel
// shift. Rows are blurred one at a time in place; columns all at once, a
// row of sums swept down the raster, so every pass reads memory in order.

#include "svg/FilterCanvas.h"

#include "svg/DrawingThreads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace verrin::svg {

namespace {

// Rasters of at least this many pixels are blurred in bands on several
// drawing threads; below it the hand-over costs more than it saves.
constexpr qint64 minBandedPixels = 256 * 256;
// Bands of one blur: one per thread of a typical desktop processor.
constexpr int maxBlurBands = 8;

int blurBands(const Raster& raster)
{
    return raster.pixelCount() >= minBandedPixels ? maxBlurBands : 1;
}

// One box pass: the window [i + from, i + to] summed and divided by `divisor`.
struct BoxPass {
    int from;
    int to;
    float divisor;
};

// The three passes approximating a Gaussian of deviation `sigma` pixels;
// empty when the axis is not blurred.
std::vector<BoxPass> boxPasses(double sigma)
{
    if (!(sigma > 0) || !std::isfinite(sigma))
        return {};
    const double size = std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5);
    if (!(size > 1))
        return {};
    // Wider than any canvas side: the window then covers the whole line.
    const int d = int(std::min(size, 4.0 * FilterCanvas::maxPixels));
    if (d % 2 == 1) {
        const BoxPass pass{-(d - 1) / 2, (d - 1) / 2, float(d)};
        return {pass, pass, pass};
    }
    return {{-d / 2, d / 2 - 1, float(d)}, {-d / 2 + 1, d / 2, float(d)}, {-d / 2, d / 2, float(d + 1)}};
}

// One pass over a line of `n` pixels, from `in` to `out`.
void boxLine(const float* in, float* out, int n, const BoxPass& pass)
{
    float sum[4] = {0, 0, 0, 0};
    for (int j = std::max(0, pass.from); j <= std::min(n - 1, pass.to); ++j)
        for (int c = 0; c < 4; ++c)
            sum[c] += in[j * 4 + c];
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 4; ++c)
            out[i * 4 + c] = std::max(sum[c], 0.0f) / pass.divisor;
        const qint64 entering = qint64(i) + 1 + pass.to;
        const qint64 leaving = qint64(i) + pass.from;
        if (entering < n)
            for (int c = 0; c < 4; ++c)
                sum[c] += in[entering * 4 + c];
        if (leaving >= 0 && leaving < n)
            for (int c = 0; c < 4; ++c)
                sum[c] -= in[leaving * 4 + c];
    }
}

// Rows [from, to), each through every pass in place.
void blurRows(Raster& raster, const std::vector<BoxPass>& passes, int from, int to)
{
    const int width = raster.width();
    std::vector<float> line(size_t(width) * 4);
    for (int y = from; y < to; ++y)
        for (const BoxPass& pass : passes) {
            float* row = raster.pixel(0, y);
            std::memcpy(line.data(), row, line.size() * sizeof(float));
            boxLine(line.data(), row, width, pass);
        }
}

// One pass over columns [from, to) from `in` to `out`, a row of sums swept
// down.
void boxColumns(const Raster& in, Raster& out, const BoxPass& pass, int from, int to)
{
    const int height = in.height();
    const int span = (to - from) * 4;
    std::vector<float> sums(size_t(span), 0.0f);
    const auto add = [&](qint64 row, float sign) {
        const float* p = in.pixel(from, int(row));
        for (int k = 0; k < span; ++k)
            sums[size_t(k)] += sign * p[k];
    };
    for (int j = std::max(0, pass.from); j <= std::min(height - 1, pass.to); ++j)
        add(j, 1);
    for (int i = 0; i < height; ++i) {
        float* o = out.pixel(from, i);
        for (int k = 0; k < span; ++k)
            o[k] = std::max(sums[size_t(k)], 0.0f) / pass.divisor;
        const qint64 entering = qint64(i) + 1 + pass.to;
        const qint64 leaving = qint64(i) + pass.from;
        if (entering < height)
            add(entering, 1);
        if (leaving >= 0 && leaving < height)
            add(leaving, -1);
    }
}

bool blurColumns(Raster& raster, const std::vector<BoxPass>& passes)
{
    // Every pass writes every pixel of its output.
    std::optional<Raster> scratch =
        Raster::make(raster.pool(), raster.width(), raster.height(), RasterPool::Start::unset);
    if (!scratch)
        return false;
    runInBands(raster.width(), blurBands(raster), [&](int from, int to) {
        Raster* in = &raster;
        Raster* out = &*scratch;
        for (const BoxPass& pass : passes) {
            boxColumns(*in, *out, pass, from, to);
            std::swap(in, out);
        }
    });
    // After an odd number of passes the result lies in the scratch raster.
    if (passes.size() % 2 == 1)
        raster = std::move(*scratch);
    return true;
}

}  // namespace

bool gaussianBlur(Raster& raster, double sigmaX, double sigmaY)
{
    const std::vector<BoxPass> alongX = boxPasses(sigmaX);
    const std::vector<BoxPass> alongY = boxPasses(sigmaY);
    if (!alongX.empty())
        runInBands(raster.height(), blurBands(raster),
                   [&](int from, int to) { blurRows(raster, alongX, from, to); });
    return alongY.empty() || blurColumns(raster, alongY);
}

std::optional<Raster> offset(const Raster& raster, qint64 dx, qint64 dy)
{
    // Each row is cleared where nothing moves in and copied where it does.
    std::optional<Raster> result =
        Raster::make(raster.pool(), raster.width(), raster.height(), RasterPool::Start::unset);
    if (!result)
        return std::nullopt;
    const qint64 width = raster.width(), height = raster.height();
    const qint64 x0 = std::clamp<qint64>(dx, 0, width), x1 = std::max(x0, std::clamp<qint64>(width + dx, 0, width));
    const qint64 y0 = std::clamp<qint64>(dy, 0, height), y1 = std::clamp<qint64>(height + dy, 0, height);
    const auto clear = [](float* from, qint64 pixels) { std::memset(from, 0, size_t(pixels) * 4 * sizeof(float)); };
    for (qint64 y = 0; y < height; ++y) {
        float* row = result->pixel(0, int(y));
        if (y < y0 || y >= y1 || x1 == x0) {
            clear(row, width);
            continue;
        }
        clear(row, x0);
        std::memcpy(row + 4 * x0, raster.pixel(int(x0 - dx), int(y - dy)), size_t(x1 - x0) * 4 * sizeof(float));
        clear(row + 4 * x1, width - x1);
    }
    return result;
}

}  // namespace verrin::svg
