#pragma once

// The rasters of one drawing: transparency layers, masks, pattern tiles and
// decoded pictures. Each is charged to the drawing's work budget by its
// bytes when it is made, and the bytes alive at once are capped, so no
// picture can make one drawing hold more memory than the cap however its
// layers, masks and patterns nest.

#include "svg/Budget.h"

#include <QImage>
#include <QSize>

#include <deque>
#include <optional>

namespace verrin::svg {

class RasterPool {
public:
    // Bytes of the rasters of one drawing alive at once: a picture nesting
    // masks in layers in patterns would otherwise hold gigabytes.
    static constexpr qint64 maxLiveBytes = 256LL * 1024 * 1024;
    // One unit of work per this many bytes (one per 64 pixels).
    static constexpr qint64 bytesPerUnit = 256;
    // Bytes of freed rasters kept for the next raster of their size: a
    // filter chain makes and drops canvases of one size over and over, and
    // fresh memory costs a page fault per 4 KiB on first touch.
    static constexpr qint64 maxSpareBytes = 64LL * 1024 * 1024;

    // Whether a raster starts transparent or as whatever bytes its memory
    // held, for callers that write every pixel before reading one.
    enum class Start { transparent, unset };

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

    // A raster of `size` pixels (ARGB32 premultiplied unless asked
    // otherwise), transparent unless `start` says otherwise, or none when
    // the budget is over after its charge, the live bytes would pass the
    // cap or the memory cannot be had. A freed raster of the same size and
    // format is reused when one is kept.
    std::optional<Raster> make(QSize size, QImage::Format format = QImage::Format_ARGB32_Premultiplied,
                               Start start = Start::transparent);
    // Counts an image made elsewhere (a decoded picture) as alive, charged
    // like a raster made here; none when refused.
    std::optional<Raster> adopt(QImage image);

private:
    bool admit(qint64 bytes);
    // Takes back a raster's image for reuse (or lets it go).
    void release(QImage image, qint64 bytes);
    std::optional<QImage> spare(QSize size, QImage::Format format);
    // Lets the oldest spares go until at most `keptBytes` are kept.
    void shedSpares(qint64 keptBytes);

    Budget* m_budget;
    qint64 m_live = 0;
    std::deque<QImage> m_spares;  // oldest first
    qint64 m_spareBytes = 0;
};

}  // namespace verrin::svg
