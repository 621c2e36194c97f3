// The md4c adapter: md4c reads the text and reports its structure through five
// callbacks; the Builder below assembles the document from them. An HTML
// block is made into nodes straight from its tags where HTMLBlockNodes can
// (the nodes its conversion would give), else converted and parsed again.

#include "markdown/MarkdownParser.h"

#include "base/UnicodeText.h"
#include "markdown/DocumentArena.h"
#include "markdown/FrontMatter.h"
#include "markdown/HTMLBlockNodes.h"
#include "markdown/HTMLMarkdown.h"
#include "markdown/LinkDestinations_p.h"
#include "markdown/MarkdownFromHTML.h"
#include "markdown/MathDelimiters.h"
#include "markdown/Md4c.h"
#include "markdown/NamedCharacterReferences.h"
#include "markdown/PageMacros.h"

#include <md4c.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace verrin::MarkdownParser {

namespace {

using LinkDestinations::protectLinkDestinations;
using LinkDestinations::restoreLinkDelimiters;

// Open spans at once; md4c reports each "*" of "*****..." as one more span.
constexpr std::size_t maxOpenSpans = 64;
// Open spans made by inline HTML tags, out of maxOpenSpans.
constexpr int maxOpenHTMLSpans = 32;
// Quotes and lists nested deeper are not opened: 100 KB of ">" would
// otherwise nest 100,000 blocks. Their content joins the innermost open block.
constexpr int maxContainerDepth = 128;
// An HTML block's Markdown is parsed again; the converter writes no raw HTML,
// so that second parse meets none, and a deeper one is never started.
constexpr int maxHTMLBlockNesting = 1;

// The span type of a span opened by an inline HTML tag.
constexpr int htmlSpanType = 256;

const QString replacementCharacter = QString(QChar(QChar::ReplacementCharacter));

bool isContainer(MD_BLOCKTYPE type)
{
    return type == MD_BLOCK_QUOTE || type == MD_BLOCK_UL || type == MD_BLOCK_OL || type == MD_BLOCK_LI;
}

// The elements whose inline tags open and close a span.
const HTMLMarkdown::ElementSet& htmlSpanElements()
{
    static const HTMLMarkdown::ElementSet names{u"a", u"b", u"strong", u"i", u"em", u"del", u"s", u"strike", u"code"};
    return names;
}

// The element whose inline tags make a code span of the text between them.
const HTMLMarkdown::ElementSet& codeElements()
{
    static const HTMLMarkdown::ElementSet names{u"code"};
    return names;
}

// The elements whose content md4c may report as HTML of its own.
const HTMLMarkdown::ElementSet& foreignElements()
{
    static const HTMLMarkdown::ElementSet names{u"svg", u"math"};
    return names;
}

Table::Alignment alignmentOf(MD_ALIGN align)
{
    switch (align) {
    case MD_ALIGN_LEFT:
        return Table::Alignment::left;
    case MD_ALIGN_CENTER:
        return Table::Alignment::center;
    case MD_ALIGN_RIGHT:
        return Table::Alignment::right;
    default:
        return Table::Alignment::natural;
    }
}

// Whether inline math content is acceptable: not empty, and neither its first
// nor its last character is white space.
bool isInlineMath(QStringView tex)
{
    if (tex.isEmpty() || isWhiteSpace(scalarAt(tex, 0)))
        return false;
    // The character that ends in an ASCII letter, digit or mark starts with it
    // or with a prepended mark, neither of which is white space.
    const char16_t lastUnit = tex.back().unicode();
    if (lastUnit < 0x80 && !isWhiteSpace(lastUnit))
        return true;
    Characters characters(tex);
    Character character;
    Character last;
    while (characters.next(character))
        last = character;
    return !isWhiteSpace(last.first);
}

// Text being gathered from md4c's pieces. Room for a piece is made without
// filling it first, and clearing keeps the capacity for the next text.
class TextBuffer {
public:
    bool empty() const { return m_size == 0; }
    void clear() { m_size = 0; }
    char16_t back() const { return m_data[m_size - 1]; }
    void pop_back() { --m_size; }
    void shrink(std::size_t count) { m_size -= count; }

    // Room for `count` more units at the end, counted as written.
    char16_t* extend(std::size_t count)
    {
        if (m_size + count > m_capacity)
            grow(m_size + count);
        char16_t* room = m_data.get() + m_size;
        m_size += count;
        return room;
    }

    TextBuffer& operator+=(char16_t unit)
    {
        *extend(1) = unit;
        return *this;
    }
    TextBuffer& operator+=(QStringView units)
    {
        // An empty view may have no data, and memcpy takes no null pointer.
        if (!units.isEmpty())
            std::memcpy(extend(std::size_t(units.size())), units.utf16(), std::size_t(units.size()) * sizeof(char16_t));
        return *this;
    }

