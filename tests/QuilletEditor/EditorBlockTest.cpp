// The page's Markdown cut into text and media blocks, and joined again.

#include "QStringPrinting.h"

#include "QuilletEditor/EditorBlock.h"

#include <gtest/gtest.h>

using namespace verrin;

TEST(EditorBlock, CutsPicturesAndVideosIntoMediaBlocks)
{
    const std::vector<EditorBlock> blocks = EditorBlock::splitBlocks(
        u"Intro\n\n![A \\] b](p.png)\n\n![clip](v.MP4)\n\n[![poster](p.jpg)](v.mov)\n\n[![x](p.jpg)](http://page.example/)\n\n![t](p.png \"title\")\n\nEnd"_qs);
    // The five blocks are the intro, three media blocks and one text block: the last three
    // paragraphs, none of them media, stay together with their blank lines.
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[0].asText()->markdown, u"Intro"_qs);
    // The description keeps its backslash, so it is held as Markdown rather than as plain text.
    EXPECT_EQ(*blocks[1].asImage(), (EditorBlock::Image{u"p.png"_qs, u"A \\] b"_qs, std::nullopt}));
    // A picture whose address has a video extension, upper case here, gives that address as both
    // source and video.
    EXPECT_EQ(*blocks[2].asImage(), (EditorBlock::Image{u"v.MP4"_qs, u"clip"_qs, u"v.MP4"_qs}));
    EXPECT_EQ(*blocks[3].asImage(), (EditorBlock::Image{u"p.jpg"_qs, u"poster"_qs, u"v.mov"_qs}));
    // A picture linked to a page, and one with a title, stay text.
    EXPECT_EQ(blocks[4].asText()->markdown, u"[![x](p.jpg)](http://page.example/)\n\n![t](p.png \"title\")\n\nEnd"_qs);
    EXPECT_NE(blocks[1].id(), blocks[2].id());
}

TEST(EditorBlock, JoinsBlocksThroughTheCanonicalForm)
{
    const std::vector<EditorBlock> blocks = EditorBlock::splitBlocks(u"Intro\n\n[![poster](p.jpg)](v\\(1\\).mov)\n\n_end_"_qs);
    ASSERT_EQ(blocks.size(), 3u);
    // The field holds the destination unescaped; joining writes it bare again because its
    // parentheses balance.
    EXPECT_EQ(blocks[1].asImage()->video, u"v(1).mov"_qs);
    EXPECT_EQ(EditorBlock::joinBlocks(blocks), u"Intro\n\n[![poster](p.jpg)](v(1).mov)\n\n*end*"_qs);
    EXPECT_EQ(EditorBlock::joinBlocks({EditorBlock::image(u"a b.mov"_qs, u"x"_qs, u"c d.mp4"_qs)}),
              u"[![x](<a b.mov>)](<c d.mp4>)"_qs);
    // Blank text blocks add neither text nor separators to the page.
    EXPECT_EQ(EditorBlock::joinBlocks({EditorBlock::text(u"  \n"_qs), EditorBlock::text(QString())}), QString());
    const std::vector<EditorBlock> empty = EditorBlock::splitBlocks(QString());
    // An empty page still splits into one block, an empty text.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty.front().asText()->markdown, QString());
}

TEST(EditorBlock, KeepsLinkedPictureLinesAsWritten)
{
    EXPECT_EQ(EditorBlock::canonicalMarkdown(u"  [![a](p.png)](v1.mp4)\n\n- __x__\n\n  [![b](q.png)](v10.mp4)"_qs),
              u"[![a](p.png)](v1.mp4)\n\n- **x**\n\n  [![b](q.png)](v10.mp4)"_qs);
    // Inside code the line's blanks are code.
    EXPECT_EQ(EditorBlock::canonicalMarkdown(u"```\n  [![a](p.png)](v.mp4)\n```"_qs), u"```\n  [![a](p.png)](v.mp4)\n```"_qs);
}

TEST(EditorBlock, CleansTypedDescriptions)
{
    EXPECT_EQ(EditorBlock::cleanAltText(u"  first line \n\n\t second\u2028third "_qs), u"first line second third"_qs);
    EXPECT_EQ(EditorBlock::cleanAltText(u"[x] *y*"_qs), u"\\[x\\] \\*y\\*"_qs);
    // This holds as long as the maximum is no more than 600.
    EXPECT_EQ(EditorBlock::cleanAltText(QString(600, u'a')).size(), EditorBlock::maxAltCharacters);
    // Characters are counted as the user sees them.
    QString accents;
    // Each "e" with its combining accent is one visible character but two UTF-16 units, so the cut
    // text is twice the maximum in size().
    for (int i = 0; i < 600; ++i)
        accents += u"e\u0301"_qs;
    EXPECT_EQ(EditorBlock::cleanAltText(accents).size(), 2 * EditorBlock::maxAltCharacters);
}
