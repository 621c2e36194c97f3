// The editor model: the column of blocks kept normal, media blocks removed
// and described, the host's text told apart from the model's own echo.

#include "QuilletEditor/surface/EditorModel.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

// Builds an EditorModel straight from Markdown with no view attached, runs one or two operations
// and checks the blocks, ids and serialized text that result. kinds() flattens the column into
// strings such as "image:barn.png", so a whole column is compared at once, and theme() supplies
// the fixed theme passed to each model. Ids read before a change and compared after it tell a kept
// block from a rebuilt one. What the host would receive is caught through onMarkdownChanged or
// read from lastSerialized().
EditorTheme theme()
{
    return EditorTheme(17, Qt::blue, std::nullopt);
}

QStringList kinds(const EditorModel& model)
{
    QStringList result;
    // A block that is not text is read as an image without a further check, so a third kind of
    // block would need its own branch here.
    for (const EditorBlock& block : model.blocks())
        result.append(block.asText() ? QStringLiteral("text:") + block.asText()->markdown
                                     : QStringLiteral("image:") + block.asImage()->url);
    return result;
}

TEST(EditorModel, AColumnStartsAndEndsWithTextBlocks)
{
    // A lone picture gets an empty text block on each side, which leaves a place to type before
    // and after it.
    const EditorModel picture(QStringLiteral("![A barn](barn.png)"), theme());
    EXPECT_EQ(kinds(picture), (QStringList{QStringLiteral("text:"), QStringLiteral("image:barn.png"), QStringLiteral("text:")}));
    const EditorModel empty(QString(), theme());
    EXPECT_EQ(kinds(empty), QStringList{QStringLiteral("text:")});
    EXPECT_EQ(empty.activeID(), empty.blocks().back().id());
}

TEST(EditorModel, RemovingAPictureJoinsTheTextAroundIt)
{
    EditorModel model(QStringLiteral("one\n\n![A barn](barn.png)\n\ntwo"), theme());
    QStringList published;
    model.onMarkdownChanged = [&](const QString& text) { published.append(text); };
    ASSERT_EQ(model.blocks().size(), 3u);
    // The joined text stays in the block above the picture, so that block's id must survive.
    const QUuid first = model.blocks().front().id();
    model.removeBlock(model.blocks()[1].id());
    EXPECT_EQ(kinds(model), QStringList{QStringLiteral("text:one\n\ntwo")});
    EXPECT_EQ(model.blocks().front().id(), first);
    EXPECT_EQ(published, QStringList{QStringLiteral("one\n\ntwo")});
}

TEST(EditorModel, ADescriptionIsPublishedOnlyWhenItChanges)
{
    EditorModel model(QStringLiteral("![A barn](barn.png)"), theme());
    int writes = 0;
    model.onMarkdownChanged = [&](const QString&) { ++writes; };
    const QUuid picture = model.blocks()[1].id();
    EXPECT_EQ(model.altText(picture), QStringLiteral("A barn"));
    model.setAltText(QStringLiteral("A barn"), picture);
    EXPECT_EQ(writes, 0);
    model.setAltText(QStringLiteral("A [red] barn"), picture);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(model.altText(picture), QStringLiteral("A [red] barn"));
    // The brackets are escaped only in the serialized Markdown; altText() gives the description
    // back unescaped.
    EXPECT_EQ(model.lastSerialized(), QStringLiteral("![A \\[red\\] barn](barn.png)"));
}

TEST(EditorModel, TheHostsEchoIsIgnoredAndANewTextRebuilds)
{
    EditorModel model(QStringLiteral("Some *text*"), theme());
    const QUuid id = model.blocks().front().id();
    model.updateText(QStringLiteral("Some *text* more"), id);
    // Handing back exactly what the model last wrote must keep the block, and with it the id.
    model.applyExternalMarkdown(model.lastSerialized());
    EXPECT_EQ(model.blocks().front().id(), id);
    model.applyExternalMarkdown(QStringLiteral("Other"));
    EXPECT_NE(model.blocks().front().id(), id);
    EXPECT_EQ(model.lastSerialized(), QStringLiteral("Other"));
}

TEST(EditorModel, EditedBackTheAuthorsTextComesBackAsWritten)
{
    const QString source = QStringLiteral("Some _text_\r\n\r\n* one\r\n* two\r\n");
    EditorModel model(source, theme());
    const QUuid id = model.blocks().front().id();
    const QString shown = model.textOfBlock(id);
    model.updateText(shown + QStringLiteral("\n\nadded"), id);
    EXPECT_TRUE(model.lastSerialized().startsWith(QStringLiteral("Some _text_\r\n\r\n* one\r\n* two")));
    model.updateText(shown, id);
    EXPECT_EQ(model.lastSerialized(), source);
}

TEST(EditorModel, MediaInsertedIntoABlockNotShownKeepsItsText)
{
    // Without a text view there is no caret to split at: the picture goes
    // after the block's text, which stays whole.
    EditorModel model(QStringLiteral("text"), theme());
    model.insertMedia(QStringLiteral("new.png"), QStringLiteral("New"), QByteArray("bytes"), std::nullopt);
    EXPECT_EQ(kinds(model), (QStringList{QStringLiteral("text:text"), QStringLiteral("image:new.png"), QStringLiteral("text:")}));
    EXPECT_EQ(model.imageData(model.blocks()[1].id()), QByteArray("bytes"));
    // Focus is asked for in the empty block behind the picture, so typing goes on below it.
    EXPECT_EQ(model.focusRequestID(), model.blocks()[2].id());
    EXPECT_EQ(model.lastSerialized(), QStringLiteral("text\n\n![New](new.png)"));
}

}  // namespace
