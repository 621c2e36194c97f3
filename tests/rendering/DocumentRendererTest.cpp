/*
 * Renders Markdown pages with DocumentRenderer and holds the text documents it makes against
 * expected paragraphs, runs, decorations and anchors. Most tests go through renderPage and compare
 * the output of dump, a written form of the paragraphs with their formats, either whole or
 * filtered by linesStarting. Because whole dumps are compared, a change to a theme's margin,
 * colour or font size shows up in them as well. Other tests look at the document itself: identity
 * of shared objects, rendering in parts, measuring of table cells, copies as HTML, and the thread
 * on which a page is freed.
 */
#include "Verrin/rendering/BlockDecoration.h"
#include "Verrin/rendering/CopiedText.h"
#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/MathAttachment.h"
#include "Verrin/rendering/PageLayout.h"
#include "Verrin/rendering/PageThreads.h"
#include "Verrin/rendering/RemoteImageAttachment.h"
#include "Verrin/rendering/RenderDump.h"
#include "Verrin/rendering/SelectionHtml.h"
#include "Verrin/rendering/TextAttributes.h"
#include "markdown/MarkdownParser.h"
#include "tests/support/RecordedWarnings.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

using namespace verrin;

namespace {

DocumentRenderer::Output renderPage(const QString& page, const Theme& theme = Theme::standard(), double zoom = 1)
{
    const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    return DocumentRenderer::render(document.blocks, document.frontMatter, URL::parse(u"https://example.com/page"),
                                    theme, zoom);
}

std::string dump(const QString& page, const Theme& theme = Theme::standard())
{
    // The output is a temporary that lives until the end of this statement, long enough for the
    // dump to read its text.
    return dumpRenderedText(*renderPage(page, theme).text).toStdString();
}

// The dump's lines that start with `prefix` (after indentation).
std::string linesStarting(const std::string& text, const std::string& prefix)
{
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        // For a last line without a newline `end` is npos; substr then stops at the end of the
        // text, and the last statement of the loop moves `start` there to end it.
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // A line of nothing but spaces has no first character to compare and is dropped. rfind
        // with position 0 tests for the prefix at the start alone, without searching the rest of
        // the line.
        if (line.find_first_not_of(' ') != std::string::npos && line.substr(line.find_first_not_of(' ')).rfind(prefix, 0) == 0)
            kept += line.substr(line.find_first_not_of(' ')) + "\n";
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return kept;
}

}  // namespace

TEST(DocumentRenderer, EmptyPage)
{
    const auto output = renderPage(QString());
    // Even an empty page has a text document, so callers need not test the pointer after a
    // rendering that was not stopped.
    EXPECT_TRUE(output.text->isEmpty());
    EXPECT_TRUE(output.anchors.isEmpty());
}

TEST(DocumentRenderer, HeadingsAndInlineSpansInTheStandardTheme)
{
    // A run ends where the format changes, so "Title " and "one" are separate through the italic
    // alone. Punctuation after a code span or link goes back to the paragraph's own format, and
    // the link's address is resolved against the page's.
    EXPECT_EQ(dump(QStringLiteral("# Title *one*\n\n###### Small\n\nSome `code`, [a link](/a) and ~~gone~~.\n")),
              R"("Title one"
  block underline(1) indent=0 group=-
  style align=left left=0 before=24 after=12
  run "Title " sans-serif 32 w700 #ff1d1d1f heading=1
  run "one" sans-serif 32 w700 italic #ff1d1d1f heading=1
"Small"
  block plain indent=0 group=-
  style align=left left=0 before=10 after=10
  run "Small" sans-serif 15 w600 #ad1d1d1f heading=6
"Some code, a link and gone."
  block plain indent=0 inlineCode group=-
  style align=left left=0 before=0 after=14
  run "Some " sans-serif 16 #ff1d1d1f
  run "code" monospace 14.1 #ff1d1d1f code
  run ", " sans-serif 16 #ff1d1d1f
  run "a link" sans-serif 16 #ff0a66d8 link=https://example.com/a
  run " and " sans-serif 16 #ff1d1d1f
  run "gone" sans-serif 16 #ff1d1d1f strike=#b31d1d1f
  run "." sans-serif 16 #ff1d1d1f
)");
}

