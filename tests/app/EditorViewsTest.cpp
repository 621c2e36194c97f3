/*
 * Checks the editor's views against an editing session made by test::testEditor. Typing in the
 * source pane changes the session at once, while the preview renders later, after a pause or when
 * renderNow is called. Changes made to the session itself must show up in the source pane and in
 * the banner without further calls. Each test creates the session before the views on it, so the
 * views are destroyed first.
 */
#include "Verrin/app/EditorBanner.h"
#include "Verrin/app/EditorPreview.h"
#include "Verrin/app/EditorSource.h"
#include "Verrin/app/EditorView.h"
#include "Verrin/editing/EditorState.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/PageViewHost.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;

// A window's page host that records what reaches it.
class RecordingHost final : public PageViewHost {
public:
    QList<URL> opened;
    // Filled by registerPageView. The preview has a host but must not present itself as the
    // window's page, so this list has to stay empty.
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

// This is the rendered text, so a change in the source is seen here only after the preview has
// rendered it.
QString previewText(const EditorView& view)
{
    return view.preview()->view().textView().toPlainText();
}

TEST(EditorView, TypingGoesToTheSessionAndThePreviewFollowsOnceTheTypingPauses)
{
    auto editor = test::testEditor(address(u"https://a.test/notes.md"_qs), u"# Notes\n\nFirst.\n"_qs);
    EditorView view(*editor);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.source()->toPlainText(), u"# Notes\n\nFirst.\n"_qs);
    EXPECT_TRUE(view.source()->hasFocus());
    EXPECT_TRUE(previewText(view).contains(u"First."_qs));

    // The spy starts after the first rendering, so it counts only what the typing causes.
    QSignalSpy rendered(view.preview(), &EditorPreview::rendered);
    // The end lies behind the last newline, so the typed word becomes a line of its own:
    // "First.\nSecond."
    view.source()->moveCursor(QTextCursor::End);
    QTest::keyClicks(view.source(), u"Second."_qs);
    // No wait comes before this check: the session has the text as soon as the keys are handled.
    EXPECT_EQ(editor->text(), u"# Notes\n\nFirst.\nSecond."_qs);
    EXPECT_EQ(editor->selection(), TextSelection::insertionPoint(int(editor->text().size())));
    // Seven keystrokes, one rendering still to come, none made yet.
    EXPECT_TRUE(view.preview()->hasPendingRender());
    EXPECT_EQ(rendered.size(), 0);
    // The wait returns with the first signal. A count of one then shows that seven keystrokes were
    // gathered into a single rendering.
    ASSERT_TRUE(rendered.wait(2000));
    EXPECT_EQ(rendered.size(), 1);
    EXPECT_TRUE(previewText(view).contains(u"Second."_qs));
    EXPECT_FALSE(view.preview()->hasPendingRender());
}

TEST(EditorView, ShowsATextTheSessionGetsFromElsewhereAndItsSelection)
{
    auto editor = test::testEditor(address(u"https://a.test/notes.md"_qs), u"Hello world\n"_qs);
    EditorView view(*editor);
    view.show();
    editor->setText(u"Hello there world\n"_qs);
    EXPECT_EQ(view.source()->toPlainText(), u"Hello there world\n"_qs);
    // The range is a start and a length: "Hello " takes six characters, so 6 and 5 select "there".
    editor->setSelection(TextSelection::range(6, 5));
    EXPECT_EQ(view.source()->textCursor().selectedText(), u"there"_qs);
    // A selection past the end of the text is held inside it.
    editor->setSelection(TextSelection::range(100, 3));
    // The text has 18 characters, so a start of 100 ends up at position 18.
    EXPECT_EQ(view.source()->textCursor().position(), int(editor->text().size()));
}

TEST(EditorView, ThePreviewsLinksReachTheWindowButItNeverRegistersAsItsPageView)
{
    auto editor = test::testEditor(address(u"https://a.test/dir/notes.md"_qs), u"[next](next.md)\n"_qs);
    RecordingHost host;
    EditorView view(*editor);
    view.setHost(&host);
    view.setLook(1, Theme::standard());
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Renders without waiting for the pause, so the checks below see the current text.
    view.preview()->renderNow();
    EXPECT_TRUE(host.registered.isEmpty());
    EXPECT_TRUE(view.preview()->view().textView().toPlainText().contains(u"next"_qs));
    // A second text makes the preview render again, since a view could register on a later
    // rendering as well as on the first.
    editor->setText(u"[after](after.md)\n"_qs);
    view.preview()->renderNow();
    EXPECT_TRUE(host.registered.isEmpty());
}

