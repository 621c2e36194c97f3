#pragma once

// The memory a document arena places its nodes and sequences in: large
// buffers filled one after another, from which nothing is freed before they
// all go together. It does what std::pmr::monotonic_buffer_resource does,
// with the common case inline: a page places a node or a sequence for almost
// every piece of its text, and the standard resource takes each through two
// calls and std::align.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

namespace verrin {

class NodeBuffers final : public std::pmr::memory_resource {
public:
    // `firstSize` bytes are taken for the first buffer, when it is first needed.
    explicit NodeBuffers(std::size_t firstSize) : m_nextSize(firstSize) {}
    NodeBuffers(const NodeBuffers&) = delete;
    NodeBuffers& operator=(const NodeBuffers&) = delete;

    // Room for `size` bytes (at least one) aligned to `alignment` (a power of two).
    void* place(std::size_t size, std::size_t alignment)
    {
        const std::uintptr_t start = (m_free + alignment - 1) & ~std::uintptr_t(alignment - 1);
        if (start <= m_end && size <= m_end - start) {
            m_free = start + size;
            return reinterpret_cast<void*>(start);
        }
        return placeInNewBuffer(size, alignment);
    }

private:
    std::vector<std::unique_ptr<std::byte[]>> m_buffers;
    std::uintptr_t m_free = 0;  // the first free byte of the last buffer
    std::uintptr_t m_end = 0;   // just past the last buffer
    std::size_t m_nextSize;

    void* placeInNewBuffer(std::size_t size, std::size_t alignment);

    // A request for no bytes still gets a place of its own, as the standard asks.
    void* do_allocate(std::size_t size, std::size_t alignment) override
    {
        return place(std::max<std::size_t>(size, 1), alignment);
    }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace verrin