// Inline HTML and brackets keep the formatting they stand for: references in
// attribute values decoded, quoted values holding "<", strikethrough and code
// tags, and emphasis after a "](" that closes no link.
TEST(DocumentRenderer, InlineHTMLAndStrayBracketsKeepTheirFormatting)
{
    struct Case {
        QString page;
        std::string runs;
    };
    // The first case decodes `&ouml;` to ö, which the address then holds percent-encoded as
    // %C3%B6. An unknown reference such as `&nosuchname;` stays as written. In the stray bracket
    // case the "](" is plain text, so the asterisks behind it still make emphasis, while the
    // asterisk inside a real link's address does not open any.
    const Case cases[] = {
        {u"<a href=\"&ouml;\">x</a> <img alt=\"caf&eacute;\" src=\"a.png\">"_qs,
         "run \"x\" sans-serif 16 #ff0a66d8 link=https://example.com/%C3%B6\n"
         "run \" \" sans-serif 16 #ff1d1d1f\n"
         "run \"\\uFFFC\" sans-serif 16 #ff1d1d1f picture=https://example.com/a.png alt=\"caf\u00E9\"\n"},
        {u"<a href=\"/p?a&nosuchname;\">x</a>"_qs,
         "run \"x\" sans-serif 16 #ff0a66d8 link=https://example.com/p?a&nosuchname;\n"},
        {u"<a title=\"<i>\" href=\"/x\">y</a>"_qs, "run \"y\" sans-serif 16 #ff0a66d8 link=https://example.com/x\n"},
        {u"<a href=/x title=t>y</a>"_qs, "run \"y\" sans-serif 16 #ff0a66d8 link=https://example.com/x\n"},
        {u"a <s>b</s> <code>c</code>"_qs,
         "run \"a \" sans-serif 16 #ff1d1d1f\n"
         "run \"b\" sans-serif 16 #ff1d1d1f strike=#b31d1d1f\n"
         "run \" \" sans-serif 16 #ff1d1d1f\n"
         "run \"c\" monospace 14.1 #ff1d1d1f code\n"},
        {u"[a] ](*b*)"_qs,
         "run \"[a] ](\" sans-serif 16 #ff1d1d1f\n"
         "run \"b\" sans-serif 16 italic #ff1d1d1f\n"
         "run \")\" sans-serif 16 #ff1d1d1f\n"},
        {u"[a](/x*y) *b*"_qs,
         "run \"a\" sans-serif 16 #ff0a66d8 link=https://example.com/x*y\n"
         "run \" \" sans-serif 16 #ff1d1d1f\n"
         "run \"b\" sans-serif 16 italic #ff1d1d1f\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linesStarting(dump(c.page), "run "), c.runs) << c.page.toStdString();
}

// Every line of a code block shows, the empty ones at its end included.
TEST(DocumentRenderer, CodeBlocksShowEveryLine)
{
    struct Case {
        QString page;
        std::string runs;
    };
    const Case cases[] = {
        {u"```\n```"_qs, "run \" \" monospace 13 #ff1d1d1f\n"},
        {u"```\n\n```"_qs, "run \" \" monospace 13 #ff1d1d1f\n"},
        {u"```\n\n\n```"_qs, "run \"\\u2028\" monospace 13 #ff1d1d1f\n"},
        {u"```\na\n\n```"_qs, "run \"a\\u2028\" monospace 13 #ff1d1d1f\n"},
        {u"```\na\nb\n```"_qs, "run \"a\\u2028b\" monospace 13 #ff1d1d1f\n"},
        {u"    a\n\n    b\n"_qs, "run \"a\\u2028\\u2028b\" monospace 13 #ff1d1d1f\n"},
        {u"```math\nx^2\n```"_qs, "run \"\\uFFFC\" sans-serif 16 #ff1d1d1f formula=\"x^2\"\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linesStarting(dump(c.page), "run "), c.runs) << c.page.toStdString();
}

TEST(DocumentRenderer, PaperThemeStylesHeadingsQuotesAndLinks)
{
    // Compared with the standard theme, the heading is centred and has no underline, links are
    // underlined, and a quote has an italic font. The quote's emphasis therefore shows by its
    // colour, not by its slant.
    const Theme& paper = Theme::builtIn().at(Theme::ID::paper);
    EXPECT_EQ(dump(QStringLiteral("# Chapter\n\n> Said *softly*\n\n[On](https://example.com/)\n"), paper),
              R"("Chapter"
  block plain indent=0 group=-
  style align=center left=0 before=28 after=12
  run "Chapter" DejaVu Serif 32 w700 #ff2a211a heading=1
"Said softly"
  block plain indent=20 bars=[2] above=[] below=[] group=quote
  style align=left left=20 before=0 after=14
  run "Said " DejaVu Serif 16 italic #ff6b5a48
  run "softly" DejaVu Serif 16 italic #ff5a4636
"On"
  block plain indent=0 group=-
  style align=left left=0 before=0 after=14
  run "On" DejaVu Serif 16 #ff8a4b1f underline link=https://example.com/
)");
}

TEST(DocumentRenderer, AmberThemeGlowsAndColoursEveryConstruct)
{
    // In list items first=-30 cancels left=30, so the marker begins at the page's edge and wrapped
    // lines stand under the text. The first tab runs to the stop R22, which aligns the marker to
    // the right, and the second to L30, where the text begins. The last item has the spacing of a
    // paragraph, 14, instead of the 4 between items. The rule is a paragraph of its own and holds
    // a zero width space as its one character.
    const Theme& amber = Theme::builtIn().at(Theme::ID::amber);
    EXPECT_EQ(dump(QStringLiteral("# Log\n\n- [x] boot `ok`\n- see [docs](/d)\n\n> quiet\n\n```python\nif x: # c\n```\n\n---\n"),
                   amber),
              R"("Log"
  block underline(1) indent=0 group=-
  style align=center left=0 before=24 after=12
  run "Log" DejaVu Sans Mono 32 w800 #ffffd27a heading=1 glow=#8cffb000/5
"\t☑\tboot ok"
  block plain indent=30 task=checked inlineCode group=list(bullet,2)>item(☑)
  style align=left left=30 first=-30 before=0 after=4 tabs=R22,L30
  run "\t☑\t" DejaVu Sans Mono 16 #00000000 glow=#8cffb000/5
  run "boot " DejaVu Sans Mono 16 #ffffb000 glow=#8cffb000/5
  run "ok" monospace 14.1 #ffffcc55 code glow=#8cffb000/5
"\t•\tsee docs"
  block plain indent=30 group=list(bullet,2)>item(•)
  style align=left left=30 first=-30 before=0 after=14 tabs=R22,L30
  run "\t•\t" DejaVu Sans Mono 16 #ffcc8c00 glow=#8cffb000/5
  run "see " DejaVu Sans Mono 16 #ffffb000 glow=#8cffb000/5
  run "docs" DejaVu Sans Mono 16 #ffffe0a0 underline link=https://example.com/d glow=#8cffb000/5
"quiet"
  block plain indent=20 bars=[2] above=[] below=[] group=quote
  style align=left left=20 before=0 after=14
  run "quiet" DejaVu Sans Mono 16 italic #ffcc8c00 glow=#8cffb000/5
"if x: # c"
  block code(python) indent=0 group=-
  style align=natural left=14 right=14 before=12 after=26
  run "if" monospace 13 w600 #ffffe0a0 glow=#8cffb000/5
  run " x: " monospace 13 #ffffb000 glow=#8cffb000/5
  run "# c" monospace 13 #ff8a6210 glow=#8cffb000/5
"\u200B"
  block rule indent=0 group=-
  style align=natural left=0 before=6 after=20
  run "\u200B" DejaVu Sans Mono 16 #ff000000 glow=#8cffb000/5
)");
}

TEST(DocumentRenderer, NestedListsTaskItemsAndQuotesInLists)
{
    // Each list level adds 30 to the indent, and the fourth level begins again with the first
    // level's bullet. A quote adds 20, so one inside an item stands at 50 with its bar at 32, 2
    // past the item's indent. Ordered items keep their first number and their closing parenthesis.
    // The number after the list's kind is its count of items.
    const std::string text = dump(QStringLiteral("- a\n  - b\n    - c\n      - d\n- [ ] todo\n- [x] done\n\n"
                                                 "7) seven\n8) eight\n\n- > quoted\n"));
    EXPECT_EQ(linesStarting(text, "block"), R"(block plain indent=30 group=list(bullet,3)>item(•)
block plain indent=60 group=list(bullet,3)>item(•)>list(bullet,1)>item(◦)
block plain indent=90 group=list(bullet,3)>item(•)>list(bullet,1)>item(◦)>list(bullet,1)>item(▪\uFE0E)
block plain indent=120 group=list(bullet,3)>item(•)>list(bullet,1)>item(◦)>list(bullet,1)>item(▪\uFE0E)>list(bullet,1)>item(•)
block plain indent=30 task=unchecked group=list(bullet,3)>item(☐)
block plain indent=30 task=checked group=list(bullet,3)>item(☑)
block plain indent=30 group=list(ordered,2)>item(7))
block plain indent=30 group=list(ordered,2)>item(8))
block plain indent=30 group=list(bullet,1)>item(•)
block plain indent=50 bars=[32] above=[] below=[] group=list(bullet,1)>item(•)>quote
)");
    // Markers sit right-aligned 8 before the text; a task's marker is clear.
    EXPECT_NE(text.find("\"\\t7)\\tseven\"\n  block plain indent=30 group=list(ordered,2)>item(7))\n"
                        "  style align=left left=30 first=-30 before=0 after=4 tabs=R22,L30\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("run \"\\t☐\\t\" sans-serif 16 #00000000"), std::string::npos) << text;
    // An item that opens with a quote gets an empty carrier line for its marker.
    EXPECT_NE(text.find("\"\\t•\\t\"\n  block plain indent=30 group=list(bullet,1)>item(•)"), std::string::npos) << text;
}

TEST(DocumentRenderer, AMarkerSharesTheRunOfItsItemsTextWhereTheyDifferInColourAlone)
{
    const auto output = renderPage(QStringLiteral("- [ ] plain\n- **bold**\n- [link](http://x/)\n"));
    const auto fragments = [](const QTextBlock& block) {
        // Counts the runs stored in the document itself; formats laid over a paragraph do not
        // split them.
        int count = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            ++count;
        return count;
    };
    // Lists the runs as they look, with laid over formats applied, so one stored fragment can give
    // several entries.
    const auto shownRuns = [](const QTextBlock& block) {
        QStringList runs;
        forEachShownRun(block, [&](int start, int length, const QTextCharFormat& format) {
            runs += block.text().mid(start, length) + u' ' + format.foreground().color().name(QColor::HexArgb);
        });
        return runs;
    };
    // The three items are consecutive blocks. In the first, the marker and the text are one
    // fragment, and a single format laid over the marker makes it clear. Bold text and a link
    // cannot share the marker's format, so those paragraphs have two fragments and nothing laid
    // over them.
    const QTextBlock plain = output.text->begin();
    EXPECT_EQ(fragments(plain), 1);
    ASSERT_EQ(laidOverFormats(plain).size(), 1);
    const QStringList shown = shownRuns(plain);
    EXPECT_EQ(shown, (QStringList{u"\t☐\t #00000000"_qs, u"plain #ff1d1d1f"_qs}));
    // Where the text's format differs in more than colour, or is a link's,
    // the marker keeps a run of its own.
    for (const QTextBlock& apart : {plain.next(), plain.next().next()}) {
        EXPECT_EQ(fragments(apart), 2) << apart.text().toStdString();
        EXPECT_TRUE(laidOverFormats(apart).isEmpty());
    }
}

TEST(DocumentRenderer, AListAtTheTopWrittenAsItGoesKeepsItsSpacingAndQuoteBars)
{
    // Items are written as they end; the list's spacing still goes on its
    // last paragraph, and quote bars inside an item still link.
    const std::string text = dump(QStringLiteral("intro\n\n- a\n- b\n\n  > - q1\n  > - q2\n- c\n\nafter\n"));
    // The second item is followed by a quote inside it, so its own paragraph ends with 12 instead
    // of the 4 between tight items. The quoted items stand at 80: 30 for the outer item, 20 for
    // the quote and 30 for the inner list. Their bar at 32 links downwards from q1 and upwards
    // from q2. The item "c" closes the list with 14 below it.
    for (const char* paragraph :
         {"\"\\t•\\tb\"\n  block plain indent=30 group=list(bullet,3)>item(•)\n"
          "  style align=left left=30 first=-30 before=0 after=12",
          "\"\\t◦\\tq1\"\n  block plain indent=80 bars=[32] above=[] below=[32]",
          "\"\\t◦\\tq2\"\n  block plain indent=80 bars=[32] above=[32] below=[]",
          "\"\\t•\\tc\"\n  block plain indent=30 group=list(bullet,3)>item(•)\n"
          "  style align=left left=30 first=-30 before=0 after=14"})
        EXPECT_NE(text.find(paragraph), std::string::npos) << paragraph << "\n" << text;
}

// Alike paragraphs (a list's items, a run of plain paragraphs) go into the
// document together, up to a thousand at a time; each still comes out as it
// does between two others alone, with its own text, formats and decoration,
// also beside paragraphs unlike it and in a theme that makes text glow.
TEST(DocumentRenderer, AlikeParagraphsWrittenTogetherAreEachAsAlone)
{
    struct Case {
        const char* name;
        Theme::ID theme;
        // Around a paragraph alone: the first ends unlike it, so that it
        // goes in by itself.
        QString first, last;
        // Gives the Markdown of the paragraph with a given number. Numbers divisible by 1500 give
        // a bold one, so 0 and 1500 break the series of alike paragraphs in its middle.
        std::function<QString(int)> paragraph;
    };
    const Case cases[] = {
        {"task items", Theme::ID::standard, u"- [ ] **first**\n"_qs, u"- [ ] last\n"_qs,
         [](int i) {
             return i % 1500 ? u"- [%1] task %2\n"_qs.arg(QChar(i % 3 ? u' ' : u'x')).arg(i)
                            : u"- [ ] **bold** %1\n"_qs.arg(i);
         }},
        {"glowing paragraphs", Theme::ID::phosphor, u"**first**\n\n"_qs, u"last\n\n"_qs,
         [](int i) { return i % 1500 ? u"Paragraph %1.\n\n"_qs.arg(i) : u"**Bold** %1.\n\n"_qs.arg(i); }},
    };
    // A dump serves one document: it keeps what it wrote by the document's formats.
    const auto dumped = [](RenderDump& dump, const QTextBlock& block) {
        // The list's item count is taken out because it has to differ: the long page has 2500
        // items in its list, the page around one paragraph has 3.
        return dump.paragraph(block).replace(QRegularExpression(u"list\\(bullet,\\d+\\)"_qs), u"list(bullet)"_qs).toStdString();
    };
    // More than two groups of a thousand, so paragraphs at the seams between groups are compared
    // too.
    constexpr int count = 2500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Theme& theme = Theme::builtIn().at(c.theme);
        QString page;
        for (int i = 0; i < count; ++i)
            page += c.paragraph(i);
        // The rule after the paragraphs adds one block and gives the last paragraph a neighbour
        // unlike it.
        const auto output = renderPage(page + u"\n---\n"_qs, theme);
        ASSERT_EQ(output.text->blockCount(), count + 1);
        RenderDump together;
        QTextBlock block = output.text->begin().next();
        // The first and the last paragraph are left out, since each has a neighbour on one side
        // only and no counterpart in the page of three. In that page the paragraph compared is the
        // second block. `block` moves along with `i`, so after the loop it is the last of the 2500
        // and its next one is the rule.
        for (int i = 1; i + 1 < count; ++i, block = block.next()) {
            const auto alone = renderPage(c.first + c.paragraph(i) + c.last, theme);
            RenderDump apart;
            ASSERT_EQ(dumped(together, block), dumped(apart, alone.text->begin().next())) << i;
        }
        EXPECT_EQ(block.next().text(), u"\u200B"_qs);
    }
}

TEST(DocumentRenderer, CodeRuleAndPictureParagraphs)
{
    // A math fence is a display formula, even with a brace left open.
    EXPECT_EQ(dump(QStringLiteral("```Math\n\\frac{1}{0\n```\n\n```\n\n```\n\n---\n\n"
                                  "![A red barn](barn.png)\n\n![screenshot](shot.png)\n")),
              R"("\uFFFC"
  block plain indent=0 group=-
  style align=center left=0 before=6 after=14
  run "\uFFFC" sans-serif 16 #ff1d1d1f formula="\\frac{1}{0"
" "
  block code(-) indent=0 group=-
  style align=natural left=14 right=14 before=12 after=26
  run " " monospace 13 #ff1d1d1f
"\u200B"
  block rule indent=0 group=-
  style align=natural left=0 before=6 after=20
  run "\u200B" sans-serif 16 #ff000000
"\uFFFC"
  block plain indent=0 group=-
  style align=center left=0 before=0 after=4
  run "\uFFFC" sans-serif 16 #ff1d1d1f picture=https://example.com/barn.png alt="A red barn"
"A red barn"
  block plain indent=0 group=-
  style align=center left=0 before=0 after=14
  run "A red barn" sans-serif 14 italic #ad1d1d1f caption
"\uFFFC"
  block plain indent=0 group=-
  style align=center left=0 before=0 after=14
  run "\uFFFC" sans-serif 16 #ff1d1d1f picture=https://example.com/shot.png alt="screenshot"
)");
}

// 600 lines of code come as several paragraphs, which must look like one block and copy as the
// code that was written. The lines are numbered, so a line lost or doubled at a cut shows in the
// copied text.
TEST(DocumentRenderer, ALongCodeBlockComesInParagraphsOfBoundedLinesThatCopyAsOne)
{
    QString code;
    for (int i = 0; i < 600; ++i)
        code += QStringLiteral("int value%1 = %1;\n").arg(i);
    const auto output = renderPage(QStringLiteral("```cpp\n") + code + QStringLiteral("```\n\nAfter\n"));
    std::vector<QTextBlock> pieces;
    for (QTextBlock block = output.text->begin(); block.isValid(); block = block.next())
        if (block.text().contains(QStringLiteral("value")))
            pieces.push_back(block);
    ASSERT_EQ(pieces.size(), 3u);
    // Lines of at most maxPieceLines, one decoration for all: the spacing of
    // the block before the first and after the last, line spacing between.
    EXPECT_EQ(pieces[0].text().count(QChar::LineSeparator) + 1, DocumentRenderer::maxPieceLines);
    // The outer margins, 12 above and 26 below, are those of a code block in one paragraph.
    // Inside, a piece has 0 above and 2 below, so the seams keep the distance between lines.
    const std::vector<std::pair<double, double>> margins{{12, 2}, {0, 2}, {0, 26}};
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Decorations are compared by value with the first piece's, so that the pieces are drawn
        // as parts of one block.
        EXPECT_EQ(blockDecoration(pieces[i]), blockDecoration(pieces[0]));
        EXPECT_EQ(pieces[i].blockFormat().topMargin(), margins[i].first) << i;
        EXPECT_EQ(pieces[i].blockFormat().bottomMargin(), margins[i].second) << i;
    }
    CopiedText copied;
    // Walks from the first piece up to the paragraph after the last, with a break between pieces
    // but none before the first. If CopiedText treated that break as an ordinary paragraph's end,
    // the comparison below would still expect exactly one newline there.
    for (QTextBlock block = pieces.front(); block != pieces.back().next(); block = block.next()) {
        if (block != pieces.front())
            copied.appendParagraphBreak();
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            copied.appendCopiedText(block, fragment.fragment().charFormat(), fragment.fragment().text());
    }
    // The code's own last newline ends its last line and is not part of the block's text, hence
    // chopped(1).
    EXPECT_EQ(copied.text(), code.chopped(1));
}

