/*
 * Parses Markdown texts and compares the resulting tree of blocks and inlines with a compact dump.
 * In that notation p, h1, ul and quote are blocks, em, strong, link and math are inlines, sb is a
 * soft line break and br a hard one. Most tests pass pairs of source and dump to expectParses();
 * the others call parsedDump() or read the MarkdownDocument itself, for front matter, macro modes,
 * and depth. Several groups cover one conflict from both sides: characters that mean emphasis or
 * math in text must stay plain in a link's destination or title.
 */
#include "markdown/MarkdownParser.h"

#include "DocumentDump.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using test::expectParses;
using test::parsedDump;

}  // namespace

TEST(MarkdownParser, EmptyTextAndFrontMatterOnlyGiveNoBlocks)
{
    // Front matter fills the document's map of fields and leaves no block behind, so its dashes do
    // not turn into rules.
    EXPECT_TRUE(MarkdownParser::parse(QString(), MarkdownParser::Macros::expand).blocks.empty());
    const MarkdownDocument document = MarkdownParser::parse(u"---\ntitle: T\n---\n"_qs, MarkdownParser::Macros::expand);
    EXPECT_TRUE(document.blocks.empty());
    EXPECT_EQ(document.frontMatter.value(u"title"_qs), u"T"_qs);
}

TEST(MarkdownParser, ExpandsPageMacrosOnlyWhenAsked)
{
    // The macro takes its value from the page's own front matter. That front matter is removed in
    // both modes; only the braces in the heading differ.
    const QString page = u"---\ntitle: Notes\n---\n# {{ page.title }}\n"_qs;
    EXPECT_EQ(parsedDump(page, MarkdownParser::Macros::expand), R"(h1("Notes"))");
    EXPECT_EQ(parsedDump(page, MarkdownParser::Macros::keep), R"(h1("{{ page.title }}"))");
    EXPECT_EQ(MarkdownParser::parse(page, MarkdownParser::Macros::expand).title(), u"Notes"_qs);
}

TEST(MarkdownParser, ParsesBlocks)
{
    // A blank line between items makes a list loose, otherwise it is tight. An ordered list keeps
    // its first number and its delimiter, so "3) x" dumps as ol3). Upper and lower case x both
    // mean a checked task. Character references are decoded in a fence's info string too.
    expectParses({
        {u"# Hi *there*\n\ntext\nmore  \nend"_qs, R"(h1("Hi " em("there")) p("text" sb "more" br "end"))"},
        {u"> q\n>\n> r"_qs, R"(quote(p("q") p("r")))"},
        {u"a\n\n---\n\n***"_qs, R"(p("a") hr hr)"},
        {u"- a\n- b"_qs, R"(ul(tight item(p("a")) item(p("b"))))"},
        {u"- a\n\n- b"_qs, R"(ul(loose item(p("a")) item(p("b"))))"},
        {u"3) x"_qs, R"(ol3)(tight item(p("x"))))"},
        {u"1. x\n2. y"_qs, R"(ol1.(tight item(p("x")) item(p("y"))))"},
        {u"- [ ] a\n- [x] b\n- [X] c\n- d"_qs,
         R"(ul(tight item[ ](p("a")) item[x](p("b")) item[x](p("c")) item(p("d"))))"},
        {u"- a\n  - b\n- c"_qs, R"(ul(tight item(p("a") ul(tight item(p("b")))) item(p("c"))))"},
        {u"- \n- > q"_qs, R"(ul(tight item() item(quote(p("q")))))"},
        {u"~~~ &amp;x\ny\n~~~"_qs, R"(codeblock[&x]("y\n"))"},
    });
}

// A code block keeps its lines as written, each with its line feed, so that
// no line is lost: an empty line at its end, or its only line, counts.
TEST(MarkdownParser, CodeBlocksKeepTheirLines)
{
    // Only the first word of the info string is kept as the language. Indented code loses its four
    // leading spaces, and a blank line between two indented lines belongs to the block: a, blank,
    // b gives three lines. The last line gets a line feed even when the input ends without one.
    expectParses({
        {u"```\nx\n```"_qs, R"(codeblock("x\n"))"},
        {u"```\n```"_qs, R"(codeblock(""))"},
        {u"```\n\n```"_qs, R"(codeblock("\n"))"},
        {u"```\n\n\n```"_qs, R"(codeblock("\n\n"))"},
        {u"```ruby numbered\nputs 1\n\n```"_qs, R"(codeblock[ruby]("puts 1\n\n"))"},
        {u"```\n  \n```"_qs, R"(codeblock("  \n"))"},
        {u"    indented\n    code\n"_qs, R"(codeblock("indented\ncode\n"))"},
        {u"    a\n\n    b"_qs, R"(codeblock("a\n\nb\n"))"},
        {u"```\nunclosed"_qs, R"(codeblock("unclosed\n"))"},
        {u"> ```\n> \n> ```"_qs, R"(quote(codeblock("\n")))"},
    });
}

