/*
 * Turns a Markdown text into lines that can be compared as strings. meaningOf() parses it, writes
 * the front matter, then walks the block tree, indenting two spaces per level. The inline content
 * of headings, paragraphs and table cells goes through a fresh InlineDump, which joins
 * neighbouring characters of one style into a run and puts breaks, code, pictures and formulas
 * between the runs. Whatever is left out or normalised on the way, such as the nesting order of
 * emphasis, is a difference that comparing two dumps cannot show.
 */
#include "MeaningDump.h"

#include "markdown/MarkdownParser.h"

#include <QStringList>

namespace verrin::test {

namespace {

// Backslashes are doubled first; done later, that step would also double the ones the other two
// replacements add. Line breaks are escaped so that a code block of several lines stays on one
// line of the dump.
QString quoted(const QString& text)
{
    QString result = text;
    result.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + result + u'"';
}

class InlineDump {
public:
    void walk(const Inlines& inlines)
    {
        for (const Inline& node : inlines)
            visit(node);
    }

    // Ends the last run, which would otherwise be missing from the result. The parts are not
    // cleared, so each inline content needs an InlineDump of its own.
    QString take()
    {
        flush();
        return m_parts.join(u' ');
    }

private:
    QStringList m_style;  // the formatting around the current text, outermost first
    // The run not yet in m_parts: the style its characters share, and the characters. The style
    // counts only while the text is not empty.
    QString m_pendingStyle;
    QString m_pendingText;
    QStringList m_parts;

    // Emphasis does not show on white space.
    QString style(bool space = false) const
    {
        QStringList sorted = m_style;
        if (space)
            sorted.removeIf([](const QString& entry) { return entry == u"em" || entry == u"strong"; });
        // Strong inside em and em inside strong both give "em,strong". Only the copy is sorted:
        // m_style must keep its nesting order for within() to remove the right entry.
        sorted.sort();
        sorted.removeDuplicates();
        return sorted.join(u',');
    }

    void flush()
    {
        if (m_pendingText.isEmpty())
            return;
        m_parts.append(u'[' + m_pendingStyle + u']' + quoted(m_pendingText));
        m_pendingText.clear();
    }

    // Goes by character because a space can differ in style from its neighbours: "a b" in emphasis
    // gives [em]"a" []" " [em]"b". A run continues from one call to the next until the style
    // changes or a token comes, so how the parser splits text into nodes does not show.
    void text(const QString& characters)
    {
        for (QChar c : characters) {
            const QString current = style(c.isSpace());
            if (current != m_pendingStyle)
                flush();
            m_pendingStyle = current;
            m_pendingText += c;
        }
    }

    // The pending run goes first, or the token would land before the text it follows.
    void token(const QString& part)
    {
        flush();
        m_parts.append(part);
    }

    // Only the links around a picture, outermost first; strikethrough is left out as well as
    // emphasis.
    QString linkStyle() const
    {
        QStringList links;
        for (const QString& entry : m_style)
            if (entry.startsWith(u"link("))
                links.append(entry);
        return links.join(u',');
    }

    // The entry applies to the children alone. If they produce no text and no token, nothing of it
    // shows in the dump, not even a link's destination.
    void within(const QString& entry, const Inlines& children)
    {
        m_style.append(entry);
        walk(children);
        m_style.removeLast();
    }

    void visit(const Inline& node)
    {
        // A missing title and an empty one come out the same. A soft break is styled as white
        // space, while a hard break keeps em and strong.
        node.visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, Inline::Text>)
                    text(x.text);
                else if constexpr (std::is_same_v<T, Inline::SoftBreak>)
                    token(QStringLiteral("soft[") + style(true) + u']');
                else if constexpr (std::is_same_v<T, Inline::LineBreak>)
                    token(QStringLiteral("hard[") + style() + u']');
                else if constexpr (std::is_same_v<T, Inline::Code>)
                    token(QStringLiteral("code[") + style() + u']' + quoted(x.code));
                else if constexpr (std::is_same_v<T, Inline::Emphasis>)
                    within(QStringLiteral("em"), x.children);
                else if constexpr (std::is_same_v<T, Inline::Strong>)
                    within(QStringLiteral("strong"), x.children);
                else if constexpr (std::is_same_v<T, Inline::Strikethrough>)
                    within(QStringLiteral("del"), x.children);
                else if constexpr (std::is_same_v<T, Inline::Link>)
                    within(QStringLiteral("link(") + quoted(x.destination) + u'|' + quoted(x.title.value_or(QString()))
                               + u')',
                           x.children);
                // Emphasis does not show on a picture.
                else if constexpr (std::is_same_v<T, Inline::Image>)
                    token(QStringLiteral("img[") + linkStyle() + u']' + quoted(x.source) + u'|'
                          + quoted(x.title.value_or(QString())) + u'|' + quoted(x.alt));
                else if constexpr (std::is_same_v<T, Inline::Math>)
                    token(QStringLiteral("math[") + style() + u']' + (x.display ? QStringLiteral("$$") : QStringLiteral("$")) + quoted(x.tex));
            });
    }
};

