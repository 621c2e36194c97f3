/*
 * Checks what a document tree can do once it exists: give its title, plain text and heading slugs,
 * compare and hash itself, and be copied and destroyed at any depth. Most trees are built by hand
 * from the small helpers below; the parser is used where the text it keeps or the code blocks it
 * makes matter. Equality and hashes are checked side by side, since documents that are equal must
 * hash alike. The last tests are about lifetime: they pass if nothing overflows the stack or fails
 * while trees are released.
 */
#include "markdown/MarkdownDocument.h"
#include "markdown/MarkdownParser.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace verrin;

namespace {

// Each piece becomes a text node of its own, so "a", "b" makes two nodes and is not the same tree
// as "ab". The equality test depends on this.
Inlines texts(std::initializer_list<const char16_t*> pieces)
{
    Inlines inlines;
    for (const char16_t* piece : pieces)
        inlines.push_back(Inline::text(QString::fromUtf16(piece)));
    return inlines;
}

Block heading(long long level, Inlines inlines)
{
    return Block(Block::Heading{level, std::move(inlines)});
}

Block paragraph(Inlines inlines)
{
    return Block(Block::Paragraph{std::move(inlines)});
}

}  // namespace

TEST(MarkdownDocument, TitleComesFromFrontMatterThenFirstTopLevelHeading)
{
    MarkdownDocument document;
    document.blocks = {heading(1, texts({u"Other"}))};
    document.frontMatter = {{QStringLiteral("title"), QStringLiteral("Notes")}};
    EXPECT_EQ(document.title(), QStringLiteral("Notes"));

    // An empty title in the front matter counts as none, so the heading is used. This entry stays
    // in place for the checks below.
    document.frontMatter = {{QStringLiteral("title"), QString()}};
    EXPECT_EQ(document.title(), QStringLiteral("Other"));

    // A heading inside a quote is not at the top level, so there is no title at all.
    document.blocks = {Block(Block::BlockQuote{{heading(1, texts({u"Quoted"}))}})};
    EXPECT_EQ(document.title(), std::nullopt);

    // The first heading is passed over for its level, and the no-break space and tab around
    // "First" are trimmed.
    document.blocks = {heading(2, texts({u"Second"})), heading(1, texts({u"\u00A0 First\t"}))};
    EXPECT_EQ(document.title(), QStringLiteral("First"));

    // A level 1 heading without text still gives a title, an empty one, unlike the missing title
    // above.
    document.blocks = {heading(1, {})};
    EXPECT_EQ(document.title(), QString());
}

TEST(MarkdownDocument, TitleIsPlainTextOfTheHeading)
{
    MarkdownDocument document;
    document.blocks = {heading(1, {Inline(Inline::Emphasis{texts({u"Hello"})}), Inline::text(QStringLiteral(" and ")),
                                   Inline(Inline::Image{QStringLiteral("logo.png"), std::nullopt, QStringLiteral("logo")}),
                                   Inline::softBreak(), Inline::text(QStringLiteral("x\n"))})};
    // The soft break became a space and the image its alternative text. The line feed at the end
    // is kept: trimming the title does not take it away.
    EXPECT_EQ(document.title(), QStringLiteral("Hello and logo x\n"));
}

TEST(MarkdownDocument, PlainTextOfInlines)
{
    const Inlines inlines{
        Inline(Inline::Link{QStringLiteral("https://example.org"), QStringLiteral("Title"), texts({u"here"})}),
        Inline::lineBreak(),
        Inline(Inline::Math{QStringLiteral("x^2"), false}),
        Inline(Inline::Code{QStringLiteral("a*b")}),
        Inline(Inline::Strong{{Inline(Inline::Strikethrough{texts({u"gone"})})}}),
    };
    // A link gives its text without destination or title, a line break gives a space, and math and
    // code give their source. Nothing is put between neighbouring nodes, so "x^2", "a*b" and
    // "gone" run together.
    EXPECT_EQ(Inline::plainText(inlines), QStringLiteral("here x^2a*bgone"));
}

TEST(MarkdownDocument, PlainTextOfAParsedHeadingHoldsOnlyItsOwnText)
{
    // The heading's words lie deep in the text the parsed page keeps.
    const QString page = QStringLiteral("A line of prose before the heading.\n\n").repeated(800)
        + QStringLiteral("# Last *words*\n");
    const MarkdownDocument document = MarkdownParser::parse(page, MarkdownParser::Macros::keep);
    // Gives null if the last block is of another type, so it is checked before it is read. It
    // points into the document, which must stay alive.
    const auto* heading = document.blocks.back().as<Block::Heading>();
    ASSERT_NE(heading, nullptr);
    const QString text = Inline::plainText(heading->inlines);
    EXPECT_EQ(text, u"Last words");
    // The page is about 29600 characters long (800 times 37). A result that still held the page's
    // buffer would show a capacity of that order for its ten characters and keep all of it in
    // memory.
    EXPECT_LT(text.capacity(), 100);
}

