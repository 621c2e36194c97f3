/*
 * Feeds short HTML fragments to markdownFromHTML() and compares the Markdown it returns, character
 * for character. Most tests pass a table of inputs and expected outputs to one helper, together
 * with the element set for the conversion: none, an empty one, or HTMLMarkdown's known elements.
 * The same tag can give different output under each of these, so a new case belongs in the table
 * with the right set. The last two tests build long inputs and call the converter directly to pin
 * its bounds on nesting and length. No state is shared between tests.
 */
#include "markdown/HTMLMarkdown.h"
#include "markdown/MarkdownFromHTML.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

struct ConversionCase {
    QString html;
    QString markdown;
};

// A failing row does not stop the loop, and its HTML is added to the message so that it can be
// told from the others.
void expectConversions(std::initializer_list<ConversionCase> cases, const std::optional<HTMLMarkdown::ElementSet>& elements)
{
    for (const ConversionCase& c : cases)
        EXPECT_EQ(markdownFromHTML(c.html, elements).toStdString(), c.markdown.toStdString()) << c.html.toStdString();
}

}  // namespace

TEST(MarkdownFromHTML, ConvertsFeedHTML)
{
    // Spaces at the edge of an emphasis move outside its markers, because Markdown does not close
    // a strong span after a space. Text that would start a list or heading, such as "1. x", gets a
    // backslash. With no element set, a heading becomes a bold paragraph.
    expectConversions(
        {
            {u"<p>Hello <b>world</b></p>"_qs, u"Hello **world**"_qs},
            {u"<b>bold </b>text"_qs, u"**bold** text"_qs},
            {u"<i> x</i>"_qs, u"*x*"_qs},
            {u"a<b> x</b>"_qs, u"a **x**"_qs},
            {u"<b></b>x"_qs, u"x"_qs},
            {u"<h2>Title</h2>"_qs, u"**Title**"_qs},
            {u"<p>1. x</p>"_qs, u"1\\. x"_qs},
            {u"<p>#tag</p>"_qs, u"\\#tag"_qs},
            {u"<p>a [b] *c* &amp; d</p>"_qs, u"a &#91;b\\] \\*c\\* &amp; d"_qs},
            {u"x<br>y"_qs, u"x  \ny"_qs},
            {u"<p></p><p></p>x<p></p><p></p>y"_qs, u"x\n\ny"_qs},
            {u"a\n\n   b\t c"_qs, u"a b c"_qs},
        },
        std::nullopt);
}

TEST(MarkdownFromHTML, ConvertsHeadingsToATXHeadingsInBlockMode)
{
    // A heading ending in "#" needs the escape, since Markdown drops a closing run of them. A line
    // break inside becomes a space because such a heading is one line.
    expectConversions(
        {
            {u"<h2>Title #</h2>"_qs, u"## Title \\#"_qs},
            {u"<h1>A<br>B</h1>p"_qs, u"# A B\n\np"_qs},
            {u"<ul><li><h3>T</h3></li></ul>"_qs, u"- **T**"_qs},
        },
        HTMLMarkdown::knownElements());
}

TEST(MarkdownFromHTML, KeepsTagsThatAreNoMarkupAsText)
{
    expectConversions({{u"a <b> c"_qs, u"a \\<b> c"_qs}, {u"x <foo> y"_qs, u"x \\<foo> y"_qs}}, HTMLMarkdown::ElementSet());
}

TEST(MarkdownFromHTML, ConvertsListsWithoutNesting)
{
    // An inner item lands on the outer level after a blank line, and item text that starts with a
    // dash is escaped so that it opens no list of its own.
    expectConversions(
        {
            {u"<ul><li>One</li><li>Two</li></ul>"_qs, u"- One\n- Two"_qs},
            {u"<ol><li>One</li><li>Two</li></ol>"_qs, u"- One\n- Two"_qs},
            {u"<ul><li>A<ul><li>B</li></ul></li></ul>"_qs, u"- A\n\n- B"_qs},
            {u"<ul><li>- x</li></ul>"_qs, u"- \\- x"_qs},
        },
        std::nullopt);
}

