/*
 * Holds the pixel work on filter buffers: making them from the pool, converting from and to 8-bit
 * images, moving between sRGB and linear light, and filling, cropping and tiling. Colour is
 * premultiplied, so a transfer divides by alpha first and multiplies again afterwards. A raster
 * does not record whether its colours are linear: callers have to keep track, and ask toImage()
 * for the way back when they are. Operations that need a new raster return none when the pool
 * refuses it.
 */
#include "svg/Raster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace verrin::svg {

namespace {

// Values below this alpha are not drawn: they round to nothing in 8 bits.
constexpr float visibleAlpha = 0.002f;

double srgbFromLinear(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// A transfer between sRGB and linear light on 0 to 1, read from a table of
// 4,096 steps by linear interpolation instead of a pow() per channel. Its
// error against the formula is below 1e-7 to linear light and below 2e-5
// to sRGB (largest just above the formula's linear segment): under 1/200
// of the step of a byte.
class TransferTable {
public:
    explicit TransferTable(double (*transfer)(double))
    {
        // The table runs one entry past 1.0: for c = 1 the index is 4096, and the interpolation
        // still reads entry 4097. Both hold the transfer of 1.
        for (int i = 0; i <= steps + 1; ++i)
            m_values[size_t(i)] = float(std::clamp(transfer(std::min(1.0, double(i) / steps)), 0.0, 1.0));
    }

    // The transfer of `c` clamped to 0 to 1 (NaN to 0).
    float operator()(float c) const
    {
        if (!(c > 0))
            return 0;
        // For c = 0.3, x is about 1228.8: entry 1228 plus 0.8 of the way to entry 1229.
        const float x = std::min(c, 1.0f) * steps;
        const int i = int(x);
        const float t = x - float(i);
        return m_values[size_t(i)] + t * (m_values[size_t(i) + 1] - m_values[size_t(i)]);
    }

private:
    static constexpr int steps = 4096;
    std::array<float, steps + 2> m_values;
};

const TransferTable& toLinearTable()
{
    // Built on the first call and shared from then on; the language makes this initialisation safe
    // between threads.
    static const TransferTable table(linearFromSRGB);
    return table;
}

const TransferTable& toSRGBTable()
{
    static const TransferTable table(srgbFromLinear);
    return table;
}

void convertPixel(float* p, const TransferTable& transfer)
{
    const float alpha = p[3];
    // Written as a negation so that a NaN alpha is caught too. Such a pixel has no colour to
    // recover, and dividing by 0 is avoided.
    if (!(alpha > 0)) {
        std::fill(p, p + 4, 0.0f);
        return;
    }
    const float kept = std::min(alpha, 1.0f);
    // The division uses the alpha as stored, not the one cut to 1: colour 1 at alpha 2 is a true
    // colour of 0.5.
    for (int c = 0; c < 3; ++c)
        p[c] = transfer(p[c] / alpha) * kept;
    p[3] = kept;
}

// Filter results are mostly runs of one colour: a pixel equal to the one
// before it takes that one's conversion.
void convertColours(Raster& raster, const TransferTable& transfer)
{
    float* p = raster.data();
    // The all-zero start is a valid pair, since a transparent black pixel converts to itself.
    FilterPixel before{0, 0, 0, 0}, converted{0, 0, 0, 0};
    for (qint64 i = 0, n = raster.pixelCount(); i < n; ++i, p += 4) {
        if (std::memcmp(p, before.data(), sizeof before) == 0) {
            std::memcpy(p, converted.data(), sizeof converted);
            continue;
        }
        // The source is saved first because convertPixel() overwrites it in place.
        std::memcpy(before.data(), p, sizeof before);
        convertPixel(p, transfer);
        std::memcpy(converted.data(), p, sizeof converted);
    }
}

// A channel of 0 to 1 as the nearest byte (halves up), NaN as 0.
int channelByte(float v)
{
    return v > 0 ? (v < 1 ? int(double(v) * 255 + 0.5) : 255) : 0;
}

}  // namespace

float clampUnit(float value)
{
    return value > 0 ? std::min(value, 1.0f) : 0.0f;
}

void clampPixel(float* pixel)
{
    for (int c = 0; c < 4; ++c)
        pixel[c] = clampUnit(pixel[c]);
    // Needs the alpha already clamped by the loop above: colour 0.8 at alpha 0.5 becomes 0.5.
    for (int c = 0; c < 3; ++c)
        pixel[c] = std::min(pixel[c], pixel[3]);
}

double linearFromSRGB(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::optional<Raster> Raster::make(RasterPool& pool, int width, int height, RasterPool::Start start)
{
    std::optional<RasterPool::Raster> storage =
        pool.make(QSize(width, height), QImage::Format_RGBA32FPx4_Premultiplied, start);
    if (!storage)
        return std::nullopt;
    return Raster(std::move(*storage), width, height, pool);
}

std::optional<Raster> Raster::fromImage(RasterPool& pool, const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The pixels may start undefined because the loops below write every one.
    std::optional<Raster> raster = make(pool, source.width(), source.height(), RasterPool::Start::unset);
    if (!raster)
        return std::nullopt;
    // The 256 possible quotients are worked out once, which saves a division per channel.
    static const std::array<float, 256> unit = [] {
        std::array<float, 256> values{};
        for (int i = 0; i < 256; ++i)
            values[size_t(i)] = float(i) / 255;
        return values;
    }();
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        float* out = raster->pixel(0, y);
        for (int x = 0; x < source.width(); ++x, out += 4) {
            out[0] = unit[size_t(qRed(in[x]))];
            out[1] = unit[size_t(qGreen(in[x]))];
            out[2] = unit[size_t(qBlue(in[x]))];
            out[3] = unit[size_t(qAlpha(in[x]))];
        }
    }
    return raster;
}

std::optional<Raster> Raster::copy() const
{
    std::optional<Raster> made = make(*m_pool, m_width, m_height, RasterPool::Start::unset);
    // pixel() addresses rows with no padding between them, so one block covers the whole raster.
    if (made)
        std::memcpy(made->data(), data(), size_t(pixelCount()) * 4 * sizeof(float));
    return made;
}

QImage Raster::toImage(const QRect& rect, bool fromLinear) const
{
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    // An empty `rect` makes a null image, and one reaching outside the raster is refused whole
    // rather than cropped.
    if (image.isNull() || !QRect(0, 0, m_width, m_height).contains(rect))
        return QImage();
    // A pixel equal to the one before it takes the same bytes.
    FilterPixel before{0, 0, 0, 0};
    // Matches the zero `before`, so leading transparent pixels are written without a conversion.
    QRgb written = 0;
    for (int y = 0; y < rect.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float* in = pixel(rect.x(), rect.y() + y);
        for (int x = 0; x < rect.width(); ++x, in += 4) {
            if (std::memcmp(in, before.data(), sizeof before) != 0) {
                std::memcpy(before.data(), in, sizeof before);
                // Converted in a copy: `before` has to keep the source values for the next
                // comparison.
                FilterPixel p = before;
                if (fromLinear)
                    convertPixel(p.data(), toSRGBTable());
                written = qRgba(channelByte(p[0]), channelByte(p[1]), channelByte(p[2]), channelByte(p[3]));
            }
            out[x] = written;
        }
    }
    return image;
}

FilterPixel Raster::pixelAt(int x, int y, bool clamped) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        if (!clamped)
            return {0, 0, 0, 0};
        // In a raster 10 wide, x = -3 reads column 0 and x = 12 reads column 9.
        x = std::clamp(x, 0, m_width - 1);
        y = std::clamp(y, 0, m_height - 1);
    }
    const float* p = pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

