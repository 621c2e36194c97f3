// Primitives that read a neighbourhood of each pixel: the convolution
// matrix, erosion and dilation, and the displacement map.

#include "svg/FilterCanvas.h"

#include "svg/Numbers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace verrin::svg {

namespace {

// Kernel rows and columns of a convolution: a larger order is refused.
constexpr qint64 maxConvolveOrder = 9;
// Morphology radii in pixels: larger ones act as this.
constexpr qint64 maxMorphologyRadius = 128;
// Displacements beyond this many pixels read nothing.
constexpr double maxDisplacement = 1e7;

// One number serves both axes, and a missing or empty list means 3 by 3. The range is not checked
// here; convolveMatrix() refuses orders outside 1 to maxConvolveOrder.
std::pair<qint64, qint64> convolveOrder(const Element& primitive)
{
    const std::vector<double> list = numbers(primitive.attribute(u"order").value_or(QStringLiteral("3")));
    if (list.empty())
        return {3, 3};
    const qint64 x = clampedInt(list[0]);
    return {x, list.size() > 1 ? clampedInt(list[1]) : x};
}

// The default is the middle cell: 1 for an order of 3, 2 for an order of 4. `order` must be at
// least 1, or the bounds of the clamp would cross, so convolveMatrix() checks the orders first.
qint64 convolveTarget(const Element& primitive, QStringView name, qint64 order)
{
    const std::optional<QString> text = primitive.attribute(name);
    const std::vector<double> list = text ? numbers(*text) : std::vector<double>();
    const qint64 target = list.empty() ? order / 2 : clampedInt(list.front());
    return std::clamp<qint64>(target, 0, order - 1);
}

// One line of a morphology pass: `line` holds the pixels of a line with
// `radius` transparent pixels before and after; `out` gets the
// channel-wise extreme of each window of 2 radius + 1 pixels, by the van
// Herk / Gil-Werman block method.
template <typename Combine>
void morphologyLine(const std::vector<float>& line, std::vector<float>& forward, std::vector<float>& backward,
                    int radius, int count, float* out, qint64 stride, Combine combine)
{
    const int window = 2 * radius + 1;
    const int n = int(line.size() / 4);
    // The padded line is cut into blocks of `window` pixels. `forward` holds at each pixel the
    // extreme from the start of its block up to that pixel.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            forward[size_t(i) * 4 + c] = i % window == 0 ? line[size_t(i) * 4 + c]
                                                         : combine(forward[size_t(i - 1) * 4 + c], line[size_t(i) * 4 + c]);
    // `backward` is the counterpart, from the pixel to the end of its block, or to the end of the
    // line when the last block is incomplete.
    for (int i = n - 1; i >= 0; --i)
        for (int c = 0; c < 4; ++c)
            backward[size_t(i) * 4 + c] = (i % window == window - 1 || i == n - 1)
                ? line[size_t(i) * 4 + c]
                : combine(backward[size_t(i + 1) * 4 + c], line[size_t(i) * 4 + c]);
    // Padded index i is `radius` before output pixel i, so the window runs from i to i + window -
    // 1 and touches at most two blocks. With radius 1, output 1 covers padded pixels 1 to 3:
    // backward[1] gives 1 and 2, forward[3] gives 3. The cost per pixel thus does not grow with
    // the radius.
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            out[i * stride + c] = combine(backward[size_t(i) * 4 + c], forward[size_t(i + window - 1) * 4 + c]);
}

template <typename Combine>
void morphologyPass(Raster& raster, bool horizontal, int radius, Combine combine)
{
    // A radius below 1, including a negative one, leaves this axis as it is.
    if (radius < 1)
        return;
    const int count = horizontal ? raster.width() : raster.height();
    const int lines = horizontal ? raster.height() : raster.width();
    // The distance between neighbouring pixels of a line, counted in floats: four along a row, a
    // whole row of them down a column.
    const qint64 stride = horizontal ? 4 : 4 * qint64(raster.width());
    // The `radius` pixels at both ends stay zero for all lines, as only the middle is refilled.
    // Erosion therefore eats inwards from the raster's edges.
    std::vector<float> line(size_t(count + 2 * radius) * 4, 0.0f);
    std::vector<float> forward(line.size()), backward(line.size());
    for (int l = 0; l < lines; ++l) {
        float* first = horizontal ? raster.pixel(0, l) : raster.pixel(l, 0);
        // Copying the line out first lets morphologyLine() write its result straight back over the
        // same pixels.
        for (int i = 0; i < count; ++i)
            std::copy(first + i * stride, first + i * stride + 4, line.begin() + (i + radius) * 4);
        morphologyLine(line, forward, backward, radius, count, first, stride, combine);
    }
}

}  // namespace

