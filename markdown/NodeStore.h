#pragma once

// What keeps the data of document nodes alive: a document's arena, which
// holds every node of one parse, or a box holding one node made by hand.
// Stores count their owners atomically, since documents are copied and
// dropped on several threads; what a store holds never changes once a node
// of it is handed out.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace verrin {

class NodeStore {
public:
    NodeStore(const NodeStore&) = delete;
    NodeStore& operator=(const NodeStore&) = delete;

    void retain() const noexcept { m_owners.fetch_add(1, std::memory_order_relaxed); }

    // Drops one owner; the last one destroys the store. Stores whose last
    // owner goes with it are destroyed after it in one loop per thread, not
    // inside it, so a chain of 100,000 stores never nests calls.
    void release() const noexcept;

protected:
    NodeStore() = default;
    virtual ~NodeStore() = default;

private:
    mutable std::atomic<std::size_t> m_owners{1};
};

// A node handle's link to the store of its data. It holds one of the store's
// owners, except inside an arena's own tree: there a node's children borrow,
// because the arena outlives its tree and owners there would keep it alive
// for ever. A copy always owns. No store at all marks data that lives as long
// as the program.
class StoreReference {
public:
    StoreReference() noexcept = default;
    // Takes over an owner that the caller holds.
    static StoreReference owning(const NodeStore* store) noexcept { return StoreReference(bits(store)); }
    static StoreReference borrowed(const NodeStore* store) noexcept
    {
        return StoreReference(bits(store) | borrowedBit);
    }

    StoreReference(const StoreReference& other) noexcept : m_bits(other.m_bits & ~borrowedBit)
    {
        if (const NodeStore* store = this->store())
            store->retain();
    }
    StoreReference(StoreReference&& other) noexcept : m_bits(std::exchange(other.m_bits, 0)) {}
    StoreReference& operator=(const StoreReference& other) noexcept
    {
        StoreReference copy(other);
        std::swap(m_bits, copy.m_bits);
        return *this;
    }
    StoreReference& operator=(StoreReference&& other) noexcept
    {
        StoreReference taken(std::move(other));
        std::swap(m_bits, taken.m_bits);
        return *this;
    }
    ~StoreReference()
    {
        if (owns())
            store()->release();
    }

    const NodeStore* store() const noexcept { return reinterpret_cast<const NodeStore*>(m_bits & ~borrowedBit); }
    bool owns() const noexcept { return m_bits != 0 && !(m_bits & borrowedBit); }

    // Borrows from here on; returns the owner it held, if any.
    StoreReference lend() noexcept
    {
        if (!owns())
            return {};
        StoreReference owner(m_bits);
        m_bits |= borrowedBit;
        return owner;
    }

private:
    static constexpr std::uintptr_t borrowedBit = 1;
    std::uintptr_t m_bits = 0;

    explicit StoreReference(std::uintptr_t bits) noexcept : m_bits(bits) {}
    static std::uintptr_t bits(const NodeStore* store) noexcept { return reinterpret_cast<std::uintptr_t>(store); }
};

}  // namespace verrin
