/*
 * Writes a parsed Markdown document as JSON, compact or indented, into one byte array or piece by
 * piece to a device. The writer walks the tree by mutual recursion: a sequence opens an array,
 * node() wraps an element in an object and counts its depth, and span() or block() fills in the
 * members. The bytes go through take(), which hands out room at the end of one growing buffer,
 * while a stack of flags decides where commas go and how far lines are indented. With a device,
 * finish() must follow document() to send what is still buffered.
 */
#include "markdown/DocumentJSON.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace verrin {

namespace {

// Text written to a device goes out in pieces of about this size.
constexpr std::size_t flushBytes = 1 << 16;

// Calls to open() and close() must pair up in reverse order, since both move the flag stack that
// commas and indentation depend on.
class JSONWriter {
public:
    JSONWriter(JSONLayout layout, QIODevice* device) : m_indented(layout == JSONLayout::indented), m_device(device) {}

    void document(const MarkdownDocument& document)
    {
        open('{');
        member("blocks");
        blocks(document.blocks);
        member("frontMatter");
        open('{');
        for (auto it = document.frontMatter.begin(); it != document.frontMatter.end(); ++it) {
            member(it.key());
            string(it.value());
        }
        close('}');
        close('}');
        if (m_indented)
            put('\n');
    }

    // Hands what is left to the device; false when any write failed.
    bool finish()
    {
        flush();
        return !m_failed;
    }

    // Copies m_used bytes only, as the buffer is usually longer than the text in it. With a device
    // this would be just the tail not yet flushed.
    QByteArray text() const { return QByteArray(m_out.data(), qsizetype(m_used)); }

private:
    const bool m_indented;
    // Borrowed, so it must outlive the writer. Null turns flush() into a no-op, and the whole text
    // gathers in m_out.
    QIODevice* const m_device;
    bool m_failed = false;
    // The text not yet handed on: m_used bytes of m_out, which grows as needed.
    std::string m_out;
    std::size_t m_used = 0;
    // One entry per open bracket, the innermost last: 1 until the container gets its first
    // element, then 0.
    std::vector<char> m_firstInContainer;
    int m_depth = 0;  // nodes open around the one being written

    // ---- Output ------------------------------------------------------------------

    // Room for `bytes` more at the end of the text, counted as written. It is
    // called for every piece of the text, so making room stays out of line.
    char* take(std::size_t bytes)
    {
        if (m_used + bytes > m_out.size()) [[unlikely]]
            grow(m_used + bytes);
        // Read after grow(), which may move the buffer. For the same reason the pointer holds only
        // until the next take().
        char* at = m_out.data() + m_used;
        m_used += bytes;
        return at;
    }

    // Doubling keeps the total copying proportional to the text. The first byte asks for 1 and
    // gets max(0, 1 + 65536) = 65537.
    [[gnu::noinline]] void grow(std::size_t needed) { m_out.resize(std::max(2 * m_out.size(), needed + flushBytes)); }

    void put(char c) { *take(1) = c; }
    void put(const char* text, std::size_t size) { std::memcpy(take(size), text, size); }

    // ---- Layout ------------------------------------------------------------------

    void open(char bracket)
    {
        put(bracket);
        if (m_indented)
            put('\n');
        m_firstInContainer.push_back(1);
    }

    void close(char bracket)
    {
        const bool empty = m_firstInContainer.back();
        m_firstInContainer.pop_back();
        if (m_indented) {
            // open() has already ended the line, so an empty container needs no second newline.
            // The flag is popped before indenting, which puts the closing bracket one level out
            // from the elements.
            if (!empty)
                put('\n');
            indent();
        }
        put(bracket);
    }

    void indent()
    {
        // Four spaces for each open container: members of the outermost object get 4, the nodes in
        // its "blocks" array 8.
        const std::size_t size = 4 * m_firstInContainer.size();
        std::memset(take(size), ' ', size);
    }

    // Must run once before each array element or member, to separate it from the one before.
    // member() does this itself; loops over arrays call it or go through node().
    void element()
    {
        if (!m_firstInContainer.back())
            put(",\n", m_indented ? 2 : 1);
        m_firstInContainer.back() = 0;
        if (m_indented)
            indent();
    }

    template <class Key> void member(const Key& key)
    {
        element();
        string(key);
        put(": ", m_indented ? 2 : 1);
    }

    // ---- Values ------------------------------------------------------------------

    // The names of members and cases: ASCII that needs no escape.
    template <std::size_t N> void string(const char (&ascii)[N])
    {
        char* out = take(N + 1);
        out[0] = '"';
        std::memcpy(out + 1, ascii, N - 1);
        out[N] = '"';
    }

    void string(const char* ascii)
    {
        put('"');
        put(ascii, std::strlen(ascii));
        put('"');
    }

