#include "markdown/NodeBuffers.h"

#include <algorithm>
#include <new>

namespace verrin {

namespace {

// Each buffer after the first is this much larger than the one before, as
// the standard monotonic resource grows its own.
constexpr std::size_t bufferGrowthPercent = 150;

}  // namespace

void* NodeBuffers::placeInNewBuffer(std::size_t size, std::size_t alignment)
{
    // Room for the worst alignment of the start, beyond the usual one of new.
    const std::size_t needed = size + std::max(alignment, alignof(std::max_align_t));
    if (needed < size)
        throw std::bad_alloc();
    const std::size_t bufferSize = std::max(m_nextSize, needed);
    m_buffers.push_back(std::make_unique_for_overwrite<std::byte[]>(bufferSize));
    m_free = reinterpret_cast<std::uintptr_t>(m_buffers.back().get());
    m_end = m_free + bufferSize;
    m_nextSize = bufferSize / 100 * bufferGrowthPercent;
    return place(size, alignment);
}

}  // namespace verrin
