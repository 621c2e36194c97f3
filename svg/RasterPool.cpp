#include "svg/RasterPool.h"

#include <cstring>
#include <utility>

namespace verrin::svg {

RasterPool::Raster::Raster(Raster&& other) noexcept
    : image(std::move(other.image)), m_pool(std::exchange(other.m_pool, nullptr)), m_bytes(std::exchange(other.m_bytes, 0))
{
}

RasterPool::Raster& RasterPool::Raster::operator=(Raster&& other) noexcept
{
    if (this != &other) {
        if (m_pool)
            m_pool->m_live -= m_bytes;
        image = std::move(other.image);
        m_pool = std::exchange(other.m_pool, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

RasterPool::Raster::~Raster()
{
    if (m_pool)
        m_pool->m_live -= m_bytes;
}

bool RasterPool::admit(qint64 bytes)
{
    if (!m_budget->charge(bytes / bytesPerUnit))
        return false;
    return bytes <= maxLiveBytes - m_live;
}

std::optional<RasterPool::Raster> RasterPool::make(QSize size, QImage::Format format)
{
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    const qint64 depth = QImage::toPixelFormat(format).bitsPerPixel() / 8;
    const qint64 bytes = qint64(size.width()) * size.height() * depth;
    if (!admit(bytes))
        return std::nullopt;
    QImage image(size, format);
    if (image.isNull())
        return std::nullopt;
    // Zero bytes are transparent in every format; QImage::fill converts
    // pixel by pixel for the float formats.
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
