// Hostile pages must parse to some document without crashing and without
// unbounded growth. Their speed is measured in bench/markdown_parse.

#include "markdown/MarkdownParser.h"
#include "tests/markdown/HostileLines.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

MarkdownDocument parsed(const QString& markdown)
{
    return MarkdownParser::parse(markdown, MarkdownParser::Macros::expand);
}

// The depth of blocks nested in quotes and list items.
int containerDepth(const Blocks& blocks)
{
    int depth = 0;
    const Blocks* level = &blocks;
    while (!level->empty()) {
        const Block& first = level->front();
        if (const auto* quote = first.as<Block::BlockQuote>())
            level = &quote->blocks;
        else if (const auto* list = first.as<Block::List>(); list && !list->items.empty())
            level = &list->items.front().blocks;
        else
            break;
        ++depth;
    }
    return depth;
}

}  // namespace

// 256 Ki characters: every line then holds at least 50,000 openers that a
// naive parser could nest (the definitions, two a line, are the sparsest),
// so one that recursed once per opener, with a frame of 168 bytes or more,
// would pass the 8 MiB of a thread's default stack on Linux; frames are
// larger still under ASan. The table's header is 128 Ki columns over 1000
// rows, a hundred million cells where they grow unbounded. Quadratic time
// shows only in bench/markdown_parse, which reads the lines at 1 and 4 MiB.
constexpr qsizetype hostileLineSize = 256 * 1024;

TEST(AdversarialInput, HostileLinesParse)
{
    for (const test::HostileLine& line : test::hostileLines(hostileLineSize))
        EXPECT_FALSE(parsed(line.text).blocks.empty()) << line.name;
}

TEST(AdversarialInput, DeepQuotesAreCappedWithoutLosingText)
{
    const MarkdownDocument document = parsed(QString(100000, u'>') + u" deep"_qs);
    EXPECT_EQ(containerDepth(document.blocks), 128);
    EXPECT_EQ(blocksPlainText(document.blocks), u"deep\n"_qs);
}

TEST(AdversarialInput, DeepListsAreCappedWithoutLosingText)
{
    // Each level is a list and its item: 128 containers make 64 levels.
    const MarkdownDocument document = parsed(u"- "_qs.repeated(50000) + u"x"_qs);
    EXPECT_EQ(containerDepth(document.blocks), 64);
    EXPECT_EQ(blocksPlainText(document.blocks), u"x\n"_qs);

    const MarkdownDocument mixed = parsed(u"> 1. "_qs.repeated(30000) + u"y"_qs);
    EXPECT_EQ(containerDepth(mixed.blocks), 86);  // 43 quotes and 43 lists with their items
    EXPECT_EQ(blocksPlainText(mixed.blocks), u"y\n"_qs);
}

TEST(AdversarialInput, DeepHTMLAndMixedNestingParse)
{
    EXPECT_FALSE(parsed(u"<div>\n"_qs + u"<b><i><a href=x>"_qs.repeated(30000)).blocks.empty());
    EXPECT_FALSE(parsed(u"<table><td>"_qs.repeated(30000)).blocks.empty());
}

TEST(AdversarialInput, LinksOnEveryLineOfALongParagraphKeepTheirDestinations)
{
    // md4c finds the line of each link by bisection over the paragraph's
    // lines: every link of a paragraph of thousands, inline or by
    // reference, and those whose parts span lines, must still resolve.
    constexpr int count = 3000;
    QString page;
    for (int i = 0; i < count; ++i)
        page += i % 2 ? QStringLiteral("[inline %1](https://example.com/%1)\n").arg(i)
                      : QStringLiteral("[ref %1][r%1]\n").arg(i);
    page += QStringLiteral("[spanning\nlines](\nhttps://example.com/spanning\n\"its\ntitle\")\n[label\nwrapped] end\n\n");
    for (int i = 0; i < count; i += 2)
        page += QStringLiteral("[r%1]: https://example.com/%1\n").arg(i);
    page += QStringLiteral("[label wrapped]: https://example.com/wrapped\n");
    const MarkdownDocument document = parsed(page);
    ASSERT_FALSE(document.blocks.empty());
    const auto* paragraph = document.blocks.front().as<Block::Paragraph>();
    ASSERT_TRUE(paragraph);
    std::vector<const Inline::Link*> links;
    for (const Inline& span : paragraph->inlines)
        if (const auto* link = span.as<Inline::Link>())
            links.push_back(link);
    ASSERT_EQ(links.size(), size_t(count) + 2);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(links[size_t(i)]->destination, QStringLiteral("https://example.com/%1").arg(i)) << i;
    EXPECT_EQ(links[count]->destination, QStringLiteral("https://example.com/spanning"));
    EXPECT_EQ(links[count]->title, QStringLiteral("its\ntitle"));
    EXPECT_EQ(links[count + 1]->destination, QStringLiteral("https://example.com/wrapped"));
}