TEST(DocumentRenderer, ACopyColoursItsCodeUpToItsBound)
{
    // QTextCursor wants a document it could edit, hence the const_cast; selecting and copying
    // leave the text as it is.
    const auto copied = [](const QTextDocument& document) {
        QTextCursor all(const_cast<QTextDocument*>(&document));
        all.select(QTextCursor::Document);
        return selectionHtml(all);
    };
    // A line of ten numbers, each a token of its own.
    const QString numbers = QStringLiteral("1 2 3 4 5 6 7 8 9 0\n");
    const auto small = renderPage(QStringLiteral("```cpp\n") + numbers + QStringLiteral("```\n"));
    const QList<QTextLayout::FormatRange> colours = laidOverFormats(small.text->begin());
    // Ten numbers give ten laid over colours, with none for the spaces between them. The first
    // one's colour is then searched for in the HTML, where it must appear once per number.
    ASSERT_EQ(colours.size(), 10);
    const QString number = QStringLiteral("color:") + colours[0].format.foreground().color().name();
    EXPECT_EQ(copied(*small.text).count(number), 10);

    // Past the bound the copy is Qt's own, its code in the base colour.
    const auto large = renderPage(QStringLiteral("```cpp\n") + numbers.repeated(maxCopiedCodeColours / 10 + 1)
                                  + QStringLiteral("```\n"));
    EXPECT_FALSE(copied(*large.text).contains(number));
}

