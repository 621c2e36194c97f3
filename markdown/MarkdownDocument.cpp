/*
 * Builds the nodes of a Markdown tree that are made by hand, and compares, hashes and flattens
 * such trees to text. A node's constructor moves its data into a heap box, while cases without
 * data point at one shared constant. Equality and hashing keep worklists of child sequences still
 * to visit, so nesting depth costs heap memory instead of call stack. The two must stay in step: a
 * field that equality ignores must not enter the hash, or equal nodes would hash apart. Text
 * extraction uses a stack of positions instead, because there the reading order matters. The
 * document's title, heading slugs and front matter comparison build on these parts.
 */
#include "markdown/MarkdownDocument.h"

#include "base/UnicodeText.h"

#include <QHashFunctions>

#include <algorithm>
#include <utility>

namespace verrin {

namespace {

// ---- Stores ------------------------------------------------------------------------

// The store of one node made by hand.
template <class Case> class NodeBox final : public NodeStore {
public:
    explicit NodeBox(Case&& data) : data(std::move(data)) {}
    // Handles point straight at this member, so it must neither move nor change while a handle
    // refers to it.
    const Case data;
};

// Cases without data share one value each that lives as long as the program.
template <class Case> const Case noData{};

// The data of a case and its store: a box of its own.
template <class Case> std::pair<const void*, StoreReference> boxed(Case&& data)
{
    if constexpr (std::is_empty_v<Case>) {
        // No allocation and an empty store reference: the constant is never freed. Two such nodes
        // of one case also hold the same pointer, so sharesData() is true for them.
        return {&noData<Case>, {}};
    } else {
        // The returned pointer leads into the box, so it stays valid only as long as the store
        // reference returned with it; the two must travel together.
        const auto* box = new NodeBox<Case>(std::move(data));
        return {&box->data, StoreReference::owning(box)};
    }
}

// Moves the active case out of the variant into its box. This empties the case's strings and
// vectors but leaves the variant's index alone, so the constructors can pass value.index() beside
// this call whatever order the arguments are evaluated in.
template <class Value> std::pair<const void*, StoreReference> boxedCase(Value&& value)
{
    return std::visit([](auto& data) { return boxed(std::move(data)); }, value);
}

// ---- Structural equality -----------------------------------------------------------

bool equalOptional(const std::optional<QString>& a, const std::optional<QString>& b)
{
    // Absent and empty are different values: a link without a title does not equal one whose title
    // is "".
    if (a.has_value() != b.has_value())
        return false;
    return !a || unicodeEqual(*a, *b);
}

// Compares two trees by a worklist of sequence pairs that still have to match. An object serves
// one comparison: after a mismatch the remaining pairs stay queued, so a second call would go on
// with them.
class TreeComparison {
public:
    bool equal(const Inlines& a, const Inlines& b)
    {
        return push(a, b) && run();
    }
    bool equal(const Blocks& a, const Blocks& b)
    {
        return push(a, b) && run();
    }

private:
    // Borrowed pointers into both trees, which must outlive the comparison. The two sequences of a
    // queued pair have the same, nonzero length.
    std::vector<std::pair<const Inlines*, const Inlines*>> m_inlines;
    std::vector<std::pair<const Blocks*, const Blocks*>> m_blocks;

    // True means only "no difference so far": the lengths agree and the elements are left to
    // run(). The length check here lets run() index both sequences with one counter.
    bool push(const Inlines& a, const Inlines& b)
    {
        if (a.size() != b.size())
            return false;
        if (!a.empty())
            m_inlines.emplace_back(&a, &b);
        return true;
    }
    bool push(const Blocks& a, const Blocks& b)
    {
        if (a.size() != b.size())
            return false;
        if (!a.empty())
            m_blocks.emplace_back(&a, &b);
        return true;
    }