// Anything other than R, G or B selects alpha, a missing or misspelt selector included.
int channelIndex(QStringView selector)
{
    if (selector == u"R")
        return 0;
    if (selector == u"G")
        return 1;
    if (selector == u"B")
        return 2;
    return 3;
}

std::optional<Raster> convolveMatrix(const Raster& input, const Element& primitive, const FilterCanvas& canvas)
{
    const auto [orderX, orderY] = convolveOrder(primitive);
    std::vector<float> kernel;
    for (double value : numbers(primitive.attribute(u"kernelMatrix").value_or(QString())))
        kernel.push_back(float(value));
    // This must precede the cost product, the targets and the kernel lookups, which rely on small
    // positive orders and a kernel of exactly orderX * orderY numbers.
    if (orderX < 1 || orderY < 1 || orderX > maxConvolveOrder || orderY > maxConvolveOrder
        || orderX * orderY != qint64(kernel.size()))
        return canvas.transparent();
    const qint64 width = canvas.width(), height = canvas.height();
    // The charge grows with pixels times kernel cells: 256 by 256 pixels with a 3 by 3 kernel cost
    // 65536 * 9 / 128 + 1 = 4609. The added 1 keeps small rasters from being free.
    if (!canvas.budget->charge(width * height * orderX * orderY / 128 + 1))
        return canvas.transparent();
    std::optional<Raster> result = canvas.transparent();
    if (!result)
        return std::nullopt;
    float divisor = 0;
    if (const std::vector<double> list = numbers(primitive.attribute(u"divisor").value_or(QString())); !list.empty()) {
        divisor = float(list.front());
    } else {
        for (float value : kernel)
            divisor += value;
    }
    // A kernel whose weights cancel, as in edge detection, sums to 0, and a divisor of 0 may also
    // be given; both divide by 1 instead.
    if (divisor == 0)
        divisor = 1;
    const float bias = float(numberAttribute(primitive, u"bias"));
    const qint64 targetX = convolveTarget(primitive, u"targetX", orderX);
    const qint64 targetY = convolveTarget(primitive, u"targetY", orderY);
    const std::optional<QString> edgeMode = primitive.attribute(u"edgeMode");
    const bool wrap = edgeMode == u"wrap", none = edgeMode == u"none";
    const bool preserveAlpha = primitive.attribute(u"preserveAlpha") == u"true";
    const qint64 inputWidth = input.width(), inputHeight = input.height();
    const auto sampleAt = [&](qint64 x, qint64 y) {
        if (wrap) {
            // The remainder of a negative number is negative in C++, hence the second step: for a
            // width of 10, x = -1 gives (-1 + 10) % 10 = 9.
            x = ((x % inputWidth) + inputWidth) % inputWidth;
            y = ((y % inputHeight) + inputHeight) % inputHeight;
        }
        // Clamping to one pixel beyond each side keeps outside positions outside, so that the last
        // argument still decides how they are read.
        return input.pixelAt(int(std::clamp<qint64>(x, -1, inputWidth)), int(std::clamp<qint64>(y, -1, inputHeight)),
                             !none);
    };
    for (qint64 y = 0; y < std::min(height, qint64(result->height())); ++y)
        for (qint64 x = 0; x < std::min(width, qint64(result->width())); ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (qint64 k = 0; k < orderY; ++k)
                for (qint64 l = 0; l < orderX; ++l) {
                    FilterPixel sample = sampleAt(x - targetX + l, y - targetY + k);
                    // With preserved alpha the colours are convolved unpremultiplied; a
                    // transparent sample has nothing to divide by and is used as it is.
                    if (preserveAlpha && sample[3] > 0)
                        for (int c = 0; c < 3; ++c)
                            sample[size_t(c)] /= sample[3];
                    // The kernel is applied rotated by 180 degrees, as convolution demands: in a 3
                    // by 3 kernel the top left sample (k = 0, l = 0) takes weight 8, the last, and
                    // the centre takes weight 4.
                    const float weight = kernel[size_t(orderX * (orderY - 1 - k) + (orderX - 1 - l))];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += sample[size_t(c)] * weight;
                }
            const float alpha = input.pixelAt(int(x), int(y), false)[3];
            float* out = result->pixel(int(x), int(y));
            // The bias is scaled by alpha when the sums are premultiplied, and added whole when
            // they are plain colour that is multiplied by alpha afterwards.
            for (int c = 0; c < 4; ++c)
                out[c] = sum[c] / divisor + bias * (preserveAlpha ? 1 : alpha);
            // The convolved alpha is dropped here: the colour is clamped, premultiplied with the
            // input's own alpha and stored beside it.
            if (preserveAlpha) {
                for (int c = 0; c < 3; ++c)
                    out[c] = clampUnit(out[c]) * alpha;
                out[3] = alpha;
            } else {
                clampPixel(out);
            }
        }
    return result;
}

