/*
 * Drives the editor's widgets against an editing session made by test::testEditor() and checks
 * both directions: keys typed into a widget must reach the session's text, and changes made on the
 * session must show in the widgets. The split view is tested with its source and delayed preview,
 * then the switch between source and rich mode, the rich editor's start and configuration, and the
 * banner. Updates expected at once are checked directly, while those that need the event loop,
 * such as the preview, focus and deferred deletion, are awaited. The session is created before the
 * views and outlives them, since they are built on a reference to it.
 */
#include "Verrin/app/editor/EditorBanner.h"
#include "Verrin/app/editor/EditorPreview.h"
#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/editor/EditorRich.h"
#include "Verrin/app/editor/EditorSplit.h"
#include "Verrin/app/editor/EditorView.h"
#include "Verrin/editing/EditorState.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/PageViewHost.h"

#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichTextView.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;

// A window's page host that records what reaches it.
class EditorPageHost final : public PageViewHost {
public:
    // Both openURL() and openLink() append here and the link's target is dropped, so the list does
    // not tell the two calls apart.
    QList<URL> opened;
    QList<LinkTextView*> registered;
    void openURL(const URL& url) override { opened.append(url); }
    void openLink(const URL& url, LinkTarget) override { opened.append(url); }
    void linkHovered(const std::optional<URL>&) override {}
    void selectionChanged(bool, bool) override {}
    void sectionChanged(const std::optional<QString>&) override {}
    void firstScreenLoaded(int) override {}
    void registerPageView(LinkTextView* view) override { registered.append(view); }
    bool refreshes() const override { return false; }
    void pageRefresh() override {}
    void pagePull(double) override {}
    bool isEditing() const override { return false; }
};

// Gives the preview's text as rendered, without Markdown marks, and as of the last rendering: it
// can lag behind the session while a rendering is pending.
QString previewText(const EditorSplit& view)
{
    return view.preview()->view().textView().toPlainText();
}

TEST(EditorSplit, TypingGoesToTheSessionAndThePreviewFollowsOnceTheTypingPauses)
{
    auto editor = test::testEditor(address(u"https://a.test/notes.md"_qs), u"# Notes\n\nFirst.\n"_qs);
    EditorSplit view(*editor);
    view.resize(900, 600);
    view.show();
    // The focus check below needs a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.source()->toPlainText(), u"# Notes\n\nFirst.\n"_qs);
    EXPECT_TRUE(view.source()->hasFocus());
    EXPECT_TRUE(previewText(view).contains(u"First."_qs));

    // Created after the first rendering, so that it counts only what the typing causes.
    QSignalSpy rendered(view.preview(), &EditorPreview::rendered);
    view.source()->moveCursor(QTextCursor::End);
    QTest::keyClicks(view.source(), u"Second."_qs);
    // The caret at the end stands after the last newline, so "Second." makes a line of its own and
    // the text no longer ends in a newline.
    EXPECT_EQ(editor->text(), u"# Notes\n\nFirst.\nSecond."_qs);
    EXPECT_EQ(editor->selection(), TextSelection::insertionPoint(int(editor->text().size())));
    // Seven keystrokes, one rendering still to come, none made yet.
    EXPECT_TRUE(view.preview()->hasPendingRender());
    EXPECT_EQ(rendered.size(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !rendered.isEmpty(); }));
    // The wait ends at the first rendering, so this count alone would miss a second one still to
    // come. Together with the check that nothing is pending it shows that all seven keys led to a
    // single rendering.
    EXPECT_EQ(rendered.size(), 1);
    EXPECT_TRUE(previewText(view).contains(u"Second."_qs));
    EXPECT_FALSE(view.preview()->hasPendingRender());
}

