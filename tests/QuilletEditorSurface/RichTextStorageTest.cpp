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

#include <QCoreApplication>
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

// Text whose runs all differ in colour, more of them than the styles the
// storage keeps formats for: each run still shows and reads back its own.
TEST(RichTextStorage, EveryStyleOfALongTextShowsItsOwnLook)
{
    constexpr int runs = 1500;
    AttributedString text;
    for (int i = 0; i < runs; ++i) {
        TextAttributes attributes;
        attributes.set(TextAttribute::foregroundColor(), QColor::fromRgb(QRgb(0x10000 + i * 7)));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12 + i % 5);
        font.setItalic(i % 2 == 1);
        attributes.set(TextAttribute::font(), font);
        text.append(QStringLiteral("w%1 ").arg(i), attributes);
    }
    QTextDocument document;
    RichTextStorage storage(&document);
    storage.setText(text);
    RichTextStorage reread(&document);
    ASSERT_EQ(reread.text().runs().size(), text.runs().size());
    for (std::size_t i = 0; i < text.runs().size(); ++i) {
        const TextAttributes& shown = reread.text().runs()[i].attributes;
        const TextAttributes& given = text.runs()[i].attributes;
        EXPECT_EQ(shown.get<QColor>(TextAttribute::foregroundColor()), given.get<QColor>(TextAttribute::foregroundColor()))
            << "run " << i;
        EXPECT_EQ(shown.get<QFont>(TextAttribute::font()), given.get<QFont>(TextAttribute::font())) << "run " << i;
    }
    QTextCursor cursor(&document);
    cursor.setPosition(int(text.runs()[runs - 2].range.location) + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor::fromRgb(QRgb(0x10000 + (runs - 2) * 7)));
    EXPECT_EQ(cursor.charFormat().font().pixelSize(), 12 + (runs - 2) % 5);
}

// DejaVu Sans has Arabic letters, its oblique face has none: Arabic typed
// into italic text is shown upright, in the same step of undo as the typing,
// wherever in a long text it is typed and however many places are typed in
// before the event loop comes back, while the text keeps its italic; undone,
// the typing takes its faces along.
TEST(RichTextStorage, TextTypedThatTheStyledFaceCannotDrawIsShownInAPlainerFace)
{
    const QString arabic = QStringLiteral("مرحبا");
    TextAttributes italic;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    font.setItalic(true);
    italic.set(TextAttribute::font(), font);
    AttributedString text;
    for (int i = 0; i < 2000; ++i)
        text.append(QStringLiteral("line %1\n").arg(i), italic);
    QTextDocument document;
    RichTextStorage storage(&document);
    storage.setText(text);
    // As the text view shows a text: its setting is no step to undo.
    document.clearUndoRedoStacks();

    const auto typeAt = [&](qsizetype at) {
        QTextCursor cursor(&document);
        cursor.setPosition(int(at));
        cursor.insertText(arabic);
    };
    const auto shownItalic = [&](qsizetype at) {
        QTextCursor cursor(&document);
        cursor.setPosition(int(at) + 1);
        return cursor.charFormat().fontItalic();
    };
    const qsizetype farDown = storage.text().string().indexOf(u"line 1900");
    const qsizetype near = storage.text().string().indexOf(u"line 3");
    typeAt(farDown);
    typeAt(near);
    ASSERT_EQ(storage.text().string().mid(near, arabic.size()), arabic);
    const qsizetype typedFarDown = farDown + arabic.size();
    QCoreApplication::processEvents();

    EXPECT_FALSE(shownItalic(near));
    EXPECT_FALSE(shownItalic(typedFarDown));
    EXPECT_TRUE(shownItalic(near + arabic.size() + 1)) << "the Latin letters after it keep their face";
    EXPECT_EQ(storage.text().attributesAt(typedFarDown).get<QFont>(TextAttribute::font()), font);
    RichTextStorage reread(&document);
    EXPECT_EQ(reread.text().attributesAt(near).get<QFont>(TextAttribute::font()), font);

    // Undone, the typing takes its faces along.
    while (document.isUndoAvailable())
        document.undo();
    EXPECT_EQ(storage.text().string(), text.string());
    EXPECT_TRUE(shownItalic(near));
    EXPECT_TRUE(shownItalic(farDown));
}

}  // namespace
