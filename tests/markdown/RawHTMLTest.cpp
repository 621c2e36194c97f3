// Raw HTML in Markdown pages: inline tags become inlines, are dropped or stay
// as text; HTML blocks are converted and parsed in their place.

#include "markdown/MarkdownParser.h"

#include "DocumentDump.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using test::expectParses;

}  // namespace

TEST(RawHTML, TurnsInlineTagsIntoInlines)
{
    expectParses({
        {u"x<br>y"_qs, R"(p("x" br "y"))"},
        {u"a <b>word</b> c"_qs, R"(p("a " strong("word") " c"))"},
        {u"<em>e</em> <i>i</i> <strong>s</strong>"_qs, R"(p(em("e") " " em("i") " " strong("s")))"},
        {u"see <a href=\"/p\" title=\"T\">page</a>"_qs, R"(p("see " link("/p" title="T" "page")))"},
        {u"an <a>anchor</a> x </a>"_qs, R"(p("an " "anchor" " x "))"},
        {u"pic <img src=\"i.png\" alt=\"I\" title=\"t\"> end"_qs, R"(p("pic " img("i.png" title="t" alt="I") " end"))"},
        {u"no <img alt=\"A\"> src"_qs, R"(p("no  src"))"},
        {u"bare <img> tag"_qs, R"(p("bare <img> tag"))"},
        {u"a <!-- note --> b"_qs, R"(p("a  b"))"},
    });
}

TEST(RawHTML, ReadsStrikethroughAndCodeTags)
{
    expectParses({
        {u"a <s>b</s> c"_qs, R"(p("a " del("b") " c"))"},
        {u"<del>d</del> <strike>e</strike>"_qs, R"(p(del("d") " " del("e")))"},
        {u"x <code>f(*y*)</code>"_qs, R"x(p("x " code("f(y)")))x"},
        {u"<s>a <code>b</code></s>"_qs, R"(p(del("a " code("b"))))"},
        // Without its closing tag anywhere in the page a bare tag is text.
        {u"a <s> b"_qs, R"(p("a <s> b"))"},
    });
}

// Attribute values read as text does: every named reference of HTML is
// decoded, and a quoted value runs to its closing quote.
TEST(RawHTML, ReadsAttributeValuesAsHTMLDoes)
{
    expectParses({
        {u"<a href=\"&ouml;\">x</a>"_qs, "p(link(\"\u00F6\" \"x\"))"},
        {u"<img alt=\"caf&eacute;\" src=\"a.png\">"_qs, "p(img(\"a.png\" alt=\"caf\u00E9\"))"},
        {u"<a href=\"/p\" title=\"&fjlig;&amp;&#65;&#x42;\">x</a>"_qs, R"(p(link("/p" title="fj&AB" "x")))"},
        // Unknown names, and names without their ";", stay as written.
        {u"<a href=\"/&nosuchname;?a&copy=1\">x</a>"_qs, R"(p(link("/&nosuchname;?a&copy=1" "x")))"},
        {u"<a title=\"<i>\" href=\"/x\">y</a>"_qs, R"(p(link("/x" title="<i>" "y")))"},
        {u"<a href='/x' title='a>b'>y</a>"_qs, R"(p(link("/x" title="a>b" "y")))"},
        {u"<a href=/x title=t>y</a>"_qs, R"(p(link("/x" title="t" "y")))"},
        // md4c reads no tag where an unquoted value holds a "<".
        {u"<a href=/x<y>z</a>"_qs, R"(p("<a href=/x<y>z"))"},
    });
}

TEST(RawHTML, KeepsTagsThatAreNoMarkupAsText)
{
    expectParses({
        {u"a <foo> b"_qs, R"(p("a <foo> b"))"},
        {u"a <span> b"_qs, R"(p("a <span> b"))"},
        {u"a <span> b </span>"_qs, R"(p("a  b "))"},
        {u"<span class=x>c</span>"_qs, R"(p("c"))"},
    });
}

TEST(RawHTML, ClosesHTMLSpansAtTheEndOfTheirSpanOrBlock)
{
    expectParses({
        {u"*a <b>b* c</b>"_qs, R"(p(em("a " strong("b")) " c"))"},
        {u"<b>x\n\ny</b>"_qs, R"(p(strong("x")) p("y"))"},
        // A closing tag that does not match the innermost HTML span is dropped.
        {u"<i>a <b>b</i> c</b>"_qs, R"(p(em("a " strong("b c"))))"},
    });
}

TEST(RawHTML, DropsSVGAndMathMarkupAndKeepsItsText)
{
    expectParses({
        {u"a <svg><text>t</text><foo/></svg> b"_qs, R"(p("a t b"))"},
        {u"m <math><mi>x</mi></math>"_qs, R"(p("m x"))"},
    });
}

TEST(RawHTML, BoundsHTMLSpans)
{
    const QString markdown = u"<b>"_qs.repeated(40) + u"x"_qs + u"</b>"_qs.repeated(40);
    const Blocks blocks = MarkdownParser::parse(markdown, MarkdownParser::Macros::keep).blocks;
    ASSERT_EQ(blocks.size(), 1u);
    int depth = 0;
    const Inlines* inlines = &blocks[0].as<Block::Paragraph>()->inlines;
    while (inlines->size() == 1 && inlines->front().as<Inline::Strong>()) {
        inlines = &inlines->front().as<Inline::Strong>()->children;
        ++depth;
    }
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(test::dump(*inlines), R"("x")");
}

TEST(RawHTML, ReplacesHTMLBlocksByTheirMarkdown)
{
    expectParses({
        {u"before\n\n<div>\n<p>Hello <b>world</b></p>\n<h2>Sub</h2>\n</div>\n\nafter"_qs,
         R"(p("before") p("Hello " strong("world")) h2("Sub") p("after"))"},
        {u"- item\n\n  <table><tr><th>A</th></tr><tr><td>1</td></tr></table>"_qs,
         R"(ul(loose item(p("item") table(natural | ["A"] | ["1"]))))"},
        {u"<!-- only a comment -->\n\ntext"_qs, R"(p("text"))"},
        {u"<script>\nalert(1)\n</script>\n\nx"_qs, R"(p("x"))"},
        {u"<div>\n[x](y) *not* `code`\n</div>"_qs, R"(p("[x](y) *not* `code`"))"},
        {u"<pre>\nline *1*\n</pre>"_qs, R"(codeblock("line *1*\n"))"},
    });
}