    bool run()
    {
        // The order of the pairs does not affect the result, since all must match; the first
        // mismatch ends the walk.
        while (!m_inlines.empty() || !m_blocks.empty()) {
            if (!m_inlines.empty()) {
                // The pair is copied out before the pop: shallow() may push onto this same vector,
                // which would invalidate a reference into it.
                auto [a, b] = m_inlines.back();
                m_inlines.pop_back();
                for (size_t i = 0; i < a->size(); ++i)
                    if (!shallow((*a)[i], (*b)[i]))
                        return false;
            } else {
                auto [a, b] = m_blocks.back();
                m_blocks.pop_back();
                for (size_t i = 0; i < a->size(); ++i)
                    if (!shallow((*a)[i], (*b)[i]))
                        return false;
            }
        }
        return true;
    }

    // Compares a node's own data and queues its children.
    bool shallow(const Inline& a, const Inline& b)
    {
        if (a.kind() != b.kind())
            return false;
        // Handles copied from one node meet here, and their whole subtree is skipped. Comparing a
        // document with its own copy thus ends at the top-level blocks. Different pointers prove
        // nothing, so the contents are then compared.
        if (a.sharesData(b))
            return true;
        return a.visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                // Never null, because the kinds were found equal above.
                const T& y = *b.as<T>();
                // Strings are compared at once and children only queued, so a link with another
                // destination fails before its children are looked at. The last branch takes the
                // two breaks, which have nothing beyond their kind.
                if constexpr (std::is_same_v<T, Inline::Text>)
                    return unicodeEqual(x.text, y.text);
                else if constexpr (std::is_same_v<T, Inline::Code>)
                    return unicodeEqual(x.code, y.code);
                else if constexpr (std::is_same_v<T, Inline::Emphasis> || std::is_same_v<T, Inline::Strong>
                                   || std::is_same_v<T, Inline::Strikethrough>)
                    return push(x.children, y.children);
                else if constexpr (std::is_same_v<T, Inline::Link>)
                    return unicodeEqual(x.destination, y.destination) && equalOptional(x.title, y.title)
                        && push(x.children, y.children);
                else if constexpr (std::is_same_v<T, Inline::Image>)
                    return unicodeEqual(x.source, y.source) && equalOptional(x.title, y.title)
                        && unicodeEqual(x.alt, y.alt);
                else if constexpr (std::is_same_v<T, Inline::Math>)
                    return x.display == y.display && unicodeEqual(x.tex, y.tex);
                else
                    return true;
            });
    }

    bool shallow(const Block& a, const Block& b)
    {
        if (a.kind() != b.kind())
            return false;
        if (a.sharesData(b))
            return true;
        return a.visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                const T& y = *b.as<T>();
                // The same scheme for blocks: own fields first, then child sequences queued. Only
                // a thematic break reaches the last branch, where equal kinds are enough.
                if constexpr (std::is_same_v<T, Block::Heading>)
                    return x.level == y.level && push(x.inlines, y.inlines);
                else if constexpr (std::is_same_v<T, Block::Paragraph>)
                    return push(x.inlines, y.inlines);
                else if constexpr (std::is_same_v<T, Block::BlockQuote>)
                    return push(x.blocks, y.blocks);
                else if constexpr (std::is_same_v<T, Block::List>)
                    return x.kind == y.kind && x.tight == y.tight && items(x.items, y.items);
                else if constexpr (std::is_same_v<T, Block::CodeBlock>)
                    return equalOptional(x.language, y.language) && unicodeEqual(x.code, y.code);
                else if constexpr (std::is_same_v<T, Table>)
                    return table(x, y);
                else
                    return true;
            });
    }

    bool items(const std::pmr::vector<ListItem>& a, const std::pmr::vector<ListItem>& b)
    {
        if (a.size() != b.size())
            return false;
        // The task state has three values: an item that is no task item differs from an unchecked
        // one.
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].checked != b[i].checked || !push(a[i].blocks, b[i].blocks))
                return false;
        return true;
    }

    bool row(const Table::Row& a, const Table::Row& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!push(a[i], b[i]))
                return false;
        return true;
    }

    bool table(const Table& a, const Table& b)
    {
        // The row counts must agree before the loop below indexes both tables with one counter.
        // Rows may differ in length, which row() finds by itself.
        if (a.alignments != b.alignments || !row(a.header, b.header) || a.rows.size() != b.rows.size())
            return false;
        for (size_t i = 0; i < a.rows.size(); ++i)
            if (!row(a.rows[i], b.rows[i]))
                return false;
        return true;
    }
};