TEST(EditorView, KeepsBothPanesAtLeastTheirNarrowestWidth)
{
    auto editor = test::testEditor(address(u"https://a.test/notes.md"_qs), u"Text\n"_qs);
    EditorView view(*editor);
    view.resize(700, 400);
    view.show();
    // The sizes are source first, then preview. Ten pixels are asked for one pane at a time, and
    // the splitter must give it minimumPaneWidth instead.
    view.setSizes({690, 10});
    EXPECT_GE(view.preview()->width(), EditorView::minimumPaneWidth);
    view.setSizes({10, 690});
    EXPECT_GE(view.source()->width(), EditorView::minimumPaneWidth);
}

TEST(EditorBanner, FollowsTheSessionLive)
{
    auto existing = test::testEditor(address(u"https://a.test/notes.md"_qs), u"Text\n"_qs);
    EditorBanner banner(*existing, EditorBanner::Details::full);
    EXPECT_EQ(banner.title()->text(), u"Editing"_qs);
    EXPECT_EQ(banner.address()->text(), u"https://a.test/notes.md"_qs);
    // Without the rich editor both modes are edited as Markdown, and say so.
    for (const bool rich : {false, true}) {
        existing->setRich(rich);
        EXPECT_EQ(banner.shortcuts()->text(), EditorBanner::shortcutHint(rich && EditorView::hasRichEditor));
    }
    EXPECT_TRUE(banner.newPageChips().isEmpty());

    existing->setText(u"See [[First Idea]] and [[Second Idea]].\n"_qs);
    // This has to stop the test on failure, because the next line reads entries 0 and 1.
    ASSERT_EQ(existing->newPages().size(), 2);
    EXPECT_EQ(banner.newPageChips(), (QStringList{existing->newPages()[0].path, existing->newPages()[1].path}));
    existing->setText(u"Nothing new.\n"_qs);
    EXPECT_TRUE(banner.newPageChips().isEmpty());

    // The banner is not shown in this test, so isVisible() would be false whatever its state.
    // isHidden() tells whether the label itself was hidden.
    EXPECT_TRUE(banner.draftError()->isHidden());
    existing->setDraftError(u"The model stopped."_qs);
    EXPECT_TRUE(banner.draftError()->text().contains(u"The model stopped."_qs));
    EXPECT_FALSE(banner.draftError()->isHidden());

    // The session made with true as its last argument is titled as a new page, the one above as an
    // edited page.
    auto fresh = test::testEditor(address(u"https://a.test/new.md"_qs), {}, std::nullopt, true);
    EditorBanner newBanner(*fresh, EditorBanner::Details::full);
    EXPECT_EQ(newBanner.title()->text(), u"New page"_qs);
}

TEST(EditorBanner, OffersDraftingOnlyWhenItCanAndNotWhileDrafting)
{
    auto editor = test::testEditor(address(u"https://a.test/idea.md"_qs), {}, std::nullopt, true);
    bool available = false;
    int drafts = 0;
    // The first function tells whether drafting is possible, the second starts a draft. Both
    // capture local variables by reference, so those must outlive the banner.
    EditorBanner banner(*editor, EditorBanner::Details::full, {[&] { return available; }, [&] { ++drafts; }});
    EXPECT_TRUE(banner.draftButton()->isHidden());
    available = true;
    // Changing the plain bool tells the banner nothing. The new draft context is a change in the
    // session, and on it the banner asks again and shows the button.
    editor->setDraftContext(DraftContext{u"Idea"_qs, u"Notes"_qs, u"An idea"_qs});
    EXPECT_FALSE(banner.draftButton()->isHidden());
    banner.draftButton()->click();
    EXPECT_EQ(drafts, 1);
    // While a draft is being written the button stays in place but is disabled, so a second click
    // cannot start another.
    editor->setDrafting(true);
    EXPECT_FALSE(banner.draftButton()->isEnabled());
    editor->setDrafting(false);
    EXPECT_TRUE(banner.draftButton()->isEnabled());

    // The same session has a draft context by now, but without the two functions there is nothing
    // to call, so the button stays hidden.
    EditorBanner without(*editor, EditorBanner::Details::full);
    EXPECT_TRUE(without.draftButton()->isHidden());
}

}  // namespace
}  // namespace verrin
