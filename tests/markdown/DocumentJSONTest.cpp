#include "markdown/DocumentJSON.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace verrin;

TEST(DocumentJSON, NamesEachNodeByItsCase)
{
    Table table;
    table.alignments = {Table::Alignment::center};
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
    const QByteArray json = QJsonDocument(documentJSON(document)).toJson(QJsonDocument::Compact);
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
    for (int i = 0; i < maxJSONDepth + 10; ++i)
        blocks = {Block(Block::BlockQuote{std::move(blocks)})};
    const QByteArray json = QJsonDocument(documentJSON(MarkdownDocument{blocks, {}})).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(json.contains(R"j({"type":"truncated"})j"));
    EXPECT_FALSE(json.contains("thematicBreak"));
}
