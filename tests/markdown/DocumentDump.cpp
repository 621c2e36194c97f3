/*
 * Turns a parsed document tree into one line of text, so that a test can compare a whole tree as a
 * string. A list of nodes goes to joined, which calls dumpNode for each node and puts spaces
 * between them; dumpNode picks the form by the node's type and goes back to joined for the
 * children. The recursion takes call stack for each level of nesting, so this suits the shallow
 * trees of tests. The parse helpers run the parser first and compare its dump with the expected
 * one.
 */
#include "DocumentDump.h"

#include <gtest/gtest.h>

namespace verrin::test {

namespace {

// Works on UTF-8 bytes, which is enough: the escaped characters are ASCII, and no byte of a longer
// sequence has an ASCII value. Control characters other than line feed and tab pass through as
// they are.
std::string quoted(const QString& text)
{
    std::string result = "\"";
    for (char c : text.toStdString()) {
        // Adds only the backslash; the character itself follows from the last branch below.
        if (c == '"' || c == '\\')
            result += '\\';
        if (c == '\n')
            result += "\\n";
        else if (c == '\t')
            result += "\\t";
        else
            result += c;
    }
    return result + "\"";
}

// Both must be declared before joined: argument-dependent lookup searches the node types' own
// namespace, not this one, when the template is instantiated.
std::string dumpNode(const Inline& node);
std::string dumpNode(const Block& block);

template <class T> std::string joined(const std::pmr::vector<T>& nodes)
{
    std::string result;
    for (const T& node : nodes) {
        // An empty result can stand for "no node yet" because each node dumps to something: even
        // an empty text gives its two quotes.
        if (!result.empty())
            result += ' ';
        result += dumpNode(node);
    }
    return result;
}

std::string dumpNode(const Inline& node)
{
    // The lambda names its return type because some branches give a literal and others a
    // std::string. The last branch takes any type not listed, so a new inline type without display
    // and tex fails to compile here.
    return node.visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Inline::Text>)
                return quoted(x.text);
            else if constexpr (std::is_same_v<T, Inline::SoftBreak>)
                return "sb";
            else if constexpr (std::is_same_v<T, Inline::LineBreak>)
                return "br";
            else if constexpr (std::is_same_v<T, Inline::Code>)
                return "code(" + quoted(x.code) + ")";
            else if constexpr (std::is_same_v<T, Inline::Emphasis>)
                return "em(" + joined(x.children) + ")";
            else if constexpr (std::is_same_v<T, Inline::Strong>)
                return "strong(" + joined(x.children) + ")";
            else if constexpr (std::is_same_v<T, Inline::Strikethrough>)
                return "del(" + joined(x.children) + ")";
            else if constexpr (std::is_same_v<T, Inline::Link>)
                return "link(" + quoted(x.destination) + (x.title ? " title=" + quoted(*x.title) : "") + " "
                    + joined(x.children) + ")";
            else if constexpr (std::is_same_v<T, Inline::Image>)
                return "img(" + quoted(x.source) + (x.title ? " title=" + quoted(*x.title) : "") + " alt="
                    + quoted(x.alt) + ")";
            else
                return (x.display ? "displaymath(" : "math(") + quoted(x.tex) + ")";
        });
}

// Cells "A" and "B" give ["A"] ["B"]; a cell without inlines gives [].
std::string dumpCells(const Table::Row& cells)
{
    std::string result;
    for (const Table::Cell& cell : cells)
        result += (result.empty() ? "[" : " [") + joined(cell) + "]";
    return result;
}

std::string dumpNode(const Block& block)
{
    return block.visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Block::Heading>) {
                return "h" + std::to_string(x.level) + "(" + joined(x.inlines) + ")";
            } else if constexpr (std::is_same_v<T, Block::Paragraph>) {
                return "p(" + joined(x.inlines) + ")";
            } else if constexpr (std::is_same_v<T, Block::BlockQuote>) {
                return "quote(" + joined(x.blocks) + ")";
            } else if constexpr (std::is_same_v<T, Block::List>) {
                std::string result;
                // A list that starts at 3 with the delimiter ")" begins ol3)(tight or ol3)(loose.
                if (const auto* ordered = std::get_if<ListKind::Ordered>(&x.kind.value))
                    result = "ol" + std::to_string(ordered->start) + QString(ordered->delimiter).toStdString();
                else
                    result = "ul";
                result += x.tight ? "(tight" : "(loose";
                for (const ListItem& item : x.items) {
                    result += " item";
                    // An unset check writes nothing, so a plain item and an unchecked task stay
                    // apart in the dump.
                    if (item.checked)
                        result += *item.checked ? "[x]" : "[ ]";
                    result += "(" + joined(item.blocks) + ")";
                }
                return result + ")";
            } else if constexpr (std::is_same_v<T, Block::CodeBlock>) {
                return "codeblock" + (x.language ? "[" + x.language->toStdString() + "]" : std::string()) + "("
                    + quoted(x.code) + ")";
            } else if constexpr (std::is_same_v<T, Block::ThematicBreak>) {
                return "hr";
            } else {
                // Indexed by the enumerator's number, so the order here must match
                // Table::Alignment.
                static const char* const names[] = {"natural", "left", "center", "right"};
                std::string result = "table(";
                for (Table::Alignment alignment : x.alignments)
                    result += std::string(names[int(alignment)]) + " ";
                // One centred column with the header H and a row holding c gives table(center |
                // ["H"] | ["c"]).
                result += "| " + dumpCells(x.header);
                for (const Table::Row& row : x.rows)
                    result += " | " + dumpCells(row);
                return result + ")";
            }
        });
}

}  // namespace

std::string dump(const Blocks& blocks) { return joined(blocks); }
std::string dump(const Inlines& inlines) { return joined(inlines); }

std::string parsedDump(const QString& markdown, MarkdownParser::Macros macros)
{
    // The temporary document lives until this statement ends, and the dump is a string of its own,
    // so the result refers to nothing in the tree.
    return dump(MarkdownParser::parse(markdown, macros).blocks);
}

void expectParses(std::initializer_list<ParseCase> cases)
{
    for (const ParseCase& c : cases)
        EXPECT_EQ(parsedDump(c.markdown), c.blocks) << c.markdown.toStdString();
}

}  // namespace verrin::test
