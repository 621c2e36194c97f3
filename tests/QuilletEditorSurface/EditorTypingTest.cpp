// The rich editor typed into like a user: keys, shortcuts and toolbar
// buttons in a shown editor, and the Markdown its binding receives.

#include "QuilletEditor/surface/AddLinkSheet.h"
#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/EditorModel.h"
#include "QuilletEditor/surface/EditorToolbar.h"
#include "QuilletEditor/surface/ImageBlockView.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichEditorController.h"
#include "QuilletEditor/surface/RichTextStorage.h"
#include "QuilletEditor/surface/RichTextView.h"

#include "QStringPrinting.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QTextLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

// Sends synthetic keys, clicks and pastes to a shown MarkdownEditor and compares the Markdown it
// holds afterwards. The RichEditorTyping fixture opens the editor, places the caret or a selection
// by searching the storage's text, and counts markdownChanged signals in writes; open() has to
// come first, because the other helpers reach through editor. Keystroke reports, the shortcut
// table and the toolbar's layout, fades and colours are tested outside the fixture, on objects of
// their own. The shared configuration enables the standard features and leaves out the source
// toggle.
MarkdownEditorConfiguration standardConfiguration()
{
    MarkdownEditorConfiguration configuration;
    configuration.enabledFeatures = MarkdownFeatureSets::standard();
    configuration.showsSourceToggle = false;
    return configuration;
}

// GoogleTest constructs a new fixture for each test, so editor and writes start afresh and no test
// sees another's text.
class RichEditorTyping : public testing::Test {
protected:
    void open(const QString& markdown)
    {
        editor = std::make_unique<MarkdownEditor>(markdown, standardConfiguration());
        editor->resize(640, 480);
        editor->show();
        // A failed ASSERT in a helper returns from the helper alone; the test that called it runs
        // on, with the failure recorded.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        // Connected only after the editor is built and shown, so writes counts what happens from
        // here on and not the loading of the text.
        QObject::connect(editor.get(), &MarkdownEditor::markdownChanged, [this](const QString&) { ++writes; });
        focusBlock(0);
    }
    // Looked up on each call and not kept, because new text from the host may replace the text
    // views. The index must be that of an existing text block; pictures are not counted.
    DecoratingTextView* view(int block = 0) const { return editor->textViews().at(block)->textView(); }
    void focusBlock(int block)
    {
        editor->activateWindow();
        view(block)->setFocus();
        // Lets the activation and focus events be delivered before a test starts typing.
        QApplication::processEvents();
    }
    // Moves the caret to the end of the first occurrence of `text`, or to its start.
    void caretAfter(const QString& text, bool atStart = false)
    {
        // Searches the text as the storage holds it, not the Markdown, and uses the index as a
        // cursor position. A short string finds its first occurrence anywhere in the block, so the
        // text looked for should be unambiguous.
        const qsizetype at = view()->storage()->text().string().indexOf(text);
        ASSERT_GE(at, 0) << text.toStdString();
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(int(atStart ? at : at + text.size()));
        view()->setTextCursor(cursor);
    }
    void select(const QString& text)
    {
        const qsizetype at = view()->storage()->text().string().indexOf(text);
        ASSERT_GE(at, 0) << text.toStdString();
        QTextCursor cursor = view()->textCursor();
        cursor.setPosition(int(at));
        // The first setPosition drops the anchor at the start and this one moves only the caret,
        // so the selection ends with the caret behind the text.
        cursor.setPosition(int(at + text.size()), QTextCursor::KeepAnchor);
        view()->setTextCursor(cursor);
    }
    void type(const QString& text) { QTest::keyClicks(view(), text); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(view(), key, modifiers); }
    void clickButton(const QString& title)
    {
        QToolButton* button = editor->toolbar()->button(title);
        ASSERT_TRUE(button) << title.toStdString();
        button->click();
        QApplication::processEvents();
    }
    QString markdown() const { return editor->markdown(); }

    std::unique_ptr<MarkdownEditor> editor;
    int writes = 0;
};

TEST_F(RichEditorTyping, TypingWritesTheWholeDocumentOnEveryKeystroke)
{
    open(QString());
    type(QStringLiteral("Hello"));
    EXPECT_EQ(markdown(), QStringLiteral("Hello"));
    // Five letters make five writes: changes are not gathered up before they are published.
    EXPECT_EQ(writes, 5);
    // The write's echo renders nothing: the caret stays where typing left it.
    EXPECT_EQ(view()->textCursor().position(), 5);
}