TEST(DocumentRenderer, LinksShareTheirStylesFormatAndKeepTheirAddressesBesideIt)
{
    // Neighbouring links to other addresses, a bold part, a formula and a
    // picture in a link, and a thousand more links to addresses of their own.
    QString page = QStringLiteral("[a](http://x/1)[b](http://x/2) [**c** d $y$ ![p](http://p/i.png)](http://x/3)\n\n");
    for (int i = 0; i < 1000; ++i)
        page += QStringLiteral("[n%1](http://n/%1) ").arg(i);
    const auto output = renderPage(page);
    // More than a thousand addresses must not make a thousand formats. The limit of 30 leaves room
    // for the few styles on the page and fails as soon as an address becomes part of each format.
    EXPECT_LT(output.text->allFormats().size(), 30);

    const std::string text = dump(page);
    for (const char* run : {"run \"a\" sans-serif 16 #ff0a66d8 link=http://x/1\n",
                            "run \"b\" sans-serif 16 #ff0a66d8 link=http://x/2\n",
                            "run \"c\" sans-serif 16 w700 #ff0a66d8 link=http://x/3\n",
                            "run \" d \" sans-serif 16 #ff0a66d8 link=http://x/3\n",
                            "run \"n999\" sans-serif 16 #ff0a66d8 link=http://n/999\n"})
        EXPECT_NE(text.find(run), std::string::npos) << run << text.substr(0, 2000);
    EXPECT_NE(text.find("link=http://x/3 formula=\"y\""), std::string::npos);
    EXPECT_NE(text.find("link=http://x/3 picture=http://p/i.png"), std::string::npos);

    const QTextDocument& document = *output.text;
    const QString plain = document.toPlainText();
    // Looks up the format at the first place where the word occurs. charFormatAt adds the address
    // that is kept beside the stored format, so anchorHref() can be asked as usual.
    const auto addressAt = [&](const QString& word) { return charFormatAt(document, int(plain.indexOf(word))).anchorHref(); };
    EXPECT_EQ(addressAt(QStringLiteral("a")), QStringLiteral("http://x/1"));
    EXPECT_EQ(addressAt(QStringLiteral("b")), QStringLiteral("http://x/2"));
    EXPECT_EQ(addressAt(QStringLiteral("n500")), QStringLiteral("http://n/500"));
    // The match begins at the space before "n500", which stands between two links and belongs to
    // neither.
    EXPECT_EQ(addressAt(QStringLiteral(" n500")), QString());

    // A copy's rich text links each stretch to its own address.
    QTextCursor all(const_cast<QTextDocument*>(&document));
    all.select(QTextCursor::Document);
    const QString html = selectionHtml(all);
    // The link has to enclose exactly the one letter, since "a" and "b" touch on the page and have
    // the same style; only their addresses part them.
    EXPECT_TRUE(html.contains(QRegularExpression(QStringLiteral("href=\"http://x/1\"><span[^>]*>a<")))) << html.left(2000).toStdString();
    EXPECT_TRUE(html.contains(QRegularExpression(QStringLiteral("href=\"http://x/2\"><span[^>]*>b<")))) << html.left(2000).toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"http://n/999\"")));
}

TEST(DocumentRenderer, FormulasAreTypesetOrFallBackToTheirSource)
{
    const std::string text = dump(QStringLiteral("Before $$x^2$$ after $y$.\n"));
    // A display formula in the middle of a sentence gets a paragraph of its own, so one source
    // paragraph becomes three, with the spaces around the formula gone. The inline formula stays
    // in its line as one object character.
    EXPECT_EQ(linesStarting(text, "\""), "\"Before\"\n\"\\uFFFC\"\n\"after \\uFFFC.\"\n");
    EXPECT_NE(text.find("style align=center left=0 before=6 after=6"), std::string::npos) << text;
    EXPECT_NE(text.find("formula=\"y\""), std::string::npos) << text;

    // A formula past the typesetter's length limit shows its source as code.
    const QString tooLong(10001, u'y');
    const std::string fallback = dump(QStringLiteral("after $%1$.\n").arg(tooLong));
    // The fallback keeps the dollar signs around the source, so the reader sees what was written.
    EXPECT_NE(fallback.find(QStringLiteral("run \"$%1$\" monospace 14.1 #ff1d1d1f code").arg(tooLong).toStdString()),
              std::string::npos);
}

TEST(DocumentRenderer, AnchorsPointAtHeadingsAndTheFirstOfTwins)
{
    const QString page = QStringLiteral("# Intro\n\ntext\n\n# Intro\n\n- ## Inside\n\n## ∅\n");
    const auto output = renderPage(page);
    const QString text = output.text->toPlainText();
    // Both "# Intro" headings have the name "intro", and the first one, at position 0, keeps it.
    EXPECT_EQ(output.anchors.value(QStringLiteral("intro")), 0);
    ASSERT_TRUE(output.anchors.contains(QStringLiteral("inside")));
    EXPECT_EQ(text.mid(output.anchors.value(QStringLiteral("inside")), 6), u"Inside");
    // "∅" has no letter or digit to make a name of, so its heading is kept under the empty name.
    // Together with "intro" and "inside" that makes the three anchors counted below.
    EXPECT_TRUE(output.anchors.contains(QString()));
    EXPECT_EQ(output.anchors.size(), 3);
}

TEST(DocumentRenderer, ALongPageComesAsItsFirstScreenThenWhole)
{
    // Each part gives five paragraphs: a heading, a text, two items and a quote, so 400 parts make
    // about 2000. The picture named in the front matter has to be placed alike in the first screen
    // and the whole page.
    QString page = QStringLiteral("---\nrightMarginImage: me.png\n---\n");
    for (int i = 0; i < 400; ++i)
        page += QStringLiteral("## Part %1\n\nWords of part %1, a line of them.\n\n- item\n- item\n\n> quoted\n\n").arg(i);
    const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    // This thread is never started; it only serves as the thread the whole text must be handed to.
    // It is declared before the parts and the whole output, so it outlives both documents.
    QThread owner;
    DocumentRenderer::Parts parts = DocumentRenderer::renderInParts(
        document.blocks, document.frontMatter, URL::parse(u"https://example.com/page"), Theme::standard(), 1, &owner);
    ASSERT_FALSE(parts.first.complete);
    ASSERT_TRUE(parts.whole.isValid());
    const DocumentRenderer::Output whole = parts.whole.result();
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.text->thread(), &owner);
    // The first screen is where the whole page begins, a screen and more of it.
    const QString first = parts.first.text->toPlainText();
    EXPECT_GT(parts.first.text->blockCount(), 60);
    EXPECT_LT(parts.first.text->blockCount(), whole.text->blockCount() / 4);
    // The first screen must be a true beginning of the page, so that replacing it by the whole
    // does not move what is already shown.
    EXPECT_TRUE(whole.text->toPlainText().startsWith(first));
    EXPECT_EQ(dumpRenderedText(*parts.first.text).section(u'"', 0, 4), dumpRenderedText(*whole.text).section(u'"', 0, 4));
    // Anchors of the first screen must have the same positions in the whole page. The default of
    // -1 is no position in a text, so a missing name fails as well.
    for (auto anchor = parts.first.anchors.begin(); anchor != parts.first.anchors.end(); ++anchor)
        EXPECT_EQ(whole.anchors.value(anchor.key(), -1), anchor.value()) << anchor.key().toStdString();
    EXPECT_GT(whole.anchors.size(), parts.first.anchors.size());

    // A short page comes whole at once.
    const MarkdownDocument shortPage = MarkdownParser::parse(QStringLiteral("# Short\n\nText.\n"), MarkdownParser::Macros::keep);
    const DocumentRenderer::Parts once = DocumentRenderer::renderInParts(
        shortPage.blocks, shortPage.frontMatter, std::nullopt, Theme::standard(), 1, &owner);
    EXPECT_TRUE(once.first.complete);
    // With everything in the first part there is nothing left to wait for, so `whole` stays an
    // invalid future and its result must not be asked for.
    EXPECT_FALSE(once.whole.isValid());
}