TEST(MarkdownDocument, PlainTextOfBlocks)
{
    Table table;
    table.alignments = {Table::Alignment::natural, Table::Alignment::right};
    table.header = {texts({u"A"}), texts({u"B"})};
    table.rows = {{texts({u"1"}), texts({u"2"})}};
    Table empty;

    const Blocks blocks{
        paragraph(texts({u"a"})),
        Block(Block::ThematicBreak{}),
        Block(Block::CodeBlock{QStringLiteral("c"), QStringLiteral("b")}),
        Block(table),
        Block(Block::List{ListKind::ordered(3, u')'), true,
                          {ListItem{{paragraph(texts({u"one"}))}, true}, ListItem{{paragraph(texts({u"two"}))}, {}}}}),
        Block(Block::BlockQuote{{heading(2, texts({u"q"}))}}),
        Block(empty),
    };
    // Each paragraph, heading, table row and line of code ends in a line feed, and tabs part the
    // cells. The thematic break, the code's language, the list numbers and the check marks leave
    // no trace. The last line feed is the header row of the table without cells.
    EXPECT_EQ(blocksPlainText(blocks), QStringLiteral("a\nb\nA\tB\n1\t2\none\ntwo\nq\n\n"));
}

// A code block gives its lines as they stand; one of no lines is one empty line.
TEST(MarkdownDocument, PlainTextOfCodeBlocksIsItsLines)
{
    // The line feed that ends the last line of code is not doubled: lines a and b give "a\nb\n",
    // and the paragraph after them follows at once.
    const std::pair<QString, QString> cases[] = {
        {u"```\n```"_qs, u"\n"_qs},
        {u"```\n\n```"_qs, u"\n"_qs},
        {u"```\na\n\n```"_qs, u"a\n\n"_qs},
        {u"```\na\nb\n```\n\nc"_qs, u"a\nb\nc\n"_qs},
    };
    for (const auto& [page, text] : cases)
        EXPECT_EQ(blocksPlainText(MarkdownParser::parse(page, MarkdownParser::Macros::keep).blocks), text)
            << page.toStdString();
}

TEST(MarkdownDocument, HeadingSlugs)
{
    // Letters become lower case, and letters, digits, "_" and "-" stay. Each plain space becomes
    // one "-", with no trimming or merging, so "A  B" gives "a--b" with two. Tabs and the other
    // spaces, such as U+00A0 and U+2003, are dropped like punctuation.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Hello, World!"), QStringLiteral("hello-world")},
        {QStringLiteral("A  B"), QStringLiteral("a--b")},
        {QStringLiteral("x\ty"), QStringLiteral("xy")},
        {QStringLiteral("Über 2 Größen"), QStringLiteral("über-2-größen")},
        {QStringLiteral("snake_case-x"), QStringLiteral("snake_case-x")},
        {QStringLiteral("!!!"), QString()},
        {QStringLiteral(" ½ lead "), QStringLiteral("-½-lead-")},
        // A combining mark stays with its letter; a mark after a space goes with it.
        {QStringLiteral("Cafe\u0301 \u0301x"), QStringLiteral("cafe\u0301-x")},
        {QStringLiteral("\u00A0Ω\u2003ω"), QStringLiteral("ωω")},
    };
    for (const auto& [text, slug] : cases)
        EXPECT_EQ(MarkdownDocument::headingSlug(text), slug) << text.toStdString();
    // An ASCII heading gets the slug it would get among other scripts.
    for (char16_t unit = 0; unit < 0x80; ++unit) {
        // Puts each ASCII character between letters and digits. The é added at the end makes the
        // text more than ASCII, and the slug before it must not change, so any shortcut for ASCII
        // text has to agree with the general rule.
        const QString ascii = QStringLiteral("Ab") + QChar(unit) + QStringLiteral("Z9");
        EXPECT_EQ(MarkdownDocument::headingSlug(ascii + u'\u00E9'), MarkdownDocument::headingSlug(ascii) + u'\u00E9')
            << int(unit);
    }
}

TEST(MarkdownDocument, EqualityIsStructuralAndUnicodeAware)
{
    // The two spellings of é differ in code units, four against five for the word, but are
    // canonically equivalent. The hash must therefore not depend on the spelling, or equal blocks
    // would land in different places in a hash table.
    const auto composed = paragraph(texts({u"caf\u00E9"}));
    const auto decomposed = paragraph(texts({u"cafe\u0301"}));
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(composed.hash(), decomposed.hash());

    EXPECT_NE(paragraph(texts({u"a"})), heading(1, texts({u"a"})));
    EXPECT_NE(heading(1, texts({u"a"})), heading(2, texts({u"a"})));
    // The same words split into other nodes make another tree.
    EXPECT_NE(paragraph(texts({u"a", u"b"})), paragraph(texts({u"ab"})));
    EXPECT_NE(Inline(Inline::Math{QStringLiteral("x"), true}), Inline(Inline::Math{QStringLiteral("x"), false}));
    // A title that is absent and one that is empty are different values.
    EXPECT_NE(Inline(Inline::Link{QStringLiteral("a"), std::nullopt, {}}),
              Inline(Inline::Link{QStringLiteral("a"), QString(), {}}));

    // An unchecked task and an item that is no task must differ, alone and inside a list.
    const ListItem unchecked{{}, false};
    const ListItem plain{{}, std::nullopt};
    EXPECT_NE(unchecked, plain);
    EXPECT_NE(Block(Block::List{ListKind::bullet(), true, {unchecked}}),
              Block(Block::List{ListKind::bullet(), true, {plain}}));
    EXPECT_NE(Block(Block::List{ListKind::ordered(1, u'.'), true, {}}),
              Block(Block::List{ListKind::ordered(1, u')'), true, {}}));

    Table left;
    left.alignments = {Table::Alignment::left};
    Table right;
    right.alignments = {Table::Alignment::right};
    EXPECT_NE(left, right);
    EXPECT_EQ(left, left);
}