    // As QJsonDocument escapes: quote, backslash and control characters
    // escaped, other characters as UTF-8, a lone surrogate as "\uXXXX".
    void string(QStringView text)
    {
        static const char hex[] = "0123456789abcdef";
        const qsizetype size = text.size();
        // A unit takes at most six bytes ("\uXXXX"); what is left is given back.
        char* const start = take(6 * std::size_t(size) + 2);
        char* out = start;
        *out++ = '"';
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = text[i].unicode();
            // What fails this test and is still below 0x80 is a quote, a backslash or a unit under
            // 0x20, so the switch below needs no other cases.
            if (c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\') {
                *out++ = char(c);
            } else if (c < 0x80) {
                *out++ = '\\';
                switch (c) {
                case u'"': *out++ = '"'; break;
                case u'\\': *out++ = '\\'; break;
                case u'\b': *out++ = 'b'; break;
                case u'\f': *out++ = 'f'; break;
                case u'\n': *out++ = 'n'; break;
                case u'\r': *out++ = 'r'; break;
                case u'\t': *out++ = 't'; break;
                default:
                    *out++ = 'u';
                    *out++ = '0';
                    *out++ = '0';
                    *out++ = hex[c >> 4];
                    *out++ = hex[c & 0xF];
                }
            } else if (c < 0x800) {
                *out++ = char(0xC0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3F));
            } else if (!QChar::isSurrogate(c)) {
                *out++ = char(0xE0 | (c >> 12));
                *out++ = char(0x80 | ((c >> 6) & 0x3F));
                *out++ = char(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
                // The increment consumes the low half too. U+1F600 arrives as D83D DE00 and leaves
                // as the four bytes F0 9F 98 80.
                const char32_t scalar = QChar::surrogateToUcs4(c, text[++i].unicode());
                *out++ = char(0xF0 | (scalar >> 18));
                *out++ = char(0x80 | ((scalar >> 12) & 0x3F));
                *out++ = char(0x80 | ((scalar >> 6) & 0x3F));
                *out++ = char(0x80 | (scalar & 0x3F));
            } else {
                *out++ = '\\';
                *out++ = 'u';
                // Highest digit first: a lone 0xD800 yields d, 8, 0, 0.
                for (int shift = 12; shift >= 0; shift -= 4)
                    *out++ = hex[(c >> shift) & 0xF];
            }
        }
        *out++ = '"';
        // Returns the unused part of the reservation. For "é", one unit, 8 bytes were reserved and
        // 4 written (quote, C3, A9, quote), so m_used drops by 4. No other take() may come between
        // the reservation and this line.
        m_used -= std::size_t(start + 6 * std::size_t(size) + 2 - out);
    }

    void boolean(bool value)
    {
        if (value)
            put("true", 4);
        else
            put("false", 5);
    }

    void number(long long value)
    {
        const std::string digits = std::to_string(value);
        put(digits.data(), digits.size());
    }

    template <class Key, class Value> void field(const Key& key, const Value& value)
    {
        member(key);
        // bool is an integral type as well, so it has to be tested first, or true would come out
        // as 1.
        if constexpr (std::is_same_v<Value, bool>)
            boolean(value);
        else if constexpr (std::is_integral_v<Value>)
            number(value);
        else
            string(value);
    }

    // An absent value leaves the member out altogether; a present but empty string is still
    // written as "".
    void optionalField(const char* key, const std::optional<QString>& value)
    {
        if (value)
            field(key, *value);
    }

    // ---- Nodes -------------------------------------------------------------------

    template <class Write> void node(Write write)
    {
        element();
        open('{');
        // Bounds the recursion as well as the nesting of the output. Blocks and inlines share the
        // count, so text in emphasis in a top-level paragraph is at depth 2. At the limit a node
        // keeps its place in the array, but its content is dropped.
        if (m_depth >= maxJSONDepth) {
            field("type", "truncated");
        } else {
            ++m_depth;
            write();
            --m_depth;
        }
        close('}');
        // Checked after inner nodes too, so text goes out while their ancestors are still open;
        // the flag stack does not depend on the buffer. One huge code block stays in memory until
        // its node closes.
        if (m_used >= flushBytes)
            flush();
    }

    void blocks(const Blocks& sequence)
    {
        open('[');
        for (const Block& node : sequence)
            this->node([&] { block(node); });
        close(']');
    }

    void inlines(const Inlines& sequence)
    {
        open('[');
        for (const Inline& node : sequence)
            this->node([&] { span(node); });
        close(']');
    }