// A page of one long list once waited for all its items before its first
// screen; a bullet list is cut there, an ordered one, whose markers' room
// follows its last number, is not.
TEST(DocumentRenderer, ALongBulletListComesAsItsFirstItemsThenWhole)
{
    // `before` is Markdown put in front of the list, `item` a pattern that takes the item's
    // number, and `cut` tells whether the page is expected in two parts.
    struct Case {
        const char* name;
        QString before;
        QString item;
        bool cut;
    };
    const Case cases[] = {
        {"tasks", QString(), u"- [ ] task %1\n"_qs, true},
        {"bullets after paragraphs", u"Words of a paragraph.\n\n"_qs.repeated(20), u"* item %1\n"_qs, true},
        {"numbers", QString(), u"%1. item\n"_qs, false},
    };
    QThread owner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString page = c.before;
        for (int i = 1; i <= 5000; ++i)
            page += c.item.arg(i);
        const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
        // The page is one list, or 20 paragraphs and one list. This makes sure that a cut, where
        // there is one, has to fall inside the list and not between blocks.
        ASSERT_EQ(document.blocks.size(), c.before.isEmpty() ? 1 : 21);
        DocumentRenderer::Parts parts = DocumentRenderer::renderInParts(
            document.blocks, document.frontMatter, std::nullopt, Theme::standard(), 1, &owner);
        if (!c.cut) {
            EXPECT_TRUE(parts.first.complete);
            EXPECT_FALSE(parts.whole.isValid());
            // The ordered list comes at once with its 5000 items, one paragraph each.
            EXPECT_EQ(parts.first.text->blockCount(), 5000);
            continue;
        }
        ASSERT_TRUE(parts.whole.isValid());
        const DocumentRenderer::Output whole = parts.whole.result();
        const QTextDocument& first = *parts.first.text;
        // Far fewer than 5000 paragraphs, yet enough for a screen. In the second case the 20
        // paragraphs before the list count too.
        EXPECT_GT(first.blockCount(), 100);
        EXPECT_LT(first.blockCount(), 400);
        // Its paragraphs are the whole page's first ones, formats and all,
        // but for the last, which ends its list, and the items its list counts.
        // A dump for each document: it keeps what it wrote by the document's formats.
        RenderDump firstDump;
        RenderDump wholeDump;
        const auto paragraph = [](RenderDump& dump, const QTextBlock& block) {
            return dump.paragraph(block).replace(QRegularExpression(u"list\\(bullet,\\d+\\)"_qs), u"list(bullet)"_qs).toStdString();
        };
        QTextBlock shown = first.begin();
        // Testing shown.next() ends the loop before the first part's last paragraph, whose spacing
        // is that of a list's end and differs from the same item in the whole page.
        for (QTextBlock block = whole.text->begin(); shown.next().isValid(); shown = shown.next(), block = block.next())
            ASSERT_EQ(paragraph(firstDump, shown), paragraph(wholeDump, block)) << shown.blockNumber();
    }
}

TEST(DocumentRenderer, AStoppedRenderingEndsBetweenBlocks)
{
    const MarkdownDocument document =
        MarkdownParser::parse(QStringLiteral("Text.\n\n").repeated(100), MarkdownParser::Macros::keep);
    // The callback answers false three times and true at the fourth call. The count must then stay
    // at 4, which shows that rendering neither went on asking nor went on through the 100
    // paragraphs.
    int asked = 0;
    const DocumentRenderer::Output output = DocumentRenderer::render(
        document.blocks, document.frontMatter, std::nullopt, Theme::standard(), 1, [&asked] { return ++asked > 3; });
    EXPECT_EQ(asked, 4);
    // A stopped rendering gives a null text instead of a half written one.
    EXPECT_FALSE(output.text);
}

TEST(DocumentRenderer, AnchorsAfterListMarkersPointAtTheirHeadings)
{
    // Every marker in front of a heading moves it; headings in later items,
    // in nested lists and after the list all have to land on their text.
    const auto output = renderPage(QStringLiteral(
        "- one\n\n  ## Deep\n\n  - 1. ### Deeper\n- two\n\n# After\n\n1. ## Ordered\n"));
    const QString text = output.text->toPlainText();
    for (const char* heading : {"Deep", "Deeper", "After", "Ordered"}) {
        const QString name = QString::fromLatin1(heading);
        // The anchors are the headings in lower case. An ASSERT is used because the position read
        // next would otherwise be a default 0 and give a misleading failure.
        ASSERT_TRUE(output.anchors.contains(name.toLower())) << heading;
        // Reading the heading's own words at the anchor shows that the marker and its tabs were
        // counted: a position taken before them would begin with a tab.
        EXPECT_EQ(text.mid(output.anchors.value(name.toLower()), name.size()), name) << heading;
    }
}

TEST(DocumentRenderer, QuoteBarsLinkBetweenNeighbours)
{
    const auto output = renderPage(QStringLiteral("> one\n>\n> two\n> > three\n>\n> four\n\nafter\n"));
    std::vector<const BlockDecoration*> decorations;
    for (QTextBlock block = output.text->begin(); block.isValid(); block = block.next())
        decorations.push_back(blockDecoration(block));
    // The five paragraphs are one, two, three, four and after, at the indexes 0 to 4 used below.
    ASSERT_EQ(decorations.size(), 5u);
    EXPECT_EQ(decorations[0]->barsAbove, QSet<double>{});
    EXPECT_EQ(decorations[0]->barsBelow, QSet<double>{2});
    // The nested quote has the outer bar at 2 and its own one level further, at 22. Only the bar
    // at 2 goes on below it, since "four" is back in the outer quote.
    EXPECT_EQ(decorations[2]->bars, (std::vector<double>{2, 22}));
    EXPECT_EQ(decorations[2]->barsBelow, QSet<double>{2});
    EXPECT_EQ(decorations[3]->barsAbove, QSet<double>{2});
    EXPECT_EQ(decorations[3]->barsBelow, QSet<double>{});
    EXPECT_EQ(decorations[4]->barsBelow, QSet<double>{});
    // "one" and "four" belong to the same group object, not merely to equal groups, although a
    // nested quote stands between them.
    EXPECT_EQ(decorations[0]->group.get(), decorations[3]->group.get());
}

TEST(DocumentRenderer, QuoteBarsLinkAcrossTopLevelBlocks)
{
    // Each top-level block is written into the text as soon as it is
    // rendered; the bars of neighbouring quotes still join.
    const auto output = renderPage(QStringLiteral("> one\n\n> two\n> > three\n\nafter\n"));
    std::vector<const BlockDecoration*> decorations;
    for (QTextBlock block = output.text->begin(); block.isValid(); block = block.next())
        decorations.push_back(blockDecoration(block));
    ASSERT_EQ(decorations.size(), 4u);
    EXPECT_EQ(decorations[0]->barsBelow, QSet<double>{2});
    EXPECT_EQ(decorations[1]->barsAbove, QSet<double>{2});
    EXPECT_EQ(decorations[1]->barsBelow, QSet<double>{2});
    EXPECT_EQ(decorations[2]->barsAbove, QSet<double>{2});
    EXPECT_EQ(decorations[2]->barsBelow, QSet<double>{});
    EXPECT_EQ(decorations[3]->barsAbove, QSet<double>{});
}

TEST(DocumentRenderer, GlowShadowsEveryRun)
{
    const Theme& phosphor = Theme::builtIn().at(Theme::ID::phosphor);
    // Rendered at zoom 2, where the blur is 10. The loop covers each fragment of the heading and
    // of the text, so a run made without the shadow fails.
    const auto output = renderPage(QStringLiteral("# Hi\n\ntext\n"), phosphor, 2);
    for (QTextBlock block = output.text->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            EXPECT_NEAR(format.colorProperty(TextProperty::shadowColor).alphaF(), 0.55, 0.001);
            EXPECT_EQ(format.doubleProperty(TextProperty::shadowBlur), 10);
        }
}

TEST(DocumentRenderer, CaptionTexts)
{
    const std::vector<std::tuple<const char*, const char*, std::optional<QString>>> cases{
        {"  A   red barn ", "barn.png", QStringLiteral("A red barn")},
        {"SCREENSHOT", "x.png", std::nullopt},
        {"red barn", "https://example.com/Red_Barn.png", std::nullopt},
        {"red - barn", "https://example.com/-red__barn-.png", std::nullopt},
        {"red barns", "https://example.com/Red_Barn.png", QStringLiteral("red barns")},
        {"svn+ssh.1://host", "x.png", std::nullopt},
        {"1http://x", "x.png", QStringLiteral("1http://x")},
        {"photo.JPG", "x.png", std::nullopt},
        {"https://example.com/x", "x.png", std::nullopt},
        {"data:image/png", "x.png", std::nullopt},
        {"", "x.png", std::nullopt},
    };
    for (const auto& [alt, source, caption] : cases)
        EXPECT_EQ(DocumentRenderer::captionText(QString::fromUtf8(alt), QString::fromUtf8(source)), caption) << alt;
}

TEST(DocumentRenderer, VideoLinksBecomePictures)
{
    // Builds a link without a title and with one text in it, as the parser would for a plain link.
    const auto link = [](const char* destination, const char* text) {
        return Inline(Inline::Link{QString::fromUtf8(destination), std::nullopt, {Inline::text(QString::fromUtf8(text))}});
    };
    const auto picture = DocumentRenderer::mediaLinkAsPicture({link("clip.MP4", "My clip")});
    // The extension counts in either case, and the link's text becomes the picture's alt text.
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->front().as<Inline::Image>()->alt, u"My clip");
    // A text that only repeats the address describes nothing, so the alt text is empty rather than
    // a file name.
    EXPECT_EQ(DocumentRenderer::mediaLinkAsPicture({link("clip.mp4", "clip.mp4")})->front().as<Inline::Image>()->alt,
              u"");
    // A file: address is not turned into a picture, and neither is a link with words beside it,
    // which would otherwise lose its place in the sentence.
    EXPECT_FALSE(DocumentRenderer::mediaLinkAsPicture({link("file:///clip.mp4", "x")}));
    EXPECT_FALSE(DocumentRenderer::mediaLinkAsPicture({link("clip.mp4", "x"), Inline::text(QStringLiteral("words"))}));
}

