// The serializer's assembly of analysed lines into Markdown, and the caches
// that let a keystroke read only the edited lines again.

#include "QStringPrinting.h"

#include "QuilletEditor/DisplayStyler.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/QuilletAttributes.h"
#include "QuilletEditor/StorageSerializer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace verrin;
using namespace verrin::StorageSerializer;

namespace {

// An empty line between two paragraphs is expected as a paragraph of this one character, since in
// Markdown further blank lines would only separate the blocks and the line would be lost.
const QChar noBreakSpace(0x00A0);

// An ordinary line whose leaf keeps its default kind; `heading` and `emptyLine` start from it too.
// Empty text gets no run at all, rather than one run with no characters.
LineInfo paragraph(const QString& text)
{
    LineInfo line;
    if (!text.isEmpty()) {
        InlineRun run;
        run.text = text;
        line.inlineRuns = {run};
    }
    line.rawText = text;
    return line;
}

// Inside a list helper this stands for an empty item: `bullet(1, emptyLine())` is expected as "-"
// alone.
LineInfo emptyLine()
{
    return paragraph(QString());
}

// The level goes in unchecked, so that the levels 0 and 9 reach `assemble`, which is expected to
// write them as 1 and 6.
LineInfo heading(qint64 level, const QString& text)
{
    LineInfo line = paragraph(text);
    line.leaf.kind = Leaf::Kind::heading;
    line.leaf.level = level;
    return line;
}

// The identity decides which neighbouring lines share a fence: three lines of identity 1 make one
// block, while 1 and 2 make two. The text goes into `rawText` alone, with no inline run, because
// code has no formatting.
LineInfo codeLine(qint64 identity, const QString& language, const QString& text)
{
    LineInfo line;
    line.leaf.kind = Leaf::Kind::codeBlock;
    line.leaf.language = language;
    line.codeBlock = identity;
    line.rawText = text;
    return line;
}

// One line here can hold a block of several source lines, such as "| x |\n|---|", with the line
// break inside `source`.
LineInfo raw(const QString& source)
{
    LineInfo line;
    line.leaf.kind = Leaf::Kind::rawMarkdownBlock;
    line.leaf.source = source;
    line.rawText = source;
    return line;
}

// The line inside one more container, outermost first.
LineInfo in(Container container, std::optional<qint64> identity, std::optional<qint64> ordinal, LineInfo line,
            bool continuesItem = false)
{
    // The three vectors run in parallel: the same index in each describes the same container, so
    // all must grow together. Inserting at the front lets nested calls read from the outside in:
    // `bullet(1, numbered(2, 2, line))` gives the identities 1, 2 and the ordinals none, 2.
    line.containers.insert(line.containers.begin(), container);
    line.lists.insert(line.lists.begin(), identity);
    line.ordinals.insert(line.ordinals.begin(), ordinal);
    // The outermost call decides this flag, as each call overwrites what an inner one set. To
    // continue an item inside further containers, pass it to the outermost helper.
    line.continuesItem = continuesItem;
    return line;
}

// Lines with the same identity belong to one list; a new identity starts another list even
// directly after the first. With `continuesItem` the line is a further paragraph of the item
// before it and gets no marker.
LineInfo bullet(qint64 identity, LineInfo line, bool continuesItem = false)
{
    return in(Container::bulletList, identity, std::nullopt, std::move(line), continuesItem);
}

// Only the first item's ordinal counts within a list: the ordinals 3, 7, 1 are written as 3, 4, 5.
LineInfo numbered(qint64 identity, std::optional<qint64> ordinal, LineInfo line)
{
    return in(Container::orderedList, identity, ordinal, std::move(line));
}

// A quote has neither identity nor ordinal, so quoted lines in a row form a single quote.
LineInfo quoted(LineInfo line)
{
    return in(Container::quote, std::nullopt, std::nullopt, std::move(line));
}

}  // namespace