void Raster::fill(const FilterPixel& value)
{
    // One row pixel by pixel, every other row a copy of it.
    float* first = data();
    for (int x = 0; x < m_width; ++x)
        std::copy(value.begin(), value.end(), first + 4 * qint64(x));
    const size_t rowBytes = size_t(m_width) * 4 * sizeof(float);
    for (int y = 1; y < m_height; ++y)
        std::memcpy(pixel(0, y), first, rowBytes);
}

void Raster::toLinearRGB()
{
    convertColours(*this, toLinearTable());
}

void Raster::toSRGB()
{
    convertColours(*this, toSRGBTable());
}

std::optional<QRect> Raster::opaqueBounds() const
{
    // Starts inside out, so that the first visible pixel sets every side and `right` stays -1 when
    // there is none.
    int left = m_width, right = -1, top = m_height, bottom = -1;
    for (int y = 0; y < m_height; ++y) {
        const float* p = pixel(0, y);
        for (int x = 0; x < m_width; ++x, p += 4)
            if (p[3] > visibleAlpha) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = y;
            }
    }
    if (right < 0)
        return std::nullopt;
    // Both corners are inclusive: a single visible pixel gives a rectangle of 1 by 1.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void Raster::clearOutside(const QRectF& rect)
{
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()))
        return;
    // A margin of one pixel around the raster keeps the rounded edges small enough for int, while
    // an edge beyond the raster still counts as beyond it.
    const QRectF within = rect.normalized().intersected(QRectF(-1, -1, m_width + 2.0, m_height + 2.0));
    if (within.isEmpty()) {
        fill({0, 0, 0, 0});
        return;
    }
    const auto edge = [](double v) { return int(std::round(v)); };
    const int left = edge(within.left()), right = edge(within.right());
    const int top = edge(within.top()), bottom = edge(within.bottom());
    if (left <= 0 && top <= 0 && right >= m_width && bottom >= m_height)
        return;
    for (int y = 0; y < m_height; ++y) {
        float* row = pixel(0, y);
        if (y < top || y >= bottom) {
            std::fill(row, row + 4 * qint64(m_width), 0.0f);
            continue;
        }
        // Columns from keepFrom up to but not including keepTo stay. Edges at 2.4 and 5.6 round to
        // 2 and 6, which keeps columns 2 to 5.
        const int keepFrom = std::clamp(left, 0, m_width);
        const int keepTo = std::clamp(right, keepFrom, m_width);
        std::fill(row, row + 4 * qint64(keepFrom), 0.0f);
        std::fill(row + 4 * qint64(keepTo), row + 4 * qint64(m_width), 0.0f);
    }
}

