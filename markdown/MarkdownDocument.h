#pragma once

// The parsed form of a Markdown page: blocks holding inlines, to any depth.
// Every node is an immutable value whose data lives in a shared store, so
// copies are cheap: the parser puts all nodes of a page in one arena
// (DocumentArena), a node made by hand gets a store of its own. A node copied
// out of a document keeps its whole arena alive. Equality, hashing and plain
// text walk the tree with explicit stacks, and stores are destroyed in a loop:
// a hostile page nested 100,000 levels deep must not overflow the call stack.
//
// A node handle holds its case and the data of that case alone, so that a
// text node's data takes the size of its string, not that of the largest case.
//
// The sequences are std::pmr vectors so that the arena can hold them too;
// ones made anywhere else use the ordinary heap, and a copy always does.

#include "markdown/NodeStore.h"

#include <QMap>
#include <QString>

#include <cstddef>
#include <memory_resource>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace verrin {

namespace NodeCases {

// The position of `Case` among the cases of the variant `Value`.
template <class Case, class... Cases> constexpr std::size_t indexOf(const std::variant<Cases...>*)
{
    constexpr bool matches[] = {std::is_same_v<Case, Cases>...};
    for (std::size_t i = 0; i < sizeof...(Cases); ++i)
        if (matches[i])
            return i;
    return sizeof...(Cases);
}

// Calls `visitor` with the data at `data`, which is of the case at `index` of `Value`.
template <class Value, std::size_t I = 0, class Visitor>
decltype(auto) visit(std::size_t index, const void* data, Visitor& visitor)
{
    if constexpr (I + 1 < std::variant_size_v<Value>) {
        if (index != I)
            return visit<Value, I + 1>(index, data, visitor);
    }
    return visitor(*static_cast<const std::variant_alternative_t<I, Value>*>(data));
}

}  // namespace NodeCases

// What Inline and Block share: a pointer to the data of the node's case,
// and the store that keeps it alive, which also holds the case as its tag:
// a document holds millions of handles, and two words each are enough.
// `Node` names its cases as `Value`, a std::variant.
template <class Node> class NodeHandle {
public:
    auto kind() const { return typename Node::Kind(caseIndex()); }
    template <class T> const T* as() const
    {
        using Value = typename Node::Value;
        constexpr std::size_t index = NodeCases::indexOf<T>((const Value*)nullptr);
        static_assert(index < std::variant_size_v<Value>, "not a case of this node");
        return caseIndex() == index ? static_cast<const T*>(m_data) : nullptr;
    }
    // Calls `visitor` with the node's data, as std::visit would with a Value.
    template <class Visitor> decltype(auto) visit(Visitor&& visitor) const
    {
        return NodeCases::visit<typename Node::Value>(caseIndex(), m_data, visitor);
    }
    // Whether both handles show the same data (equal nodes may also lie apart).
    bool sharesData(const NodeHandle& other) const { return m_data == other.m_data; }

protected:
    NodeHandle(std::size_t index, const void* data, StoreReference store)
        : m_data(data), m_store(std::move(store).tagged(index))
    {
        static_assert(std::variant_size_v<typename Node::Value> <= StoreReference::tagLimit);
    }
    NodeHandle(std::size_t index, std::pair<const void*, StoreReference> data)
        : NodeHandle(index, data.first, std::move(data.second))
    {
    }
    std::size_t caseIndex() const { return m_store.tag(); }

    const void* m_data = nullptr;  // of the case at caseIndex() in Node::Value
    StoreReference m_store;
};

class Inline;
class Block;
class DocumentArena;
using Inlines = std::pmr::vector<Inline>;
using Blocks = std::pmr::vector<Block>;

// A span of a block.
class Inline : public NodeHandle<Inline> {
public:
    struct Text { QString text; };
    struct SoftBreak {};
    struct LineBreak {};
    struct Code { QString code; };
    struct Emphasis { Inlines children; };
    struct Strong { Inlines children; };
    struct Strikethrough { Inlines children; };
    struct Link {
        QString destination;
        std::optional<QString> title;
        Inlines children;
    };
    struct Image {
        QString source;
        std::optional<QString> title;
        QString alt;  // the picture's description as plain text
    };
    struct Math {
        QString tex;  // the TeX source without its delimiters
        bool display = false;
    };