TEST(Assembly, WritesLinesAsTheBlocksTheyForm)
{
    const QString nbsp(noBreakSpace);
    const struct {
        const char* what;
        std::vector<LineInfo> lines;
        // The exact text, with no line break at its end.
        QString markdown;
    } cases[] = {
        {"nothing", {}, QString()},
        {"only empty lines", {emptyLine(), emptyLine()}, QString()},
        {"two paragraphs", {paragraph(u"a"_qs), paragraph(u"b"_qs)}, u"a\n\nb"_qs},
        {"an empty line between paragraphs",
         {paragraph(u"a"_qs), emptyLine(), paragraph(u"b"_qs)},
         u"a\n\n"_qs + nbsp + u"\n\nb"_qs},
        {"two empty lines between paragraphs",
         {paragraph(u"a"_qs), emptyLine(), emptyLine(), paragraph(u"b"_qs)},
         u"a\n\n"_qs + nbsp + u"\n\n"_qs + nbsp + u"\n\nb"_qs},
        {"empty lines at the edges", {emptyLine(), paragraph(u"a"_qs), emptyLine()}, u"a"_qs},
        {"an empty line between code blocks",
         {codeLine(1, u"c"_qs, u"x"_qs), emptyLine(), codeLine(2, u"py"_qs, u"y"_qs)},
         u"```c\nx\n```\n\n```py\ny\n```"_qs},
        {"lines of one code block", {codeLine(1, {}, u"x"_qs), codeLine(1, {}, u""_qs), codeLine(1, {}, u"y"_qs)}, u"```\nx\n\ny\n```"_qs},
        {"adjacent bullet lists alternate their markers",
         {bullet(1, paragraph(u"a"_qs)), bullet(2, paragraph(u"b"_qs)), bullet(3, paragraph(u"c"_qs))},
         u"- a\n\n* b\n\n- c"_qs},
        {"a paragraph resets the alternation",
         {bullet(1, paragraph(u"a"_qs)), paragraph(u"p"_qs), bullet(2, paragraph(u"b"_qs))},
         u"- a\n\np\n\n- b"_qs},
        {"numbers run on from the first item's start",
         {numbered(1, 3, paragraph(u"a"_qs)), numbered(1, 7, paragraph(u"b"_qs)), numbered(1, 1, paragraph(u"c"_qs))},
         u"3. a\n4. b\n5. c"_qs},
        {"adjacent ordered lists alternate their delimiters",
         {numbered(1, 1, paragraph(u"a"_qs)), numbered(2, 1, paragraph(u"b"_qs))},
         u"1. a\n\n1) b"_qs},
        {"empty items keep no trailing space",
         {bullet(1, emptyLine()), bullet(1, paragraph(u"b"_qs))},
         u"-\n- b"_qs},
        {"an empty numbered item", {numbered(1, 1, emptyLine())}, u"1."_qs},
        {"a nested bullet list follows its paragraph",
         {bullet(1, paragraph(u"a"_qs)), bullet(1, bullet(2, paragraph(u"b"_qs)))},
         u"- a\n  - b"_qs},
        {"a nested ordered list from 2 is set apart",
         {bullet(1, paragraph(u"a"_qs)), bullet(1, numbered(2, 2, paragraph(u"b"_qs)))},
         u"- a\n\n  2. b"_qs},
        {"an item's second paragraph",
         {bullet(1, paragraph(u"a"_qs)), bullet(1, paragraph(u"b"_qs), true)},
         u"- a\n\n  b"_qs},
        {"a quote of two paragraphs", {quoted(paragraph(u"a"_qs)), quoted(paragraph(u"b"_qs))}, u"> a\n>\n> b"_qs},
        {"an empty item in a quote", {quoted(bullet(1, emptyLine()))}, u"> -"_qs},
        {"headings of levels out of range",
         {heading(0, u"low"_qs), heading(9, u"high"_qs)},
         u"# low\n\n###### high"_qs},
        {"a rule", {paragraph(u"a"_qs), [] {
                        // A rule is nothing but its kind: it has no text and no runs.
                        LineInfo rule;
                        rule.leaf.kind = Leaf::Kind::thematicBreak;
                        return rule;
                    }()},
         // "---" would open front matter on a page's first line.
         u"a\n\n***"_qs},
        {"a raw block's source",
         {paragraph(u"a"_qs), raw(u"| x |\n|---|"_qs), paragraph(u"b"_qs)},
         u"a\n\n| x |\n|---|\n\nb"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(assemble(c.lines), c.markdown) << c.what;
}

TEST(Assembly, TrimsMarkerOnlyLinesOutsideFences)
{
    // The fence state carries from line to line. "- text " keeps its space because text follows
    // the marker; "> ```" opens a fence, so the "- " after it is code and stays whole; "```"
    // closes it, and "* \t" is trimmed again.
    const QStringList lines{u"> - "_qs, u"12.  "_qs, u"   "_qs, u"- text "_qs, u"> ```"_qs, u"- "_qs, u"```"_qs, u"* \t"_qs};
    EXPECT_EQ(trimMarkerLines(lines),
              (QStringList{u"> -"_qs, u"12."_qs, u""_qs, u"- text "_qs, u"> ```"_qs, u"- "_qs, u"```"_qs, u"*"_qs}));
}

// Every keystroke's Markdown through the caches, and through the analyses of
// the storage before the keystroke, equals that of the lines analysed and
// assembled afresh: no cached line or block outlives the edit that changed it.
TEST(Assembly, CachedSerializingFollowsEveryEdit)
{
    static const EditorTheme theme = EditorTheme::forConfiguration(MarkdownEditorConfiguration());
    // The page mixes a heading, a paragraph over two lines, a nested list, a quote, a code block
    // and a raw table, so that the edits meet different kinds of cached lines.
    AttributedString storage = DisplayStyler::styledText(
        MarkdownBlockPreserver::attributedMarkdown(
            u"# Title\n\nSome *words* here\nand more.\n\n- one\n- two\n  - three\n\n> quoted\n\n```\ncode\n```\n\n| t |\n|---|"_qs),
        theme);
    // The edits add up: each works on the storage the earlier ones left, and finds its place by
    // searching that text. A new or moved edit must leave in place the words that later ones look
    // for.
    const std::function<void(AttributedString&)> edits[] = {
        [](AttributedString& s) { s.replaceCharacters({s.string().indexOf(u"words"_qs) + 2, 0}, u"x"_qs); },
        // Formatting alone changes, the characters and runs stay.
        [](AttributedString& s) { s.addAttribute(TextAttribute::strikethroughStyle(), qint64(1), {0, 5}); },
        [](AttributedString& s) { s.replaceCharacters({s.string().indexOf(u"two"_qs) + 3, 0}, u"\n"_qs); },
        [](AttributedString& s) { s.deleteCharacters({s.string().indexOf(u"\nand"_qs), 1}); },
        [](AttributedString& s) { s.replaceCharacters({s.string().indexOf(u"code"_qs), 4}, u"```"_qs); },
        [](AttributedString& s) { s.deleteCharacters({s.string().indexOf(u"quoted"_qs), 6}); },
        // Across the end of a paragraph into the list after it.
        [](AttributedString& s) {
            // Both positions are taken before anything is deleted, and the range stops just before
            // "one", which then follows what stood before "more".
            const qsizetype from = s.string().indexOf(u"more"_qs);
            s.deleteCharacters({from, s.string().indexOf(u"one"_qs) - from});
        },
        [](AttributedString& s) {
            // Only two of the word's five characters change, so the formatting begins and ends
            // within one item's text.
            s.addAttribute(TextAttribute::strikethroughStyle(), qint64(1), {s.string().indexOf(u"three"_qs), 2});
        },
        [](AttributedString& s) { s.replaceCharacters({0, 0}, u"\n"_qs); },
        [](AttributedString& s) { s.replaceCharacters({s.length(), 0}, AttributedString(u"\n- typed"_qs)); },
    };
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        // Serialized once before the edit, so that the caches hold the old lines.
        (void)serializeStorage(storage);
        edits[i](storage);
        // This compares two ways to the same text, not the text with a fixed expectation; what
        // `assemble` should write is pinned by the table of cases above. The index names the edit,
        // as the lambdas have no names.
        EXPECT_EQ(serializeStorage(storage), assemble(lineInfos(storage))) << "edit " << i;
    }
}