TEST(DocumentRenderer, RightMarginImageGoesToTheFirstTextParagraph)
{
    const MarkdownDocument document = MarkdownParser::parse(
        QStringLiteral("---\nrightMarginImage: me.png\n---\n![pic](a.png)\n\n> quoted\n\nText\n"),
        MarkdownParser::Macros::keep);
    // The first block holds only a picture and the second is a quote, so the picture from the
    // front matter goes into the third, the first plain paragraph with text. It is put in front of
    // that paragraph's own inlines, and the other two blocks stay equal to the parsed ones.
    const Blocks placed = DocumentRenderer::placeRightMarginImage(document.blocks, document.frontMatter);
    const auto* paragraph = placed.back().as<Block::Paragraph>();
    ASSERT_TRUE(paragraph);
    ASSERT_EQ(paragraph->inlines.size(), 3u);
    EXPECT_EQ(paragraph->inlines[0].as<Inline::Image>()->source, u"me.png");
    EXPECT_EQ(placed[0], document.blocks[0]);
    EXPECT_EQ(placed[1], document.blocks[1]);
}

TEST(DocumentRenderer, DeepGroupChainsAreFreedWithoutRecursion)
{
    std::shared_ptr<const BlockGroup> group;
    // Each new group holds the one before it, so the last pointer keeps a chain of 200,000 alive.
    // Released the plain way, each destructor would call the next one inside it, and a chain this
    // deep could exhaust the stack. Reaching SUCCEED() is the test.
    for (int i = 0; i < 200000; ++i)
        group = std::make_shared<const BlockGroup>(BlockGroup::Quote{}, group);
    group.reset();
    SUCCEED();
}

TEST(DocumentRenderer, TableRowsInTheStandardTheme)
{
    // A row is one paragraph with its cells parted by U+2028, and `cells` gives where each begins:
    // "Name" and its separator take 5 characters, so "Count" begins at 5 and "Note" at 11. The
    // first row also describes the table: a column is as wide as its widest cell, so the third
    // takes 128 from the long note, while its minimum of 41 is the widest single word. The last
    // row ends with 22 where the others have 7.
    EXPECT_EQ(dump(QStringLiteral("| Name | Count | Note |\n|:---|---:|:-:|\n| **apple** | 12 | a fairly long note |\n"
                                  "| pear | `3` |  |\n")),
              R"("Name\u2028Count\u2028Note"
  block tableRow(0 cells=[0,5,11] natural=[49,50,41]) table(align=[natural,right,center] natural=[49,50,128] minimum=[49,50,41] rows=3 centered) indent=0 group=-
  style align=natural left=0 before=6 after=7
  run "Name\u2028Count\u2028Note" sans-serif 15 w600 #ff1d1d1f
"apple\u202812\u2028a fairly long note"
  block tableRow(1 cells=[0,6,9] natural=[47,20,128]) indent=0 group=-
  style align=natural left=0 before=0 after=7
  run "apple" sans-serif 15 w700 #ff1d1d1f
  run "\u202812\u2028a fairly long note" sans-serif 15 #ff1d1d1f
"pear\u20283\u2028"
  block tableRow(2 cells=[0,5,7] natural=[36,8,0]) indent=0 inlineCode group=-
  style align=natural left=0 before=0 after=22
  run "pear\u2028" sans-serif 15 #ff1d1d1f
  run "3" monospace 13.2 #ff1d1d1f code
  run "\u2028" sans-serif 15 #ff1d1d1f
)");
}

TEST(DocumentRenderer, TablesInQuotesAndListsInThePaperTheme)
{
    const Theme& paper = Theme::builtIn().at(Theme::ID::paper);
    // A row without text is one space; a table off the top level is not centred.
    EXPECT_EQ(dump(QStringLiteral("> | a |\n> |---|\n> |  |\n"), paper),
              R"("a"
  block tableRow(0 cells=[0] natural=[10]) table(align=[natural] natural=[10] minimum=[10] rows=2) indent=20 bars=[2] above=[] below=[2] group=quote
  style align=natural left=20 before=6 after=7
  run "a" DejaVu Serif 15 w600 #ff6b5a48
" "
  block tableRow(1 cells=[0] natural=[0]) indent=20 bars=[2] above=[2] below=[] group=quote
  style align=natural left=20 before=0 after=18
  run " " DejaVu Serif 15 #ff6b5a48
)");
    // A picture cell is as wide as the picture's placeholder and does not wrap.
    const std::string inList = dump(QStringLiteral("- item\n\n  | a |\n  |---|\n  | ![pic](p.png) |\n"), paper);
    // The minimum equals the natural width, 480, which is how a cell that must not be wrapped is
    // expressed.
    EXPECT_NE(inList.find("table(align=[natural] natural=[480] minimum=[480] rows=2) indent=30"), std::string::npos)
        << inList;
    EXPECT_NE(inList.find("block tableRow(1 cells=[0] natural=[480]) indent=30 group=list(bullet,1)>item("),
              std::string::npos)
        << inList;
}

TEST(DocumentRenderer, TableRowsShareOneGeometryAndKeepTheirIdentity)
{
    const auto output = renderPage(QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\nAfter\n"));
    std::vector<TableRow*> rows;
    for (QTextBlock block = output.text->begin(); block.isValid(); block = block.next()) {
        const auto* kind = std::get_if<BlockDecoration::TableRow>(&blockDecoration(block)->kind);
        // Both ways of reaching the row must agree: through the decoration's kind and through
        // tableRow(). For the paragraph after the table both give null.
        EXPECT_EQ(kind ? kind->row.get() : nullptr, tableRow(block));
        if (tableRow(block))
            rows.push_back(tableRow(block));
    }
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->index, int(i));
        // Pointers are compared, not contents: rows that each had an equal geometry of their own
        // would fail here. The second cell begins at 2, after one letter and the separator.
        EXPECT_EQ(rows[i]->geometry, rows[0]->geometry);
        EXPECT_EQ(rows[i]->cellStarts, (std::vector<int>{0, 2}));
    }
    EXPECT_EQ(rows[0]->geometry->rowCount, 3);
}

TEST(DocumentRenderer, CellWidthsCoverTheWidestWordAndTheWholeLine)
{
    QTextCharFormat format;
    // All of the font's properties are set explicitly, so that the measured text does not take any
    // from a default font.
    format.setFont(Theme::standard().digitFont(15, QFont::Normal), QTextCharFormat::FontPropertiesAll);
    const CellWidths one = measureCell(AttributedText(QStringLiteral("word"), format));
    const CellWidths two = measureCell(AttributedText(QStringLiteral("word word"), format));
    const CellWidths longer = measureCell(AttributedText(QStringLiteral("word, wordword!"), format));
    EXPECT_GT(one.natural, 0);
    EXPECT_EQ(one.minimum, one.natural);
    EXPECT_EQ(two.minimum, one.natural);
    // Two words and a space are at least as wide as two single words; the 2 allows for the
    // rounding of each measured width.
    EXPECT_GT(two.natural, 2 * one.natural - 2);
    // Punctuation and spaces are no words: the widest word is "wordword".
    EXPECT_LE(longer.minimum, 2 * one.natural + 1);
    EXPECT_GE(longer.minimum, 2 * one.natural - 2);
    EXPECT_EQ(measureCell({}).natural, 0);

    // Lines and runs: the widest line, without its trailing spaces; a word
    // across two runs counts whole.
    QTextCharFormat bold = format;
    bold.setFontWeight(QFont::Bold);
    // The word is split after "wo" with a bold second half, so measuring run by run would find two
    // short words. The second line ends in three spaces, which must not widen the cell.
    AttributedText lines(QStringLiteral("wo"), format);
    lines.append(QStringLiteral("rd"), bold);
    lines.append(QString(QChar::LineSeparator) + QStringLiteral("word word   "), format);
    AttributedText word(QStringLiteral("wo"), format);
    word.append(QStringLiteral("rd"), bold);
    const CellWidths measured = measureCell(lines);
    EXPECT_EQ(measured.natural, two.natural);
    EXPECT_EQ(measured.minimum, measureCell(word).natural);
    // The bold half makes this word wider than the plain one, so the minimum cannot have come from
    // the second line.
    EXPECT_GT(measured.minimum, one.minimum);
}