std::optional<Raster> morphology(const Raster& input, double radiusX, double radiusY, bool dilate,
                                 const FilterCanvas& canvas)
{
    // The input is returned as it is only when neither radius is positive. With one positive
    // radius, morphologyPass() skips the other axis.
    if (!(radiusX > 0) && !(radiusY > 0))
        return input.copy();
    if (!canvas.budget->charge(canvas.pixelCount() / 16 + 1))
        return canvas.transparent();
    std::optional<Raster> result = input.copy();
    if (!result)
        return std::nullopt;
    const auto radius = [](double r) { return int(std::min(clampedInt(std::round(r)), maxMorphologyRadius)); };
    const auto larger = [](float a, float b) { return b > a ? b : a; };
    const auto smaller = [](float a, float b) { return b < a ? b : a; };
    // The extreme over a rectangle equals the extreme of its rows followed by that of its columns,
    // so two line passes suffice. Taking it per channel keeps colour within alpha, since the
    // larger or smaller of two alphas bounds the corresponding colours.
    if (dilate) {
        morphologyPass(*result, true, radius(radiusX), larger);
        morphologyPass(*result, false, radius(radiusY), larger);
    } else {
        morphologyPass(*result, true, radius(radiusX), smaller);
        morphologyPass(*result, false, radius(radiusY), smaller);
    }
    return result;
}

std::optional<Raster> displacementMap(const Raster& input, const Raster& map, double scaleX, double scaleY,
                                      int xChannel, int yChannel, const FilterCanvas& canvas)
{
    std::optional<Raster> result = canvas.transparent();
    if (!result)
        return std::nullopt;
    for (int i = 0; i < result->height(); ++i)
        for (int j = 0; j < result->width(); ++j) {
            FilterPixel m = map.pixelAt(j, i, false);
            if (m[3] > 0)
                for (int c = 0; c < 3; ++c)
                    m[size_t(c)] /= m[3];
            // A channel value of 0.5 means no shift: at scale 20 a value of 0.75 in column 10
            // reads column 15. A transparent map pixel counts as 0 and shifts by minus half the
            // scale.
            const double dx = scaleX * (double(m[size_t(xChannel)]) - 0.5) + j;
            const double dy = scaleY * (double(m[size_t(yChannel)]) - 0.5) + i;
            // Written as negated comparisons so that NaN is skipped too. The limit also keeps the
            // conversion to int below in range; a skipped pixel stays transparent.
            if (!(std::abs(dx) < maxDisplacement) || !(std::abs(dy) < maxDisplacement))
                continue;
            // Rounding down rather than towards zero sends -0.5 to -1, outside the input, instead
            // of to column or row 0.
            const FilterPixel p = input.pixelAt(int(std::floor(dx)), int(std::floor(dy)), false);
            std::copy(p.begin(), p.end(), result->pixel(j, i));
        }
    return result;
}

}  // namespace verrin::svg
