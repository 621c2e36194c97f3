// The text block's storage: the editor's attributed text carried through a
// QTextDocument's formats and read back, whole and change by change.

#include "QuilletEditor/surface/RichTextStorage.h"

#include "QuilletEditor/DisplayStyler.h"
#include "QuilletEditor/EditorTheme.h"
#include "QuilletEditor/MarkdownBlockPreserver.h"
#include "QuilletEditor/QuilletAttributes.h"
#include "QuilletEditor/StorageSerializer.h"

#include "QStringPrinting.h"

#include "tests/support/CaseNames.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

AttributedString styled(const QString& markdown)
{
    const EditorTheme theme(17, Qt::blue, std::nullopt);
    return DisplayStyler::styledText(MarkdownBlockPreserver::attributedMarkdown(markdown), theme);
}

struct Page {
    const char* name;
    const char* markdown;
};

const Page pages[] = {
    {"InlineStyles", "Plain text with **bold**, *italic*, ~~struck~~ and `code`, a [link](https://a.test/x \"T\")."},
    {"Headings", "# Heading\n\nBody\n\n## Second *one*"},
    {"NestedAndTaskLists", "- one\n- two\n  1. nested\n  2. list\n- [x] done"},
    {"NestedQuotes", "> A quote\n> > nested\n\nafter"},
    {"CodeBlock", "```cpp\nint main() {\n  return 0;\n}\n```"},
    {"Table", "Intro\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nOutro"},
    {"BreaksAndRule", "line one  \nhard break and a soft\nbreak\n\n---\n\nend"},
};

class StorageRoundTrip : public testing::TestWithParam<Page> {};

TEST_P(StorageRoundTrip, TheDocumentGivesBackTheSameMarkdown)
{
    const AttributedString text = styled(QString::fromUtf8(GetParam().markdown));
    QTextDocument document;
    RichTextStorage storage(&document);
    storage.setText(text);
    EXPECT_EQ(storage.text().string(), text.string());
    EXPECT_EQ(StorageSerializer::serializeStorage(storage.text()), StorageSerializer::serializeStorage(text));
    // A second storage reads the document afresh: the formats alone hold the attributes.
    RichTextStorage reread(&document);
    EXPECT_EQ(StorageSerializer::serializeStorage(reread.text()), StorageSerializer::serializeStorage(text));
}

INSTANTIATE_TEST_SUITE_P(Pages, StorageRoundTrip, testing::ValuesIn(pages), test::ByCaseName());

TEST(RichTextStorage, EditsOfTheDocumentReachTheText)
{
    QTextDocument document;
    RichTextStorage storage(&document);
    storage.setText(styled(QStringLiteral("- one\n- two\n\nlast paragraph")));
    QTextCursor cursor(&document);
    cursor.setPosition(int(storage.text().string().indexOf(u"two")) + 3);
    cursor.insertText(QStringLiteral(" more"));
    cursor.setPosition(int(storage.text().string().indexOf(u"last")));
    cursor.setPosition(cursor.position() + 5, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    EXPECT_EQ(StorageSerializer::serializeStorage(storage.text()), QStringLiteral("- one\n- two more\n\nparagraph"));
    RichTextStorage reread(&document);
    EXPECT_EQ(reread.text().string(), storage.text().string());
    document.undo();
    document.undo();
    EXPECT_EQ(StorageSerializer::serializeStorage(storage.text()), QStringLiteral("- one\n- two\n\nlast paragraph"));
}

TEST(RichTextStorage, ChangedAttributesReachTheDocument)
{
    QTextDocument document;
    RichTextStorage storage(&document);
    storage.setText(styled(QStringLiteral("one two")));
    storage.changeAttributes({4, 3}, [](TextAttributes& attributes) {
        attributes.set(QuilletAttributes::inlineCode(), true);
    });
    EXPECT_EQ(StorageSerializer::serializeStorage(storage.text()), QStringLiteral("one `two`"));
    RichTextStorage reread(&document);
    EXPECT_EQ(StorageSerializer::serializeStorage(reread.text()), QStringLiteral("one `two`"));
}

TEST(RichTextStorage, RawBlocksAreCutOnlyByPartialRanges)
{
    const AttributedString text = styled(QStringLiteral("Intro\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nOutro"));
    CharacterRange table;
    const qsizetype inside = text.string().indexOf(u"| a");
    ASSERT_TRUE(text.attribute(QuilletAttributes::rawMarkdownBlock(), inside, &table).isValid());
    struct Case {
        CharacterRange range;
        bool cuts;
    } cases[] = {
        {{table.location, 0}, false},           // typing in front of the table
        {{table.location + 1, 0}, true},        // typing inside it
        {table, false},                         // the whole table replaced
        {{table.location - 2, table.length + 3}, false},  // the table and its surroundings
        {{0, table.location + 2}, true},        // from the paragraph into the table
        {{table.location + 3, table.length}, true},  // from inside the table out
        {{0, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RichTextStorage::cutsRawBlock(text, c.range), c.cuts) << c.range.location << "+" << c.range.length;
}

TEST(RichTextStorage, ADocumentChangeThatCutsARawBlockIsReported)
{
    QTextDocument document;
    RichTextStorage storage(&document);
    storage.setText(styled(QStringLiteral("Intro\n\n| a | b |\n|---|---|\n\nOutro")));
    int reports = 0;
    QObject::connect(&storage, &RichTextStorage::rawBlockCut, [&] { ++reports; });
    QTextCursor cursor(&document);
    cursor.setPosition(int(storage.text().string().indexOf(u"Outro")));
    cursor.insertText(QStringLiteral("x"));
    EXPECT_EQ(reports, 0);
    cursor.setPosition(int(storage.text().string().indexOf(u"| b")));
    cursor.setPosition(cursor.position() + 3, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    EXPECT_EQ(reports, 1);
}

}  // namespace