// Lines typed into a text block above a picture make the block taller and
// push the picture down; a keystroke within a line leaves the column as it is.
TEST_F(RichEditorTyping, ABlockGrowsWithTheLinesTypedIntoIt)
{
    open(u"First line.\n\n![a picture](https://x.example/a.png)\n\nLast."_qs);
    // The picture splits the document into text, image and text, hence two text views around one
    // image view.
    ASSERT_EQ(editor->textViews().size(), 2);
    ASSERT_EQ(editor->imageViews().size(), 1);
    RichTextView* row = editor->textViews().front();
    QWidget* picture = editor->imageViews().front();
    caretAfter(u"First line."_qs);
    const int before = row->height();
    // The text is laid out on the event loop's turns, a slow machine's later.
    const auto laidOut = [&] { return row->height() >= int(view()->document()->size().height()); };
    // Each Return starts a paragraph of its own, which is why the Markdown expected below has a
    // blank line between one "More" and the next.
    for (int line = 0; line < 5; ++line) {
        key(Qt::Key_Return);
        type(u"More"_qs);
    }
    ASSERT_TRUE(test::waitUntil(laidOut));
    EXPECT_GT(row->height(), before);
    // The picture has to move with the growing block, or it would cover the lines just typed.
    EXPECT_GE(picture->y(), row->geometry().bottom());
    const int grown = row->height();
    // These words fit on the last line at this width, so the height must not change at all.
    type(u" words"_qs);
    ASSERT_TRUE(test::waitUntil(laidOut));
    EXPECT_EQ(row->height(), grown);
    EXPECT_TRUE(markdown().startsWith(u"First line.\n\nMore\n\nMore\n\nMore\n\nMore\n\nMore words\n\n![a picture]"_qs))
        << markdown().toStdString();
}

// The expected text must have the shape "one ", marker, "two", marker, " three". The tests cut the
// plain start, the marker and the tail out of it, so a case with other words would break them.
struct InlineCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* toolbarTitle;
    const char* expected;
};

class InlineStyles : public RichEditorTyping, public testing::WithParamInterface<InlineCase> {};

TEST_P(InlineStyles, AShortcutAndTheToolbarStyleTheSelectionAndTakeItOffAgain)
{
    const InlineCase& c = GetParam();
    open(QStringLiteral("one two three"));
    select(QStringLiteral("two"));
    key(c.key, c.modifiers);
    EXPECT_EQ(markdown(), QString::fromUtf8(c.expected)) << c.name;
    QApplication::processEvents();
    ASSERT_TRUE(editor->toolbar()->button(QString::fromUtf8(c.toolbarTitle)));
    EXPECT_TRUE(editor->toolbar()->button(QString::fromUtf8(c.toolbarTitle))->isChecked()) << c.name;
    // The selection is still in place after the key, so the button acts on the same word and takes
    // the style off.
    clickButton(QString::fromUtf8(c.toolbarTitle));
    EXPECT_EQ(markdown(), QStringLiteral("one two three")) << c.name;
    // Changes of the controller's own are never undone by Ctrl+Z.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(markdown(), QStringLiteral("one two three")) << c.name;
}

// With nothing selected the toggle goes to what is typed next, by the key
// and by the toolbar alike, and only that: the text before stays plain.
TEST_P(InlineStyles, AToggleWithNothingSelectedStylesWhatIsTypedNext)
{
    const InlineCase& c = GetParam();
    open(QStringLiteral("one"));
    caretAfter(QStringLiteral("one"));
    type(QStringLiteral(" "));
    key(c.key, c.modifiers);
    QApplication::processEvents();
    EXPECT_TRUE(editor->toolbar()->button(QString::fromUtf8(c.toolbarTitle))->isChecked()) << c.name;
    type(QStringLiteral("two"));
    QString expected = QString::fromUtf8(c.expected);
    // Takes six characters off the end: "one **two** three" becomes "one **two**", which is all
    // that has been typed so far.
    expected.chop(QStringLiteral(" three").size());
    EXPECT_EQ(markdown(), expected) << c.name;

    // Toggled off again, typing goes on plain.
    clickButton(QString::fromUtf8(c.toolbarTitle));
    // The typing format must outlast the click on the toolbar and the return of the focus to the
    // text.
    view()->setFocus();
    type(QStringLiteral(" three"));
    EXPECT_EQ(markdown(), QString::fromUtf8(c.expected)) << c.name;

    // The toolbar's button toggles for the caret as the key does.
    caretAfter(QStringLiteral("one"), true);
    clickButton(QString::fromUtf8(c.toolbarTitle));
    view()->setFocus();
    type(QStringLiteral("zero"));
    const QString styled = QString::fromUtf8(c.expected);
    // Reads the marker from the expected text. In "one **two** three" the word "two" begins at 6,
    // so two characters from position 4 give "**"; for code it begins at 5, which gives a single
    // backtick.
    const QString marker = styled.mid(4, styled.indexOf(QStringLiteral("two")) - 4);
    EXPECT_EQ(markdown(), marker + QStringLiteral("zero") + marker + styled) << c.name;
}