TEST(DocumentRenderer, ALongCellMeasuresAsItsTextOnOneLine)
{
    // A cell of many words is measured on lines of its own; the widths
    // add up to those of its text laid out on one line, and its widest
    // word counts wherever it stands.
    QTextCharFormat format;
    format.setFont(Theme::standard().digitFont(15, QFont::Normal), QTextCharFormat::FontPropertiesAll);
    // One case runs from left to right and the other, in Hebrew letters, from right to left. The
    // changing last letter keeps the words from being all the same, so widths remembered by word
    // would not hide a mistake.
    const struct {
        const char* word;
        const char* endings;  // one ends each word, so that words differ
        const char* widest;
    } cases[] = {
        {"word", "abcdefghij", "wordwordwordword"},
        {"\u05de\u05d9\u05dc\u05d4", "\u05d0\u05d1\u05d2\u05d3\u05d4\u05d5\u05d6",
         "\u05de\u05d9\u05dc\u05d4\u05de\u05d9\u05dc\u05d4\u05de\u05d9\u05dc\u05d4"},
    };
    for (const auto& each : cases) {
        const QString word = QString::fromUtf8(each.word);
        const QString endings = QString::fromUtf8(each.endings);
        const QString widest = QString::fromUtf8(each.widest);
        QStringList words;
        for (int i = 0; i < 600; ++i)
            words.append(i == 450 ? widest : word + endings[i % endings.size()]);
        const QString text = words.join(u' ');
        QTextLayout line(text, format.font());
        line.beginLayout();
        // The line is a million wide, far more than the text needs, so Qt lays everything on this
        // single line and its natural width can serve as the expected value.
        line.createLine().setLineWidth(1e6);
        line.endLayout();
        const CellWidths measured = measureCell(AttributedText(text, format));
        // Cell widths are whole numbers, rounded up. Rounding each line before adding them up
        // would exceed the single line's rounded width.
        EXPECT_EQ(measured.natural, std::ceil(line.lineAt(0).naturalTextWidth())) << each.word;
        EXPECT_EQ(measured.minimum, measureCell(AttributedText(widest, format)).natural) << each.word;
    }
}

TEST(DocumentRenderer, ACellOfMoreWordsThanAreMeasuredRendersWhole)
{
    // The widest word is looked for among the first words only; the cell
    // keeps all its text and its whole width on one line.
    const QString words = QStringLiteral("word ").repeated(int(CellMeasure::maxMeasuredWords));
    const auto geometryOf = [](const DocumentRenderer::Output& output) {
        // The table ends both pages, so the last block is its body row and leads to the geometry
        // that all of its rows share.
        return tableRow(output.text->lastBlock())->geometry;
    };
    const auto measured = renderPage(QStringLiteral("| h |\n|---|\n| %1 |\n").arg(words.trimmed()));
    const auto past = renderPage(QStringLiteral("| h |\n|---|\n| %1wordwordwordword |\n").arg(words));
    EXPECT_EQ(geometryOf(past)->minimum, geometryOf(measured)->minimum);
    EXPECT_GT(geometryOf(past)->natural.front(), geometryOf(measured)->natural.front());
    EXPECT_TRUE(past.text->lastBlock().text().endsWith(u"word wordwordwordword"));
}

TEST(DocumentRenderer, ATableOfManyCellsIsMeasuredInPiecesAsByOneMeasure)
{
    // Past the first piece the cells are measured on other threads, each
    // piece by a measure of its own; every cell comes out as one measure
    // taking them all in turn gives it.
    QTextCharFormat format;
    format.setFont(Theme::standard().digitFont(15, QFont::Normal), QTextCharFormat::FontPropertiesAll);
    QTextCharFormat italic = format;
    italic.setFontItalic(true);
    std::vector<AttributedText> cells;
    // Two full pieces and 100 cells more, so that the last piece is not a full one. The row number
    // makes the cells differ in width, and a result stored at the wrong index is found.
    for (size_t i = 0; i < 2 * CellMeasure::measuredCellsPerTask + 100; ++i) {
        AttributedText cell(QStringLiteral("row %1 ").arg(i), format);
        cell.append(QStringLiteral("note"), italic);
        cells.push_back(std::move(cell));
    }
    CellMeasure first;
    CellMeasure::Pieces pieces(first);
    // The cells stay unchanged in their vector until finish() has given the widths, which come
    // back in the order the cells were added.
    for (const AttributedText& cell : cells)
        pieces.add(cell);
    const std::vector<CellWidths> measured = pieces.finish();
    ASSERT_EQ(measured.size(), cells.size());
    CellMeasure one;
    for (size_t i = 0; i < cells.size(); ++i) {
        const CellWidths widths = one.measure(cells[i]);
        ASSERT_EQ(measured[i].natural, widths.natural) << i;
        ASSERT_EQ(measured[i].minimum, widths.minimum) << i;
    }
}

TEST(DocumentRenderer, TextJoinedOntoAParsedCellCopiesTheCellAlone)
{
    // The cell's text lies deep in the text the parsed page keeps; a run
    // that grows from it must not take that text's room along.
    const QString page = QStringLiteral("A line of prose before the table.\n\n").repeated(800)
        + QStringLiteral("| head |\n|---|\n| cell |\n");
    const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    const auto* table = document.blocks.back().as<Table>();
    ASSERT_NE(table, nullptr);
    // `rows` holds the rows below the heading, so the first cell of the first row is "cell" and
    // not "head".
    const auto* cell = table->rows.front().front().front().as<Inline::Text>();
    ASSERT_NE(cell, nullptr);
    AttributedText text(cell->text, QTextCharFormat());
    text.append(QStringLiteral(" and more"), QTextCharFormat());
    ASSERT_EQ(text.runs().size(), 1u);
    EXPECT_EQ(text.runs().front().text, u"cell and more");
    // The text has 13 characters. A capacity below 100 shows that appending made a buffer of its
    // own size instead of copying the page's.
    EXPECT_LT(text.runs().front().text.capacity(), 100);
}

TEST(DocumentRenderer, LeadingPictureOfATopLevelParagraphFloats)
{
    // A picture that leads a top level paragraph is taken out to the side: it stays in the text as
    // one object character, and a separator puts the words on a line of their own. The space after
    // the picture is dropped there.
    const auto output = renderPage(QStringLiteral("![Barn](barn.png) The barn *stands* here.\n"));
    EXPECT_EQ(dumpRenderedText(*output.text).toStdString(),
              R"("\uFFFC\u2028The barn stands here."
  block plain indent=0 group=- float(gap=16)
  style align=left left=0 before=0 after=14
  run "\uFFFC" sans-serif 16 #ff1d1d1f picture=https://example.com/barn.png alt="Barn" floated
  run "\u2028The barn " sans-serif 16 #ff1d1d1f
  run "stands" sans-serif 16 italic #ff1d1d1f
  run " here." sans-serif 16 #ff1d1d1f
)");
    // The float refers to the attachment the paragraph shows.
    const QTextBlock block = output.text->begin();
    // Compared as pointers below: the float must use the very attachment in the text, since a
    // second one for the same address would have a state of its own.
    const auto shown = block.begin().fragment().charFormat().property(TextProperty::attachment)
                           .value<std::shared_ptr<const RemoteImageAttachment>>();
    ASSERT_NE(floatPicture(block), nullptr);
    EXPECT_EQ(floatPicture(block)->attachment, shown);
}

TEST(DocumentRenderer, PicturesThatDoNotFloat)
{
    const struct {
        const char* page;
        const char* why;
    } cases[] = {
        {"- ![p](p.png) in a list\n", "inside a list item"},
        {"> ![p](p.png) in a quote\n", "inside a quote"},
        {"[![p](p.png)](/a) linked\n", "the first inline is a link"},
        {"![m](movie.mov) text\n", "a video"},
        {"![a](a.png) ![b](b.png)\n", "pictures only"},
        {"![a](a.png)  \n\n", "nothing but white space follows"},
        {"Text ![a](a.png) more\n", "the picture does not lead"},
    };
    for (const auto& entry : cases) {
        // Both marks are looked for, the paragraph's float and the floated flag on the picture's
        // run, because a picture could wrongly keep one without the other.
        const std::string text = dump(QString::fromUtf8(entry.page));
        EXPECT_EQ(text.find("float("), std::string::npos) << entry.why << "\n" << text;
        EXPECT_EQ(text.find("floated"), std::string::npos) << entry.why << "\n" << text;
    }
}