    // The cases, in declaration order: what a node is made from. `Kind`
    // names them in the same order.
    using Value = std::variant<Text, SoftBreak, LineBreak, Code, Emphasis, Strong, Strikethrough, Link, Image,
                               Math>;
    enum class Kind { text, softBreak, lineBreak, code, emphasis, strong, strikethrough, link, image, math };
    template <class Case> static constexpr Kind kindOf = Kind(NodeCases::indexOf<Case>((const Value*)nullptr));

    // A node in a store of its own.
    Inline(Value value);

    static Inline text(QString text) { return Inline(Text{std::move(text)}); }
    static Inline softBreak();
    static Inline lineBreak();

    // The text a reader sees, without markup.
    static QString plainText(const Inlines& inlines);

    bool operator==(const Inline& other) const;
    std::size_t hash() const;

private:
    friend class DocumentArena;
    Inline(Kind kind, const void* data, StoreReference store) : NodeHandle(std::size_t(kind), data, std::move(store)) {}
};

static_assert(sizeof(Inline) == 2 * sizeof(void*));

// How a list is marked.
struct ListKind {
    struct Bullet {
        bool operator==(const Bullet&) const = default;
    };
    struct Ordered {
        long long start = 1;
        QChar delimiter = u'.';
        bool operator==(const Ordered&) const = default;
    };
    std::variant<Bullet, Ordered> value = Bullet{};

    static ListKind bullet() { return {}; }
    static ListKind ordered(long long start, QChar delimiter) { return {Ordered{start, delimiter}}; }
    bool isOrdered() const { return std::holds_alternative<Ordered>(value); }
    bool operator==(const ListKind&) const = default;
    std::size_t hash() const;
};

struct ListItem {
    Blocks blocks;
    std::optional<bool> checked;  // absent for an item that is no task item

    bool operator==(const ListItem& other) const;
    std::size_t hash() const;
};

struct Table {
    enum class Alignment { natural, left, center, right };
    using Cell = Inlines;
    using Row = std::pmr::vector<Cell>;

    // The parser keeps all three the same length: the column count.
    std::pmr::vector<Alignment> alignments;
    Row header;
    std::pmr::vector<Row> rows;

    bool operator==(const Table& other) const;
    std::size_t hash() const;
};

// A block of a document.
class Block : public NodeHandle<Block> {
public:
    struct Heading {
        long long level = 1;
        Inlines inlines;
    };
    struct Paragraph { Inlines inlines; };
    struct BlockQuote { Blocks blocks; };
    struct List {
        ListKind kind;
        bool tight = false;
        std::pmr::vector<ListItem> items;
    };
    struct CodeBlock {
        std::optional<QString> language;
        QString code;  // its lines as written, each ending in a line feed
    };
    struct ThematicBreak {};

    // The cases, in declaration order, and their names.
    using Value = std::variant<Heading, Paragraph, BlockQuote, List, CodeBlock, ThematicBreak, Table>;
    enum class Kind { heading, paragraph, blockQuote, list, codeBlock, thematicBreak, table };
    template <class Case> static constexpr Kind kindOf = Kind(NodeCases::indexOf<Case>((const Value*)nullptr));

    // A node in a store of its own.
    Block(Value value);

    static Block thematicBreak();

    bool operator==(const Block& other) const;
    std::size_t hash() const;

private:
    friend class DocumentArena;
    Block(Kind kind, const void* data, StoreReference store) : NodeHandle(std::size_t(kind), data, std::move(store)) {}
};

// The plain text of blocks: one line per paragraph, heading, code block or
// table row; list marks, numbers and task states left out.
QString blocksPlainText(const Blocks& blocks);

struct MarkdownDocument {
    Blocks blocks;
    QMap<QString, QString> frontMatter;  // nested keys joined by "."

    // The front matter's "title", else the first top-level level-1 heading's
    // plain text trimmed of spaces and tabs; absent when there is neither.
    std::optional<QString> title() const;

    // The anchor slug of a heading's plain text; not unique by itself.
    static QString headingSlug(const QString& text);

    bool operator==(const MarkdownDocument& other) const;
    std::size_t hash() const;
};

}  // namespace verrin

template <> struct std::hash<verrin::Inline> {
    std::size_t operator()(const verrin::Inline& value) const { return value.hash(); }
};
template <> struct std::hash<verrin::Block> {
    std::size_t operator()(const verrin::Block& value) const { return value.hash(); }
};
template <> struct std::hash<verrin::MarkdownDocument> {
    std::size_t operator()(const verrin::MarkdownDocument& value) const { return value.hash(); }
};