    operator QStringView() const { return QStringView(m_data.get(), qsizetype(m_size)); }

    // A string that only lends the text until it changes: the arena copies it
    // into its own text when it makes a node.
    QString lent() const { return QString::fromRawData(reinterpret_cast<const QChar*>(m_data.get()), qsizetype(m_size)); }

    void swap(TextBuffer& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    std::unique_ptr<char16_t[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;

    void grow(std::size_t needed)
    {
        const std::size_t capacity = std::max({needed, 2 * m_capacity, std::size_t(64)});
        auto data = std::make_unique_for_overwrite<char16_t[]>(capacity);
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), m_size * sizeof(char16_t));
        m_data = std::move(data);
        m_capacity = capacity;
    }
};

// The bytes widened to UTF-16 units at `out`, as long as they are ASCII
// without NUL: whether they all were. One pass that the compiler vectorises.
bool widenPlainASCII(char16_t* __restrict out, const char* __restrict text, std::size_t size)
{
    unsigned char other = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        out[i] = byte;
        // NUL wraps round to 0xFF, and every byte from 0x80 on stays at 0x7F or above.
        other |= static_cast<unsigned char>(byte - 1) >= 0x7F;
    }
    return other == 0;
}

// The inlines, blocks and list items of the open frames lie on stacks of the
// builder, each frame's at the top while it is the innermost one: a frame
// records where its own begin. A finished frame's nodes move into a sequence of
// their exact size in the arena.
struct InlineContent {
    explicit InlineContent(std::size_t inlinesStart) : inlinesStart(inlinesStart) {}

    std::size_t inlinesStart;
};

struct BlockFrame : InlineContent {
    BlockFrame(MD_BLOCKTYPE type, std::size_t inlinesStart, std::size_t blocksStart, std::size_t itemsStart)
        : InlineContent(inlinesStart)
        , type(type)
        , blocksStart(blocksStart)
        , itemsStart(itemsStart)
    {
    }

    MD_BLOCKTYPE type;
    std::size_t blocksStart;
    std::size_t itemsStart;  // a list's
    std::optional<bool> checked;
    Table::Alignment alignment = Table::Alignment::natural;
    long long level = 0;
    std::optional<QString> language;
    ListKind listKind;
    bool tight = false;
};

// The parts of a table being read, kept apart from its block frame so that
// every other frame stays small to make and drop. Its cells and rows lie on
// stacks of the builder until its row or itself ends; its header and
// alignments live in the arena, so that the table's node takes them as
// they are. A table's cells hold inlines only, so the innermost table is the
// one whose rows are read.
struct TableFrame {
    TableFrame(std::size_t cellsStart, std::size_t rowsStart, std::pmr::memory_resource* nodes)
        : cellsStart(cellsStart), rowsStart(rowsStart), header(nodes), alignments(nodes)
    {
    }

    std::size_t cellsStart;
    std::size_t rowsStart;
    Table::Row header;
    std::pmr::vector<Table::Alignment> alignments;
};

struct SpanFrame : InlineContent {
    SpanFrame(int type, std::size_t inlinesStart) : InlineContent(inlinesStart), type(type) {}

    int type = 0;
    QString destination;
    std::optional<QString> title;
    int element = -1;  // the known element of a span opened by an HTML tag (HTMLMarkdown::Tag::element)
};

// The stacks and buffers of a builder. A page's HTML blocks are parsed one
// after another at the same depth, so each depth keeps one set for all of
// them; every parse leaves them empty, with their capacity.
struct BuilderBuffers {
    std::vector<BlockFrame> blocks;
    std::vector<TableFrame> tables;
    std::vector<SpanFrame> spans;
    std::vector<Inline> inlineStack;
    std::vector<Block> blockStack;
    std::vector<ListItem> itemStack;
    std::vector<Table::Cell> cellStack;
    std::vector<Table::Row> rowStack;
    TextBuffer text;
    TextBuffer code;
    TextBuffer pendingHTML;
    TextBuffer attribute;
    std::vector<bool> containerOpened;
    std::string restoreStorage;
};

// What the parses of one page share: its arena, a builder's buffers for
// the page itself and for the HTML blocks in it, and the reader that makes
// most HTML blocks' nodes without converting them.
struct ParseContext {
    DocumentArena& arena;
    std::array<BuilderBuffers, maxHTMLBlockNesting + 1> buffers;
    HTMLBlockNodes htmlBlocks;
};

struct ParsedText {
    Blocks blocks;  // in the arena, borrowing from it
    QMap<QString, QString> frontMatter;
};

ParsedText parseText(const QString& text, Macros macros, ParseContext& context, int htmlNesting);