TEST(MarkdownParser, GivesEveryTableRowTheColumnCount)
{
    // The header sets the width, here three columns: the row of four cells loses its last, and the
    // row with only "5" gets two empty cells. Columns without a colon in the delimiter row are
    // natural, which is distinct from left.
    expectParses({
        {u"| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 | 4 |\n| 5 |"_qs,
         R"(table(left center right | ["a"] ["b"] ["c"] | ["1"] ["2"] ["3"] | ["5"] [] []))"},
        {u"a | b\n---|---\n*x* | `y`"_qs, R"(table(natural natural | ["a"] ["b"] | [em("x")] [code("y")]))"},
    });
}

TEST(MarkdownParser, ParsesInlines)
{
    expectParses({
        {u"*a* **b** ~~c~~ `d`"_qs, R"(p(em("a") " " strong("b") " " del("c") " " code("d")))"},
        {u"[x](/u \"T\") [y](<a b>) [z]()"_qs,
         R"(p(link("/u" title="T" "x") " " link("a b" "y") " " link("" "z")))"},
        {u"![*A* b](p.png \"\")"_qs, R"(p(img("p.png" alt="A b")))"},
        {u"<http://a.b/c> www.example.com x@y.org"_qs,
         R"(p(link("http://a.b/c" "http://a.b/c") " " link("http://www.example.com" "www.example.com") " " link("mailto:x@y.org" "x@y.org")))"},
        {u"a\\*b\\\\"_qs, R"(p("a*b\\"))"},
        {u"[r]: /ref\n\n[r]"_qs, R"(p(link("/ref" "r")))"},
    });
}

// A bare address that starts inside another's parentheses is part of the
// first one's text: read as a second link, it overlapped the first, and the
// line break after them came twice, once as a break and once as text.
TEST(MarkdownParser, AnAddressInsideABareAddressIsItsText)
{
    expectParses({
        {u"http://a.c(http://b.-\nI"_qs, R"(p(link("http://a.c(http://b.-" "http://a.c(http://b.-") sb "I"))"},
        {u"www.a.c(http://b.c-\nI"_qs, R"(p(link("http://www.a.c(http://b.c-" "www.a.c(http://b.c-") sb "I"))"},
        {u"http://a.c(www.b.c\nI"_qs, R"(p(link("http://a.c(www.b.c" "http://a.c(www.b.c") sb "I"))"},
    });
}

TEST(MarkdownParser, ReadsMath)
{
    // A single dollar opens math only without a space after it and closes only without one before
    // it, which keeps prices and loose dollars as text. Double dollars accept such spaces and keep
    // them. A line break inside a formula becomes a space.
    expectParses({
        {u"a $x$ b"_qs, R"(p("a " math("x") " b"))"},
        {u"a $ x $ b"_qs, R"(p("a $ x $ b"))"},
        {u"a $x $ b"_qs, R"(p("a $x $ b"))"},
        {u"$$x$$"_qs, R"(p(displaymath("x")))"},
        {u"$$ x $$"_qs, R"(p(displaymath(" x ")))"},
        {u"\\(y\\) and \\(z\\)"_qs, R"(p(math("y") " and " math("z")))"},
        {u"$a\nb$"_qs, R"(p(math("a b")))"},
    });
}

TEST(MarkdownParser, EscapedParenthesesInLinksStayParentheses)
{
    // A backslash before a parenthesis is both a Markdown escape and a math delimiter. In
    // destinations, titles and reference definitions the escape wins, so "Foo_\(bar\)" gives
    // "Foo_(bar)" and no formula. Inside an angle-bracket autolink Markdown knows no escapes, so
    // the backslashes stay. The raw strings carry an extra x delimiter because the expected dumps
    // contain a parenthesis followed by a quote, which would end a plain raw string early.
    expectParses({
        {u"[Foo](https://example.org/wiki/Foo_\\(bar\\))"_qs, R"x(p(link("https://example.org/wiki/Foo_(bar)" "Foo")))x"},
        {u"![i](/p\\(1\\).png \"t \\(x\\)\")"_qs, R"x(p(img("/p(1).png" title="t (x)" alt="i")))x"},
        {u"[a](/u \"t \\(x\\)\")"_qs, R"x(p(link("/u" title="t (x)" "a")))x"},
        {u"[a](/u (t \\(x\\)))"_qs, R"x(p(link("/u" title="t (x)" "a")))x"},
        {u"[a](<p\\(1\\)> 't \\(x\\)')"_qs, R"x(p(link("p(1)" title="t (x)" "a")))x"},
        {u"[a](/u \"t\n\\(x\\)\")"_qs, R"x(p(link("/u" title="t\n(x)" "a")))x"},
        {u"[a](/p\\(1\\)\n\"t \\(x\\)\")"_qs, R"x(p(link("/p(1)" title="t (x)" "a")))x"},
        {u"[a]: /p\\(1\\)\n\n[a]"_qs, R"x(p(link("/p(1)" "a")))x"},
        {u"[a]: /u \"t \\(x\\)\"\n\n[a]"_qs, R"x(p(link("/u" title="t (x)" "a")))x"},
        {u"[a]:\n  /p\\(1\\)\n  \"t \\(x\\)\"\n\n[a]"_qs, R"x(p(link("/p(1)" title="t (x)" "a")))x"},
        {u"> [a]: <p\\(1\\)>\n\n[a]"_qs, R"x(quote() p(link("p(1)" "a")))x"},
        {u"- [a]: /p\\(1\\)\n\n[a]"_qs, R"x(ul(tight item()) p(link("/p(1)" "a")))x"},
        {u"<http://x.org/\\(a\\)>"_qs, R"x(p(link("http://x.org/\\(a\\)" "http://x.org/\\(a\\)")))x"},
        // md4c ends a bare address before the escape; no formula is made of the rest.
        {u"https://x.org/a_\\(b\\) c"_qs, R"x(p(link("https://x.org/a" "https://x.org/a") "_(b) c"))x"},
    });
}

TEST(MarkdownParser, MathBesideLinksStaysMath)
{
    // Math in a link's text is read as math while the same delimiters in its destination and title
    // are not, even in one paragraph.
    expectParses({
        {u"\\(x\\) and [Foo](/wiki/Foo_\\(bar\\) \"\\(t\\)\") and \\(y\\)"_qs,
         R"x(p(math("x") " and " link("/wiki/Foo_(bar)" title="(t)" "Foo") " and " math("y")))x"},
        {u"[\\(x\\)](/u) <b>\\(y\\)</b> www.x.org \\(z\\)"_qs,
         R"x(p(link("/u" math("x")) " " strong(math("y")) " " link("http://www.x.org" "www.x.org") " " math("z")))x"},
        {u"[a]: /u\nx \\(y\\)"_qs, R"x(p("x " math("y")))x"},
        // No link: a bracket that nothing opens, a title that never closes, or no space before the title.
        {u"see ](/p\\(1\\))"_qs, R"x(p("see ](/p" math("1") ")"))x"},
        {u"[a](/u \"t \\(x\\)"_qs, R"x(p("[a](/u \"t " math("x")))x"},
        {u"[a](<u>\"\\(x\\)\")"_qs, R"x(p("[a](<u>\"" math("x") "\")"))x"},
    });
}

TEST(MarkdownParser, ProtectsDelimitersInLinkDestinations)
{
    // Without protection, an underscore or star in a destination could pair with one outside it:
    // in the second case the star in "/x*y" must not close the emphasis that began before the
    // link.
    expectParses({
        {u"[a](http://x/a_b_c) _d_"_qs, R"(p(link("http://x/a_b_c" "a") " " em("d")))"},
        {u"*[a](/x*y) b*"_qs, R"(p(em(link("/x*y" "a") " b")))"},
        {u"[a](</x_y~z>)"_qs, R"(p(link("/x_y~z" "a")))"},
        {u"[a](/x_y \"t_u\")"_qs, R"(p(link("/x_y" title="t_u" "a")))"},
        // A body that already holds a stand-in character is parsed as it is.
        {u"\uE05F [a](/x_y)"_qs, "p(\"\uE05F \" link(\"/x_y\" \"a\"))"},
        // Not a destination: an escaped bracket, or a space not followed by a title.
        {u"\\](x*y*) *b*"_qs, R"(p("](x" em("y") ") " em("b")))"},
    });
}

TEST(MarkdownParser, BracketsThatNothingOpensKeepTheirEmphasis)
{
    // A closing bracket followed by a parenthesis starts a destination only if an opening bracket
    // is still open in the same paragraph. An escaped bracket opens nothing, and a blank line ends
    // the paragraph even if it holds spaces or carriage returns. Links do not nest, so a link
    // inside brackets stops the outer pair from becoming one, but an image may contain a link, as
    // the last case shows.
    expectParses({
        {u"see ](*here*)"_qs, R"x(p("see ](" em("here") ")"))x"},
        {u"\\[x ](_y_)"_qs, R"x(p("[x ](" em("y") ")"))x"},
        {u"[a\n\n](*b*)"_qs, R"x(p("[a") p("](" em("b") ")"))x"},
        {u"[a\r\n \r\n](*b*)"_qs, R"x(p("[a") p("](" em("b") ")"))x"},
        // Each "]" closes the nearest "[" open before it: one that an earlier
        // "]" closed, or that lies before a link, opens nothing more.
        {u"[a] ](*b*)"_qs, R"x(p("[a] ](" em("b") ")"))x"},
        {u"[a](/x) ](*b*)"_qs, R"x(p(link("/x" "a") " ](" em("b") ")"))x"},
        {u"[[a](/x)](*b*)"_qs, R"x(p("[" link("/x" "a") "](" em("b") ")"))x"},
        // An opener in the same paragraph keeps the protection.
        {u"[a\n](/x*y) *b*"_qs, R"x(p(link("/x*y" "a" sb) " " em("b")))x"},
        {u"[a] [b](/x*y) *c*"_qs, R"x(p("[a] " link("/x*y" "b") " " em("c")))x"},
        {u"*[a [b] c](/x*y) d*"_qs, R"x(p(em(link("/x*y" "a [b] c") " d")))x"},
        {u"*![[a](/x)](/y*z) w*"_qs, R"x(p(em(img("/y*z" alt="a") " w")))x"},
    });
}

TEST(MarkdownParser, DecodesCharacterReferences)
{
    // Zero and surrogate code points become U+FFFD, while a decimal reference of eight digits is
    // too long to be one and stays text. Some names stand for two code points. A decoded quote
    // inside a title does not end that title.
    expectParses({
        {u"&amp; &#65; &#x1F600; &copy; &nosuchname;"_qs, "p(\"& A \U0001F600 \u00A9 &nosuchname;\")"},
        {u"&#0; &#xD800; &#99999999;"_qs, "p(\"\uFFFD \uFFFD &#99999999;\")"},
        {u"&NotNestedGreaterGreater; &fjlig;"_qs, "p(\"\u2AA2\u0338 fj\")"},
        {u"[a](/x?a=1&amp;b=2 \"&quot;q&quot;\")"_qs, R"(p(link("/x?a=1&b=2" title="\"q\"" "a")))"},
    });
}

TEST(MarkdownParser, BoundsOpenSpans)
{
    // Spans past 64 are not opened: their text joins the 64th as one run, and
    // their closings are swallowed.
    const QString markdown = u"*a "_qs.repeated(70) + u"x"_qs + u" b*"_qs.repeated(70);
    const MarkdownDocument document = MarkdownParser::parse(markdown, MarkdownParser::Macros::keep);
    ASSERT_EQ(document.blocks.size(), 1u);
    int depth = 0;
    // The pointer looks into the document's own tree, so the document must stay alive while the
    // loop walks down.
    const Inlines* inlines = &document.blocks[0].as<Block::Paragraph>()->inlines;
    // The paragraph holds one emphasis, and each level below it holds three nodes: the text
    // before, the next emphasis, and the text after. The innermost level is a single text node,
    // for which the cast gives null and the walk ends.
    auto nestedEmphasis = [](const Inlines& nodes) -> const Inline::Emphasis* {
        if (nodes.size() == 1)
            return nodes[0].as<Inline::Emphasis>();
        return nodes.size() == 3 ? nodes[1].as<Inline::Emphasis>() : nullptr;
    };
    while (const Inline::Emphasis* emphasis = nestedEmphasis(*inlines)) {
        inlines = &emphasis->children;
        ++depth;
    }
    EXPECT_EQ(depth, 64);
    // Of the 70 spans, six are not opened; with the 64th span's own letters that makes seven on
    // each side of the x.
    const QString innermost = u"a "_qs.repeated(7) + u"x"_qs + u" b"_qs.repeated(7);
    EXPECT_EQ(test::dump(*inlines), test::dump({Inline::text(innermost)}));
}

TEST(MarkdownParser, ReplacesNulAndInvalidUTF8)
{
    // Puts a NUL in each of three places, plain text, a code span and a fenced block, as every one
    // must show the replacement character.
    const QString nul = u"a"_qs + QChar(u'\0') + u"b `c"_qs + QChar(u'\0') + u"d`\n\n```\ne"_qs + QChar(u'\0')
        + u"f\n```"_qs;
    EXPECT_EQ(parsedDump(nul), "p(\"a\uFFFDb \" code(\"c\uFFFDd\")) codeblock(\"e\uFFFDf\\n\")");
    // QString replaces the bad bytes during decoding, before the parser runs. The byte C3 wants a
    // continuation byte and finds a parenthesis, so it alone is replaced and the parenthesis
    // survives.
    const QString invalid = QString::fromUtf8("x\xC3(\xFF y");
    EXPECT_EQ(parsedDump(invalid), "p(\"x\uFFFD(\uFFFD y\")");
}