// Each row runs through both tests above, and its title is what finds the toolbar button.
// Strikethrough takes Shift as well because Ctrl+X alone is the usual key for Cut.
INSTANTIATE_TEST_SUITE_P(
    Styles, InlineStyles,
    testing::Values(InlineCase{"bold", Qt::Key_B, Qt::ControlModifier, "Bold", "one **two** three"},
                    InlineCase{"italic", Qt::Key_I, Qt::ControlModifier, "Italic", "one *two* three"},
                    InlineCase{"code", Qt::Key_E, Qt::ControlModifier, "Inline code", "one `two` three"},
                    InlineCase{"strikethrough", Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier,
                               "Strikethrough", "one ~~two~~ three"}),
    test::ByCaseName());

// The glyphs of `words` in the view that are the font's box for a missing letter.
int boxesIn(DecoratingTextView& view, const QString& words)
{
    int boxes = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        // Only the first occurrence in each paragraph is looked at. Words that are not found add
        // nothing, so a result of zero means something only when the text is known to be there.
        const int at = int(block.text().indexOf(words));
        if (at < 0)
            continue;
        // Glyph index 0 is the slot a font keeps for characters it lacks. The runs come from the
        // finished layout, so pending events should be processed before this is called.
        for (const QGlyphRun& run : block.layout()->glyphRuns(at, int(words.size())))
            for (const quint32 glyph : run.glyphIndexes())
                boxes += glyph == 0 ? 1 : 0;
    }
    return boxes;
}

// The tests' only Arabic font, DejaVu Sans, has no Arabic in its oblique face.
TEST_F(RichEditorTyping, ArabicInItalicIsDrawnUprightAndStaysItalicInTheMarkdown)
{
    const QString arabic = QStringLiteral("مرحبا");
    open(QStringLiteral("One *") + arabic + QStringLiteral("* two"));
    QApplication::processEvents();
    // The letters must be drawn from a face that has them, while the Markdown checked below keeps
    // its asterisks around them.
    EXPECT_EQ(boxesIn(*view(), arabic), 0);
    caretAfter(QStringLiteral("two"));
    type(QStringLiteral(" three"));
    EXPECT_EQ(markdown(), QStringLiteral("One *") + arabic + QStringLiteral("* two three"));

    // Typed in italic, too.
    key(Qt::Key_I, Qt::ControlModifier);
    // Letters of no Latin key, as a keyboard of their script sends them.
    for (const QChar letter : QStringLiteral("عالم")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(view(), &press);
    }
    QApplication::processEvents();
    EXPECT_EQ(boxesIn(*view(), QStringLiteral("عالم")), 0);
    EXPECT_TRUE(markdown().endsWith(QStringLiteral("*عالم*"))) << markdown().toStdString();
}

TEST_F(RichEditorTyping, TypingAfterBoldTextContinuesIt)
{
    open(QStringLiteral("**bold**"));
    // At the right edge of bold text the caret takes the style of the letter before it; a link
    // behaves the other way and is not continued.
    caretAfter(QStringLiteral("bold"));
    type(QStringLiteral("er"));
    EXPECT_EQ(markdown(), QStringLiteral("**bolder**"));
}

