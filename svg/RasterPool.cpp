#include "svg/RasterPool.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace verrin::svg {

namespace {

// Rasters of at least this many bytes get memory of their own, mapped in
// huge pages where the system grants them: a fresh 16 MiB raster otherwise
// takes 4,096 page faults on first touch, the largest cost of a filter run
// over a large region.
constexpr size_t hugePageBytes = 2 * 1024 * 1024;

struct Mapping {
    void* start;
    size_t length;
};

void unmap(void* info)
{
    const auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->start, mapping->length);
    delete mapping;
}

// An image on fresh anonymous memory aligned to huge pages, all zero bytes;
// null when the memory cannot be had.
QImage mappedImage(QSize size, QImage::Format format, qint64 bytes)
{
    const size_t length = (size_t(bytes) + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    void* mapped = mmap(nullptr, length + hugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return QImage();
    // Trim the mapping to a range that starts on a huge page.
    const auto address = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (address + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    if (aligned > address)
        munmap(mapped, aligned - address);
    if (const size_t tail = hugePageBytes - (aligned - address); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* start = reinterpret_cast<void*>(aligned);
    madvise(start, length, MADV_HUGEPAGE);
    auto* mapping = new Mapping{start, length};
    QImage image(static_cast<uchar*>(start), size.width(), size.height(), qsizetype(bytes / size.height()), format,
                 unmap, mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}

}  // namespace

RasterPool::Raster::Raster(Raster&& other) noexcept
    : image(std::move(other.image)), m_pool(std::exchange(other.m_pool, nullptr)), m_bytes(std::exchange(other.m_bytes, 0))
{
}

RasterPool::Raster& RasterPool::Raster::operator=(Raster&& other) noexcept
{
    if (this != &other) {
        if (m_pool)
            m_pool->release(std::move(image), m_bytes);
        image = std::move(other.image);
        m_pool = std::exchange(other.m_pool, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

RasterPool::Raster::~Raster()
{
    if (m_pool)
        m_pool->release(std::move(image), m_bytes);
}

void RasterPool::release(QImage image, qint64 bytes)
{
    m_live -= bytes;
    // An image still shared with a picture being drawn is not ours to reuse.
    if (image.isNull() || !image.isDetached() || image.sizeInBytes() > maxSpareBytes)
        return;
    shedSpares(maxSpareBytes - image.sizeInBytes());
    m_spareBytes += image.sizeInBytes();
    m_spares.push_back(std::move(image));
}

void RasterPool::shedSpares(qint64 keptBytes)
{
    while (!m_spares.empty() && m_spareBytes > keptBytes) {
        m_spareBytes -= m_spares.front().sizeInBytes();
        m_spares.pop_front();
    }
}

std::optional<QImage> RasterPool::spare(QSize size, QImage::Format format)
{
    for (auto it = m_spares.rbegin(); it != m_spares.rend(); ++it)
        if (it->size() == size && it->format() == format) {
            QImage image = std::move(*it);
            m_spares.erase(std::next(it).base());
            m_spareBytes -= image.sizeInBytes();
            return image;
        }
    return std::nullopt;
}

bool RasterPool::admit(qint64 bytes)
{
    if (!m_budget->charge(bytes / bytesPerUnit))
        return false;
    return bytes <= maxLiveBytes - m_live;
}

std::optional<RasterPool::Raster> RasterPool::make(QSize size, QImage::Format format, Start start)
{
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    const qint64 depth = QImage::toPixelFormat(format).bitsPerPixel() / 8;
    const qint64 bytes = qint64(size.width()) * size.height() * depth;
    if (!admit(bytes))
        return std::nullopt;
    QImage image = spare(size, format).value_or(QImage());
    // Zero bytes are transparent in every format; QImage::fill converts
    // pixel by pixel for the float formats. Freshly mapped memory is zero.
    bool zero = false;
    if (image.isNull()) {
        // Spares of other sizes give way before fresh memory is taken.
        shedSpares(maxLiveBytes - m_live - bytes);
        zero = size_t(bytes) >= hugePageBytes;
        image = zero ? mappedImage(size, format, bytes) : QImage(size, format);
    }
    if (image.isNull())
        return std::nullopt;
    if (start == Start::transparent && !zero)
        std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
    m_live += bytes;
    return Raster(this, std::move(image), bytes);
}

std::optional<RasterPool::Raster> RasterPool::adopt(QImage image)
{
    const qint64 bytes = image.sizeInBytes();
    if (image.isNull() || !admit(bytes))
        return std::nullopt;
    m_live += bytes;
    return Raster(this, std::move(image), bytes);
}

}  // namespace verrin::svg
