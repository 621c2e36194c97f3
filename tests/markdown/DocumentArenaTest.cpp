#include "markdown/DocumentArena.h"
#include "markdown/MarkdownParser.h"

#include "DocumentDump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace verrin;

namespace {

MarkdownDocument parsedKeepingMacros(const QString& markdown)
{
    return MarkdownParser::parse(markdown, MarkdownParser::Macros::keep);
}

const Inlines& inlinesOf(const Block& block)
{
    return block.as<Block::Paragraph>()->inlines;
}

}  // namespace

// Nodes and strings copied out of a parsed document stay whole after the
// document is gone, whatever else of the page was dropped with it; the
// strings end as Qt strings do, and changing one changes no other.
TEST(DocumentArena, WhatIsCopiedOutOutlivesTheDocument)
{
    std::optional<MarkdownDocument> document = parsedKeepingMacros(u"one [two](/a_b) three\n\n> four\n\n- five"_qs);
    const Inline link = inlinesOf(document->blocks[0])[1];
    const Blocks quoted = document->blocks[1].as<Block::BlockQuote>()->blocks;
    const Block list = document->blocks[2];
    QString first = inlinesOf(document->blocks[0])[0].as<Inline::Text>()->text;
    const QString destination = link.as<Inline::Link>()->destination;
    document.reset();

    EXPECT_EQ(test::dump(Inlines{link}), R"(link("/a_b" "two"))");
    EXPECT_EQ(test::dump(quoted), R"(p("four"))");
    EXPECT_EQ(test::dump(Blocks{list}), R"(ul(tight item(p("five"))))");
    EXPECT_EQ(first.utf16()[first.size()], u'\0');
    first += u"more"_qs;
    EXPECT_EQ(first, u"one more"_qs);
    EXPECT_EQ(destination, u"/a_b"_qs);
    EXPECT_EQ(destination.utf16()[destination.size()], u'\0');
    EXPECT_EQ(test::dump(Inlines{link}), R"(link("/a_b" "two"))");
}

// A parsed document equals the same document made by hand, node for node.
TEST(DocumentArena, ParsedNodesCompareWithNodesMadeByHand)
{
    const MarkdownDocument document = parsedKeepingMacros(u"*a* `b`\n\n---"_qs);
    const Blocks byHand{
        Block(Block::Paragraph{{Inline(Inline::Emphasis{{Inline::text(u"a"_qs)}}), Inline::text(u" "_qs),
                                Inline(Inline::Code{u"b"_qs})}}),
        Block(Block::ThematicBreak{}),
    };
    EXPECT_EQ(document, (MarkdownDocument{byHand, {}}));
    EXPECT_EQ(document.hash(), (MarkdownDocument{byHand, {}}).hash());
}

// What a node made in an arena takes from elsewhere is its own: strings are
// copied into the arena (or shared, when they lie in its text already), and
// nodes of other stores stay alive with it.
TEST(DocumentArena, TakesInWhatComesFromElsewhere)
{
    QString text = u"kept"_qs;
    std::optional<Inline> byHand = Inline::text(text);
    std::optional<Inline> made;
    std::optional<Inline> sharing;
    {
        DocumentArena::Pointer arena = DocumentArena::make(16);
        Inlines children{*byHand, Inline::softBreak()};
        // The arena's own handles borrow; a copy keeps the arena alive.
        const Inline borrowed = arena->node(Inline::Link{text, std::nullopt, std::move(children)});
        made = borrowed;
        const Inline inArena = arena->textNode(u"shared");
        const Inline code = arena->node(Inline::Code{inArena.as<Inline::Text>()->text});
        sharing = code;
    }
    byHand.reset();
    text[0] = u'K';
    EXPECT_EQ(test::dump(Inlines{*made}), R"(link("kept" "kept" sb))");
    made.reset();
    EXPECT_EQ(test::dump(Inlines{*sharing}), R"(code("shared"))");
}

// Documents are parsed on one thread and copied and dropped on others: the
// arena goes exactly once, with the last owner, and stays whole until then.
TEST(DocumentArena, SharedAcrossThreads)
{
    QString page;
    for (int i = 0; i < 200; ++i)
        page += u"Paragraph *"_qs + QString::number(i) + u"* with [a link](/x).\n\n"_qs;
    std::optional<MarkdownDocument> document;
    std::thread parser([&] { document = parsedKeepingMacros(page); });
    parser.join();
    const std::string expected = test::dump(document->blocks);

    std::atomic<bool> allEqual = true;
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([copy = *document, &expected, &allEqual, t] {
            for (int round = 0; round < 50; ++round) {
                const Blocks blocks = copy.blocks;
                const Inline node = inlinesOf(blocks[std::size_t(round + t) % blocks.size()])[1];
                if (test::dump(blocks) != expected || node.kind() != Inline::Kind::emphasis)
                    allEqual = false;
            }
        });
    }
    document.reset();
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_TRUE(allEqual);
}

// An arena made for a short page fills its first buffer and goes on in
// larger ones, among them one for a sequence larger than any buffer before:
// every node stays whole.
TEST(DocumentArena, PlacesPastItsFirstBuffer)
{
    DocumentArena::Pointer arena = DocumentArena::make(1);
    std::vector<Inline> made;
    Inlines byHand;
    for (int i = 0; i < 3000; ++i) {
        const QString text = QString::number(i);
        made.push_back(arena->node(Inline::Emphasis{{arena->textNode(text)}}));
        byHand.push_back(Inline(Inline::Emphasis{{Inline::text(text)}}));
    }
    const Block paragraph = arena->node(Block::Paragraph{Inlines(made.begin(), made.end())});
    EXPECT_EQ(paragraph, Block(Block::Paragraph{byHand}));
}