QString inlines(const Inlines& content)
{
    InlineDump dump;
    dump.walk(content);
    return dump.take();
}

void dumpBlocks(const Blocks& blocks, int depth, QStringList& lines);

void line(QStringList& lines, int depth, const QString& text)
{
    lines.append(QString(depth * 2, u' ') + text);
}

void dumpBlock(const Block& block, int depth, QStringList& lines)
{
    block.visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Block::Heading>) {
                line(lines, depth, QStringLiteral("h%1: ").arg(x.level) + inlines(x.inlines));
            } else if constexpr (std::is_same_v<T, Block::Paragraph>) {
                // A paragraph of nothing (an HTML comment) shows nothing.
                if (const QString content = inlines(x.inlines); !content.isEmpty())
                    line(lines, depth, QStringLiteral("p: ") + content);
            } else if constexpr (std::is_same_v<T, Block::BlockQuote>) {
                line(lines, depth, QStringLiteral("quote"));
                dumpBlocks(x.blocks, depth + 1, lines);
            } else if constexpr (std::is_same_v<T, Block::List>) {
                const auto* ordered = std::get_if<ListKind::Ordered>(&x.kind.value);
                line(lines, depth, ordered ? QStringLiteral("ol start=%1").arg(ordered->start) : QStringLiteral("ul"));
                for (const ListItem& item : x.items) {
                    // No value means an item without a box; otherwise the inner bool tells ticked
                    // from unticked. For a list at depth 0 the items stand at depth 1 and their
                    // blocks at 2.
                    line(lines, depth + 1,
                         item.checked ? (*item.checked ? QStringLiteral("item [x]") : QStringLiteral("item [ ]"))
                                      : QStringLiteral("item"));
                    dumpBlocks(item.blocks, depth + 2, lines);
                }
            } else if constexpr (std::is_same_v<T, Block::CodeBlock>) {
                line(lines, depth, QStringLiteral("code(") + x.language.value_or(QString()) + QStringLiteral("): ") + quoted(x.code));
            } else if constexpr (std::is_same_v<T, Block::ThematicBreak>) {
                line(lines, depth, QStringLiteral("hr"));
            } else if constexpr (std::is_same_v<T, Table>) {
                QStringList alignments;
                // Alignments appear as the numbers of the enum, so reordering its values changes
                // the dump.
                for (Table::Alignment alignment : x.alignments)
                    alignments.append(QString::number(int(alignment)));
                line(lines, depth, QStringLiteral("table ") + alignments.join(u','));
                QStringList header;
                for (const Table::Cell& cell : x.header)
                    header.append(inlines(cell));
                line(lines, depth + 1, header.join(QStringLiteral(" | ")));
                for (const Table::Row& row : x.rows) {
                    // An empty cell still takes its place between separators, so a row of a,
                    // nothing, b differs from a row of a, b.
                    QStringList cells;
                    for (const Table::Cell& cell : row)
                        cells.append(inlines(cell));
                    line(lines, depth + 1, cells.join(QStringLiteral(" | ")));
                }
            }
        });
}

void dumpBlocks(const Blocks& blocks, int depth, QStringList& lines)
{
    for (const Block& block : blocks)
        dumpBlock(block, depth, lines);
}

}  // namespace

QString meaningOf(const QString& markdown)
{
    const MarkdownDocument document = MarkdownParser::parse(markdown, MarkdownParser::Macros::keep);
    QStringList lines;
    for (auto it = document.frontMatter.begin(); it != document.frontMatter.end(); ++it)
        lines.append(QStringLiteral("front ") + it.key() + u'=' + quoted(it.value()));
    dumpBlocks(document.blocks, 0, lines);
    return lines.join(u'\n');
}

}  // namespace verrin::test
