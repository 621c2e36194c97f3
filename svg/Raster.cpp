#include "svg/Raster.h"

#include <algorithm>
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

template <typename Convert>
void convertPixel(float* p, Convert convert)
{
    const float alpha = p[3];
    if (!(alpha > 0)) {
        std::fill(p, p + 4, 0.0f);
        return;
    }
    const float kept = std::min(alpha, 1.0f);
    for (int c = 0; c < 3; ++c)
        p[c] = clampUnit(float(convert(double(p[c] / alpha)))) * kept;
    p[3] = kept;
}

template <typename Convert>
void convertColours(Raster& raster, Convert convert)
{
    float* p = raster.data();
    for (qint64 i = 0, n = raster.pixelCount(); i < n; ++i, p += 4)
        convertPixel(p, convert);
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
    std::optional<Raster> raster = make(pool, source.width(), source.height(), RasterPool::Start::unset);
    if (!raster)
        return std::nullopt;
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        float* out = raster->pixel(0, y);
        for (int x = 0; x < source.width(); ++x, out += 4) {
            out[0] = float(qRed(in[x])) / 255;
            out[1] = float(qGreen(in[x])) / 255;
            out[2] = float(qBlue(in[x])) / 255;
            out[3] = float(qAlpha(in[x])) / 255;
        }
    }
    return raster;
}

std::optional<Raster> Raster::copy() const
{
    std::optional<Raster> made = make(*m_pool, m_width, m_height, RasterPool::Start::unset);
    if (made)
        std::memcpy(made->data(), data(), size_t(pixelCount()) * 4 * sizeof(float));
    return made;
}

QImage Raster::toImage(const QRect& rect, bool fromLinear) const
{
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || !QRect(0, 0, m_width, m_height).contains(rect))
        return QImage();
    const auto byte = [](float v) { return int(std::clamp(std::lround(double(v) * 255), 0L, 255L)); };
    for (int y = 0; y < rect.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float* in = pixel(rect.x(), rect.y() + y);
        for (int x = 0; x < rect.width(); ++x, in += 4) {
            FilterPixel p{in[0], in[1], in[2], in[3]};
            if (fromLinear)
                convertPixel(p.data(), srgbFromLinear);
            out[x] = qRgba(byte(p[0]), byte(p[1]), byte(p[2]), byte(p[3]));
        }
    }
    return image;
}

FilterPixel Raster::pixelAt(int x, int y, bool clamped) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        if (!clamped)
            return {0, 0, 0, 0};
        x = std::clamp(x, 0, m_width - 1);
        y = std::clamp(y, 0, m_height - 1);
    }
    const float* p = pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

void Raster::fill(const FilterPixel& value)
{
    float* p = data();
    for (qint64 i = 0, n = pixelCount(); i < n; ++i, p += 4)
        std::copy(value.begin(), value.end(), p);
}

void Raster::toLinearRGB()
{
    convertColours(*this, linearFromSRGB);
}

void Raster::toSRGB()
{
    convertColours(*this, srgbFromLinear);
}

std::optional<QRect> Raster::opaqueBounds() const
{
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
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void Raster::clearOutside(const QRectF& rect)
{
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()))
        return;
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
        const int keepFrom = std::clamp(left, 0, m_width);
        const int keepTo = std::clamp(right, keepFrom, m_width);
        std::fill(row, row + 4 * qint64(keepFrom), 0.0f);
        std::fill(row + 4 * qint64(keepTo), row + 4 * qint64(m_width), 0.0f);
    }
}

std::optional<Raster> Raster::tiled(const QRectF& rect) const
{
    std::optional<Raster> made = make(*m_pool, m_width, m_height);
    if (!made)
        return std::nullopt;
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()))
        return made;
    const auto whole = [](double v) { return qint64(std::clamp(std::round(v), -1e9, 1e9)); };
    const qint64 x = std::max<qint64>(0, whole(rect.x()));
    const qint64 y = std::max<qint64>(0, whole(rect.y()));
    const qint64 width = std::min(whole(rect.width()), m_width - x);
    const qint64 height = std::min(whole(rect.height()), m_height - y);
    if (width <= 0 || height <= 0)
        return made;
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
    for (qint64 i = 0, n = pixelCount(); i < n; ++i, p += 4)
        p[0] = p[1] = p[2] = 0;
}

}  // namespace verrin::svg
