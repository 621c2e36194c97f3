#pragma once

// One pixel buffer of a filter run: four floats per pixel (red, green, blue,
// alpha), colour premultiplied by alpha, nominally 0 to 1, rows from the top
// edge of the filter region down. Its storage is a raster of the drawing's
// pool, so every buffer a filter makes is charged to the drawing by its bytes
// and counts against the memory the drawing may hold at once. A raster is
// moved, never copied by accident: copy() asks the pool again.

#include "svg/RasterPool.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <array>
#include <optional>

namespace verrin::svg {

using FilterPixel = std::array<float, 4>;

class Raster {
public:
    // A transparent raster (or, asked so, one of undefined pixels that the
    // caller overwrites), or none when the pool refuses its bytes.
    static std::optional<Raster> make(RasterPool& pool, int width, int height,
                                      RasterPool::Start start = RasterPool::Start::transparent);
    // The pixels of a drawn image (ARGB32 premultiplied), each byte divided
    // by 255; none when refused or `image` is null.
    static std::optional<Raster> fromImage(RasterPool& pool, const QImage& image);
    std::optional<Raster> copy() const;
    // An ARGB32 premultiplied image of the pixels inside `rect` (within the
    // raster), each value rounded and clamped to a byte; with `fromLinear`
    // the colours are taken from linear light back to sRGB first.
    QImage toImage(const QRect& rect, bool fromLinear = false) const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    qint64 pixelCount() const { return qint64(m_width) * m_height; }
    bool sameSize(const Raster& other) const { return m_width == other.m_width && m_height == other.m_height; }
    RasterPool& pool() const { return *m_pool; }

    float* data() { return reinterpret_cast<float*>(m_storage.image.bits()); }
    const float* data() const { return reinterpret_cast<const float*>(m_storage.image.constBits()); }
    float* pixel(int x, int y) { return data() + 4 * (qint64(y) * m_width + x); }
    const float* pixel(int x, int y) const { return data() + 4 * (qint64(y) * m_width + x); }
    // The pixel at (x, y); outside: transparent black, or with `clamped` the
    // nearest pixel inside.
    FilterPixel pixelAt(int x, int y, bool clamped) const;

    void fill(const FilterPixel& pixel);
    // Colour to linear light and back, per pixel on unpremultiplied colour.
    void toLinearRGB();
    void toSRGB();
    // The smallest rectangle of every pixel whose alpha exceeds 0.002.
    std::optional<QRect> opaqueBounds() const;
    // Transparent outside `rect` (pixels, edges rounded).
    void clearOutside(const QRectF& rect);
    // `rect` (pixels) repeated over a raster of this size.
    std::optional<Raster> tiled(const QRectF& rect) const;
    // Alpha kept, colour 0.
    void keepAlphaOnly();

private:
    Raster(RasterPool::Raster storage, int width, int height, RasterPool& pool)
        : m_storage(std::move(storage)), m_width(width), m_height(height), m_pool(&pool)
    {
    }

    RasterPool::Raster m_storage;
    int m_width;
    int m_height;
    RasterPool* m_pool;
};

// Raises each value to at least 0 (NaN to 0), lowers it to at most 1, then
// each colour to at most the alpha: a valid premultiplied pixel.
void clampPixel(float* pixel);
float clampUnit(float value);
// The sRGB transfer to linear light of one channel, not clamped.
double linearFromSRGB(double channel);

}  // namespace verrin::svg