// The format the source editor paints over the first character of `words`.
QTextCharFormat paintedFormat(const EditorSource& source, const QString& words)
{
    // An index in the plain text serves as a document position here, because each block break
    // counts as one character in both.
    const int at = int(source.toPlainText().indexOf(words));
    if (at < 0) {
        // ASSERT macros work only in functions that return void, so the failure is recorded by
        // hand and an empty format returned.
        ADD_FAILURE() << "no " << words.toStdString();
        return {};
    }
    const QTextBlock block = source.document()->findBlock(at);
    // Painted colours live in the block's layout and not in the document's character formats.
    // Ranges count from the block's start and exclude their end: "First heading" in "# First
    // heading" is at offset 2, and a range of start 2 and length 13 covers offsets 2 to 14.
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (range.start <= at - block.position() && at - block.position() < range.start + range.length)
            return range.format;
    // Unpainted text gives a default format, whose foreground equals QBrush(). The colour checks
    // below rely on this to tell painted from unpainted.
    return QTextCharFormat();
}

// A long page opens with its first lines in and coloured, and goes in and is
// coloured to its end a slice at a time, fences that open far down included;
// keys typed meanwhile go into the text as typed, and the session's preview
// catches up with the last of them.
TEST(EditorSplit, ALongPageIsColouredToItsEndWhileItTakesKeys)
{
    // The fence and the last heading come after 20,000 items, so they can be neither in nor
    // coloured when the first screen is shown.
    QString page = u"# First heading\n\n"_qs;
    for (int line = 0; line < 20'000; ++line)
        page += u"- [ ] item "_qs + QString::number(line) + u'\n';
    page += u"```cpp\nint fenced = 1;\n```\n\n# Last heading\n"_qs;
    auto editor = test::testEditor(address(u"https://a.test/notes.md"_qs), page);
    EditorSplit view(*editor);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EditorSource& source = *view.source();
    EXPECT_EQ(paintedFormat(source, u"First heading"_qs).fontWeight(), QFont::Bold) << "the first screen at once";

    QTextCursor cursor = source.textCursor();
    // Without this the test would prove little: if the whole page were in already, the keys would
    // not be typed during the filling.
    ASSERT_FALSE(source.toPlainText().contains(u"Last heading"_qs)) << "the last lines go in later";
    // "item 1000" has 9 characters, so the caret lands just before the line's newline. The newline
    // in the search text keeps out longer numbers such as "item 10000". The line has to be in the
    // document by now, or the search would give -1.
    cursor.setPosition(int(source.toPlainText().indexOf(u"item 1000\n"_qs)) + 9);
    source.setTextCursor(cursor);
    QTest::keyClicks(&source, u" done"_qs);
    // From here on all lines are in and coloured, which the checks of the page's end depend on.
    ASSERT_TRUE(test::waitUntil([&] { return !source.isSettling(); }));
    EXPECT_EQ(paintedFormat(source, u"Last heading"_qs).fontWeight(), QFont::Bold);
    EXPECT_NE(paintedFormat(source, u"```cpp"_qs).foreground(), QBrush());
    EXPECT_NE(paintedFormat(source, u"int fenced"_qs).foreground(), QBrush()) << "coloured as the fence's code";
    // The same colour as the first heading shows that the closing fence ended the code; otherwise
    // the last heading would be painted as part of it.
    EXPECT_EQ(paintedFormat(source, u"Last heading"_qs).foreground(), paintedFormat(source, u"First heading"_qs).foreground());

    // The expected text is made from the original page by the same insertion, so a line that is
    // lost, doubled or shifted by the late filling shows up as a difference.
    QString typed = page;
    typed.insert(page.indexOf(u"item 1000\n"_qs) + 9, u" done"_qs);
    EXPECT_EQ(editor->text(), typed);
    EXPECT_EQ(source.toPlainText(), typed) << "every line in, the keys where they were typed";
    // Undo right after the filling is expected to change nothing at all: the late lines stay, and
    // so does the typed " done".
    QTest::keyClick(&source, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(source.toPlainText(), typed) << "no undo takes lines that went in later away";
    EXPECT_EQ(editor->text(), typed);
    EXPECT_TRUE(test::waitUntil([&] { return previewText(view).contains(u"item 1000 done"_qs); }));
}

// Lines stand the source's room apart in the editor, also the lines that a
// long line wraps into.
TEST(EditorSource, LinesStandTheirRoomApart)
{
    // The two cases check different boundaries, one between blocks and one inside a block. 200
    // times "word " is 1000 characters, far more than fits on one line of a widget 400 pixels
    // wide.
    const struct {
        const char* lines;
        QString text;
    } cases[] = {
        {"two lines", u"First\nSecond\n"_qs},
        {"one line wrapped", u"word "_qs.repeated(200)},
    };
    for (const auto& page : cases) {
        SCOPED_TRACE(page.lines);
        EditorSource source;
        source.resize(400, 300);
        source.setTextKeepingCursor(page.text);
        source.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
        const QTextBlock first = source.document()->firstBlock();
        QTextCursor cursor(source.document());
        const QRect top = source.cursorRect(cursor);
        // The start of the next line shown: the second visual line, else the second block.
        const QTextLayout& layout = *first.layout();
        // textStart() counts from the start of its block. It can be used as a document position
        // here only because the first block starts at 0.
        cursor.setPosition(layout.lineCount() > 1 ? layout.lineAt(1).textStart() : first.next().position());
        const QRect next = source.cursorRect(cursor);
        // Within a pixel: the caret's rectangle is rounded.
        EXPECT_NEAR(double(next.top() - top.top()), layout.lineAt(0).height() + EditorSource::lineSpacing, 1.0);
    }
}

TEST(EditorSplit, ShowsATextTheSessionGetsFromElsewhereAndItsSelection)
{
    auto editor = test::testEditor(address(u"https://a.test/notes.md"_qs), u"Hello world\n"_qs);
    EditorSplit view(*editor);
    view.show();
    // No event loop runs between this call and the check, so the source must take the new text
    // within the call.
    editor->setText(u"Hello there world\n"_qs);
    EXPECT_EQ(view.source()->toPlainText(), u"Hello there world\n"_qs);
    // Six characters, "Hello ", come before the selection, and the five after them are "there".
    editor->setSelection(TextSelection::range(6, 5));
    EXPECT_EQ(view.source()->textCursor().selectedText(), u"there"_qs);
    // A selection past the end of the text is held inside it.
    editor->setSelection(TextSelection::range(100, 3));
    // The text has 18 characters with its newline, so a selection asked for at 100 ends up as a
    // caret at 18.
    EXPECT_EQ(view.source()->textCursor().position(), int(editor->text().size()));
}

TEST(EditorSplit, ThePreviewsLinksReachTheWindowButItNeverRegistersAsItsPageView)
{
    auto editor = test::testEditor(address(u"https://a.test/dir/notes.md"_qs), u"[next](next.md)\n"_qs);
    EditorPageHost host;
    EditorSplit view(*editor);
    view.setHost(&host);
    view.setLook(1, Theme::standard());
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Renders at once instead of waiting for a pause in typing, so that the checks see a finished
    // rendering.
    view.preview()->renderNow();
    EXPECT_TRUE(host.registered.isEmpty());
    EXPECT_TRUE(view.preview()->view().textView().toPlainText().contains(u"next"_qs));
    editor->setText(u"[after](after.md)\n"_qs);
    view.preview()->renderNow();
    // Checked again after a second rendering, because a view could also register itself when its
    // content is replaced and not just when it is first set up.
    EXPECT_TRUE(host.registered.isEmpty());
}

TEST(EditorSplit, KeepsBothPanesAtLeastTheirNarrowestWidth)
{
    auto editor = test::testEditor(address(u"https://a.test/notes.md"_qs), u"Text\n"_qs);
    EditorSplit view(*editor);
    view.resize(700, 400);
    view.show();
    // Asks for a split that leaves one pane 10 pixels; the splitter has to give that pane its
    // minimum and take the difference from the other. The second call tries the same with the
    // sides swapped.
    view.setSizes({690, 10});
    EXPECT_GE(view.preview()->width(), EditorSplit::minimumPaneWidth);
    view.setSizes({10, 690});
    EXPECT_GE(view.source()->width(), EditorSplit::minimumPaneWidth);
}

// The text view of the rich editor's first text block.
DecoratingTextView* richText(const EditorView& view)
{
    // Null in source mode, before the component has started and when it has no text block, so
    // callers assert the result before they use it.
    if (!view.rich() || !view.rich()->component() || view.rich()->component()->textViews().isEmpty())
        return nullptr;
    return view.rich()->component()->textViews().front()->textView();
}

// Sends real key events instead of changing the document, so the text takes the same way into the
// session as a user's typing.
void typeAtEndOf(QTextEdit* text, const QString& typed)
{
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, typed);
}

TEST(EditorView, EditsInTheSessionsModeAndSwitchingKeepsTheText)
{
    auto editor = test::testEditor(address(u"https://a.test/notes.md"_qs), u"---\ntitle: Notes\n---\n\nSome *words*.\n"_qs);
    // Set before the view is built, so the view has to open in the session's mode and not merely
    // follow a later change.
    editor->setRich(true);
    EditorView view(*editor);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(richText(view));
    EXPECT_FALSE(view.split());
    // The component sees the body only, never the front matter.
    EXPECT_EQ(view.rich()->component()->markdown(), u"Some *words*."_qs);

    // Kept to compare after typing. If the session's change signal made the view treat its own
    // edit as a text from elsewhere, the component would be rebuilt under the user's caret.
    MarkdownEditor* component = view.rich()->component();
    typeAtEndOf(richText(view), u" More."_qs);
    // The typed words go into the middle of the page's text: the front matter before the body and
    // the newline after it are put back as they were, although the component holds neither.
    EXPECT_EQ(editor->text(), u"---\ntitle: Notes\n---\n\nSome *words*. More.\n"_qs);
    EXPECT_EQ(view.rich()->component(), component) << "its own writes leave the component alone";

    // Exactly one of the two editors exists at a time. The pointers taken from rich mode are of no
    // use after this, and source() must be asked for anew.
    editor->setRich(false);
    ASSERT_TRUE(view.source());
    EXPECT_FALSE(view.rich());
    EXPECT_EQ(view.source()->toPlainText(), editor->text());
    // The end is after the last newline, so the words start a new line and leave the text without
    // a closing newline. The checks after the switch back expect exactly that.
    view.source()->moveCursor(QTextCursor::End);
    QTest::keyClicks(view.source(), u"Typed as Markdown."_qs);

    editor->setRich(true);
    ASSERT_TRUE(richText(view));
    EXPECT_EQ(view.rich()->component()->markdown(), u"Some *words*. More.\nTyped as Markdown."_qs);
    EXPECT_EQ(editor->text(), u"---\ntitle: Notes\n---\n\nSome *words*. More.\nTyped as Markdown."_qs);
    // Back in rich mode the editor takes the focus.
    EXPECT_TRUE(test::waitUntil([&] { return richText(view)->hasFocus(); }));
}

TEST(EditorView, TheWindowSeesNoStaleSelectionWhileTheTextIsRich)
{
    auto editor = test::testEditor(address(u"https://a.test/notes.md"_qs), u"Hello world\n"_qs);
    editor->setRich(false);
    EditorView view(*editor);
    view.show();
    // Position 6 and length 5 select "world". After the switch to rich only the start, 6, is left,
    // as an insertion point, and the source editor built on the way back puts its caret there.
    editor->setSelection(TextSelection::range(6, 5));
    EXPECT_EQ(view.selectedText(), u"world"_qs);
    editor->setRich(true);
    // The source's selected words would go stale under rich edits: the caret stays.
    EXPECT_EQ(editor->selection(), TextSelection::insertionPoint(6));
    EXPECT_EQ(view.selectedText(), QString());
    editor->setRich(false);
    ASSERT_TRUE(view.source());
    EXPECT_EQ(view.source()->textCursor().position(), 6);
    editor->setRich(true);
}

TEST(EditorRich, ATextFromElsewhereStartsTheComponentAfresh)
{
    auto editor = test::testEditor(address(u"https://a.test/notes.md"_qs), u"---\nx: 1\n---\n\nFirst.\n\n"_qs);
    // Built but not shown: the component is to start on the first show, so the text set in between
    // is the one it must open with, and "First." must not appear.
    EditorRich rich(*editor);
    // Nothing starts before the view is shown; then it starts with the text of that moment.
    EXPECT_FALSE(rich.component());
    editor->setText(u"---\nx: 1\n---\n\nRestored.\n\n"_qs);
    rich.show();
    ASSERT_TRUE(rich.component());
    EXPECT_EQ(rich.component()->markdown(), u"Restored."_qs);

    // A guarded pointer, because the old component is deleted during the test. A raw pointer would
    // dangle and could not tell that the deletion took place.
    const QPointer<MarkdownEditor> first = rich.component();
    // A drafted text, say: written into the session by someone else.
    editor->setText(u"---\nx: 1\n---\n\nDrafted **text**.\n\n"_qs);
    ASSERT_TRUE(rich.component());
    EXPECT_NE(rich.component(), first.data());
    EXPECT_EQ(rich.component()->markdown(), u"Drafted **text**."_qs);
    // The session behind the rich editor holds the whole page, front matter and closing newlines
    // included, while the component above has just the body.
    EXPECT_EQ(rich.richSession()->page(), editor->text());
    // The old component may outlive the call that replaced it, so its deletion is awaited on the
    // event loop.
    EXPECT_TRUE(test::waitUntil([&] { return first.isNull(); })) << "the old component goes";
}

TEST(EditorRich, IsConfiguredForThePageInTheWindowsTheme)
{
    const Theme& theme = Theme::standard();
    // The configuration comes from a static function, so the theme's colours and the feature set
    // can be checked without starting an editor.
    const MarkdownEditorConfiguration configuration = EditorRich::configuration(theme, address(u"https://a.test/d/p.md"_qs));
    EXPECT_EQ(configuration.enabledFeatures, MarkdownFeatureSets::standard());
    EXPECT_FALSE(configuration.showsSourceToggle) << "the window's toolbar switches the mode";
    EXPECT_TRUE(configuration.ownsScrolling);
    EXPECT_EQ(configuration.accessibilityLabel, u"Page"_qs);
    EXPECT_EQ(configuration.baseURL, address(u"https://a.test/d/p.md"_qs));
    // These callbacks are expected to be unset, as are the mention callbacks and the character
    // limit in the next line.
    EXPECT_FALSE(configuration.onImageButton || configuration.onAudioButton || configuration.onPasteMedia);
    EXPECT_FALSE(configuration.onMentionQuery || configuration.onMentionSearch || configuration.characterLimit);
    ASSERT_TRUE(configuration.appearance);
    const MarkdownEditorTypes::Appearance& look = *configuration.appearance;
    EXPECT_EQ(look.textColor, theme.resolved(theme.text));
    EXPECT_EQ(look.tint, theme.resolved(theme.link));
    EXPECT_EQ(look.background, theme.resolved(theme.pageBackground()));
    EXPECT_EQ(look.quoteBar, theme.resolved(theme.quoteBar().color));
    EXPECT_TRUE(look.glassToolbar);
    EXPECT_FALSE(look.blockCaret || look.onKeystroke);
    // Asserted rather than expected, because the two font makers are called right after and must
    // exist.
    ASSERT_TRUE(look.makeFont && look.makeHeadingFont && look.headingColor);
    EXPECT_EQ(look.makeFont(15), theme.font(std::nullopt, false, 15, QFont::Normal));
    EXPECT_EQ(look.makeHeadingFont(2, 25), theme.headingFont(2, 25));
}

TEST(EditorRich, TakesTheCodeBackgroundFromTheTheme)
{
    struct Case {
        const char16_t* sheet;
        QColor expected;
    };
    // Both values are written as the theme's text gives them and go through the parser, so the
    // test covers the way from sheet to editor. A clear background is a valid colour with zero
    // alpha, which differs from a colour that was not set.
    const Case cases[] = {
        {u"`Code`\n- background: #2a1a04\n", QColor(0x2a, 0x1a, 0x04)},
        // A theme that says code has no background gives a clear one.
        {u"`Code`\n- background: none\n", QColor(Qt::transparent)},
    };
    for (const Case& c : cases) {
        const Theme theme(u"t"_qs, parseThemeSheet(QStringView(c.sheet)));
        const auto configuration = EditorRich::configuration(theme, address(u"https://a.test/p.md"_qs));
        EXPECT_EQ(configuration.appearance->codeBackground, c.expected) << QString::fromUtf16(c.sheet).toStdString();
    }
}

TEST(EditorBanner, FollowsTheSessionLive)
{
    auto existing = test::testEditor(address(u"https://a.test/notes.md"_qs), u"Text\n"_qs);
    EditorBanner banner(*existing, EditorBanner::Details::full);
    EXPECT_EQ(banner.title()->text(), u"Editing"_qs);
    EXPECT_EQ(banner.address()->text(), u"https://a.test/notes.md"_qs);
    // Starts with source mode so that the loop includes a change of mode on a banner that already
    // exists. The inequality after it keeps the loop meaningful: equal hints would pass even if
    // the banner ignored the mode.
    for (const bool rich : {false, true}) {
        existing->setRich(rich);
        EXPECT_EQ(banner.shortcuts()->text(), EditorBanner::shortcutHint(rich));
    }
    EXPECT_NE(EditorBanner::shortcutHint(true), EditorBanner::shortcutHint(false));
    EXPECT_TRUE(banner.newPageChips().isEmpty());

    existing->setText(u"See [[First Idea]] and [[Second Idea]].\n"_qs);
    // Asserted since both entries are indexed next. The chips must show the session's own paths in
    // the session's order, not the words between the brackets.
    ASSERT_EQ(existing->newPages().size(), 2);
    EXPECT_EQ(banner.newPageChips(), (QStringList{existing->newPages()[0].path, existing->newPages()[1].path}));
    existing->setText(u"Nothing new.\n"_qs);
    EXPECT_TRUE(banner.newPageChips().isEmpty());

    // isHidden() is used because the banner itself is not shown here: isVisible() would be false
    // for its children whatever their state.
    EXPECT_TRUE(banner.draftError()->isHidden());
    existing->setDraftError(u"The model stopped."_qs);
    EXPECT_TRUE(banner.draftError()->text().contains(u"The model stopped."_qs));
    EXPECT_FALSE(banner.draftError()->isHidden());

    // The final true marks the session as one for a page that does not exist yet, which changes
    // the banner's title.
    auto fresh = test::testEditor(address(u"https://a.test/new.md"_qs), {}, std::nullopt, true);
    EditorBanner newBanner(*fresh, EditorBanner::Details::full);
    EXPECT_EQ(newBanner.title()->text(), u"New page"_qs);
}

TEST(EditorBanner, OffersDraftingOnlyWhenItCanAndNotWhileDrafting)
{
    auto editor = test::testEditor(address(u"https://a.test/idea.md"_qs), {}, std::nullopt, true);
    bool available = false;
    int drafts = 0;
    EditorBanner banner(*editor, EditorBanner::Details::full, {[&] { return available; }, [&] { ++drafts; }});
    EXPECT_TRUE(banner.draftButton()->isHidden());
    // The banner cannot see this variable change; it has to call the callback again. The flag is
    // therefore set before the session's change on the next line, which makes the banner look
    // again.
    available = true;
    editor->setDraftContext(DraftContext{u"Idea"_qs, u"Notes"_qs, u"An idea"_qs});
    EXPECT_FALSE(banner.draftButton()->isHidden());
    banner.draftButton()->click();
    EXPECT_EQ(drafts, 1);
    // While a draft is being made the button stays in place but cannot be pressed, so a second
    // draft cannot be started from it.
    editor->setDrafting(true);
    EXPECT_FALSE(banner.draftButton()->isEnabled());
    editor->setDrafting(false);
    EXPECT_TRUE(banner.draftButton()->isEnabled());

    // The same session, by now with a draft context, but no drafting callbacks: the button must
    // stay hidden, since there would be nothing to run.
    EditorBanner without(*editor, EditorBanner::Details::full);
    EXPECT_TRUE(without.draftButton()->isHidden());
}

}  // namespace
}  // namespace verrin
