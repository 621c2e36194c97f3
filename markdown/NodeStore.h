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

// Stores are aligned so that a reference to one has room for a small tag
// in the low bits of its address (see StoreReference).
class alignas(32) NodeStore {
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
//
// It also carries a tag below `tagLimit` for its holder, which copies keep:
// a node handle keeps its case there, so that a handle takes two words.
class StoreReference {
public:
    static constexpr std::uintptr_t tagLimit = alignof(NodeStore) / 2;

    StoreReference() noexcept = default;
    // Takes over an owner that the caller holds.
    static StoreReference owning(const NodeStore* store) noexcept { return StoreReference(bits(store)); }
    static StoreReference borrowed(const NodeStore* store) noexcept
    {
        return StoreReference(bits(store) | borrowedBit);
    }
    // This reference with `tag` in place of its own.
    StoreReference tagged(std::uintptr_t tag) && noexcept
    {
        return StoreReference((std::exchange(m_bits, 0) & ~tagMask) | ((tag << 1) & tagMask));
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

    const NodeStore* store() const noexcept { return reinterpret_cast<const NodeStore*>(m_bits & ~lowBits); }
    bool owns() const noexcept { return store() && !(m_bits & borrowedBit); }
    std::uintptr_t tag() const noexcept { return (m_bits & tagMask) >> 1; }

    // Borrows from here on; returns the owner it held, if any.
    StoreReference lend() noexcept
    {
        if (!owns())
            return {};
        StoreReference owner(m_bits & ~lowBits);
        m_bits |= borrowedBit;
        return owner;
    }

private:
    static constexpr std::uintptr_t borrowedBit = 1;
    static constexpr std::uintptr_t lowBits = alignof(NodeStore) - 1;
    static constexpr std::uintptr_t tagMask = lowBits & ~borrowedBit;
    std::uintptr_t m_bits = 0;

    explicit StoreReference(std::uintptr_t bits) noexcept : m_bits(bits) {}
    static std::uintptr_t bits(const NodeStore* store) noexcept { return reinterpret_cast<std::uintptr_t>(store); }
};

}  // namespace verrin
