#include "markdown/DocumentArena.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace verrin {

namespace {

// UTF-16 units of one shared text: large enough that a page needs a few, small
// enough that a string copied out of a document keeps little else alive.
constexpr qsizetype maxTextSize = 1 << 16;
constexpr qsizetype minTextSize = 1 << 10;

// Bytes of node data a page makes per UTF-16 unit of its text, with room to
// spare (a page of varied Markdown makes about 15): the arena's first buffer
// is sized from it, so that most pages need one buffer. Its pages that stay
// untouched cost no memory.
constexpr std::size_t nodeBytesPerUnit = 20;
constexpr std::size_t minNodeBuffer = 1 << 12;

}  // namespace

DocumentArena::Pointer DocumentArena::make(qsizetype pageSize)
{
    return Pointer(new DocumentArena(pageSize));
}

DocumentArena::DocumentArena(qsizetype pageSize)
    : m_nodes(std::max(minNodeBuffer, std::size_t(pageSize) * nodeBytesPerUnit))
    , m_textSize(std::clamp(pageSize, minTextSize, maxTextSize))
{
}

QString DocumentArena::text(QStringView text)
{
    QString shared = borrowedText(text);
    shared.data_ptr().ref();
    return shared;
}

void DocumentArena::startText(qsizetype needed)
{
    QString next(std::max(needed, m_textSize), Qt::Uninitialized);
    m_textFree = next.data_ptr().data();
    m_textLeft = next.size();
    m_textHeaders.push_back(next.data_ptr().d_ptr());
    m_texts.push_back(std::move(next));
}

bool DocumentArena::holdsText(QString& string)
{
    const auto* header = string.data_ptr().d_ptr();
    return header && std::find(m_textHeaders.rbegin(), m_textHeaders.rend(), header) != m_textHeaders.rend();
}

// ---- Taking a node's parts into the arena ---------------------------------------------

void DocumentArena::take(QString& string)
{
    if (string.isEmpty())
        string = QString();
    else if (holdsText(string))
        string.data_ptr().deref();  // the arena's own owner keeps it
    else
        string = borrowedText(string);
}

void DocumentArena::take(std::optional<QString>& string)
{
    if (string)
        take(*string);
}

void DocumentArena::retain(StoreReference& store)
{
    StoreReference owner = store.lend();
    // An owner of this arena itself goes here; another store's stays as long as the arena.
    if (owner.store() != this)
        m_retained.push_back(std::move(owner));
}

// A sequence that lives elsewhere is moved into the arena's buffers. Its
// elements are constructed with the arena's allocator, so nested sequences
// come along. The parser's sequences are the arena's already: that test
// stays inline where sequences are taken.
template <class Sequence> void DocumentArena::rehome(Sequence& sequence)
{
    if (sequence.get_allocator().resource() != &m_nodes)
        moveHere(sequence);
}

template <class Sequence> void DocumentArena::moveHere(Sequence& sequence)
{
    Sequence elsewhere(std::move(sequence));
    std::destroy_at(&sequence);
    new (&sequence) Sequence(std::make_move_iterator(elsewhere.begin()), std::make_move_iterator(elsewhere.end()),
                             typename Sequence::allocator_type(&m_nodes));
}

void DocumentArena::take(Inlines& inlines)
{
    rehome(inlines);
    for (Inline& node : inlines)
        take(node.m_store);
}

void DocumentArena::take(Blocks& blocks)
{
    rehome(blocks);
    for (Block& node : blocks)
        take(node.m_store);
}

void DocumentArena::take(std::pmr::vector<ListItem>& items)
{
    rehome(items);
    for (ListItem& item : items)
        take(item.blocks);
}

void DocumentArena::take(Table::Row& row)
{
    rehome(row);
    for (Table::Cell& cell : row)
        take(cell);
}

void DocumentArena::take(Table& table)
{
    rehome(table.alignments);
    take(table.header);
    rehome(table.rows);
    for (Table::Row& row : table.rows)
        take(row);
}

template <class Case> void DocumentArena::takeParts(Case& x)
{
    if constexpr (std::is_same_v<Case, Inline::Text>) {
        take(x.text);
    } else if constexpr (std::is_same_v<Case, Inline::Code>) {
        take(x.code);
    } else if constexpr (std::is_same_v<Case, Inline::Emphasis> || std::is_same_v<Case, Inline::Strong>
                         || std::is_same_v<Case, Inline::Strikethrough>) {
        take(x.children);
    } else if constexpr (std::is_same_v<Case, Inline::Link>) {
        take(x.destination);
        take(x.title);
        take(x.children);
    } else if constexpr (std::is_same_v<Case, Inline::Image>) {
        take(x.source);
        take(x.title);
        take(x.alt);
    } else if constexpr (std::is_same_v<Case, Inline::Math>) {
        take(x.tex);
    } else if constexpr (std::is_same_v<Case, Block::Heading> || std::is_same_v<Case, Block::Paragraph>) {
        take(x.inlines);
    } else if constexpr (std::is_same_v<Case, Block::BlockQuote>) {
        take(x.blocks);
    } else if constexpr (std::is_same_v<Case, Block::List>) {
        take(x.items);
    } else if constexpr (std::is_same_v<Case, Block::CodeBlock>) {
        take(x.language);
        take(x.code);
    } else if constexpr (std::is_same_v<Case, Table>) {
        take(x);
    }
}

// Every case with data, for node().
template void DocumentArena::takeParts(Inline::Text&);
template void DocumentArena::takeParts(Inline::Code&);
template void DocumentArena::takeParts(Inline::Emphasis&);
template void DocumentArena::takeParts(Inline::Strong&);
template void DocumentArena::takeParts(Inline::Strikethrough&);
template void DocumentArena::takeParts(Inline::Link&);
template void DocumentArena::takeParts(Inline::Image&);
template void DocumentArena::takeParts(Inline::Math&);
template void DocumentArena::takeParts(Block::Heading&);
template void DocumentArena::takeParts(Block::Paragraph&);
template void DocumentArena::takeParts(Block::BlockQuote&);
template void DocumentArena::takeParts(Block::List&);
template void DocumentArena::takeParts(Block::CodeBlock&);
template void DocumentArena::takeParts(Table&);

}  // namespace verrin