class Builder {
public:
    Builder(ParseContext& context, HTMLMarkdown::ElementSet closedElements, bool restoresLinkDelimiters,
            int htmlNesting)
        : m_context(context)
        , m_arena(context.arena)
        , m_blocks(context.buffers[std::size_t(htmlNesting)].blocks)
        , m_tables(context.buffers[std::size_t(htmlNesting)].tables)
        , m_spans(context.buffers[std::size_t(htmlNesting)].spans)
        , m_inlineStack(context.buffers[std::size_t(htmlNesting)].inlineStack)
        , m_blockStack(context.buffers[std::size_t(htmlNesting)].blockStack)
        , m_itemStack(context.buffers[std::size_t(htmlNesting)].itemStack)
        , m_cellStack(context.buffers[std::size_t(htmlNesting)].cellStack)
        , m_rowStack(context.buffers[std::size_t(htmlNesting)].rowStack)
        , m_text(context.buffers[std::size_t(htmlNesting)].text)
        , m_code(context.buffers[std::size_t(htmlNesting)].code)
        , m_result(context.arena.resource())
        , m_closedElements(std::move(closedElements))
        , m_pendingHTML(context.buffers[std::size_t(htmlNesting)].pendingHTML)
        , m_attribute(context.buffers[std::size_t(htmlNesting)].attribute)
        , m_restoresLinkDelimiters(restoresLinkDelimiters)
        , m_htmlNesting(htmlNesting)
        , m_containerOpened(context.buffers[std::size_t(htmlNesting)].containerOpened)
        , m_restoreStorage(context.buffers[std::size_t(htmlNesting)].restoreStorage)
    {
        // A parse that md4c ended early may have left something behind.
        m_blocks.clear();
        m_tables.clear();
        m_spans.clear();
        m_inlineStack.clear();
        m_blockStack.clear();
        m_itemStack.clear();
        m_cellStack.clear();
        m_rowStack.clear();
        m_text.clear();
        m_pendingHTML.clear();
        m_containerOpened.clear();
    }

    Blocks takeResult() { return std::move(m_result); }

    void enterBlock(MD_BLOCKTYPE type, void* detail)
    {
        flushHTML();
        closeHTMLSpans();
        flushText();
        if (!m_blocks.empty())
            wrapInlines(m_blocks.back());
        if (type == MD_BLOCK_HR) {
            if (!m_blocks.empty())
                m_blockStack.push_back(Block::thematicBreak());
            return;
        }
        if (isContainer(type)) {
            // An item opens with its list; a quote or list opens only below the cap.
            const bool opens = type == MD_BLOCK_LI
                ? !m_blocks.empty() && (m_blocks.back().type == MD_BLOCK_UL || m_blocks.back().type == MD_BLOCK_OL)
                : m_containerDepth < maxContainerDepth;
            m_containerOpened.push_back(opens);
            if (!opens)
                return;
            ++m_containerDepth;
        }
        if (type == MD_BLOCK_CODE || type == MD_BLOCK_HTML)
            m_code.clear();
        if (type == MD_BLOCK_TABLE)
            m_tables.emplace_back(m_cellStack.size(), m_rowStack.size(), m_arena.resource());
        fillFrame(m_blocks.emplace_back(type, m_inlineStack.size(), m_blockStack.size(), m_itemStack.size()), detail);
    }

    void leaveBlock(MD_BLOCKTYPE type)
    {
        if (type == MD_BLOCK_HR)
            return;
        flushHTML();
        m_foreign = 0;
        m_skippedSpans = 0;
        while (!m_spans.empty())
            leaveSpan(m_spans.back().type);
        if (isContainer(type) && !m_containerOpened.empty()) {
            const bool opened = m_containerOpened.back();
            m_containerOpened.pop_back();
            if (!opened)
                return;
            --m_containerDepth;
        }
        if (m_blocks.empty())
            return;
        flushText();
        // The frame is finished where it stands, then dropped: frames are large to move.
        finishBlock(m_blocks.back());
        m_blocks.pop_back();
    }

    void enterSpan(MD_SPANTYPE type, void* detail)
    {
        flushHTML();
        if (m_spans.size() >= maxOpenSpans) {
            ++m_skippedSpans;
            return;
        }
        flushText();
        if (isCodeOrMath(type))
            m_code.clear();
        SpanFrame span(type, m_inlineStack.size());
        if (type == MD_SPAN_A) {
            const auto* a = static_cast<const MD_SPAN_A_DETAIL*>(detail);
            span.destination = attributeString(a->href);
            span.title = nonEmpty(attributeString(a->title));
        } else if (type == MD_SPAN_IMG) {
            const auto* image = static_cast<const MD_SPAN_IMG_DETAIL*>(detail);
            span.destination = attributeString(image->src);
            span.title = nonEmpty(attributeString(image->title));
        }
        m_spans.push_back(std::move(span));
    }