    // Members in the order of their names, as the form has always had them.
    void span(const Inline& node)
    {
        // Indexed by the node's kind, so the order must match the enumeration's.
        static const char* const names[] = {"text",   "softBreak",     "lineBreak", "code",  "emphasis",
                                            "strong", "strikethrough", "link",      "image", "math"};
        node.visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, Inline::Text>) {
                    field("text", x.text);
                } else if constexpr (std::is_same_v<T, Inline::Code>) {
                    field("code", x.code);
                } else if constexpr (std::is_same_v<T, Inline::Emphasis> || std::is_same_v<T, Inline::Strong>
                                     || std::is_same_v<T, Inline::Strikethrough>) {
                    member("children");
                    inlines(x.children);
                } else if constexpr (std::is_same_v<T, Inline::Link>) {
                    member("children");
                    inlines(x.children);
                    field("destination", x.destination);
                    optionalField("title", x.title);
                } else if constexpr (std::is_same_v<T, Inline::Image>) {
                    field("alt", x.alt);
                    field("source", x.source);
                    optionalField("title", x.title);
                } else if constexpr (std::is_same_v<T, Inline::Math>) {
                    field("display", x.display);
                    field("tex", x.tex);
                }
            });
        // Comes after the visit because "type" sorts behind the other member names. A case that
        // matches no branch above has this member alone.
        field("type", names[int(node.kind())]);
    }

    void block(const Block& node)
    {
        static const char* const names[] = {"heading",   "paragraph",     "blockQuote", "list",
                                            "codeBlock", "thematicBreak", "table"};
        node.visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, Block::Heading>) {
                    member("inlines");
                    inlines(x.inlines);
                    field("level", x.level);
                } else if constexpr (std::is_same_v<T, Block::Paragraph>) {
                    member("inlines");
                    inlines(x.inlines);
                } else if constexpr (std::is_same_v<T, Block::BlockQuote>) {
                    member("blocks");
                    blocks(x.blocks);
                } else if constexpr (std::is_same_v<T, Block::List>) {
                    list(x);
                } else if constexpr (std::is_same_v<T, Block::CodeBlock>) {
                    field("code", x.code);
                    optionalField("language", x.language);
                } else if constexpr (std::is_same_v<T, Table>) {
                    table(x);
                }
            });
        field("type", names[int(node.kind())]);
    }

    void list(const Block::List& list)
    {
        member("items");
        open('[');
        for (const ListItem& item : list.items) {
            // Items are plain objects written without node(): they have no "type" and do not add
            // to the depth, though the blocks inside them do.
            element();
            open('{');
            member("blocks");
            blocks(item.blocks);
            if (item.checked)
                field("checked", *item.checked);
            close('}');
        }
        close(']');
        member("kind");
        open('{');
        if (const auto* ordered = std::get_if<ListKind::Ordered>(&list.kind.value)) {
            // A view of one unit over the delimiter itself, so it is written as a one-character
            // string.
            field("delimiter", QStringView(&ordered->delimiter, 1));
            field("start", ordered->start);
            field("type", "ordered");
        } else {
            field("type", "bullet");
        }
        close('}');
        field("tight", list.tight);
    }

    // Each cell becomes a bare array of inlines, so neither rows nor cells count towards the
    // depth.
    void row(const Table::Row& cells)
    {
        open('[');
        for (const Table::Cell& cell : cells) {
            element();
            inlines(cell);
        }
        close(']');
    }

    void table(const Table& table)
    {
        // Indexed by the alignment's value, so the order must match the enumeration's.
        static const char* const names[] = {"natural", "left", "center", "right"};
        member("alignments");
        open('[');
        for (Table::Alignment alignment : table.alignments) {
            element();
            string(names[int(alignment)]);
        }
        close(']');
        member("header");
        row(table.header);
        member("rows");
        open('[');
        for (const Table::Row& cells : table.rows) {
            element();
            row(cells);
        }
        close(']');
    }

    void flush()
    {
        if (!m_device || m_used == 0)
            return;
        // A short write counts as a failure too; the remainder is not retried.
        if (m_device->write(m_out.data(), qint64(m_used)) != qint64(m_used))
            m_failed = true;
        // Reset even after a failure, so the buffer does not pile up while the rest of the
        // document is walked. m_failed stays set and finish() reports it.
        m_used = 0;
    }
};

}  // namespace

// Without a device nothing is flushed, so text() holds the complete document and finish() is not
// needed.
QByteArray documentJSON(const MarkdownDocument& document, JSONLayout layout)
{
    JSONWriter writer(layout, nullptr);
    writer.document(document);
    return writer.text();
}

// On false the device may already hold part of the text, since pieces are written as the walk
// proceeds and it does not stop at a failed write.
bool writeDocumentJSON(const MarkdownDocument& document, JSONLayout layout, QIODevice& device)
{
    JSONWriter writer(layout, &device);
    writer.document(document);
    return writer.finish();
}

}  // namespace verrin