// ---- Hashing ----------------------------------------------------------------------

std::size_t mix(std::size_t seed, std::size_t value)
{
    // The order of the arguments matters, so the same values added in another order generally give
    // another hash. Overflow just wraps, as the type is unsigned.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

std::size_t hashOptional(const std::optional<QString>& text)
{
    // The seed 1 keeps a present string apart from an absent one even when its own hash is 0.
    return text ? mix(1, unicodeHash(*text)) : 0;
}

// Hashes a tree in a fixed order, so that equal trees hash alike.
class TreeHash {
public:
    // The hash starts at 0 and is carried along in the object, so each tree needs a fresh
    // TreeHash; a second call would continue from the first result.
    std::size_t of(const Inlines& inlines)
    {
        push(inlines);
        return run();
    }
    std::size_t of(const Blocks& blocks)
    {
        push(blocks);
        return run();
    }

private:
    std::size_t m_hash = 0;
    std::vector<const Inlines*> m_inlines;
    std::vector<const Blocks*> m_blocks;

    void add(std::size_t value) { m_hash = mix(m_hash, value); }
    void push(const Inlines& inlines)
    {
        // The length goes in at once, the elements when run() reaches them. It marks how many
        // nodes belong together: an emphasis holding "a" followed by "b" adds the lengths 2 and 1,
        // an emphasis holding both adds 1 and 2.
        add(inlines.size());
        m_inlines.push_back(&inlines);
    }
    void push(const Blocks& blocks)
    {
        add(blocks.size());
        m_blocks.push_back(&blocks);
    }

    std::size_t run()
    {
        // The sequence queued last is visited first, inlines before blocks. This is not reading
        // order, but it depends on the tree's shape alone, so equal trees feed their values in the
        // same order. Changing it changes the hashes.
        while (!m_inlines.empty() || !m_blocks.empty()) {
            if (!m_inlines.empty()) {
                const Inlines* sequence = m_inlines.back();
                m_inlines.pop_back();
                for (const Inline& node : *sequence)
                    shallow(node);
            } else {
                const Blocks* sequence = m_blocks.back();
                m_blocks.pop_back();
                for (const Block& node : *sequence)
                    shallow(node);
            }
        }
        return m_hash;
    }

    void shallow(const Inline& node)
    {
        // The offset separates the two node families: inline kinds give 0x100 to 0x109, block
        // kinds 0x200 to 0x206. Breaks add nothing else.
        add(std::size_t(node.kind()) + 0x100);
        node.visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, Inline::Text>) {
                    add(unicodeHash(x.text));
                } else if constexpr (std::is_same_v<T, Inline::Code>) {
                    add(unicodeHash(x.code));
                } else if constexpr (std::is_same_v<T, Inline::Emphasis> || std::is_same_v<T, Inline::Strong>
                                     || std::is_same_v<T, Inline::Strikethrough>) {
                    push(x.children);
                } else if constexpr (std::is_same_v<T, Inline::Link>) {
                    add(unicodeHash(x.destination));
                    add(hashOptional(x.title));
                    push(x.children);
                } else if constexpr (std::is_same_v<T, Inline::Image>) {
                    add(unicodeHash(x.source));
                    add(hashOptional(x.title));
                    add(unicodeHash(x.alt));
                } else if constexpr (std::is_same_v<T, Inline::Math>) {
                    add(unicodeHash(x.tex));
                    add(x.display);
                }
            });
    }

    void shallow(const Block& node)
    {
        // A thematic break adds only this value; the other kinds go on with the fields that
        // TreeComparison compares.
        add(std::size_t(node.kind()) + 0x200);
        node.visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, Block::Heading>) {
                    add(std::size_t(x.level));
                    push(x.inlines);
                } else if constexpr (std::is_same_v<T, Block::Paragraph>) {
                    push(x.inlines);
                } else if constexpr (std::is_same_v<T, Block::BlockQuote>) {
                    push(x.blocks);
                } else if constexpr (std::is_same_v<T, Block::List>) {
                    add(x.kind.hash());
                    add(x.tight);
                    add(x.items.size());
                    for (const ListItem& item : x.items) {
                        // Absent gives 0, unchecked 1 and checked 2, so the three states stay
                        // apart as they do in equality.
                        add(item.checked ? 1 + *item.checked : 0);
                        push(item.blocks);
                    }
                } else if constexpr (std::is_same_v<T, Block::CodeBlock>) {
                    add(hashOptional(x.language));
                    add(unicodeHash(x.code));
                } else if constexpr (std::is_same_v<T, Table>) {
                    // Each part of the table is preceded by its count, so that cells cannot shift
                    // between the header and the rows unnoticed.
                    add(x.alignments.size());
                    for (Table::Alignment alignment : x.alignments)
                        add(std::size_t(alignment));
                    row(x.header);
                    add(x.rows.size());
                    for (const Table::Row& cells : x.rows)
                        row(cells);
                }
            });
    }

    void row(const Table::Row& cells)
    {
        add(cells.size());
        for (const Table::Cell& cell : cells)
            push(cell);
    }
};