    void leaveSpan(int type)
    {
        flushHTML();
        if (type != htmlSpanType) {
            if (m_skippedSpans > 0) {
                --m_skippedSpans;
                return;
            }
            closeHTMLSpans();
        }
        if (m_spans.empty() || m_spans.back().type != type)
            return;
        flushText();
        SpanFrame span = std::move(m_spans.back());
        m_spans.pop_back();
        if (type == htmlSpanType)
            --m_openHTMLSpans;
        finishSpan(span);
    }

    void receiveText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size)
    {
        if (!text)
            return;
        if (!m_blocks.empty() && (m_blocks.back().type == MD_BLOCK_CODE || m_blocks.back().type == MD_BLOCK_HTML)) {
            receiveVerbatim(type, std::string_view(text, size));
            return;
        }
        m_nullCharReported = false;
        if (type == MD_TEXT_HTML) {
            appendDecoded(m_pendingHTML, text, size);
            return;
        }
        flushHTML();
        if (!m_spans.empty() && isCodeOrMath(m_spans.back().type)) {
            if (type == MD_TEXT_BR || type == MD_TEXT_SOFTBR)
                m_code += u' ';
            else if (type == MD_TEXT_NULLCHAR)
                m_code += char16_t(QChar::ReplacementCharacter);
            else
                appendDecoded(m_code, text, size);
            return;
        }
        switch (type) {
        case MD_TEXT_NULLCHAR:
            appendText(replacementCharacter);
            break;
        case MD_TEXT_BR:
            appendInline(Inline::lineBreak());
            break;
        case MD_TEXT_SOFTBR:
            appendInline(Inline::softBreak());
            break;
        case MD_TEXT_ENTITY:
            if (innermostContent())
                appendEntity(m_text, text, size);
            break;
        default:
            if (innermostContent())
                appendDecoded(m_text, text, size);
        }
    }

