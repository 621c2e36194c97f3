/*
 * Checks the JSON form of a document, from trees built by hand so that the parser plays no part.
 * Most tests compare the output with an exact string, so a change in key order, spacing or escapes
 * fails them. The device test takes the form made in memory as its reference and compares the
 * file's bytes with it.
 */
#include "markdown/DocumentJSON.h"
#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace verrin;

// Within each object the keys come out in alphabetical order, whatever the order of the fields in
// the node. A value that is not set leaves its key out: the link has no "title", the code block no
// "language", and the second list item no "checked".
TEST(DocumentJSON, NamesEachNodeByItsCase)
{
    Table table;
    table.alignments = {Table::Alignment::center};
    // The header is a single row, so its braces nest as cell, then inline; the rows below have one
    // level more. The JSON arrays show the same difference.
    table.header = {{Inline::text(u"H"_qs)}};
    table.rows = {{{Inline(Inline::Code{u"c"_qs})}}};
    MarkdownDocument document;
    document.frontMatter.insert(u"title"_qs, u"T"_qs);
    document.blocks = {
        Block(Block::Heading{2, {Inline(Inline::Link{u"/a"_qs, std::nullopt, {Inline::text(u"a"_qs)}})}}),
        Block(Block::List{ListKind::ordered(3, u')'), false,
                          {ListItem{{Block(Block::ThematicBreak{})}, true}, ListItem{{}, std::nullopt}}}),
        Block(Block::CodeBlock{std::nullopt, u"x"_qs}),
        Block(table),
        Block(Block::Paragraph{{Inline(Inline::Math{u"x"_qs, true}), Inline::softBreak(),
                                Inline(Inline::Image{u"p.png"_qs, u"t"_qs, u"alt"_qs})}}),
    };
    const QByteArray json = documentJSON(document, JSONLayout::compact);
    EXPECT_EQ(json.toStdString(),
              R"j({"blocks":[)j"
              R"j({"inlines":[{"children":[{"text":"a","type":"text"}],"destination":"/a","type":"link"}],"level":2,"type":"heading"},)j"
              R"j({"items":[{"blocks":[{"type":"thematicBreak"}],"checked":true},{"blocks":[]}],)j"
              R"j("kind":{"delimiter":")","start":3,"type":"ordered"},"tight":false,"type":"list"},)j"
              R"j({"code":"x","type":"codeBlock"},)j"
              R"j({"alignments":["center"],"header":[[{"text":"H","type":"text"}]],"rows":[[[{"code":"c","type":"code"}]]],"type":"table"},)j"
              R"j({"inlines":[{"display":true,"tex":"x","type":"math"},{"type":"softBreak"},)j"
              R"j({"alt":"alt","source":"p.png","title":"t","type":"image"}],"type":"paragraph"}],)j"
              R"j("frontMatter":{"title":"T"}})j");
}

TEST(DocumentJSON, TruncatesBeyondItsDepth)
{
    Blocks blocks{Block(Block::ThematicBreak{})};
    // Each round moves the whole tree into a new quote, which leaves the thematic break ten quotes
    // deeper than maxJSONDepth.
    for (int i = 0; i < maxJSONDepth + 10; ++i)
        blocks = {Block(Block::BlockQuote{std::move(blocks)})};
    const QByteArray json = documentJSON(MarkdownDocument{blocks, {}}, JSONLayout::compact);
    // The marker shows that the cut is reported, and the missing leaf that nothing below it was
    // written.
    EXPECT_TRUE(json.contains(R"j({"type":"truncated"})j"));
    EXPECT_FALSE(json.contains("thematicBreak"));
}

// The indented layout is QJsonDocument's: four spaces a level, empty arrays
// and objects over two lines, a line feed at the end.
TEST(DocumentJSON, IndentsAsQJsonDocumentDoes)
{
    // The quote without blocks gives the empty array and the absent front matter the empty object:
    // both keys are written though they hold nothing.
    const MarkdownDocument document{{Block(Block::BlockQuote{}), Block(Block::Heading{1, {Inline::lineBreak()}})}, {}};
    EXPECT_EQ(documentJSON(document, JSONLayout::indented).toStdString(),
              "{\n"
              "    \"blocks\": [\n"
              "        {\n"
              "            \"blocks\": [\n"
              "            ],\n"
              "            \"type\": \"blockQuote\"\n"
              "        },\n"
              "        {\n"
              "            \"inlines\": [\n"
              "                {\n"
              "                    \"type\": \"lineBreak\"\n"
              "                }\n"
              "            ],\n"
              "            \"level\": 1,\n"
              "            \"type\": \"heading\"\n"
              "        }\n"
              "    ],\n"
              "    \"frontMatter\": {\n"
              "    }\n"
              "}\n");
}

TEST(DocumentJSON, EscapesStringsAsQJsonDocumentDoes)
{
    const std::pair<QString, std::string> cases[] = {
        {u"quote \" backslash \\ slash /"_qs, R"j("quote \" backslash \\ slash /")j"},
        {u"\b\f\n\r\t\u0001\u001F\u007F"_qs, "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7F\""},
        {u"é 日 😀"_qs, "\"\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80\""},
        // A surrogate without its partner cannot be UTF-8.
        {QString(QChar(0xD83D)) + u"x"_qs + QChar(0xDE00), R"j("\ud83dx\ude00")j"},
    };
    for (const auto& [text, json] : cases) {
        // The text stands both in a node and as a front matter value, and the key holds a line
        // feed, so that keys are seen to be escaped too.
        const MarkdownDocument document{{Block(Block::Paragraph{{Inline::text(text)}})}, {{u"k\n"_qs, text}}};
        EXPECT_EQ(documentJSON(document, JSONLayout::compact).toStdString(),
                  R"j({"blocks":[{"inlines":[{"text":)j" + json + R"j(,"type":"text"}],"type":"paragraph"}],)j"
                      + R"j("frontMatter":{"k\n":)j" + json + "}}");
    }
}

// A form far larger than one piece reaches the file whole; a device that
// refuses writes is reported.
TEST(DocumentJSON, WritesToADeviceInPieces)
{
    Blocks blocks;
    for (int i = 0; i < 20000; ++i)
        blocks.push_back(Block(Block::Paragraph{{Inline::text(QString::number(i))}}));
    const MarkdownDocument document{blocks, {}};
    const QByteArray expected = documentJSON(document, JSONLayout::indented);
    // The test says little about writing in pieces if the form is small, so it stops here unless
    // there is more than 1 MiB. With 20000 paragraphs that takes about 53 bytes for each.
    ASSERT_GT(expected.size(), 1 << 20);

    // Declared before the file, so the file is closed before the folder object is destroyed.
    test::TempFolder folder;
    QFile file(folder.file(u"page.json"_qs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(writeDocumentJSON(document, JSONLayout::indented, file));
    // Closing flushes what QFile still buffers; without it the read below could miss the end.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
    // The file is open for reading only at this point, so the write must fail and the result must
    // say so.
    EXPECT_FALSE(writeDocumentJSON(document, JSONLayout::indented, file));
}