TEST(DocumentRenderer, ALongPagesTextIsFreedOnAWorkerThread)
{
    struct Case {
        const char* name;
        QString page;
        // Whether the text is expected to be freed on a thread other than the test's.
        bool aside;
    };
    const Case cases[] = {
        {"short", QStringLiteral("# Title\n\nA short page.\n"), false},
        {"long", QStringLiteral("A paragraph of many words, long enough for a page.\n\n").repeated(2000), true},
    };
    test::RecordedWarnings warnings;
    for (const Case& c : cases) {
        warnings.clear();
        // Held in a shared pointer, so that reset() below drops the last reference and the
        // pointer's own way of freeing the text is used.
        std::shared_ptr<QTextDocument> text = renderPage(c.page).text;
        QPointer<QTextDocument> watched = text.get();
        QThread* freedBy = nullptr;
        // Connected without a context object, so the function runs directly on the thread that
        // destroys the text, and the thread it notes is the one wanted.
        QObject::connect(text.get(), &QObject::destroyed, [&freedBy] { freedBy = QThread::currentThread(); });
        // Freed while its layout is under way, as the page view frees a page it
        // showed; the layout goes with it, its lines not freed on this thread.
        auto* layout = new PageLayout(text.get());
        text->setDocumentLayout(layout);
        text->setTextWidth(800);
        // Asking for the size gets the layout going before the text is let go.
        layout->documentSize();
        QThread* layoutFreedBy = nullptr;
        QObject::connect(layout, &QObject::destroyed, [&layoutFreedBy] { layoutFreedBy = QThread::currentThread(); });
        text.reset();
        // Freeing on a worker is only handed over by reset(), so the noted threads and the
        // warnings can be read only after the pool is done.
        pageThreads().waitForDone();
        EXPECT_TRUE(watched.isNull()) << c.name;
        EXPECT_EQ(freedBy != QThread::currentThread(), c.aside) << c.name;
        // Text and layout must go on one thread, whichever it was. Qt warns when a timer is
        // stopped from another thread, which the recorded warnings would show.
        EXPECT_EQ(layoutFreedBy, freedBy) << c.name;
        // Its layout's timer went with it, stopped.
        EXPECT_EQ(warnings.texts(), QStringList()) << c.name;
    }
}

TEST(DocumentRenderer, ChemistryFormulasAreTypesetInPages)
{
    // The formulas of a page by their source, in the order they stand.
    const auto formulasOf = [](const QString& page) {
        std::vector<std::pair<QString, std::shared_ptr<const MathAttachment>>> formulas;
        const auto output = renderPage(page);
        for (QTextBlock block = output.text->begin(); block.isValid(); block = block.next()) {
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                const QTextCharFormat format = fragment.fragment().charFormat();
                if (format.objectType() == TextObject::formula) {
                    const auto attachment =
                        format.property(TextProperty::attachment).value<std::shared_ptr<const MathAttachment>>();
                    // The source and the attachment are kept together. The attachment is shared,
                    // so it stays valid after the page's document is gone.
                    formulas.emplace_back(attachment->latex, attachment);
                }
            }
        }
        return formulas;
    };
    // A formula of 2400 molecules, too much for the budget of the notation, so the page shows its
    // source instead of a drawing.
    const QString hostile = u"\\ce{"_qs + u"H2O "_qs.repeated(2400) + u'}';
    // The fifth formula is added behind this text. The second one is a display formula and the
    // others stand in the line, so the notation and its TeX are compared in the same place and
    // style.
    const QString shape = u"Water is $%1$, made as\n\n$$%2$$\n\nby $%3$; $%4$ and $"_qs;
    // Each formula is set from the TeX its notation gives: parsed alike, and
    // drawn in the page as that TeX is.
    const QString notation[] = {u"\\ce{H2O}"_qs, u"\\ce{2H2 + O2 ->[spark] 2H2O}"_qs, u"\\pu{286 kJ//mol}"_qs};
    const QString tex[] = {
        uR"({\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs,
        uR"({2\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}} {}+{} \mathrm{O}{\vphantom{X}}_{\smash[t]{2}}\xrightarrow{\mathrm{spark}}2\,\mathrm{H}{\vphantom{X}}_{\smash[t]{2}}\mathrm{O}})"_qs,
        uR"({286~\mathchoice{\textstyle\frac{\mathrm{kJ}}{\mathrm{mol}}}{\frac{\mathrm{kJ}}{\mathrm{mol}}}{\frac{\mathrm{kJ}}{\mathrm{mol}}}{\frac{\mathrm{kJ}}{\mathrm{mol}}}})"_qs,
    };
    const QString malformed = u"\\ce{A\\bond{?}B}"_qs;
    const QString page = shape.arg(notation[0], notation[1], notation[2], malformed) + hostile + u"$.\n"_qs;
    const auto formulas = formulasOf(page);
    const auto asTeX = formulasOf(shape.arg(tex[0], tex[1], tex[2], malformed) + hostile + u"$.\n"_qs);
    // Five formulas are written but only four have an attachment, since the overlong one is shown
    // as code. The malformed one still counts, because it is typeset as its source.
    ASSERT_EQ(formulas.size(), 4u);
    ASSERT_EQ(asTeX.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(formulas[i].first, notation[i]);
        // Fresh macros for each formula, so that a definition in one cannot change how the next is
        // read.
        MathMacros macros;
        EXPECT_EQ(parseFormula(notation[i], macros).nodes, parseFormula(tex[i], macros).nodes)
            << notation[i].toStdString();
        const MathFormula& piece = formulas[i].second->piece;
        const MathFormula& expected = asTeX[i].second->piece;
        EXPECT_GT(piece.width, 0);
        // Width, ascent, descent and the number of drawn items stand for the whole drawing. The
        // check for a positive width rules out two empty drawings that would be equal as well.
        EXPECT_EQ(std::tuple(piece.width, piece.ascent, piece.descent, piece.items.size()),
                  std::tuple(expected.width, expected.ascent, expected.descent, expected.items.size()))
            << notation[i].toStdString();
    }
    // A malformed text is typeset as its source; one past the budget shows
    // its source as code, as any formula that cannot be laid out.
    EXPECT_EQ(formulas[3].first, malformed);
    MathMacros macros;
    EXPECT_EQ(parseFormula(malformed, macros).nodes, math::NodeList{math::Node::Error{malformed}});
    // The dump writes a backslash as two, so the expected source is doubled the same way before
    // the search.
    const QString shown = QString(hostile).replace(u"\\"_qs, u"\\\\"_qs);
    EXPECT_NE(dump(page).find(QStringLiteral("run \"$%1$\" monospace").arg(shown).toStdString()), std::string::npos);
}

// An svg code block is shown as its picture, from a data address of its
// bytes, its size known before it loads and its title its description, at
// every rendering of the page alike; a block that holds no picture stays code.
TEST(DocumentRenderer, SVGCodeBlocksShowTheirPictures)
{
    const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60'>"
                                       "<title>A red band</title><rect width='120' height='60' fill='red'/></svg>");
    const auto attachmentOf = [](const DocumentRenderer::Output& output) {
        // Takes the attachment of the page's very first run. A run without the property, such as
        // plain code, gives a null pointer, which the last check relies on.
        return output.text->begin().begin().fragment().charFormat().property(TextProperty::attachment)
            .value<std::shared_ptr<const RemoteImageAttachment>>();
    };
    const auto first = attachmentOf(renderPage(u"```svg\n"_qs + svg + u"\n```\n"_qs));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->url);
    const QString address = first->url->toString();
    const QString prefix = u"data:image/svg+xml;base64,"_qs;
    ASSERT_TRUE(address.startsWith(prefix)) << address.left(40).toStdString();
    // Decoding the address gives back the code that was written; trimmed() removes the newline
    // that ends the block's last line.
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(address.sliced(prefix.size()).toLatin1())).trimmed(), svg);
    EXPECT_EQ(first->knownSize, QSizeF(120, 60));
    EXPECT_EQ(first->alt, u"A red band"_qs);
    // At zoom 2 the address and the known size stay the same, and the zoom is kept beside them. A
    // size already multiplied by the zoom would fail here.
    const auto again = attachmentOf(renderPage(u"```svg\n"_qs + svg + u"\n```\n"_qs, Theme::standard(), 2));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->url, first->url);
    EXPECT_EQ(again->knownSize, first->knownSize);
    EXPECT_EQ(again->zoom, 2);
    // The first text opens an svg tag but never closes it, and the second is other markup. Neither
    // gives a picture, even though the fence says svg.
    for (const QString& notAPicture : {u"<svg width='10'"_qs, u"<p>no picture</p>"_qs})
        EXPECT_EQ(attachmentOf(renderPage(u"```svg\n"_qs + notAPicture + u"\n```\n"_qs)), nullptr)
            << notAPicture.toStdString();
}