private:
    ParseContext& m_context;
    DocumentArena& m_arena;
    std::vector<BlockFrame>& m_blocks;
    std::vector<TableFrame>& m_tables;
    std::vector<SpanFrame>& m_spans;
    std::vector<Inline>& m_inlineStack;
    std::vector<Block>& m_blockStack;
    std::vector<ListItem>& m_itemStack;
    std::vector<Table::Cell>& m_cellStack;
    std::vector<Table::Row>& m_rowStack;
    // Text of the innermost block or span that is not yet a node: it is made
    // one before a frame opens or closes.
    TextBuffer& m_text;
    // Text of the code span, math span, code block or HTML block that is open.
    // They hold nothing else, so at most one is open at a time.
    TextBuffer& m_code;
    Blocks m_result;
    int m_skippedSpans = 0;
    HTMLMarkdown::ElementSet m_closedElements;
    TextBuffer& m_pendingHTML;
    TextBuffer& m_attribute;  // an attribute of md4c's being decoded
    int m_foreign = 0;  // depth of open inline "svg" and "math" elements
    int m_openHTMLSpans = 0;
    bool m_restoresLinkDelimiters = false;
    int m_htmlNesting = 0;
    // One entry per container md4c has entered and not left: whether it was opened.
    std::vector<bool>& m_containerOpened;
    int m_containerDepth = 0;
    // md4c reports a NUL in code twice: as a NUL-character piece and again as
    // the first byte of the next piece.
    bool m_nullCharReported = false;
    std::string& m_restoreStorage;

    static bool isCodeOrMath(int type)
    {
        return type == MD_SPAN_CODE || type == MD_SPAN_LATEXMATH || type == MD_SPAN_LATEXMATH_DISPLAY;
    }

    static std::optional<QString> nonEmpty(QString text)
    {
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }

    // A piece of md4c text appended to `target`: restored, decoded with U+FFFD
    // for invalid UTF-8 and for NUL bytes. Most pieces are plain ASCII,
    // widened in place; a stand-in for a link delimiter is no ASCII, so only
    // the other pieces need restoring.
    void appendDecoded(TextBuffer& target, const char* text, std::size_t size)
    {
        if (widenPlainASCII(target.extend(size), text, size))
            return;
        target.shrink(size);
        std::string_view bytes(text, size);
        if (m_restoresLinkDelimiters) {
            const std::string_view restored = restoreLinkDelimiters(bytes, m_restoreStorage);
            if (restored.data() != text) {
                if (widenPlainASCII(target.extend(restored.size()), restored.data(), restored.size()))
                    return;
                target.shrink(restored.size());
                bytes = restored;
            }
        }
        QString piece = decodeUTF8(bytes);
        if (std::memchr(bytes.data(), 0, bytes.size()))
            piece.replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
        target += piece;
    }

    // An attribute's text, gathered in a buffer and then placed in the arena
    // once, where the node that takes it finds it.
    QString attributeString(const MD_ATTRIBUTE& attribute)
    {
        if (!attribute.text || attribute.size == 0)
            return QString();
        TextBuffer& result = m_attribute;
        result.clear();
        for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
            const MD_OFFSET start = attribute.substr_offsets[i];
            const MD_SIZE size = attribute.substr_offsets[i + 1] - start;
            const char* piece = attribute.text + start;
            switch (attribute.substr_types[i]) {
            case MD_TEXT_NULLCHAR:
                result += replacementCharacter;
                break;
            case MD_TEXT_ENTITY:
                appendEntity(result, piece, size);
                break;
            default:
                appendDecoded(result, piece, size);
            }
        }
        return m_arena.text(result);
    }

    // md4c reports only references of ASCII letters and digits, read here as bytes.
    void appendEntity(TextBuffer& target, const char* text, std::size_t size)
    {
        const QByteArrayView piece(text, qsizetype(size));
        if (piece.startsWith("&#")) {
            const QByteArrayView number = piece.sliced(2, std::max<qsizetype>(0, piece.size() - 3));
            const bool hex = number.startsWith('x') || number.startsWith('X');
            bool ok = false;
            const uint value = (hex ? number.sliced(1) : number).toUInt(&ok, hex ? 16 : 10);
            const bool scalar = ok && value != 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
            appendScalar(target, scalar ? char32_t(value) : char32_t(QChar::ReplacementCharacter));
            return;
        }
        const auto reference = namedCharacterReference(std::string_view(text, size));
        if (!reference) {
            appendDecoded(target, text, size);
            return;
        }
        for (char32_t scalar : {reference->first, reference->second})
            if (scalar != 0 && scalar <= 0x10FFFF && !(scalar >= 0xD800 && scalar <= 0xDFFF))
                appendScalar(target, scalar);
    }

    static void appendScalar(TextBuffer& target, char32_t scalar)
    {
        if (QChar::requiresSurrogates(scalar)) {
            char16_t* units = target.extend(2);
            units[0] = QChar::highSurrogate(scalar);
            units[1] = QChar::lowSurrogate(scalar);
        } else {
            *target.extend(1) = char16_t(scalar);
        }
    }

    void fillFrame(BlockFrame& frame, void* detail)
    {
        switch (frame.type) {
        case MD_BLOCK_UL:
            frame.tight = static_cast<const MD_BLOCK_UL_DETAIL*>(detail)->is_tight != 0;
            break;
        case MD_BLOCK_OL: {
            const auto* list = static_cast<const MD_BLOCK_OL_DETAIL*>(detail);
            frame.tight = list->is_tight != 0;
            frame.listKind = ListKind::ordered(list->start, QChar::fromLatin1(list->mark_delimiter));
            break;
        }
        case MD_BLOCK_LI: {
            const auto* item = static_cast<const MD_BLOCK_LI_DETAIL*>(detail);
            if (item->is_task)
                frame.checked = item->task_mark != ' ';
            break;
        }
        case MD_BLOCK_H:
            frame.level = static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level;
            break;
        case MD_BLOCK_CODE:
            frame.language = nonEmpty(attributeString(static_cast<const MD_BLOCK_CODE_DETAIL*>(detail)->lang));
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            frame.alignment = alignmentOf(static_cast<const MD_BLOCK_TD_DETAIL*>(detail)->align);
            break;
        default:
            break;
        }
    }

    // Where a finished block of the popped frame goes; none at the top.
    // Where a finished block goes: the frame below the one being finished (the
    // top one); none at the top.
    BlockFrame* parent() { return m_blocks.size() < 2 ? nullptr : &m_blocks[m_blocks.size() - 2]; }

    // In a tight list item md4c reports no paragraph: text that stands before
    // a nested block, or alone, is wrapped in one here. The text is made a
    // node first.
    // The frame is the innermost one.
    void wrapInlines(BlockFrame& frame)
    {
        if (m_inlineStack.size() > frame.inlinesStart)
            m_blockStack.push_back(m_arena.node(Block::Paragraph{takeInlines(frame)}));
    }

    // A block for the parent of the innermost frame, whose blocks are taken already.
    void appendBlock(Block block)
    {
        if (parent())
            m_blockStack.push_back(std::move(block));
    }

    Inlines takeInlines(const InlineContent& content) { return takeTail(m_inlineStack, content.inlinesStart); }

    // The plain text of the content's inlines, which it takes. Most pictures'
    // descriptions are one text node, whose string serves as it is.
    QString takePlainText(const InlineContent& content)
    {
        if (m_inlineStack.size() == content.inlinesStart + 1) {
            if (const auto* text = m_inlineStack.back().as<Inline::Text>()) {
                QString plain = text->text;
                m_inlineStack.pop_back();
                return plain;
            }
        }
        return Inline::plainText(takeInlines(content));
    }

    Blocks takeBlocks(const BlockFrame& frame) { return takeTail(m_blockStack, frame.blocksStart); }

    // The elements of a builder stack from `start` on, moved into a sequence
    // of their exact size in the arena.
    template <class Element> std::pmr::vector<Element> takeTail(std::vector<Element>& stack, std::size_t start)
    {
        const auto from = stack.begin() + std::ptrdiff_t(start);
        std::pmr::vector<Element> taken(std::make_move_iterator(from), std::make_move_iterator(stack.end()),
                                        m_arena.resource());
        stack.erase(from, stack.end());
        return taken;
    }

    void finishBlock(BlockFrame& frame)
    {
        switch (frame.type) {
        case MD_BLOCK_DOC:
            wrapInlines(frame);
            m_result = takeBlocks(frame);
            break;
        case MD_BLOCK_QUOTE:
            wrapInlines(frame);
            appendBlock(m_arena.node(Block::BlockQuote{takeBlocks(frame)}));
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            appendBlock(m_arena.node(Block::List{frame.listKind, frame.tight, takeTail(m_itemStack, frame.itemsStart)}));
            break;
        case MD_BLOCK_LI:
            wrapInlines(frame);
            if (parent())
                m_itemStack.push_back(ListItem{takeBlocks(frame), frame.checked});
            break;
        case MD_BLOCK_H:
            appendBlock(m_arena.node(Block::Heading{frame.level, takeInlines(frame)}));
            break;
        case MD_BLOCK_CODE:
            appendBlock(m_arena.node(Block::CodeBlock{std::move(frame.language), m_code.lent()}));
            break;
        case MD_BLOCK_HTML:
            finishHTMLBlock(m_code);
            break;
        case MD_BLOCK_TABLE:
            appendBlock(m_arena.node(finishedTable(m_tables.back(), takeTail(m_rowStack, m_tables.back().rowsStart))));
            m_tables.pop_back();
            break;
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY:
            break;
        case MD_BLOCK_TR:
            if (const BlockFrame* section = parent(); section && !m_tables.empty()) {
                TableFrame& table = m_tables.back();
                Table::Row cells = takeTail(m_cellStack, table.cellsStart);
                if (section->type == MD_BLOCK_THEAD)
                    table.header = std::move(cells);
                else
                    m_rowStack.push_back(std::move(cells));
            }
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            if (m_tables.empty())
                break;
            if (parent())
                m_cellStack.push_back(takeInlines(frame));
            if (frame.type == MD_BLOCK_TH)
                m_tables.back().alignments.push_back(frame.alignment);
            break;
        default:
            appendBlock(m_arena.node(Block::Paragraph{takeInlines(frame)}));
        }
    }

    // Every row gets as many cells as the header has, or as there are
    // alignments, whichever is more.
    static Table finishedTable(TableFrame& frame, std::pmr::vector<Table::Row> rows)
    {
        Table table{std::move(frame.alignments), std::move(frame.header), std::move(rows)};
        const std::size_t columns = std::max(table.alignments.size(), table.header.size());
        table.alignments.resize(columns, Table::Alignment::natural);
        table.header.resize(columns);
        for (Table::Row& row : table.rows)
            row.resize(columns);
        return table;
    }

    void finishHTMLBlock(QStringView html)
    {
        if (!parent() || m_htmlNesting >= maxHTMLBlockNesting)
            return;
        const HTMLMarkdown::ElementSet& elements = HTMLMarkdown::containsMarkupTag(html, m_closedElements)
            ? HTMLMarkdown::knownElements()
            : m_closedElements;
        if (m_context.htmlBlocks.append(html, elements, m_blockStack))
            return;
        const QString markdown = markdownFromHTML(html, elements);
        ParsedText parsed = parseText(markdown, Macros::keep, m_context, m_htmlNesting + 1);
        m_blockStack.insert(m_blockStack.end(), std::make_move_iterator(parsed.blocks.begin()),
                            std::make_move_iterator(parsed.blocks.end()));
    }

    void receiveVerbatim(MD_TEXTTYPE type, std::string_view bytes)
    {
        if (type == MD_TEXT_NULLCHAR) {
            m_code += char16_t(QChar::ReplacementCharacter);
            m_nullCharReported = true;
            return;
        }
        if (m_nullCharReported && !bytes.empty() && bytes.front() == '\0')
            bytes.remove_prefix(1);
        m_nullCharReported = false;
        appendDecoded(m_code, bytes.data(), bytes.size());
    }

    void finishSpan(SpanFrame& span)
    {
        switch (span.type) {
        case MD_SPAN_EM:
            appendInline(m_arena.node(Inline::Emphasis{takeInlines(span)}));
            break;
        case MD_SPAN_STRONG:
            appendInline(m_arena.node(Inline::Strong{takeInlines(span)}));
            break;
        case MD_SPAN_A:
            appendInline(m_arena.node(Inline::Link{std::move(span.destination), std::move(span.title),
                                             takeInlines(span)}));
            break;
        case MD_SPAN_IMG:
            appendInline(m_arena.node(Inline::Image{std::move(span.destination), std::move(span.title),
                                              takePlainText(span)}));
            break;
        case MD_SPAN_CODE:
            appendInline(m_arena.node(Inline::Code{m_code.lent()}));
            break;
        case MD_SPAN_DEL:
            appendInline(m_arena.node(Inline::Strikethrough{takeInlines(span)}));
            break;
        case MD_SPAN_LATEXMATH:
            if (isInlineMath(m_code))
                appendInline(m_arena.node(Inline::Math{m_code.lent(), false}));
            else
                appendLiteralMath(m_code);
            break;
        case MD_SPAN_LATEXMATH_DISPLAY:
            appendInline(m_arena.node(Inline::Math{m_code.lent(), true}));
            break;
        case htmlSpanType:
            finishHTMLSpan(span);
            break;
        default:
            break;  // its children stay where they are, in the parent
        }
    }

    void finishHTMLSpan(SpanFrame& span)
    {
        if (!span.destination.isEmpty())  // only a link's span has one
            appendInline(m_arena.node(Inline::Link{std::move(span.destination), std::move(span.title),
                                             takeInlines(span)}));
        else if (HTMLMarkdown::strongElements().containsElement(span.element))
            appendInline(m_arena.node(Inline::Strong{takeInlines(span)}));
        else if (HTMLMarkdown::emphasisElements().containsElement(span.element))
            appendInline(m_arena.node(Inline::Emphasis{takeInlines(span)}));
        else if (HTMLMarkdown::strikethroughElements().containsElement(span.element))
            appendInline(m_arena.node(Inline::Strikethrough{takeInlines(span)}));
        else if (codeElements().containsElement(span.element))
            appendInline(m_arena.node(Inline::Code{takePlainText(span)}));
        // Otherwise its children stay where they are, in the parent.
    }

    // Math that is no math stays as its source text, joined to the text before.
    void appendLiteralMath(QStringView tex)
    {
        InlineContent* content = innermostContent();
        if (!content)
            return;
        if (m_text.empty() && m_inlineStack.size() > content->inlinesStart) {
            if (const auto* text = m_inlineStack.back().as<Inline::Text>()) {
                m_text += text->text;
                m_inlineStack.pop_back();
            }
        }
        m_text += u'$';
        m_text += tex;
        m_text += u'$';
    }

    InlineContent* innermostContent()
    {
        if (!m_spans.empty())
            return &m_spans.back();
        if (!m_blocks.empty())
            return &m_blocks.back();
        return nullptr;
    }

    void appendText(QStringView text)
    {
        if (innermostContent())
            m_text += text;
    }

    void appendInline(Inline node)
    {
        if (innermostContent()) {
            flushText();
            m_inlineStack.push_back(std::move(node));
        }
    }

    // Called before every frame opens or closes: the check stays inline.
    void flushText()
    {
        if (!m_text.empty())
            makeTextNode();
    }

    void makeTextNode()
    {
        if (innermostContent())
            m_inlineStack.push_back(m_arena.textNode(m_text));
        m_text.clear();
    }

    void closeHTMLSpans()
    {
        while (!m_spans.empty() && m_spans.back().type == htmlSpanType)
            leaveSpan(htmlSpanType);
    }

    // ---- Inline HTML ------------------------------------------------------------

    // Called for every piece of text: the check stays inline.
    void flushHTML()
    {
        if (!m_pendingHTML.empty())
            handlePendingHTML();
    }

    // Closing a span flushes again: the pending text is empty by then.
    void handlePendingHTML()
    {
        TextBuffer html;
        html.swap(m_pendingHTML);
        const QStringView view(html);
        qsizetype position = 0;
        while (const auto tag = HTMLMarkdown::nextTag(view, position)) {
            appendText(view.sliced(position, tag->start - position));
            handleTag(*tag, view.sliced(tag->start, tag->end - tag->start));
            position = tag->end;
        }
        appendText(view.sliced(position));
        if (m_pendingHTML.empty()) {
            html.clear();
            m_pendingHTML.swap(html);  // its buffer serves the next piece
        }
    }

    void handleTag(const HTMLMarkdown::Tag& tag, QStringView source)
    {
        if (tag.isDeclarationOrComment())
            return;
        if (m_foreign < 1 && !HTMLMarkdown::isMarkupTag(tag, m_closedElements)) {
            appendText(source);
            return;
        }
        if (foreignElements().contains(tag) && !tag.attributes.endsWith(u'/'))
            m_foreign = std::max(0, m_foreign + (tag.closing ? -1 : 1));
        if (htmlSpanElements().contains(tag)) {
            if (tag.closing)
                closeHTMLSpan(tag);
            else
                openHTMLSpan(tag);
        } else if (tag.is(u"br") && !tag.closing) {
            appendInline(Inline::lineBreak());
        } else if (tag.is(u"img")) {
            if (auto source = HTMLMarkdown::attributeValue(u"src", tag.attributes))
                appendInline(m_arena.node(Inline::Image{std::move(*source), HTMLMarkdown::attributeValue(u"title", tag.attributes),
                                                  HTMLMarkdown::attributeValue(u"alt", tag.attributes).value_or(QString())}));
        }
    }

    void openHTMLSpan(const HTMLMarkdown::Tag& tag)
    {
        if (m_openHTMLSpans >= maxOpenHTMLSpans || m_spans.size() >= maxOpenSpans)
            return;
        flushText();
        SpanFrame span(htmlSpanType, m_inlineStack.size());
        span.element = tag.element;
        if (tag.is(u"a")) {
            span.destination = HTMLMarkdown::attributeValue(u"href", tag.attributes).value_or(QString());
            span.title = HTMLMarkdown::attributeValue(u"title", tag.attributes);
        }
        m_spans.push_back(std::move(span));
        ++m_openHTMLSpans;
    }

    void closeHTMLSpan(const HTMLMarkdown::Tag& tag)
    {
        if (!m_spans.empty() && m_spans.back().type == htmlSpanType && m_spans.back().element == tag.element)
            leaveSpan(htmlSpanType);
    }
};