// ---- Plain text -------------------------------------------------------------------

void appendRow(QString& text, const Table::Row& cells)
{
    // Tabs stand between cells only, and empty cells keep theirs: "a", "" and "c" give "a", two
    // tabs, "c" and a line feed.
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            text += u'\t';
        text += Inline::plainText(cells[i]);
    }
    text += u'\n';
}

// Spaces and tabs that the title loses at both ends: general category Zs and U+0009.
bool isTitleSpace(char32_t scalar)
{
    return scalar == U'\t' || isSpaceSeparator(scalar);
}

QString trimmedTitle(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Works by whole scalars, so one above U+FFFF counts as two units. If the text is all spaces,
    // start reaches end here, the loop below does not run and the result is empty.
    while (start < end && isTitleSpace(scalarAt(text, start)))
        start += scalarAt(text, start) > 0xFFFF ? 2 : 1;
    while (end > start) {
        qsizetype last = end - 1;
        // Steps back onto the high half of a surrogate pair, so that scalarAt() reads the whole
        // scalar. The test against start keeps the look at the unit before it inside the untrimmed
        // part.
        if (text[last].isLowSurrogate() && last > start && text[last - 1].isHighSurrogate())
            --last;
        if (!isTitleSpace(scalarAt(text, last)))
            break;
        end = last;
    }
    return text.sliced(start, end - start);
}

