#pragma once

// The store of one parse: every node of a document together in a few large
// buffers, and every string of its nodes in a few large UTF-16 texts that the
// strings share, so that making a node allocates nothing of its own and
// releasing a document frees a few buffers instead of walking its tree.
//
// One thread fills an arena while it parses; from the moment a node of it is
// handed on, nothing in it changes. Its nodes are never destroyed one by one:
// the arena frees their memory with its buffers, so a node's strings and
// sequences there hold nothing outside the arena. Each string keeps no owner
// of the text it lies in (the arena keeps one per text); a copy of it does, so
// a string copied out of a node outlives the arena safely. Each child borrows
// from the arena; nodes of other stores that a node holds are kept alive by
// the arena.

#include "markdown/MarkdownDocument.h"
#include "markdown/NodeBuffers.h"

#include <QString>

#include <cstring>

#include <memory>
#include <memory_resource>
#include <type_traits>
#include <variant>
#include <vector>

namespace verrin {

template <class Case, class Value> struct IsCaseOf : std::false_type {};
template <class Case, class... Cases>
struct IsCaseOf<Case, std::variant<Cases...>> : std::disjunction<std::is_same<Case, Cases>...> {};

class DocumentArena final : public NodeStore {
public:
    struct Releaser {
        void operator()(DocumentArena* arena) const { arena->release(); }
    };
    // An arena with its first owner. `pageSize` (in UTF-16 units) sizes its first buffers.
    using Pointer = std::unique_ptr<DocumentArena, Releaser>;
    static Pointer make(qsizetype pageSize);

    // Where sequences meant for the arena's nodes are allocated.
    std::pmr::memory_resource* resource() { return &m_nodes; }

    // A node whose data lives in the arena, from `data`, one of the cases of
    // Inline or Block (which may use any store and allocator: what lies outside
    // the arena is moved or copied in). The handle borrows: the arena must
    // outlive it, so it only goes into other nodes of the arena or is copied.
    template <class Case> requires IsCaseOf<Case, Inline::Value>::value Inline node(Case data);
    template <class Case> requires IsCaseOf<Case, Block::Value>::value Block node(Case data);
    // A text node, the most common node by far, made straight from its text.
    Inline textNode(QStringView text);
    // A string in the arena's text that shares it like a copy of a node's
    // string, for a node still being made: taking it into a node costs no copy.
    QString text(QStringView text);

private:
    explicit DocumentArena(qsizetype pageSize);
    ~DocumentArena() override = default;

    NodeBuffers m_nodes;
    std::vector<QString> m_texts;  // holds one owner of each text
    std::vector<QTypedArrayData<char16_t>*> m_textHeaders;
    char16_t* m_textFree = nullptr;
    qsizetype m_textLeft = 0;
    qsizetype m_textSize;
    std::vector<StoreReference> m_retained;  // owners of other stores that nodes here refer to

    QString borrowedText(QStringView text);
    // Makes a new text current, with room for `needed` units at least.
    void startText(qsizetype needed);
    bool holdsText(QString& string);

    // Turns the parts of a node just placed in the arena into parts of it.
    void take(QString& string);
    void take(std::optional<QString>& string);
    // Most children are the arena's own nodes, which borrow already, or nodes
    // of no store: the owner test stays inline in the loops over children.
    void take(StoreReference& store)
    {
        if (store.owns())
            retain(store);
    }
    void retain(StoreReference& store);
    void take(Inlines& inlines);
    void take(Blocks& blocks);
    void take(std::pmr::vector<ListItem>& items);
    void take(Table::Row& row);
    void take(Table& table);
    template <class Sequence> void rehome(Sequence& sequence);
    template <class Sequence> [[gnu::noinline]] void moveHere(Sequence& sequence);
    template <class Case> void takeParts(Case& data);
    template <class Case> const Case* place(Case&& data);
};

// Text nodes and their strings are made for almost every piece of a page's
// text: both stay inline, and only starting a new text is called.
inline Inline DocumentArena::textNode(QStringView text)
{
    auto* placed = new (m_nodes.place(sizeof(Inline::Text), alignof(Inline::Text))) Inline::Text{borrowedText(text)};
    return Inline(Inline::Kind::text, placed, StoreReference::borrowed(this));
}

// A string in the current text, followed by the NUL that Qt keeps after the
// text of every string it owns, holding no owner.
inline QString DocumentArena::borrowedText(QStringView text)
{
    if (text.isEmpty())
        return QString();
    const qsizetype needed = text.size() + 1;
    if (needed > m_textLeft)
        startText(needed);
    char16_t* start = m_textFree;
    std::memcpy(start, text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
    start[text.size()] = u'\0';
    m_textFree += needed;
    m_textLeft -= needed;
    return QString(QString::DataPointer(m_textHeaders.back(), start, text.size()));
}

template <class Case> const Case* DocumentArena::place(Case&& data)
{
    auto* placed = new (m_nodes.place(sizeof(Case), alignof(Case))) Case(std::move(data));
    takeParts(*placed);
    return placed;
}

template <class Case> requires IsCaseOf<Case, Inline::Value>::value Inline DocumentArena::node(Case data)
{
    if constexpr (std::is_same_v<Case, Inline::SoftBreak>)
        return Inline::softBreak();
    else if constexpr (std::is_same_v<Case, Inline::LineBreak>)
        return Inline::lineBreak();
    else
        return Inline(Inline::kindOf<Case>, place(std::move(data)), StoreReference::borrowed(this));
}

template <class Case> requires IsCaseOf<Case, Block::Value>::value Block DocumentArena::node(Case data)
{
    if constexpr (std::is_same_v<Case, Block::ThematicBreak>)
        return Block::thematicBreak();
    else
        return Block(Block::kindOf<Case>, place(std::move(data)), StoreReference::borrowed(this));
}

}  // namespace verrin