// ---- md4c callbacks -------------------------------------------------------------

Builder& builderOf(void* userdata) { return *static_cast<Builder*>(userdata); }

int enterBlock(MD_BLOCKTYPE type, void* detail, void* userdata)
{
    builderOf(userdata).enterBlock(type, detail);
    return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void*, void* userdata)
{
    builderOf(userdata).leaveBlock(type);
    return 0;
}

int enterSpan(MD_SPANTYPE type, void* detail, void* userdata)
{
    builderOf(userdata).enterSpan(type, detail);
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void*, void* userdata)
{
    builderOf(userdata).leaveSpan(type);
    return 0;
}

int receiveText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* userdata)
{
    builderOf(userdata).receiveText(type, text, size);
    return 0;
}

Blocks parseBody(const QString& body, ParseContext& context, int htmlNesting)
{
    QByteArray bytes = body.toUtf8();
    HTMLMarkdown::ElementSet closedElements = HTMLMarkdown::closedElementNames(bytes);
    bool restores = false;
    if (auto protectedBytes = protectLinkDestinations(bytes)) {
        bytes = std::move(*protectedBytes);
        restores = true;
    }
    // md4c cannot take more in one call; the rest of such a text is not shown.
    if (bytes.size() > md4c::maxInputBytes)
        bytes.truncate(md4c::maxInputBytes);
    if (bytes.isEmpty())
        return Blocks(context.arena.resource());
    Builder builder(context, std::move(closedElements), restores, htmlNesting);
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = md4c::dialectFlags;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = receiveText;
    md_parse(bytes.constData(), MD_SIZE(bytes.size()), &parser, &builder);
    return builder.takeResult();
}

ParsedText parseText(const QString& text, Macros macros, ParseContext& context, int htmlNesting)
{
    const FrontMatter::Split split = splitFrontMatter(text);
    // The body is read where it lies in the text: nothing made from it
    // outlives this call, and the steps below return it as it is unless they
    // rewrite it.
    QString body = QString::fromRawData(split.body.data(), split.body.size());
    if (macros == Macros::expand)
        body = expandPageMacros(body, split.fields);
    body = normalizeMathDelimiters(body);
    return {parseBody(body, context, htmlNesting), split.fields};
}

}  // namespace

MarkdownDocument parse(const QString& text, Macros macros)
{
    const DocumentArena::Pointer arena = DocumentArena::make(text.size());
    ParseContext context{*arena, {}, HTMLBlockNodes(*arena)};
    const ParsedText parsed = parseText(text, macros, context, 0);
    // Copies own: the document's blocks keep the arena alive after its first owner goes.
    return MarkdownDocument{Blocks(parsed.blocks.begin(), parsed.blocks.end()), parsed.frontMatter};
}

}  // namespace verrin::MarkdownParser
