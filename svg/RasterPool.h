#pragma once

// The rasters of one drawing: transparency layers, masks, pattern tiles and
// decoded pictures. Each is charged to the drawing's work budget by its
// bytes when it is made, and the bytes alive at once are capped, so no
// picture can make one drawing hold more memory than the cap however its
// layers, masks and patterns nest.

#include "svg/Budget.h"

#include <QImage>
#include <QSize>

#include <optional>

namespace verrin::svg {

class RasterPool {
public:
    // Bytes of the rasters of one drawing alive at once: a picture nesting
    // masks in layers in patterns would otherwise hold gigabytes.
    static constexpr qint64 maxLiveBytes = 256LL * 1024 * 1024;
    // One unit of work per this many bytes (one per 64 pixels).
    static constexpr qint64 bytesPerUnit = 256;

    // A raster of the pool; its bytes count as alive until it goes.
    class Raster {
    public:
        Raster(Raster&& other) noexcept;
        Raster& operator=(Raster&& other) noexcept;
        ~Raster();
        QImage image;

    private:
        friend class RasterPool;
        Raster(RasterPool* pool, QImage image, qint64 bytes) : image(std::move(image)), m_pool(pool), m_bytes(bytes) {}
        RasterPool* m_pool;
        qint64 m_bytes;
    };

    explicit RasterPool(Budget& budget) : m_budget(&budget) {}
    RasterPool(const RasterPool&) = delete;
    RasterPool& operator=(const RasterPool&) = delete;

    Budget& budget() const { return *m_budget; }
    qint64 liveBytes() const { return m_live; }

    // A transparent raster of `size` pixels (ARGB32 premultiplied unless
    // asked otherwise), or none
    // when the budget is over after its charge, the live bytes would pass
    // the cap or the memory cannot be had.
    std::optional<Raster> make(QSize size, QImage::Format format = QImage::Format_ARGB32_Premultiplied);
    // Counts an image made elsewhere (a decoded picture) as alive, charged
    // like a raster made here; none when refused.
    std::optional<Raster> adopt(QImage image);

private:
    bool admit(qint64 bytes);

    Budget* m_budget;
    qint64 m_live = 0;
};

}  // namespace verrin::svg