TEST_F(RichEditorTyping, ListsAreMadeAndUnmadeByKeysAndTheToolbar)
{
    open(QStringLiteral("item"));
    caretAfter(QStringLiteral("item"));
    // With Shift held, the 8 key arrives as an asterisk on some keyboard layouts and as the digit
    // on others, so both must toggle the list. The ampersand is the same matter for 7.
    key(Qt::Key_Asterisk, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(markdown(), QStringLiteral("- item"));
    key(Qt::Key_8, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(markdown(), QStringLiteral("item"));
    key(Qt::Key_Ampersand, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(markdown(), QStringLiteral("1. item"));
    // The other kind's button converts the item in one step. Only the button of the kind already
    // set turns it back into a paragraph.
    clickButton(QStringLiteral("Bulleted list"));
    EXPECT_EQ(markdown(), QStringLiteral("- item"));
    EXPECT_TRUE(editor->toolbar()->button(QStringLiteral("Bulleted list"))->isChecked());
    clickButton(QStringLiteral("Numbered list"));
    EXPECT_EQ(markdown(), QStringLiteral("1. item"));
    clickButton(QStringLiteral("Numbered list"));
    EXPECT_EQ(markdown(), QStringLiteral("item"));
}

TEST_F(RichEditorTyping, ReturnAndTabInLists)
{
    open(QStringLiteral("- a"));
    caretAfter(QStringLiteral("a"));
    key(Qt::Key_Return);
    type(QStringLiteral("b"));
    EXPECT_EQ(markdown(), QStringLiteral("- a\n- b"));
    // Tab nests the item under the one before it, which the Markdown shows as an indent of two
    // spaces.
    key(Qt::Key_Tab);
    EXPECT_EQ(markdown(), QStringLiteral("- a\n  - b"));
    // The two tabs found belong to the layout of the two list items; a third would be the one
    // typed.
    EXPECT_EQ(view()->storage()->text().string().count(u'\t'), 2) << "a tab never enters the text";
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, so a handler that looks for Key_Tab
    // with Shift would miss it.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(markdown(), QStringLiteral("- a\n- b"));
    key(Qt::Key_Return);
    // The first Return opens an empty item, and the second, pressed in that empty item, leaves the
    // list instead of adding another.
    key(Qt::Key_Return);
    type(QStringLiteral("after"));
    EXPECT_EQ(markdown(), QStringLiteral("- a\n- b\n\nafter"));
}

TEST_F(RichEditorTyping, TabInAPlainParagraphInsertsNothing)
{
    open(QStringLiteral("plain"));
    caretAfter(QStringLiteral("pl"));
    key(Qt::Key_Tab);
    EXPECT_EQ(markdown(), QStringLiteral("plain"));
    // The key is swallowed before it reaches the document, so there is not even a write carrying
    // unchanged text.
    EXPECT_EQ(writes, 0);
}

TEST_F(RichEditorTyping, QuotesAreMadeByKeyAndLeftByReturn)
{
    open(QStringLiteral("said"));
    caretAfter(QStringLiteral("said"));
    key(Qt::Key_Apostrophe, Qt::ControlModifier);
    EXPECT_EQ(markdown(), QStringLiteral("> said"));
    key(Qt::Key_Return);
    type(QStringLiteral("more"));
    // Return continues the quote with a new paragraph, and the bare ">" line between keeps the two
    // from running together as one.
    EXPECT_EQ(markdown(), QStringLiteral("> said\n>\n> more"));
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    type(QStringLiteral("out"));
    EXPECT_EQ(markdown(), QStringLiteral("> said\n>\n> more\n\nout"));
    clickButton(QStringLiteral("Blockquote"));
    // The blank line without a marker keeps the new quote apart from the one above; they are not
    // merged.
    EXPECT_EQ(markdown(), QStringLiteral("> said\n>\n> more\n\n> out"));
}

TEST_F(RichEditorTyping, TheHeadingButtonCyclesThroughThreeLevels)
{
    open(QStringLiteral("Title"));
    caretAfter(QStringLiteral("Title"));
    QStringList announced;
    QObject::connect(editor->toolbar(), &EditorToolbar::announced,
                     [&](const QString& text) { announced.append(text); });
    const char* const expected[] = {"# Title", "## Title", "### Title", "Title"};
    for (const char* markdownAfterPress : expected) {
        clickButton(QStringLiteral("Heading"));
        EXPECT_EQ(markdown(), QString::fromUtf8(markdownAfterPress));
    }
    // Each press is announced once by the name of its new state, and the fourth press leads back
    // to body text.
    EXPECT_EQ(announced, (QStringList{QStringLiteral("Heading 1"), QStringLiteral("Heading 2"),
                                      QStringLiteral("Heading 3"), QStringLiteral("Body text")}));
    // The loop ended on body text, so two more presses give level 2.
    clickButton(QStringLiteral("Heading"));
    clickButton(QStringLiteral("Heading"));
    QToolButton* heading = editor->toolbar()->button(QStringLiteral("Heading"));
    EXPECT_TRUE(heading->isChecked());
    // The checked state looks the same at each level, so the level itself is told in the
    // accessible description.
    EXPECT_EQ(heading->accessibleDescription(), QStringLiteral("Level 2"));
}

TEST_F(RichEditorTyping, ATableIsPassedThroughWhileTextAroundItIsEdited)
{
    // The uneven padding and the alignment colons are there so that a table written anew, instead
    // of passed through, would show in the comparison.
    const QString table = QStringLiteral("| Name  | Value |\n|:------|------:|\n| a     |     1 |");
    open(QStringLiteral("Intro\n\n") + table + QStringLiteral("\n\nOutro"));
    caretAfter(QStringLiteral("Outro"));
    type(QStringLiteral(" text"));
    caretAfter(QStringLiteral("Intro"));
    type(QStringLiteral("duction"));
    EXPECT_EQ(markdown(), QStringLiteral("Introduction\n\n") + table + QStringLiteral("\n\nOutro text"));
    // Typing inside the table, deleting into it from the paragraph before and
    // pasting over part of it are refused.
    caretAfter(QStringLiteral("| Na"));
    type(QStringLiteral("x"));
    // The selection begins in the paragraph and ends inside the table. Paragraphs in the storage
    // are parted by a single line break, where the Markdown has a blank line.
    select(QStringLiteral("tion\n| Name"));
    key(Qt::Key_Backspace);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    select(QStringLiteral("Value"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(markdown(), QStringLiteral("Introduction\n\n") + table + QStringLiteral("\n\nOutro text"));
}

TEST_F(RichEditorTyping, AWholeTableMayBeDeleted)
{
    open(QStringLiteral("Intro\n\n| a | b |\n|---|---|\n\nOutro"));
    // The rows of a table are held together in the storage by the Unicode line separator, U+2028,
    // not by paragraph breaks. The selection has to span it to cover the whole table, which is
    // what makes the deletion allowed.
    select(QStringLiteral("| a | b |") + QChar(0x2028) + QStringLiteral("|---|---|"));
    key(Qt::Key_Delete);
    EXPECT_FALSE(markdown().contains(u'|'));
    EXPECT_TRUE(markdown().startsWith(QStringLiteral("Intro"))) << markdown().toStdString();
}

TEST_F(RichEditorTyping, ADocumentChangeThatCutsATableIsUndoneWithoutBeingPublished)
{
    const QString source = QStringLiteral("Intro\n\n| a | b |\n|---|---|\n\nOutro");
    open(source);
    // A way in that no key handler sees, as the context menu's Cut.
    select(QStringLiteral("| b"));
    // cut() changes the document without a key press, so the table is protected by a check after
    // the change. The events processed next give the editor its turn to put the text back.
    view()->cut();
    QApplication::processEvents();
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(view()->storage()->text().string().contains(QStringLiteral("| a | b |")));
}

TEST_F(RichEditorTyping, PastedHTMLArrivesAsPlainText)
{
    open(QStringLiteral("Start here"));
    caretAfter(QStringLiteral("Start "));
    // The clipboard takes ownership of this object. It offers HTML and plain text together, so the
    // test shows which of the two the editor picks.
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b>bold</b> and <i>italic</i> "));
    data->setText(QStringLiteral("bold and italic "));
    QApplication::clipboard()->setMimeData(data);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(markdown(), QStringLiteral("Start bold and italic here"));
    // A pasted line break starts a paragraph.
    QApplication::clipboard()->setText(QStringLiteral("one\ntwo "));
    key(Qt::Key_V, Qt::ControlModifier);
    // The pasted "two " joins what stood behind the caret, so the second paragraph reads "two
    // here".
    EXPECT_EQ(markdown(), QStringLiteral("Start bold and italic one\n\ntwo here"));
}

TEST_F(RichEditorTyping, UndoAndRedoOfTyping)
{
    open(QStringLiteral("Text"));
    caretAfter(QStringLiteral("Text"));
    type(QStringLiteral(" more"));
    EXPECT_EQ(markdown(), QStringLiteral("Text more"));
    // The five keys of " more" make one undo step, so a single Ctrl+Z takes them all back.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(markdown(), QStringLiteral("Text"));
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(markdown(), QStringLiteral("Text more"));
}

TEST_F(RichEditorTyping, LinksAreInsertedThroughTheLinkSheetAndEditedAgain)
{
    open(QStringLiteral("See here"));
    select(QStringLiteral("here"));
    key(Qt::Key_K, Qt::ControlModifier);
    AddLinkSheet* sheet = editor->linkSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->textField()->text(), QStringLiteral("here"));
    // Typed without a scheme; the sheet completes it to an https address, as the Markdown below
    // shows.
    QTest::keyClicks(sheet->urlField(), QStringLiteral("a.test/page"));
    QTest::keyClick(sheet->urlField(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(markdown(), QStringLiteral("See [here](https://a.test/page)"));
    // The request must be cleared once the link is in.
    EXPECT_FALSE(editor->model()->linkRequest());
    // The caret just behind the link finds it again; the new link replaces it whole.
    caretAfter(QStringLiteral("here"));
    key(Qt::Key_K, Qt::ControlModifier);
    // The sheet is asked for again because this is a new request; the pointer from the first one
    // should not be used any more.
    sheet = editor->linkSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->urlField()->text(), QStringLiteral("https://a.test/page"));
    // Only the text is changed, so the address taken from the existing link must be carried over
    // into the new one.
    sheet->textField()->setText(QStringLiteral("there"));
    sheet->confirmButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(markdown(), QStringLiteral("See [there](https://a.test/page)"));
    // Typing right after a link is plain text.
    focusBlock(0);
    caretAfter(QStringLiteral("there"));
    type(QStringLiteral("!"));
    // Unlike bold, a link ends at its last letter, or whatever followed it would become part of
    // the link.
    EXPECT_EQ(markdown(), QStringLiteral("See [there](https://a.test/page)!"));
}

TEST_F(RichEditorTyping, TheLinkSheetRefusesScriptAddresses)
{
    open(QStringLiteral("See here"));
    select(QStringLiteral("here"));
    key(Qt::Key_K, Qt::ControlModifier);
    AddLinkSheet* sheet = editor->linkSheet();
    ASSERT_TRUE(sheet);
    // The address has a scheme and a host just like a web address, so a check for those alone
    // would let it pass; the kind of scheme has to decide.
    QTest::keyClicks(sheet->urlField(), QStringLiteral("javascript://a.test/%0Aalert(1)"));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    // Return in the field must obey the same rule as the disabled button, and it leaves no request
    // open.
    QTest::keyClick(sheet->urlField(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(markdown(), QStringLiteral("See here"));
    EXPECT_FALSE(editor->model()->linkRequest());
}

TEST_F(RichEditorTyping, ACharacterEqualToTheCaretMarkerIsKept)
{
    const QString typed = QString(QChar(RichEditorController::firstCaretMarker));
    open(QStringLiteral("mark"));
    caretAfter(QStringLiteral("mark"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
    QApplication::sendEvent(view(), &press);
    // Making the list renders the paragraph anew and the caret has to be put back. If the typed
    // character were taken for the controller's own marker, it would be lost or the caret would
    // land in the wrong place.
    key(Qt::Key_8, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(markdown(), QStringLiteral("- mark") + typed);
    EXPECT_EQ(view()->textCursor().position(), view()->storage()->text().string().indexOf(typed) + 1);
}

TEST_F(RichEditorTyping, ReturnInACodeLineThatLooksLikeAListItemBreaksTheCodeLine)
{
    open(QStringLiteral("```\n- x\n```"));
    caretAfter(QStringLiteral("- x"), true);
    key(Qt::Key_Return);
    // The Return adds an empty code line above. Treating "- x" as a list item would have added a
    // marker to the author's code.
    EXPECT_EQ(markdown(), QStringLiteral("```\n\n- x\n```"));
}

TEST_F(RichEditorTyping, TheAuthorsWordingOutsideTheEditedBlockIsKept)
{
    // An underlined heading, underscore emphasis, star bullets and mixed line endings are wordings
    // that a serializer with one fixed style could not all reproduce.
    const QString source = QStringLiteral("Title\n=====\n\nSome _emphasis_ here\r\n\r\n* star item\r\n* another\r\n\r\nLast");
    open(source);
    EXPECT_EQ(markdown(), source);
    caretAfter(QStringLiteral("Last"));
    type(QStringLiteral(" line"));
    EXPECT_EQ(markdown(), QStringLiteral("Title\n=====\n\nSome _emphasis_ here\r\n\r\n* star item\r\n* another\r\n\r\nLast line"));
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    // Five deletions take " line" off again, and the text must match the source to the character,
    // line endings included.
    EXPECT_EQ(markdown(), source);
}

TEST_F(RichEditorTyping, TheHostsNewTextRebuildsTheBlocksAndItsEchoDoesNot)
{
    open(QStringLiteral("first"));
    caretAfter(QStringLiteral("fir"));
    type(QStringLiteral("x"));
    RichTextView* shown = editor->textViews().front();
    editor->setMarkdown(markdown());
    EXPECT_EQ(editor->textViews().front(), shown);
    // The caret stands behind "firx", at position 4; rendering the echo again could have moved it.
    EXPECT_EQ(view()->textCursor().position(), 4);
    editor->setMarkdown(QStringLiteral("other text"));
    QApplication::processEvents();
    EXPECT_EQ(editor->textViews().front()->textView()->storage()->text().string().trimmed(), QStringLiteral("other text"));
    // The one write is the typed "x". Text set by the host is not announced back to it.
    EXPECT_EQ(writes, 1);
}

TEST(RichEditorKeystrokes, EveryTypedChangeIsReportedOnceAndRendersAreNot)
{
    // Declared before the editor because the callback below refers to it and must not outlive it.
    std::vector<MarkdownEditorTypes::Keystroke> reports;
    MarkdownEditorConfiguration configuration = standardConfiguration();
    configuration.appearance = MarkdownEditorTypes::Appearance(
        std::nullopt, 1, Qt::black, Qt::darkGray, Qt::blue, Qt::lightGray, Qt::white, std::nullopt, false, true,
        false, [&](MarkdownEditorTypes::Keystroke keystroke) { reports.push_back(keystroke); });
    MarkdownEditor editor(QStringLiteral("- item"), configuration);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    DecoratingTextView* view = editor.textViews().front()->textView();
    view->setFocus();
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
    QTest::keyClicks(view, QStringLiteral("s "));
    QTest::keyClick(view, Qt::Key_Backspace);
    QTest::keyClick(view, Qt::Key_Return);
    editor.setMarkdown(QStringLiteral("other"));
    using K = MarkdownEditorTypes::Keystroke;
    // "s" and the space count as two different kinds, and the last setMarkdown adds nothing
    // although it replaces all the text.
    EXPECT_EQ(reports, (std::vector<K>{K::character, K::space, K::deletion, K::newline}));
    EXPECT_EQ(editor.markdown(), QStringLiteral("other"));
}

TEST(RichEditorShortcuts, TheTableOfKeys)
{
    using Command = DecoratingTextView::Shortcut::Command;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Command> command;
    } cases[] = {
        {Qt::Key_B, ctrl, Command::bold},
        {Qt::Key_I, ctrl, Command::italic},
        {Qt::Key_E, ctrl, Command::inlineCode},
        {Qt::Key_K, ctrl, Command::link},
        {Qt::Key_Apostrophe, ctrl, Command::quote},
        {Qt::Key_X, ctrlShift, Command::strikethrough},
        {Qt::Key_8, ctrlShift, Command::bulletList},
        {Qt::Key_Asterisk, ctrlShift, Command::bulletList},
        {Qt::Key_7, ctrlShift, Command::numberedList},
        {Qt::Key_Ampersand, ctrlShift, Command::numberedList},
        {Qt::Key_B, Qt::NoModifier, std::nullopt},
        {Qt::Key_B, ctrlShift, std::nullopt},
        {Qt::Key_X, ctrl, std::nullopt},
        {Qt::Key_8, ctrl, std::nullopt},
        {Qt::Key_B, ctrl | Qt::AltModifier, std::nullopt},
        {Qt::Key_8, ctrlShift | Qt::AltModifier, std::nullopt},
        {Qt::Key_7, ctrlShift | Qt::MetaModifier, std::nullopt},
    };
    // The modifiers must match exactly: Shift added to Ctrl+B, or left out of Ctrl+Shift+8, gives
    // no command. Alt rules a key out as well, since AltGr can arrive as Ctrl with Alt and is
    // needed to type ordinary characters on many keyboards.
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(DecoratingTextView::commandFor(event), c.command) << c.key << " " << c.modifiers.toInt();
    }
}

TEST_F(RichEditorTyping, TheEditorsShortcutsWinOverTheWindows)
{
    open(QStringLiteral("word"));
    int windowShortcut = 0;
    auto* action = new QAction(editor.get());
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, [&] { ++windowShortcut; });
    editor->addAction(action);
    select(QStringLiteral("word"));
    // Qt sends this event before it looks for a matching shortcut. Accepting it makes the key go
    // to the focused widget as a normal key press, which is how the editor gets ahead of the
    // window's action.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_B, Qt::ControlModifier);
    QApplication::sendEvent(view(), &override);
    EXPECT_TRUE(override.isAccepted());
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(markdown(), QStringLiteral("**word**"));
}

TEST(RichEditorToolbar, FeaturesDecideTheButtonsAndDividers)
{
    using F = MarkdownFeature;
    struct Case {
        MarkdownFeatures features;
        const char* expected;  // the controls in order, "|" a divider
    } cases[] = {
        {{F::link, F::bold}, "Link,|,Bold"},
        {{F::heading}, "|,Heading"},
        {{F::image}, "|"},
        {{F::superscript}, ""},
        {{F::orderedList}, "|,Numbered list,|,Outdent,Indent"},
        {MarkdownFeatureSets::standard(), "Link,|,Bold,Italic,Strikethrough,Inline code,|,Heading,Bulleted list,"
                                          "Numbered list,Blockquote,Code block,|,Outdent,Indent"},
    };
    // Groups and features do not map one to one: an ordered list brings the two indent buttons
    // along, and superscript has no control at all.
    for (const Case& c : cases) {
        EditorToolbar toolbar({c.features, std::nullopt, {}, {}, {}, std::nullopt});
        EXPECT_EQ(toolbar.layoutDescription().join(u','), QString::fromUtf8(c.expected));
    }
    // The picture button depends on the callback, not on the feature: it appears here with only
    // bold enabled, while the image feature alone left just a divider above.
    EditorToolbar counted({{F::bold}, std::nullopt, [] {}, {}, {}, QStringLiteral("12/10")});
    EXPECT_EQ(counted.layoutDescription().join(u','), QStringLiteral("Bold,|,Add image"));
}

TEST(RichEditorToolbar, TheStripFadesAtAnEndWithButtonsBeyondIt)
{
    EditorToolbar toolbar({MarkdownFeatureSets::standard(), std::nullopt, {}, {}, {}, std::nullopt});
    // Narrow enough that the standard buttons cannot all fit and the strip has to scroll.
    toolbar.resize(160, toolbar.sizeHint().height());
    toolbar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar));
    QScrollBar* scroll = toolbar.strip()->horizontalScrollBar();
    // With a range this long the start and the end are well apart, so the positions 1 and 2 below
    // test the start alone.
    ASSERT_GT(scroll->maximum(), 10);
    using Ends = EditorToolbar::HiddenEnds;
    EXPECT_EQ(toolbar.hiddenEnds(), (Ends{false, true}));
    scroll->setValue(1);
    EXPECT_EQ(toolbar.hiddenEnds(), (Ends{false, true})) << "one pixel from the start is the start";
    scroll->setValue(2);
    EXPECT_EQ(toolbar.hiddenEnds(), (Ends{true, true}));
    scroll->setValue(scroll->maximum());
    EXPECT_EQ(toolbar.hiddenEnds(), (Ends{true, false}));
}

TEST(RichEditorToolbar, APlainBarTakesTheHostsColours)
{
    MarkdownEditorTypes::Appearance plain(std::nullopt, 1, Qt::darkGreen, Qt::gray, Qt::blue, Qt::lightGray,
                                          QColor(250, 240, 200), std::nullopt, false, false, false, {});
    EditorToolbar painted({{MarkdownFeature::bold}, plain, {}, {}, {}, std::nullopt});
    EXPECT_TRUE(painted.autoFillBackground());
    EXPECT_EQ(painted.palette().color(QPalette::Window), QColor(250, 240, 200));
    EXPECT_EQ(painted.palette().color(QPalette::ButtonText), QColor(Qt::darkGreen));
    // With this flag alone changed, the bar must stop filling its background, so that what lies
    // behind it can show through.
    plain.glassToolbar = true;
    EditorToolbar glass({{MarkdownFeature::bold}, plain, {}, {}, {}, std::nullopt});
    EXPECT_FALSE(glass.autoFillBackground());
}

TEST_F(RichEditorTyping, AGrabOfAListAQuoteAndATable)
{
    open(QStringLiteral("# Notes\n\n- first item\n- second item\n  - nested\n\n> A quoted line\n> > and a deeper one\n\n"
                        "| Name | Value |\n|------|-------|\n| a    | 1     |\n\nThe end, with **bold** and `code`."));
    editor->resize(520, 520);
    QApplication::processEvents();
    const QImage grab = editor->grab().toImage();
    ASSERT_FALSE(grab.isNull());
    // Written to a folder of the test's own, never to a name other runs share.
    const test::TempFolder folder;
    EXPECT_TRUE(grab.save(folder.file(QStringLiteral("rich-editor-grab.png"))));
    // The quote bars stand left of the quoted text, one per level.
    const std::vector<QRectF> bars = view()->quoteBarRects();
    // The first quoted line has one bar and the deeper line has two, which makes three; the last
    // of them is the inner one and stands further right.
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_LT(bars[0].left(), bars[2].left());
}

}  // namespace
