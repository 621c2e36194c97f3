// HTML blocks made into nodes straight from their tags: wherever that route
// is taken, its nodes are the ones that converting the block to Markdown and
// parsing the result gives; where the two could differ, it declines.

#include "markdown/HTMLBlockNodes.h"

#include "DocumentDump.h"
#include "markdown/DocumentArena.h"
#include "markdown/MarkdownFromHTML.h"
#include "markdown/MarkdownParser.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

struct HTMLBlockCase {
    QString html;
    bool direct;          // whether the block is read straight from its tags
    std::string blocks;   // what both routes give
};

struct Routes {
    bool direct = false;
    std::string directBlocks;
    std::string convertedBlocks;
};

Routes bothRoutes(const QString& html)
{
    const HTMLMarkdown::ElementSet& elements = HTMLMarkdown::knownElements();
    const DocumentArena::Pointer arena = DocumentArena::make(html.size());
    HTMLBlockNodes reader(*arena);
    std::vector<Block> direct;
    Routes routes;
    routes.direct = reader.append(html, elements, direct);
    routes.directBlocks = test::dump(Blocks(direct.begin(), direct.end()));
    routes.convertedBlocks =
        test::dump(MarkdownParser::parse(markdownFromHTML(html, elements), MarkdownParser::Macros::keep).blocks);
    return routes;
}

void expectRoutes(std::initializer_list<HTMLBlockCase> cases)
{
    for (const HTMLBlockCase& c : cases) {
        const Routes routes = bothRoutes(c.html);
        EXPECT_EQ(routes.direct, c.direct) << c.html.toStdString();
        EXPECT_EQ(routes.convertedBlocks, c.blocks) << c.html.toStdString();
        if (routes.direct)
            EXPECT_EQ(routes.directBlocks, c.blocks) << c.html.toStdString();
        else
            EXPECT_EQ(routes.directBlocks, "") << "declined, yet appended: " << c.html.toStdString();
    }
}

}  // namespace

TEST(HTMLBlockNodes, ReadsParagraphsWithEmphasisAndLinks)
{
    expectRoutes({
        {u"<div>\n<p>Block <i>HTML</i> with a <a href=\"/x\">link</a>.</p>\n</div>\n"_qs, true,
         R"x(p("Block " em("HTML") " with a " link("/x" "link") "."))x"},
        {u"<p>One</p><p>Two <b>bold</b>, (<em>this</em>)</p>"_qs, true,
         R"x(p("One") p("Two " strong("bold") ", (" em("this") ")"))x"},
        {u"<p>  Lead  and \n trail  </p><div> </div>"_qs, true, R"x(p("Lead and trail"))x"},
        {u"<p><a href=\"/a_b*c~d\"><b>bold</b> link</a>!</p>"_qs, true,
         R"x(p(link("/a_b*c~d" strong("bold") " link") "!"))x"},
        {u"<section>One <span class=\"k\">sp</span>an <a name=\"n\">anchor</a></section>"_qs, true,
         R"x(p("One span anchor"))x"},
        {u"<p>a <i>b <b>c</b> d</i> e</p>"_qs, true, R"x(p("a " em("b " strong("c") " d") " e"))x"},
        // Emphasis left open closes with its paragraph.
        {u"<div>Open <b>bold<p>next</div>"_qs, true, R"x(p("Open " strong("bold")) p("next"))x"},
        {u"<!-- note --><p>x</p><!doctype html>"_qs, true, R"x(p("x"))x"},
    });
}

// Each of these would read otherwise than its tags say, or needs Markdown the
// reader does not write: the converter's route is the one that holds.
TEST(HTMLBlockNodes, LeavesWhatReadsOtherwiseToTheConverter)
{
    expectRoutes({
        // Delimiters that touch letters on both sides, or each other.
        {u"<p>a<i>b</i>c</p>"_qs, false, R"x(p("a" em("b") "c"))x"},
        {u"<p><i>x</i><i>y</i></p>"_qs, false, R"x(p(em("x**y")))x"},
        {u"<p><i>a <b>b</b></i></p>"_qs, false, R"x(p(em("a " strong("b"))))x"},
        // Emphasis and a link that cross.
        {u"<p><i>a <a href=\"x\">b</i> c</a></p>"_qs, false, R"x(p("*a " link("x" "b* c")))x"},
        // Text Markdown would read as more than text.
        {u"<p>see www.example.org</p>"_qs, false, R"x(p("see " link("http://www.example.org" "www.example.org")))x"},
        {u"<p>ww<!-- -->w.example.org</p>"_qs, false, R"x(p(link("http://www.example.org" "www.example.org")))x"},
        {u"<p>1. one</p>"_qs, false, R"x(p("1. one"))x"},
        {u"<p>a &amp; b</p>"_qs, false, R"x(p("a & b"))x"},
        {u"<p>Hey!<a href=\"/p\">x</a></p>"_qs, false, R"x(p("Hey" img("/p" alt="x")))x"},
        // Elements written as other Markdown.
        {u"<p>a<br>b</p>"_qs, false, R"x(p("a" br "b"))x"},
        {u"<ul><li>one</li></ul>"_qs, false, R"x(ul(tight item(p("one"))))x"},
        {u"<h2>Title</h2>"_qs, false, R"x(h2("Title"))x"},
        // A "<?" in a destination opens raw HTML up to the next "?>".
        {u"<a href=?>\"</a><a href=?>i</a>"_qs, false, R"x(p("[\"](<?>)[i](<?>)"))x"},
        // A link without text, and one left open at a paragraph's end.
        {u"<p><a href=\"/e\"></a></p>"_qs, false, R"x(p(link("/e" )))x"},
        {u"<p><a href=\"/o\">open</p>"_qs, false, R"x(p("[open") p("](</o>)"))x"},
    });
}

// The parser takes the direct route inside a page, in the block's place.
TEST(HTMLBlockNodes, PutsTheBlocksInTheBlocksPlace)
{
    const MarkdownDocument document = MarkdownParser::parse(
        u"# T\n\n> <div>\n> <p>In a <b>quote</b></p>\n> </div>\n\nafter"_qs, MarkdownParser::Macros::keep);
    EXPECT_EQ(test::dump(document.blocks), R"x(h1("T") quote(p("In a " strong("quote"))) p("after"))x");
}