std::optional<Raster> Raster::tiled(const QRectF& rect) const
{
    // Starts transparent, since the early returns below hand it back without drawing.
    std::optional<Raster> made = make(*m_pool, m_width, m_height);
    if (!made)
        return std::nullopt;
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()))
        return made;
    // Bounded before the cast, because converting a double outside the range of qint64 is
    // undefined.
    const auto whole = [](double v) { return qint64(std::clamp(std::round(v), -1e9, 1e9)); };
    const qint64 x = std::max<qint64>(0, whole(rect.x()));
    const qint64 y = std::max<qint64>(0, whole(rect.y()));
    // The tile is cut at the raster's edge, so wrapped() yields only columns and rows that exist.
    const qint64 width = std::min(whole(rect.width()), m_width - x);
    const qint64 height = std::min(whole(rect.height()), m_height - y);
    if (width <= 0 || height <= 0)
        return made;
    // The remainder takes the sign of p - origin, so `size` is added and the remainder taken
    // again. For p = 0, origin 3 and size 5: -3, then 2, so column 5 is read.
    const auto wrapped = [](qint64 p, qint64 origin, qint64 size) { return origin + (((p - origin) % size) + size) % size; };
    for (int py = 0; py < m_height; ++py) {
        const int sy = int(wrapped(py, y, height));
        float* out = made->pixel(0, py);
        for (int px = 0; px < m_width; ++px, out += 4) {
            const float* in = pixel(int(wrapped(px, x, width)), sy);
            std::copy(in, in + 4, out);
        }
    }
    return made;
}

void Raster::keepAlphaOnly()
{
    float* p = data();
    // Colour 0 is valid premultiplied at any alpha from 0 to 1, so no clamping has to follow.
    for (qint64 i = 0, n = pixelCount(); i < n; ++i, p += 4)
        p[0] = p[1] = p[2] = 0;
}

}  // namespace verrin::svg
