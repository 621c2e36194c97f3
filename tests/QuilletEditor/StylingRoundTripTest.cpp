// Display styling and the storage serializer: what the styled text carries,
// and how edited text reads back.

#include "QStringPrinting.h"

#include "QuilletEditor/DisplayStyler.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/ParagraphStyle.h"
#include "QuilletEditor/QuilletAttributes.h"
#include "QuilletEditor/StorageSerializer.h"

#include <QFont>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

AttributedString styled(const QString& markdown)
{
    static const EditorTheme theme = EditorTheme::forConfiguration(MarkdownEditorConfiguration());
    return DisplayStyler::styledText(MarkdownBlockPreserver::attributedMarkdown(markdown), theme);
}

qsizetype positionOf(const AttributedString& text, const QString& what)
{
    const qsizetype at = text.string().indexOf(what);
    EXPECT_GE(at, 0) << what.toStdString();
    return std::max<qsizetype>(at, 0);
}

}  // namespace

TEST(StylingRoundTrip, MarksListsQuotesAndCodeBlocks)
{
    const AttributedString text = styled(u"3. a\n   - b\n\n> q\n\n```\nx\n```\n\n```\ny\n```"_qs);
    EXPECT_EQ(text.string(), u"3.\ta\n•\tb\nq\nx\ny"_qs);
    const TextAttributes& b = text.attributesAt(positionOf(text, u"b"_qs));
    ASSERT_EQ(b.integers(QuilletAttributes::lists()).size(), 2);
    EXPECT_EQ(b.integers(QuilletAttributes::listStarts()), (QList<qint64>{3, 0}));
    EXPECT_TRUE(text.attributesAt(positionOf(text, u"•"_qs)).flag(QuilletAttributes::decoration()));
    EXPECT_EQ(b.get<ParagraphStyle>(TextAttribute::paragraphStyle())->headIndent, 2 * 26 + 22.0);
    EXPECT_EQ(text.attributesAt(positionOf(text, u"q"_qs)).integer(QuilletAttributes::quoteDepth()), 1);
    // Two code blocks side by side keep apart by their identities.
    EXPECT_NE(text.attributesAt(positionOf(text, u"x"_qs)).integer(QuilletAttributes::codeBlock()),
              text.attributesAt(positionOf(text, u"y"_qs)).integer(QuilletAttributes::codeBlock()));
    EXPECT_FALSE(text.attributesAt(positionOf(text, u"x\n"_qs) + 1).contains(QuilletAttributes::codeBlock()));
}

TEST(StylingRoundTrip, MarksLinksMentionsAndPictures)
{
    const AttributedString text = styled(u"[@ann](http://a.example) [site](http://s.example) ![](p.png)"_qs);
    const TextAttributes& mention = text.attributesAt(positionOf(text, u"@ann"_qs));
    EXPECT_TRUE(mention.flag(QuilletAttributes::mention()));
    EXPECT_EQ(mention.string(QuilletAttributes::link()), u"http://a.example"_qs);
    EXPECT_FALSE(mention.contains(TextAttribute::underlineStyle()));
    const TextAttributes& link = text.attributesAt(positionOf(text, u"site"_qs));
    EXPECT_FALSE(link.flag(QuilletAttributes::mention()));
    EXPECT_TRUE(link.contains(TextAttribute::underlineStyle()));
    const TextAttributes& picture = text.attributesAt(positionOf(text, u"🖼 image"_qs));
    EXPECT_EQ(picture.string(QuilletAttributes::imageAlt()), QString());
    EXPECT_FALSE(text.attributesAt(0).contains(TextAttribute::link()));
}

TEST(StylingRoundTrip, ReadsEditedTextBack)
{
    AttributedString text = styled(u"- one\n- two\n\n| a |\n|---|"_qs);
    // Typed after the table, on its line; typed into the second item.
    text.replaceCharacters({text.length(), 0}, AttributedString(u"words"_qs));
    text.replaceCharacters({positionOf(text, u"two"_qs) + 3, 0}, u" more"_qs);
    EXPECT_EQ(StorageSerializer::serializeStorage(text), u"- one\n- two more\n\n| a |\n|---|\n\nwords"_qs);
    // Text typed without any attributes reads as paragraphs, one per line;
    // an empty line between them stays as a paragraph of a no-break space.
    AttributedString typed(u"first\n\nsecond"_qs);
    typed.addAttribute(TextAttribute::strikethroughStyle(), qint64(0), {0, 5});
    EXPECT_EQ(StorageSerializer::serializeStorage(typed), u"~~first~~\n\n\u00A0\n\nsecond"_qs);
}

TEST(StylingRoundTrip, KeepsSoftBreaksAndEmptyBlocks)
{
    const struct {
        const char16_t* markdown;
    } cases[] = {
        {u"one\ntwo"},
        {u"- a\n\n  b"},
        {u"```\n```"},
        {u"- ```\n  x\n\n\n  ```\n- b"},
        {u"-\n- [ ]\n- [x] done"},
        {u">"},
        {u"1. - a\n   - b\n2. > q"},
        {u"**bold `code` too** and <b>html</b> $x^2$"},
        {u"# Heading with **strong**"},
        {u"[a](x \"t\") ![p](q.png \"u\") [![i](p.png)](http://l.example)"},
    };
    for (const auto& c : cases) {
        const QString markdown = QString::fromUtf16(c.markdown);
        EXPECT_EQ(StorageSerializer::serializeStorage(styled(markdown)), markdown);
    }
}

// A code block keeps its empty lines through the styled text, at the end of
// the page too, where the line feed that closes it is all its line has.
TEST(StylingRoundTrip, CodeBlocksKeepTheirEmptyLines)
{
    const QString pages[] = {
        u"```js\n```"_qs,
        u"```js\n\n```"_qs,
        u"a\n\n```js\n\n```"_qs,
        u"a\n\n```js\n\n```\n\nb"_qs,
        u"```js\nx\n\n```"_qs,
        u"```js\n\n\n```"_qs,
        u"- x\n\n  ```js\n\n  ```"_qs,
    };
    for (const QString& page : pages)
        EXPECT_EQ(StorageSerializer::serializeStorage(styled(page)), page) << page.toStdString();
}