// Front matter entries as canonical text in key order, for comparing maps.
std::vector<std::pair<QString, QString>> canonicalEntries(const QMap<QString, QString>& map)
{
    std::vector<std::pair<QString, QString>> entries;
    entries.reserve(size_t(map.size()));
    for (auto it = map.begin(); it != map.end(); ++it)
        entries.emplace_back(normalizedNFC(it.key()), normalizedNFC(it.value()));
    // Sorted again because normalizing can change how keys compare, so the map's own order may no
    // longer hold. Pairs with the same normalized key are ordered by value.
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

// ---- Inline -----------------------------------------------------------------------

Inline::Inline(Value value) : NodeHandle(value.index(), boxedCase(std::move(value))) {}

// Goes around the boxing constructor: the node points at the shared constant and needs no store.
Inline Inline::softBreak()
{
    return Inline(Kind::softBreak, &noData<SoftBreak>, {});
}

Inline Inline::lineBreak()
{
    return Inline(Kind::lineBreak, &noData<LineBreak>, {});
}

bool Inline::operator==(const Inline& other) const
{
    // Wraps both nodes in sequences of one, the form TreeComparison starts from. That copies only
    // handles, and the temporaries live until the whole expression is done, as its borrowed
    // pointers require.
    return TreeComparison().equal(Inlines{*this}, Inlines{other});
}

std::size_t Inline::hash() const
{
    // Uses the same wrapping as operator==, so a node hashes like a sequence holding just that
    // node.
    return TreeHash().of(Inlines{*this});
}

QString Inline::plainText(const Inlines& inlines)
{
    // Parts are copied in as views: a string that began as a part would share
    // the page's text, and growing it would copy that text's whole buffer.
    QString text;
    // Each entry is a sequence and the index of its next node. Children go on top and are finished
    // before their parent's sequence resumes, which keeps reading order: "a", an emphasis holding
    // "b", then "c" give "abc".
    std::vector<std::pair<const Inlines*, size_t>> stack{{&inlines, 0}};
    while (!stack.empty()) {
        auto& [sequence, index] = stack.back();
        if (index == sequence->size()) {
            stack.pop_back();
            continue;
        }
        // The index must advance before the visit: the visitor may grow the stack, after which the
        // references sequence and index are invalid. The node itself lies in the tree and stays
        // valid.
        const Inline& node = (*sequence)[index++];
        node.visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, Text>)
                    text += QStringView(x.text);
                else if constexpr (std::is_same_v<T, Code>)
                    text += QStringView(x.code);
                else if constexpr (std::is_same_v<T, Math>)
                    text += QStringView(x.tex);
                else if constexpr (std::is_same_v<T, Image>)
                    text += QStringView(x.alt);
                else if constexpr (std::is_same_v<T, SoftBreak> || std::is_same_v<T, LineBreak>)
                    text += u' ';
                else
                    stack.emplace_back(&x.children, 0);
            });
    }
    return text;
}

// ---- Block, list items, tables ----------------------------------------------------

Block::Block(Value value) : NodeHandle(value.index(), boxedCase(std::move(value))) {}

Block Block::thematicBreak()
{
    return Block(Kind::thematicBreak, &noData<ThematicBreak>, {});
}

bool Block::operator==(const Block& other) const
{
    return TreeComparison().equal(Blocks{*this}, Blocks{other});
}

std::size_t Block::hash() const
{
    return TreeHash().of(Blocks{*this});
}

std::size_t ListKind::hash() const
{
    // Start and delimiter both count, so "1." and "1)" are different kinds. A bullet list has no
    // data and gives 0.
    if (const auto* ordered = std::get_if<Ordered>(&value))
        return mix(mix(1, std::size_t(ordered->start)), ordered->delimiter.unicode());
    return 0;
}

bool ListItem::operator==(const ListItem& other) const
{
    return checked == other.checked && TreeComparison().equal(blocks, other.blocks);
}

std::size_t ListItem::hash() const
{
    // The task state is coded as in TreeHash: 0 absent, 1 unchecked, 2 checked.
    return mix(checked ? 1 + *checked : 0, TreeHash().of(blocks));
}

bool Table::operator==(const Table& other) const
{
    // Puts copies of both tables into blocks so that TreeComparison alone defines what equal
    // tables are. The copies cost new rows and cells, though the nodes inside the cells still
    // share their data.
    return Block(*this) == Block(other);
}

std::size_t Table::hash() const
{
    // Goes through a block as operator==() does, so that the two agree.
    return Block(*this).hash();
}

