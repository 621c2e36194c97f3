#include "QuilletEditor/MarkdownIntentParser.h"

#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/PresentationIntent.h"
#include "QuilletEditor/QuilletAttributes.h"

#include <md4c.h>

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

// md4c's HTML renderer exports its table of named character references; its
// header is internal, so the entry and the lookup are declared as md4c has them.
struct entity {
    const char* name;
    unsigned codepoints[2];
};
extern "C" const struct entity* entity_lookup(const char* name, std::size_t name_size);

namespace verrin::MarkdownIntentParser {

namespace {

using Kind = PresentationIntent::Kind;
using Component = PresentationIntent::Component;

// Permissive URL, e-mail and "www." autolinks, tables, strikethrough, task
// lists and TeX math spans: the dialect the browser reads pages in.
constexpr unsigned dialect = MD_FLAG_PERMISSIVEURLAUTOLINKS | MD_FLAG_PERMISSIVEEMAILAUTOLINKS
    | MD_FLAG_PERMISSIVEWWWAUTOLINKS | MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS
    | MD_FLAG_LATEXMATHSPANS;

const QChar objectReplacement(0xFFFC);
const QChar replacementCharacter(QChar::ReplacementCharacter);
const QChar lineSeparator(0x2028);

QString decode(const char* text, std::size_t size)
{
    QString piece = QString::fromUtf8(text, qsizetype(size));
    if (std::memchr(text, 0, size))
        piece.replace(QChar(u'\0'), replacementCharacter);
    return piece;
}

QString decodeEntity(const char* text, std::size_t size)
{
    const std::string_view piece(text, size);
    if (piece.size() >= 3 && piece[1] == '#') {
        const bool hex = piece[2] == 'x' || piece[2] == 'X';
        const QByteArray number(piece.data() + (hex ? 3 : 2), qsizetype(piece.size()) - (hex ? 4 : 3));
        bool ok = false;
        const uint value = number.toUInt(&ok, hex ? 16 : 10);
        if (!ok || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return QString(replacementCharacter);
        const char32_t scalar = value;
        return QString::fromUcs4(&scalar, 1);
    }
    const entity* found = entity_lookup(text, size);
    // md4c's lookup also takes a prefix of a name; only the whole reference counts.
    if (!found || std::strlen(found->name) != size)
        return decode(text, size);
    QString result;
    for (unsigned codepoint : found->codepoints) {
        const char32_t scalar = codepoint;
        if (scalar != 0 && scalar <= 0x10FFFF && !(scalar >= 0xD800 && scalar <= 0xDFFF))
            result += QString::fromUcs4(&scalar, 1);
    }
    return result;
}

// A table's source as it reads by itself. Its header line may be one that
// only the lines before it keep in a paragraph (no empty list item, list
// item numbered other than 1 or indented code interrupts one): alone it
// would start a block of its own, so its first mark is escaped instead.
QString standingAlone(const QString& source)
{
    if (holdsTable(source))
        return source;
    qsizetype start = 0;
    while (start < source.size() && (source[start] == u' ' || source[start] == u'\t'))
        ++start;
    QString escaped = source.sliced(start);
    qsizetype mark = 0;
    while (mark < escaped.size() && escaped[mark] >= u'0' && escaped[mark] <= u'9')
        ++mark;
    // (A pipe escaped would join the first two cells.)
    if (mark < escaped.size() && QStringView(u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{}~").contains(escaped[mark]))
        escaped.insert(mark, u'\\');
    return holdsTable(escaped) ? escaped : source;
}

struct BlockFrame {
    MD_BLOCKTYPE type = MD_BLOCK_DOC;
    bool hasComponent = false;
    bool hasContent = false;
    bool implicitParagraph = false;  // a paragraph opened for text straight in a tight item
    qint64 nextOrdinal = 1;         // of a list's next item
    QString verbatim;               // an HTML block's lines
    qsizetype firstByte = -1;       // a table's first text,
    int firstTextRow = -1;          // in this row (0 the header),
    int rows = 0;                   // of this many rows, each one line
    qsizetype taskBox = -1;         // a task item's box "[ ]": the byte of its "["

    bool opened = true;             // a container past the depth cap is not opened
};

struct SpanFrame {
    MD_SPANTYPE type = MD_SPAN_EM;
    QString destination;
    std::optional<QString> title;
    QString collected;  // a picture's description or a TeX span's source
    bool hasText = false;
};

class Builder {
public:
    Builder(const QByteArray& bytes, qint64& nextIdentity) : m_bytes(bytes), m_nextIdentity(nextIdentity) {}

    AttributedString takeResult() { return std::move(m_result); }

    void enterBlock(MD_BLOCKTYPE type, void* detail)
    {
        closeImplicitParagraph();
        BlockFrame* parent = m_blocks.empty() ? nullptr : &m_blocks.back();
        BlockFrame frame;
        frame.type = type;
        if (type == MD_BLOCK_LI)
            frame.opened = parent && (parent->type == MD_BLOCK_UL || parent->type == MD_BLOCK_OL) && parent->opened;
        else if (type == MD_BLOCK_QUOTE || type == MD_BLOCK_UL || type == MD_BLOCK_OL)
            frame.opened = m_containerDepth < maxContainerDepth;
        if (!frame.opened) {
            m_blocks.push_back(std::move(frame));
            return;
        }
        if (type == MD_BLOCK_QUOTE || type == MD_BLOCK_UL || type == MD_BLOCK_OL)
            ++m_containerDepth;
        if (type == MD_BLOCK_TR)
            if (BlockFrame* table = innermostTable())
                ++table->rows;
        if (std::optional<Component> component = componentFor(type, detail, parent)) {
            pushComponent(*component);
            frame.hasComponent = true;
        }
        if (type == MD_BLOCK_OL)
            frame.nextOrdinal = static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start;
        if (type == MD_BLOCK_LI && static_cast<const MD_BLOCK_LI_DETAIL*>(detail)->is_task)
            frame.taskBox = qsizetype(static_cast<const MD_BLOCK_LI_DETAIL*>(detail)->task_mark_offset) - 1;
        m_blocks.push_back(std::move(frame));
    }

    void leaveBlock(MD_BLOCKTYPE type)
    {
        closeImplicitParagraph();
        if (m_blocks.empty())
            return;
        BlockFrame frame = std::move(m_blocks.back());
        m_blocks.pop_back();
        // A block is content of its parent when it shows something: an empty
        // paragraph leaves its list item empty.
        if (frame.hasContent && !m_blocks.empty())
            m_blocks.back().hasContent = true;
        if (!frame.opened)
            return;
        if (type == MD_BLOCK_QUOTE || type == MD_BLOCK_UL || type == MD_BLOCK_OL)
            --m_containerDepth;
        if (type == MD_BLOCK_HTML)
            emit(frame.verbatim, InlineIntent::blockHTML, false);
        else if (type == MD_BLOCK_TABLE) {
            emitTable(frame);
            // The spans of its cells were all skipped; md4c may leave some of
            // them only after the table, where they would skip other spans.
            m_skippedSpans = 0;
        }
        else if (!frame.hasContent && holdsText(type))
            emit(QString(objectReplacement), InlineIntent::emptyBlock, false);
        if (frame.hasComponent)
            popComponent();
    }

    void enterSpan(MD_SPANTYPE type, void* detail)
    {
        if (int(m_spans.size()) >= maxOpenSpans || inCollectingSpan() || insideTable()) {
            ++m_skippedSpans;
            return;
        }
        SpanFrame span;
        span.type = type;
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
        m_emitted.reset();
    }

    void leaveSpan(MD_SPANTYPE type)
    {
        if (m_skippedSpans > 0) {
            --m_skippedSpans;
            return;
        }
        if (m_spans.empty() || m_spans.back().type != type)
            return;
        SpanFrame span = std::move(m_spans.back());
        m_spans.pop_back();
        m_emitted.reset();
        if (type == MD_SPAN_IMG)
            emitPicture(span);
        // A formula of nothing but a line break holds no text: written "$$"
        // it would open a display formula ("$$$$" none at all), so it keeps
        // its line break.
        else if (type == MD_SPAN_LATEXMATH)
            emit(u'$' + (span.collected.isEmpty() ? QStringLiteral("\n") : span.collected) + u'$', InlineIntent::math, true);
        else if (type == MD_SPAN_LATEXMATH_DISPLAY)
            emit(QStringLiteral("$$") + (span.collected.isEmpty() ? QStringLiteral("\n") : span.collected)
                     + QStringLiteral("$$"),
                 InlineIntent::math, true);
        // A code span of nothing but a line break holds no text: it stays as written.
        else if (type == MD_SPAN_CODE && !span.hasText)
            emit(QStringLiteral("`\n`"), InlineIntent::inlineHTML, true);
    }

    void receiveText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size)
    {
        if (!text)
            return;
        noteSource(text, size);
        if (!m_blocks.empty()) {
            BlockFrame& block = m_blocks.back();
            if (block.type == MD_BLOCK_TABLE || insideTable())
                return;
            if (block.type == MD_BLOCK_HTML) {
                block.verbatim += decode(text, size);
                return;
            }
            if (block.type == MD_BLOCK_CODE) {
                receiveCode(type, text, size);
                return;
            }
        }
        m_nullCharReported = false;
        if (inCollectingSpan()) {
            collect(type, text, size);
            return;
        }
        const bool inCode = !m_spans.empty() && m_spans.back().type == MD_SPAN_CODE;
        if (inCode)
            m_spans.back().hasText = true;
        switch (type) {
        case MD_TEXT_NULLCHAR:
            emit(QString(replacementCharacter), 0, true);
            break;
        case MD_TEXT_BR:
            emit(inCode ? QStringLiteral(" ") : QString(lineSeparator), inCode ? 0 : InlineIntent::lineBreak, true);
            break;
        case MD_TEXT_SOFTBR:
            emit(inCode ? QStringLiteral(" ") : QStringLiteral("\n"), 0, true);
            break;
        case MD_TEXT_ENTITY:
            emit(decodeEntity(text, size), 0, true);
            break;
        case MD_TEXT_HTML:
            emit(decode(text, size), InlineIntent::inlineHTML, true);
            break;
        default:
            emit(decode(text, size), 0, true);
        }
    }

private:
    const QByteArray& m_bytes;
    qint64& m_nextIdentity;
    AttributedString m_result;
    std::vector<BlockFrame> m_blocks;
    std::vector<SpanFrame> m_spans;
    std::vector<Component> m_components;  // outermost first
    // The components innermost first, as the attributes every run starts
    // from; made when text needs them, as blocks often open and close in a
    // row without any text between.
    std::optional<TextAttributes> m_intentAttributes;
    // The attributes of the last text emitted, until the spans or the intent change.
    struct Emitted {
        qint64 flags = 0;
        bool inSpans = false;
        TextAttributes attributes;
    };
    std::optional<Emitted> m_emitted;
    int m_skippedSpans = 0;
    int m_containerDepth = 0;
    // md4c reports a NUL in code twice: as a NUL-character piece and again as
    // the first byte of the next piece.
    bool m_nullCharReported = false;

    static bool holdsText(MD_BLOCKTYPE type)
    {
        return type == MD_BLOCK_H || type == MD_BLOCK_CODE || type == MD_BLOCK_LI || type == MD_BLOCK_QUOTE
            || type == MD_BLOCK_HR;
    }

    static std::optional<QString> nonEmpty(QString text)
    {
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }

    QString attributeString(const MD_ATTRIBUTE& attribute) const
    {
        QString result;
        if (!attribute.text || attribute.size == 0)
            return result;
        for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
            const MD_OFFSET start = attribute.substr_offsets[i];
            const MD_SIZE size = attribute.substr_offsets[i + 1] - start;
            const char* piece = attribute.text + start;
            switch (attribute.substr_types[i]) {
            case MD_TEXT_NULLCHAR:
                result += replacementCharacter;
                break;
            case MD_TEXT_ENTITY:
                result += decodeEntity(piece, size);
                break;
            default:
                result += decode(piece, size);
            }
        }
        return result;
    }

    std::optional<Component> componentFor(MD_BLOCKTYPE type, void* detail, BlockFrame* parent)
    {
        Component component;
        switch (type) {
        case MD_BLOCK_QUOTE:
            component.kind = Kind::blockQuote;
            break;
        case MD_BLOCK_UL:
            component.kind = Kind::unorderedList;
            break;
        case MD_BLOCK_OL:
            component.kind = Kind::orderedList;
            break;
        case MD_BLOCK_LI: {
            component.kind = Kind::listItem;
            component.value = parent ? parent->nextOrdinal++ : 1;
            const auto* item = static_cast<const MD_BLOCK_LI_DETAIL*>(detail);
            if (item->is_task)
                component.taskChecked = item->task_mark != ' ';
            break;
        }
        case MD_BLOCK_HR:
            component.kind = Kind::thematicBreak;
            break;
        case MD_BLOCK_H:
            component.kind = Kind::header;
            component.value = static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level;
            break;
        case MD_BLOCK_CODE:
            component.kind = Kind::codeBlock;
            component.languageHint = nonEmpty(attributeString(static_cast<const MD_BLOCK_CODE_DETAIL*>(detail)->lang));
            break;
        case MD_BLOCK_HTML:
            component.kind = Kind::htmlBlock;
            break;
        case MD_BLOCK_P:
            component.kind = Kind::paragraph;
            break;
        case MD_BLOCK_TABLE:
            component.kind = Kind::table;
            break;
        default:
            // Rows and cells of a table are not reported: the table is one raw run.
            return std::nullopt;
        }
        component.identity = m_nextIdentity++;
        return component;
    }

    void pushComponent(const Component& component)
    {
        m_components.push_back(component);
        intentChanged();
    }

    void popComponent()
    {
        m_components.pop_back();
        intentChanged();
    }

    void intentChanged()
    {
        m_intentAttributes.reset();
        m_emitted.reset();
    }

    const TextAttributes& intentAttributes()
    {
        if (!m_intentAttributes) {
            m_intentAttributes.emplace();
            if (!m_components.empty())
                m_intentAttributes->set(TextAttribute::presentationIntent(),
                                        QVariant::fromValue(PresentationIntent(
                                            std::vector<Component>(m_components.rbegin(), m_components.rend()))));
        }
        return *m_intentAttributes;
    }

    // Text straight inside a tight list item lies in a paragraph of its own.
    void openImplicitParagraph()
    {
        if (m_blocks.empty() || m_blocks.back().type != MD_BLOCK_LI || !m_blocks.back().opened
            || m_blocks.back().implicitParagraph)
            return;
        m_blocks.back().implicitParagraph = true;
        Component paragraph;
        paragraph.kind = Kind::paragraph;
        paragraph.identity = m_nextIdentity++;
        pushComponent(paragraph);
    }

    void closeImplicitParagraph()
    {
        if (m_blocks.empty() || !m_blocks.back().implicitParagraph)
            return;
        m_blocks.back().implicitParagraph = false;
        popComponent();
    }

    bool inCollectingSpan() const
    {
        for (const SpanFrame& span : m_spans)
            if (span.type == MD_SPAN_IMG || span.type == MD_SPAN_LATEXMATH || span.type == MD_SPAN_LATEXMATH_DISPLAY)
                return true;
        return false;
    }

    bool insideTable() const
    {
        for (const BlockFrame& block : m_blocks)
            if (block.type == MD_BLOCK_TABLE)
                return true;
        return false;
    }

    // The box of the innermost list item, if it is a task item; else -1.
    qsizetype innermostTaskBox() const
    {
        for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
            if (it->type == MD_BLOCK_LI)
                return it->taskBox;
        return -1;
    }

    BlockFrame* innermostTable()
    {
        for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
            if (it->type == MD_BLOCK_TABLE)
                return &*it;
        return nullptr;
    }

    // A picture's description is its plain text, as the browser takes it;
    // a TeX span keeps its source, line breaks included.
    void collect(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size)
    {
        SpanFrame& span = m_spans.back();
        const bool tex = span.type != MD_SPAN_IMG;
        switch (type) {
        case MD_TEXT_NULLCHAR:
            span.collected += replacementCharacter;
            break;
        case MD_TEXT_BR:
        case MD_TEXT_SOFTBR:
            span.collected += tex ? u'\n' : u' ';
            break;
        case MD_TEXT_ENTITY:
            span.collected += tex ? decode(text, size) : decodeEntity(text, size);
            break;
        default:
            span.collected += decode(text, size);
        }
    }

    void receiveCode(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size)
    {
        if (type == MD_TEXT_NULLCHAR) {
            emit(QString(replacementCharacter), 0, false);
            m_nullCharReported = true;
            return;
        }
        std::string_view bytes(text, size);
        if (m_nullCharReported && !bytes.empty() && bytes.front() == '\0')
            bytes.remove_prefix(1);
        m_nullCharReported = false;
        emit(decode(bytes.data(), bytes.size()), 0, false);
    }

    void noteSource(const MD_CHAR* text, MD_SIZE size)
    {
        const char* begin = m_bytes.constData();
        if (text < begin || text + size > begin + m_bytes.size())
            return;
        BlockFrame* table = innermostTable();
        if (!table || table->firstByte >= 0)
            return;
        table->firstByte = text - begin;
        table->firstTextRow = table->rows - 1;
    }

    TextAttributes attributes(qint64 flags, bool inSpans)
    {
        // Runs of one block share their intent's value.
        TextAttributes result = intentAttributes();
        if (inSpans) {
            for (const SpanFrame& span : m_spans) {
                switch (span.type) {
                case MD_SPAN_EM:
                    flags |= InlineIntent::emphasized;
                    break;
                case MD_SPAN_STRONG:
                    flags |= InlineIntent::stronglyEmphasized;
                    break;
                case MD_SPAN_CODE:
                    flags |= InlineIntent::code;
                    break;
                case MD_SPAN_DEL:
                    flags |= InlineIntent::strikethrough;
                    break;
                case MD_SPAN_A:
                    result.set(TextAttribute::link(), span.destination);
                    if (span.title)
                        result.set(QuilletAttributes::linkTitle(), *span.title);
                    break;
                default:
                    break;
                }
            }
        }
        if (flags != 0)
            result.set(TextAttribute::inlinePresentationIntent(), flags);
        return result;
    }

    void markContent()
    {
        if (!m_blocks.empty())
            m_blocks.back().hasContent = true;
    }

    void emit(const QString& text, qint64 flags, bool inSpans)
    {
        if (text.isEmpty())
            return;
        if (inSpans)
            openImplicitParagraph();
        markContent();
        // Pieces of text in a row under the same spans share their attributes.
        if (!m_emitted || m_emitted->flags != flags || m_emitted->inSpans != inSpans)
            m_emitted = Emitted{flags, inSpans, attributes(flags, inSpans)};
        m_result.append(text, m_emitted->attributes);
    }

    void emitPicture(const SpanFrame& span)
    {
        openImplicitParagraph();
        markContent();
        TextAttributes picture = attributes(0, true);
        picture.set(TextAttribute::imageURL(), span.destination);
        // Two equal pictures side by side stay two runs.
        picture.set(TextAttribute::inlineIdentity(), m_nextIdentity++);
        if (span.title)
            picture.set(QuilletAttributes::imageTitle(), *span.title);
        else
            picture.remove(QuilletAttributes::imageTitle());
        m_result.append(span.collected.isEmpty() ? QString(objectReplacement) : span.collected, picture);
    }

    // Whether the byte at `at` ends a line: a line feed, or a carriage
    // return alone, which the parser also takes for a line's end.
    bool endsLine(qsizetype at) const
    {
        return m_bytes[at] == '\n' || (m_bytes[at] == '\r' && (at + 1 == m_bytes.size() || m_bytes[at + 1] != '\n'));
    }

    // A table is kept as its source lines, from the line of its first cell's
    // text to that of its last; inside a list or quote each line loses its
    // container marks, which the writer puts back.
    void emitTable(const BlockFrame& frame)
    {
        if (frame.firstByte < 0)
            return;
        // The line of the first text, back to the header line (the delimiter
        // row lies between the header and the first body row), then one line
        // per row and the delimiter row.
        qsizetype start = frame.firstByte;
        for (int back = frame.firstTextRow == 0 ? 0 : frame.firstTextRow + 1; back >= 0; --back) {
            while (start > 0 && !endsLine(start - 1))
                --start;
            if (back > 0 && start > 0)
                --start;
        }
        qsizetype end = start;
        for (int line = 0; line <= frame.rows && end < m_bytes.size(); ++line) {
            if (line > 0)
                ++end;
            while (end < m_bytes.size() && !endsLine(end))
                ++end;
        }
        // The carriage return of a last line that ends in CR LF ends it.
        if (end > start && end < m_bytes.size() && m_bytes[end - 1] == '\r')
            --end;
        QByteArray bytes = m_bytes.sliced(start, end - start);
        // A table that starts on a task item's line leaves out the item's
        // box, which is no text of its header.
        if (const qsizetype box = innermostTaskBox(); box >= start && box + 3 <= end) {
            qsizetype after = box + 3;
            while (after < end && (m_bytes[after] == ' ' || m_bytes[after] == '\t'))
                ++after;
            bytes.remove(box - start, after - box);
        }
        // Its lines end in line feeds, as all the writer writes: a carriage
        // return alone or before a line feed ends a line too, and the writer
        // puts container marks back after line feeds only.
        QString source = decode(bytes.constData(), std::size_t(bytes.size()))
                             .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                             .replace(u'\r', u'\n');
        const bool nested = std::any_of(m_components.begin(), m_components.end(),
                                        [](const Component& c) { return isContainerKind(c.kind); });
        if (nested) {
            QStringList lines = source.split(u'\n');
            for (QString& line : lines)
                line = MarkdownBlockPreserver::stripContainerMarkers(line);
            source = lines.join(u'\n');
        }
        source = standingAlone(source);
        // The placeholder stands where the table stood: a raw block with the
        // lists and quotes around it.
        std::vector<Component> components{{Kind::rawBlock, m_nextIdentity++, 0, {}, {}}};
        for (auto it = m_components.rbegin(); it != m_components.rend(); ++it)
            if (isContainerKind(it->kind))
                components.push_back(*it);
        TextAttributes placeholder;
        placeholder.set(QuilletAttributes::rawMarkdownBlock(), source);
        placeholder.set(TextAttribute::presentationIntent(), QVariant::fromValue(PresentationIntent(std::move(components))));
        if (!m_blocks.empty())
            m_blocks.back().hasContent = true;
        m_result.append(QStringLiteral("Table"), placeholder);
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

}  // namespace

AttributedString parse(const QString& markdown, qint64& nextIdentity)
{
    QByteArray bytes = markdown.toUtf8();
    // md4c takes the length as an unsigned 32-bit number; the rest of a longer
    // text is not read.
    if (bytes.size() > qsizetype(std::numeric_limits<MD_SIZE>::max()))
        bytes.truncate(qsizetype(std::numeric_limits<MD_SIZE>::max()));
    if (bytes.isEmpty())
        return {};
    Builder builder(bytes, nextIdentity);
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = dialect;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = receiveText;
    md_parse(bytes.constData(), MD_SIZE(bytes.size()), &parser, &builder);
    return builder.takeResult();
}

bool holdsTable(const QString& markdown)
{
    const QByteArray bytes = markdown.toUtf8();
    bool table = false;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = dialect;
    // Parsing stops at the first table.
    parser.enter_block = [](MD_BLOCKTYPE type, void*, void* found) {
        if (type != MD_BLOCK_TABLE)
            return 0;
        *static_cast<bool*>(found) = true;
        return 1;
    };
    parser.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.enter_span = [](MD_SPANTYPE, void*, void*) { return 0; };
    parser.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
    parser.text = [](MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; };
    md_parse(bytes.constData(), MD_SIZE(bytes.size()), &parser, &table);
    return table;
}

bool breaksIntoParagraph(const QString& line)
{
    const QByteArray bytes = "x\n" + line.toUtf8();
    struct Reading {
        int blocks = 0;
        bool paragraphFirst = false;
        QByteArray firstText;
    } reading;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = dialect;
    // Parsing stops at the second block.
    parser.enter_block = [](MD_BLOCKTYPE type, void*, void* read) {
        Reading& reading = *static_cast<Reading*>(read);
        if (type == MD_BLOCK_DOC)
            return 0;
        if (++reading.blocks == 1)
            reading.paragraphFirst = type == MD_BLOCK_P;
        return reading.blocks > 1 ? 1 : 0;
    };
    parser.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.enter_span = [](MD_SPANTYPE, void*, void*) { return 0; };
    parser.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
    parser.text = [](MD_TEXTTYPE, const MD_CHAR* text, MD_SIZE size, void* read) {
        Reading& reading = *static_cast<Reading*>(read);
        if (reading.blocks == 1)
            reading.firstText.append(text, qsizetype(size));
        return 0;
    };
    md_parse(bytes.constData(), MD_SIZE(bytes.size()), &parser, &reading);
    return reading.blocks > 1 && reading.paragraphFirst && reading.firstText == "x";
}

}  // namespace verrin::MarkdownIntentParser