TEST(MarkdownFromHTML, ConvertsLinksAndImages)
{
    // Destinations stand in angle brackets, which lets "/x y" keep its space. An image without a
    // source is dropped, and one between texts gets its own paragraph, but inside a link it stays
    // inline.
    expectConversions(
        {
            {u"<a href='/x y'>go</a>"_qs, u"[go](</x y>)"_qs},
            {u"<a>go</a>"_qs, u"go"_qs},
            {u"<a href=x>go"_qs, u"[go](<x>)"_qs},
            {u"<a href='a&amp;b'>go</a>"_qs, u"[go](<a&amp;b>)"_qs},
            {u"<img src='a.png' alt='A  B' title='say \"hi\"'>"_qs, u"![A B](<a.png> \"say \\\"hi\\\"\")"_qs},
            {u"x<img alt=A>y"_qs, u"xy"_qs},
            {u"<a href=/p><img src=i.png alt=i></a>"_qs, u"[![i](<i.png>)](</p>)"_qs},
            {u"t<img src=i.png>u"_qs, u"t\n\n![](<i.png>)\n\nu"_qs},
        },
        std::nullopt);
}

TEST(MarkdownFromHTML, ConvertsCode)
{
    // The delimiter is longer than the backtick runs in the content: single backticks inside give
    // a pair outside, and a run of three in a pre element gives a fence of four.
    expectConversions(
        {
            {u"<code>a  `b`</code>"_qs, u"`` a `b` ``"_qs},
            {u"<code>&lt;x&gt;</code>"_qs, u"`<x>`"_qs},
            {u"<code> </code>"_qs, QString()},
            {u"<code>a<br>b<i>c</i></code>"_qs, u"`a bc`"_qs},
            {u"<code>open<p>x"_qs, u"`open`\n\nx"_qs},
            {u"<pre>a ```\n  b &amp; <i>c</i>\n</pre>"_qs, u"````\na ```\n  b & c\n````"_qs},
            {u"<pre>x"_qs, u"```\nx\n```"_qs},
        },
        std::nullopt);
}

TEST(MarkdownFromHTML, ConvertsTables)
{
    // The first row becomes the header even when it has no th cells, and a shorter row is filled
    // with empty cells. A bar in a cell is escaped, as it would otherwise start a new column.
    expectConversions(
        {
            {u"<table><tr><th>A</th><th>B</th></tr><tr><td>1</td></tr></table>"_qs,
             u"| A | B |\n| --- | --- |\n| 1 |  |"_qs},
            {u"<table><tr><td>a|b</td><td><p>x</p><p>y</p></td></tr></table>"_qs,
             u"| a\\|b | x  y |\n| --- | --- |"_qs},
            {u"<table></table>x"_qs, u"x"_qs},
            {u"<table><td>open"_qs, u"| open |\n| --- |"_qs},
        },
        std::nullopt);
}

TEST(MarkdownFromHTML, DropsScriptsAndKeepsMathText)
{
    expectConversions(
        {
            {u"<script>x</script>y"_qs, u"y"_qs},
            {u"<script>x"_qs, QString()},
            {u"<style>p{}</style>y"_qs, u"y"_qs},
            {u"<svg/>y"_qs, u"y"_qs},
            {u"<svg><text>t</text></svg>y"_qs, u"y"_qs},
            {u"<math><mi>x</mi></math>"_qs, u"x"_qs},
            {u"<span>s</span> <hr> <!-- c --> <del>d</del>"_qs, u"s   d"_qs},
        },
        std::nullopt);
}

TEST(MarkdownFromHTML, BoundsNestedEmphasis)
{
    // The 33rd level adds no markers, but its text is kept.
    const QString html = u"<b>"_qs.repeated(33) + u"x"_qs + u"</b>"_qs.repeated(33);
    EXPECT_EQ(markdownFromHTML(html), u"**"_qs.repeated(32) + u"x"_qs + u"**"_qs.repeated(32));
    const QString deep = u"<i>"_qs.repeated(50000) + u"y"_qs;
    EXPECT_EQ(markdownFromHTML(deep).toStdString(), (u"*"_qs.repeated(32) + u"y"_qs + u"*"_qs.repeated(32)).toStdString());
}

TEST(MarkdownFromHTML, CutsInputAtItsLimit)
{
    // The emoji takes two UTF-16 units and the first is the last unit within the limit, so a plain
    // cut would keep half of it.
    const QString html = QString(maxFeedHTMLLength - 1, u'a') + u"\U0001F600tail"_qs;
    const QString markdown = markdownFromHTML(html);
    EXPECT_EQ(markdown.size(), maxFeedHTMLLength - 1);  // the cut does not split the surrogate pair
    // With an element set given, the same input comes through at full length.
    EXPECT_EQ(markdownFromHTML(html, HTMLMarkdown::ElementSet()).size(), html.size());
}