TEST(MarkdownDocument, FrontMatterComparesAsAMap)
{
    // The same entries go in by opposite orders; neither equality nor the hash may depend on that.
    MarkdownDocument a;
    a.frontMatter.insert(QStringLiteral("b"), QStringLiteral("2"));
    a.frontMatter.insert(QStringLiteral("a"), QStringLiteral("1"));
    MarkdownDocument b;
    b.frontMatter.insert(QStringLiteral("a"), QStringLiteral("1"));
    b.frontMatter.insert(QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());

    // Keys follow the same Unicode rule as text: both spellings name one field.
    MarkdownDocument c;
    c.frontMatter.insert(QStringLiteral("caf\u00E9"), QStringLiteral("x"));
    MarkdownDocument d;
    d.frontMatter.insert(QStringLiteral("cafe\u0301"), QStringLiteral("x"));
    EXPECT_EQ(c, d);
    EXPECT_EQ(c.hash(), d.hash());

    // An entry with an empty value still counts, so the two maps now differ.
    d.frontMatter.insert(QStringLiteral("more"), QString());
    EXPECT_NE(c, d);
}

// A tree nested far deeper than any call stack allows is compared, hashed,
// turned into plain text, copied, assigned and destroyed without recursion.
TEST(MarkdownDocument, DeepTreesDoNotRecurse)
{
    constexpr int depth = 100000;
    // Wraps the leaf in lists and quotes by turns, so that a walk which recursed through either
    // kind would be found out. Each round moves the tree built so far, so nothing is copied on the
    // way.
    auto nest = [](QString leaf) {
        Blocks blocks{paragraph({Inline::text(leaf)})};
        for (int i = 0; i < depth; ++i) {
            if (i % 2)
                blocks = {Block(Block::BlockQuote{std::move(blocks)})};
            else
                blocks = {Block(Block::List{ListKind::bullet(), true, {ListItem{std::move(blocks), {}}}})};
        }
        return blocks;
    };
    // Inlines nest on their own, apart from blocks, and need the same check.
    auto deepInlines = [](QString leaf) {
        Inlines inlines{Inline::text(leaf)};
        for (int i = 0; i < depth; ++i)
            inlines = {Inline(Inline::Emphasis{std::move(inlines)})};
        return inlines;
    };

    // Two equal trees are built separately, so that comparing them means walking both. The third
    // differs only in its leaf, at the very bottom.
    MarkdownDocument a{nest(QStringLiteral("leaf")), {}};
    MarkdownDocument b{nest(QStringLiteral("leaf")), {}};
    MarkdownDocument c{nest(QStringLiteral("other")), {}};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(blocksPlainText(a.blocks), QStringLiteral("leaf\n"));

    const Block heading1 = heading(1, deepInlines(QStringLiteral("deep")));
    EXPECT_EQ(Inline::plainText(heading1.as<Block::Heading>()->inlines), QStringLiteral("deep"));
    EXPECT_EQ(heading1, heading(1, deepInlines(QStringLiteral("deep"))));

    MarkdownDocument copy = a;
    copy = c;  // the old tree goes through assignment
    // The heading goes into the copy alone; c must stay as it was, which the last check relies on.
    copy.blocks.push_back(heading1);
    EXPECT_NE(copy, c);
}

// A document kept until its thread (or the program) ends is destroyed cleanly
// then, after the nodes the thread released before.
TEST(MarkdownDocument, IsDestroyedAtTheEndOfItsThread)
{
    // A thread of its own makes its end fall inside the test: join returns after the thread's
    // thread_local objects have been destroyed.
    std::thread([] {
        // Made before anything in this thread releases a node, so destroyed after that.
        thread_local std::optional<MarkdownDocument> kept;
        Blocks quoted{paragraph(texts({u"kept"}))};
        for (int i = 0; i < 3; ++i)
            quoted = {Block(Block::BlockQuote{std::move(quoted)})};
        kept.emplace(MarkdownDocument{std::move(quoted), {}});
        // Assigning over the paragraph releases its nodes while the kept document still holds its
        // tree. Objects of a thread are destroyed in the reverse order of their making, so
        // whatever the thread set up for released nodes after kept was made is gone before kept is
        // destroyed.
        Block released = paragraph(texts({u"released"}));
        released = heading(1, texts({u"now"}));
    }).join();
}