QString blocksPlainText(const Blocks& blocks)
{
    QString text;
    std::vector<std::pair<const Blocks*, size_t>> stack{{&blocks, 0}};
    while (!stack.empty()) {
        auto& [sequence, index] = stack.back();
        if (index == sequence->size()) {
            stack.pop_back();
            continue;
        }
        // Advances the index before the visit for the same reason as in Inline::plainText():
        // pushing may move the stack's entries.
        const Block& node = (*sequence)[index++];
        node.visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, Block::Heading> || std::is_same_v<T, Block::Paragraph>) {
                    text += Inline::plainText(x.inlines);
                    text += u'\n';
                } else if constexpr (std::is_same_v<T, Block::CodeBlock>) {
                    // Its lines end in line feeds already; an empty block is one empty line.
                    text += x.code;
                    if (!x.code.endsWith(u'\n'))
                        text += u'\n';
                } else if constexpr (std::is_same_v<T, Block::BlockQuote>) {
                    // A quote adds no line of its own; its blocks are read next, before those that
                    // follow the quote.
                    stack.emplace_back(&x.blocks, 0);
                } else if constexpr (std::is_same_v<T, Block::List>) {
                    // The first item must come out first: it goes on top.
                    for (auto item = x.items.rbegin(); item != x.items.rend(); ++item)
                        stack.emplace_back(&item->blocks, 0);
                } else if constexpr (std::is_same_v<T, Table>) {
                    appendRow(text, x.header);
                    for (const Table::Row& row : x.rows)
                        appendRow(text, row);
                }
            });
    }
    return text;
}

// ---- Document ---------------------------------------------------------------------

std::optional<QString> MarkdownDocument::title() const
{
    const QString field = frontMatter.value(QStringLiteral("title"));
    // An empty field counts as missing, so the headings are tried next. A field that has text is
    // returned as it stands, untrimmed.
    if (!field.isEmpty())
        return field;
    for (const Block& block : blocks) {
        const auto* heading = block.as<Block::Heading>();
        // The first level-1 heading settles the search even if its text is empty: the title is
        // then an empty string, not absent. Headings inside quotes or lists are not seen, as only
        // the document's own blocks are walked.
        if (heading && heading->level == 1)
            return trimmedTitle(Inline::plainText(heading->inlines));
    }
    return std::nullopt;
}

namespace {

// The slug of an ASCII text, the same as that of the general way below: in
// ASCII each character is one cluster and lowercasing maps A to Z alone.
QString asciiHeadingSlug(QStringView text)
{
    // Other characters are dropped, tabs included, and each space gives its own hyphen: "Step 2:
    // Go_On" becomes "step-2-go_on", and two spaces in a row leave two hyphens. A change to these
    // rules must also be made in headingSlug().
    QString slug;
    slug.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= u'A' && unit <= u'Z')
            slug += QChar(unit - u'A' + u'a');
        else if ((unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_')
            slug += c;
        else if (unit == u' ')
            slug += u'-';
    }
    return slug;
}

}  // namespace

QString MarkdownDocument::headingSlug(const QString& text)
{
    // Most headings are ASCII, and their slug needs no Unicode tables.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return asciiHeadingSlug(text);
    // Lowercasing can change the length of the text, so from here on all positions refer to this
    // string and not to the original.
    const QString lower = lowercased(text);
    QString slug;
    slug.reserve(lower.size());
    Characters characters(lower);
    Character character;
    while (characters.next(character)) {
        // The first scalar decides for the whole character: a letter keeps the combining marks
        // that follow it, and a dropped character takes its marks with it.
        const char32_t first = character.first;
        if (isAlphabetic(first) || hasNumericType(first) || first == U'-' || first == U'_')
            slug += QStringView(lower).sliced(character.start, character.length);
        else if (first == U' ')
            slug += u'-';
    }
    return slug;
}

bool MarkdownDocument::operator==(const MarkdownDocument& other) const
{
    // Maps that are equal as they stand skip the normalizing; only differing ones are compared
    // again in canonical form, where the same text may be written with other code points.
    if (frontMatter != other.frontMatter && canonicalEntries(frontMatter) != canonicalEntries(other.frontMatter))
        return false;
    return TreeComparison().equal(blocks, other.blocks);
}

std::size_t MarkdownDocument::hash() const
{
    // Entries are summed so that the hash does not depend on their order.
    std::size_t fields = 0;
    // Documents that count as equal can hold their entries in different order, since the maps sort
    // the keys as written. Within an entry mix() still tells key from value, so swapping them
    // generally changes the sum.
    for (auto it = frontMatter.begin(); it != frontMatter.end(); ++it)
        fields += mix(unicodeHash(it.key()), unicodeHash(it.value()));
    return mix(fields, TreeHash().of(blocks));
}

}  // namespace verrin
