/*
 * Drives page editing through a real browser window: keys, toolbar buttons, menus and dialogs go
 * in, and the session's text, the widgets and the requests that reached the rig's site are
 * checked. The path is the same in most tests: open a page, start editing with Ctrl+E, change the
 * text in the Markdown or the rich editor, then publish with Ctrl+S or leave with Escape. The
 * model's editor exists only while a page is being edited, so its disappearance marks the end of a
 * publish or a cancel. Widgets that catch up later are waited for, while the session's text is
 * checked right after the keys.
 */
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/app/editor/EditorBanner.h"
#include "Verrin/app/editor/EditorPreview.h"
#include "Verrin/app/editor/EditorRich.h"
#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/editor/EditorView.h"
#include "Verrin/app/editor/LinkAddressSheet.h"
#include "Verrin/app/window/StatusBar.h"
#include "Verrin/app/commands/BrowserModelTarget.h"
#include "Verrin/app/commands/CommandRouter.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/toolbar/ToolbarItems.h"
#include "Verrin/app/window/WindowDialogs.h"
#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/LinkMark.h"
#include "Verrin/browser/StoredEditing.h"
#include "Verrin/editing/DraftStore.h"
#include "Verrin/editing/EditorState.h"
#include "Verrin/editing/FileVersions.h"
#include "Verrin/editing/UndoneStore.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"

#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/MarkdownEditor.h"
#include "QuilletEditor/surface/RichTextView.h"

#include "tests/app/editor/EditingRig.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextBlock>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::EditingRig;
using test::OpensIn;
using test::WindowClock;
using test::pageText;
using test::richTextShowing;
using test::toolbarEnabled;
using test::typeAtEnd;

// The whole round trip: the editor opens with the site's text, the preview follows the typing, and
// publishing closes the editor and shows the new page.
TEST(EditingInAWindow, EditTypePublishAndSeeThePublishedPage)
{
    EditingRig rig(OpensIn::source, WindowClock::manual);
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    BrowserWindow& window = *tab->browserWindow();

    // The key goes to the window, not to a page widget, so this also covers the shortcut's
    // routing.
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(tab->model().editor());
    ASSERT_TRUE(tab->editorView());
    ASSERT_TRUE(tab->editorBanner());
    EXPECT_EQ(tab->editorBanner()->title()->text(), u"Editing"_qs);
    EditorSource& source = *tab->editorView()->source();
    // Typing must be possible at once, without a click into the editor.
    EXPECT_TRUE(source.hasFocus());
    EXPECT_EQ(source.toPlainText(), QString::fromUtf8(rig.site.text));

    typeAtEnd(source, u"A line typed here."_qs);
    // The session has the text as soon as the keys are handled; the preview below is allowed to
    // lag and is waited for.
    EXPECT_TRUE(tab->model().editor()->text().endsWith(u"A line typed here."_qs));
    ASSERT_TRUE(test::waitUntil([&] {
        return tab->editorView()->preview()->view().textView().toPlainText().contains(u"A line typed here."_qs);
    }));

    // A look at the editor and its preview.
    const QImage grab = window.grab().toImage();
    EXPECT_TRUE(grab.save(rig.browser.folder.file(u"editor.png"_qs)));

    QTest::keyClick(&source, Qt::Key_S, Qt::ControlModifier);
    // Publishing is asynchronous; the editor goes away once the site has accepted the text.
    ASSERT_TRUE(test::waitUntil([&] { return !tab->model().editor(); }));
    ASSERT_EQ(rig.site.puts.size(), 1);
    // The page ended in a line break, so the typed words form a line of their own, and no final
    // line break is added after them.
    EXPECT_EQ(rig.site.puts[0], "# Field Notes\n\nThe first line.\nA line typed here.");
    EXPECT_FALSE(tab->editorView());
    EXPECT_FALSE(tab->editorBanner());
    ASSERT_TRUE(test::waitUntil([&] { return pageText(*tab).contains(u"A line typed here."_qs); }));
    // The site's version rises with each accepted publish, so this ETag shows that the page was
    // loaded again after the PUT.
    EXPECT_EQ(tab->model().page()->etag, u"\"v2\""_qs);
}

// A page of CR LF lines and no-break spaces, one key typed in the Markdown
// editor: the page published is the page's bytes with that key; a line
// break typed and undone leaves no trace, and the session's selection
// counts in the page's text.
TEST(EditingInAWindow, MarkdownModeKeepsEveryByteButTheKeyTyped)
{
    EditingRig rig(OpensIn::source, WindowClock::manual);
    // The \xA0 escape ends before the l because l is not a hex digit. A word starting with a to f
    // in its place would be read as part of the escape.
    rig.site.text = "# Field Notes\r\n\r\nThe first\xC2\xA0line.\r\n";
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(tab->editorView() && tab->editorView()->source());
    EditorSource& source = *tab->editorView()->source();
    // The widget's text differs from the page: each CR LF is one line break, and Qt's plain text
    // gives a no-break space as an ordinary one. Publishing this string would therefore change
    // bytes nobody touched.
    EXPECT_EQ(source.toPlainText(), u"# Field Notes\n\nThe first line.\n"_qs);

    QTextCursor word = source.textCursor();
    word.setPosition(int(source.toPlainText().indexOf(u"line"_qs)));
    word.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    source.setTextCursor(word);
    ASSERT_TRUE(tab->model().editor()->selection());
    // The two texts count differently. "line" starts at 25 in the widget but at 27 in the page,
    // whose first two line breaks take two characters each. An untranslated range would cut out
    // the wrong four characters.
    const TextRange selected = tab->model().editor()->selection()->ranges.front();
    EXPECT_EQ(tab->model().editor()->text().mid(selected.start, selected.length), u"line"_qs);

    typeAtEnd(source, u"x"_qs);
    // The expected page text: every original character, with one x after the last line break.
    const QString typed = u"# Field Notes\r\n\r\nThe first\u00A0line.\r\nx"_qs;
    EXPECT_EQ(tab->model().editor()->text(), typed);
    // A line break takes the page's CR LF, and Ctrl+Z takes it back.
    QTest::keyClick(&source, Qt::Key_Return);
    EXPECT_EQ(tab->model().editor()->text(), typed + u"\r\n"_qs);
    QTest::keyClick(&source, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tab->model().editor()->text(), typed);
    // Shift+Return breaks the line as Return does, not with a line separator.
    QTest::keyClick(&source, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(tab->model().editor()->text(), typed + u"\r\n"_qs);
    QTest::keyClick(&source, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tab->model().editor()->text(), typed);
    // Checked before the shortcut, so that a publish that is not on offer fails here and not as an
    // unexplained wait for the editor to close.
    ASSERT_TRUE(toolbarEnabled(*tab, ToolbarItem::publish));
    QTest::keyClick(&source, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return !tab->model().editor(); }));
    ASSERT_EQ(rig.site.puts.size(), 1);
    // Compared as UTF-8 bytes, so a no-break space turned into a plain one or a lost CR would
    // show.
    EXPECT_EQ(rig.site.puts[0].toStdString(), "# Field Notes\r\n\r\nThe first\xC2\xA0line.\r\nx");
}

// Goes through the ways out of an editor: without changes it closes at once; with changes a
// question comes up, where Cancel returns to the text and Don't Publish drops it.
TEST(EditingInAWindow, CancelWithUnpublishedTextAsksFirst)
{
    EditingRig rig;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    BrowserWindow& window = *tab->browserWindow();
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(tab->editorView());
    EditorSource& source = *tab->editorView()->source();

    // Nothing typed: Escape just closes the editor.
    ASSERT_TRUE(toolbarEnabled(*tab, ToolbarItem::cancelEdit));
    QTest::keyClick(&source, Qt::Key_Escape);
    EXPECT_FALSE(tab->model().editor());
    EXPECT_FALSE(tab->dialogs()->leaveQuestion());

    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(tab->editorView());
    // The source view is fetched anew, because the reference taken above belongs to the editor
    // that was just closed.
    typeAtEnd(*tab->editorView()->source(), u"Unsaved."_qs);
    ASSERT_TRUE(toolbarEnabled(*tab, ToolbarItem::publish));
    QTest::keyClick(tab->editorView()->source(), Qt::Key_Escape);
    ASSERT_TRUE(tab->dialogs()->leaveQuestion());
    QMessageBox& question = *tab->dialogs()->leaveQuestion();
    // Window-modal, so the question blocks its own window and leaves others usable.
    EXPECT_EQ(question.windowModality(), Qt::WindowModal);
    EXPECT_EQ(question.windowTitle(), u"Publish your changes to \u201CField Notes\u201D?"_qs);
    // Cancel keeps the editor and the text.
    question.button(QMessageBox::Cancel)->click();
    EXPECT_TRUE(tab->model().editor());
    // Cancel has to clear the pending leave as well as close the box; the second Escape below must
    // raise a fresh question.
    EXPECT_FALSE(tab->model().pendingLeave());
    EXPECT_TRUE(tab->model().editor()->text().endsWith(u"Unsaved."_qs));

    QTest::keyClick(tab->editorView()->source(), Qt::Key_Escape);
    ASSERT_TRUE(tab->dialogs()->leaveQuestion());
    // This button is found by its label, while Cancel above is reached as a standard button.
    for (QAbstractButton* button : tab->dialogs()->leaveQuestion()->buttons())
        if (button->text() == u"Don't Publish"_qs)
            button->click();
    EXPECT_FALSE(tab->model().editor());
    // Neither way out may have sent anything to the site.
    EXPECT_TRUE(rig.site.puts.isEmpty());
}

TEST(EditingInAWindow, AConflictShowsItsMessageAndKeepsTheEditor)
{
    EditingRig rig;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(tab->editorView());
    typeAtEnd(*tab->editorView()->source(), u"Mine."_qs);
    // Someone else published meanwhile.
    rig.site.text = "# Field Notes\n\nTheirs.\n";
    // Raising the version makes the ETag the tab loaded out of date, which is what the publish
    // runs into.
    ++rig.site.version;

    ASSERT_TRUE(toolbarEnabled(*tab, ToolbarItem::publish));
    QTest::keyClick(tab->editorView()->source(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return tab->model().alert().has_value(); }));
    // The site records the attempt even though it ends in a conflict; there is one PUT and no
    // retry.
    EXPECT_EQ(rig.site.puts.size(), 1);
    EXPECT_TRUE(tab->model().alert()->contains(u"changed by someone else"_qs));
    const QList<QMessageBox*> boxes = tab->findChildren<QMessageBox*>();
    // The alert has to be on screen too, so a visible message box in the tab must carry the
    // model's exact text.
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](QMessageBox* box) {
        return box->isVisible() && box->text() == *tab->model().alert();
    }));
    ASSERT_TRUE(tab->model().editor());
    EXPECT_TRUE(tab->editorView());
    // The typed line has to survive the refusal, since the editor is the place where the user
    // still has it.
    EXPECT_TRUE(tab->model().editor()->text().endsWith(u"Mine."_qs));
}

TEST(EditingInAWindow, TheLinkSheetPutsALinkAtTheEditorsSelection)
{
    EditingRig rig;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(tab->editorView());
    EditorSource& source = *tab->editorView()->source();
    const int start = int(source.toPlainText().indexOf(u"first"_qs));
    QTextCursor cursor = source.textCursor();
    cursor.setPosition(start);
    // The anchor stays at the start while the position moves on by the five letters of "first",
    // which selects the word.
    cursor.setPosition(start + 5, QTextCursor::KeepAnchor);
    source.setTextCursor(cursor);
    // The model learns of the selection after the widget does, and the command below depends on
    // it.
    ASSERT_TRUE(test::waitUntil([&] { return tab->model().hasWordsSelected(); }));

    // The Page menu's "Link to Address…", once the selection enables it.
    ASSERT_TRUE(test::waitUntil(
        [&] { return commandEnabled(Command::linkToAddress, rig.registry->commandRouter().context()); }));
    tab->commands()->perform(Command::linkToAddress);
    // The model holds the chosen words for as long as the sheet is up and drops them once the link
    // is made.
    ASSERT_EQ(tab->model().linkingWords(), u"first"_qs);
    ASSERT_TRUE(tab->dialogs()->linkSheet());
    LinkAddressSheet& sheet = *tab->dialogs()->linkSheet();
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    // An address with a scheme that runs script leaves the Link button disabled.
    sheet.field()->setText(u"javascript:alert(1)"_qs);
    EXPECT_FALSE(sheet.linkButton()->isEnabled());
    // A relative address is accepted and goes into the Markdown as typed, not resolved against the
    // page.
    sheet.field()->setText(u"birds.md"_qs);
    sheet.linkButton()->click();
    EXPECT_FALSE(tab->model().linkingWords());
    EXPECT_EQ(source.toPlainText(), u"# Field Notes\n\nThe [first](birds.md) line.\n"_qs);
    // The sheet only changes the text in the editor; publishing stays a separate step.
    EXPECT_TRUE(rig.site.puts.isEmpty());
}

// A page in the author's own wording: front matter, a Setext heading,
// starred list items, underscores for emphasis, a quote and a table.
constexpr const char* authoredPage = "---\ntitle: Field Notes\n---\n\n"
                                     "Field Notes\n===========\n\n"
                                     "* first item\n* second item\n\n"
                                     "> A quoted __remark__.\n\n"
                                     "The first line.\n\n"
                                     "| bird | seen |\n|:-----|-----:|\n| wren | 3 |\n\n"
                                     "Closing _words_ here.\n";

// Selects the first place where the words occur in the text as shown. A failed assertion here ends
// only this helper, so the caller goes on with its old selection.
void select(QTextEdit& text, const QString& words)
{
    const int at = int(text.toPlainText().indexOf(words));
    ASSERT_GE(at, 0);
    QTextCursor cursor = text.textCursor();
    cursor.setPosition(at);
    cursor.setPosition(at + int(words.size()), QTextCursor::KeepAnchor);
    text.setTextCursor(cursor);
}

// An edit in the rich editor must rewrite only what was edited. The page is full of spellings that
// a Markdown writer would tend to normalize, so a full rewrite would show up in the comparison.
TEST(EditingInAWindow, RichByDefaultTypeBoldAndPublishKeepingTheAuthorsWording)
{
    EditingRig rig(OpensIn::richByDefault, WindowClock::manual);
    rig.site.text = authoredPage;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    BrowserWindow& window = *tab->browserWindow();

    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(tab->editorView());
    EXPECT_FALSE(tab->editorView()->source()) << "pages open in the rich editor by default";
    DecoratingTextView* text = richTextShowing(*tab, u"The first line."_qs);
    ASSERT_TRUE(text);
    // The rich editor may take the focus a little after its text shows, so this is waited for.
    EXPECT_TRUE(test::waitUntil([&] { return text->hasFocus(); }));
    EXPECT_FALSE(text->toPlainText().contains(u"title:"_qs)) << "the front matter stays out of the editor";

    // A look at the rich editor with its list, quote and table.
    const QImage grab = window.grab().toImage();
    EXPECT_TRUE(grab.save(rig.browser.folder.file(u"rich-editor.png"_qs)));

    select(*text, u"first line"_qs);
    QTextCursor cursor = text->textCursor();
    // Setting the position without keeping the anchor drops the selection. The cursor lands
    // between "line" and the period, so the typing adds to the words instead of replacing them.
    cursor.setPosition(cursor.selectionEnd());
    text->setTextCursor(cursor);
    QTest::keyClicks(text, u" and more"_qs);
    select(*text, u"more"_qs);
    QTest::keyClick(text, Qt::Key_B, Qt::ControlModifier);
    // The expected text is the author's page with one sentence exchanged. The bold word gets two
    // asterisks although the page's own strong text uses underscores, which must stay as they are.
    const QString expected = QString::fromUtf8(authoredPage).replace(u"The first line."_qs, u"The first line and **more**."_qs);
    EXPECT_EQ(tab->model().editor()->text(), expected);

    ASSERT_TRUE(toolbarEnabled(*tab, ToolbarItem::publish));
    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return !tab->model().editor(); }));
    ASSERT_EQ(rig.site.puts.size(), 1);
    // Byte for byte, outside the edited paragraph too.
    EXPECT_EQ(QString::fromUtf8(rig.site.puts[0]), expected);
    // The page shows the words without their asterisks, so the bold was published as Markdown and
    // not as literal characters.
    ASSERT_TRUE(test::waitUntil([&] { return pageText(*tab).contains(u"The first line and more."_qs); }));
}

// Goes from rich to Markdown and back with an edit in each, to show that both editors work on the
// same text.
TEST(EditingInAWindow, TheToolbarSwitchesBetweenRichAndMarkdownKeepingTheText)
{
    EditingRig rig(OpensIn::richByDefault);
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    DecoratingTextView* text = richTextShowing(*tab, u"The first line."_qs);
    ASSERT_TRUE(text);
    // The end of the rich text is the end of the last paragraph, so the words land before the
    // page's final line break: "The first line. Rich." and then the break.
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, u" Rich."_qs);

    const QList<QToolButton*> buttons = tab->toolbar()->findChildren<QToolButton*>();
    // Gives null for a missing title, which the assertion below relies on to fail before anything
    // is dereferenced.
    const auto button = [&](const QString& title) {
        const auto found = std::find_if(buttons.begin(), buttons.end(), [&](QToolButton* b) { return b->text() == title; });
        return found == buttons.end() ? nullptr : *found;
    };
    ASSERT_TRUE(button(u"Markdown"_qs) && button(u"Rich"_qs));
    // The switch is live while a page is edited.
    ASSERT_TRUE(test::waitUntil([&] { return button(u"Markdown"_qs)->isEnabled(); }));
    EXPECT_TRUE(button(u"Rich"_qs)->isChecked());
    button(u"Markdown"_qs)->click();
    ASSERT_TRUE(tab->editorView()->source());
    EXPECT_EQ(tab->editorView()->source()->toPlainText(), u"# Field Notes\n\nThe first line. Rich.\n"_qs);
    // The click also stores the choice in the settings, where EditorState::richSetting turns
    // false.
    EXPECT_FALSE(rig.browser.settings->value(QString(EditorState::richSetting)).toBool()) << "remembered";
    // In the Markdown source the end lies after the final line break, so this text starts a new
    // line, unlike the words typed in the rich editor.
    typeAtEnd(*tab->editorView()->source(), u"Plain."_qs);

    // The toolbar's checked state follows the switch with a delay.
    EXPECT_TRUE(test::waitUntil([&] { return button(u"Markdown"_qs)->isChecked(); }));
    button(u"Rich"_qs)->click();
    // Asked for again after the switch, so the pointer from before it is not used.
    text = richTextShowing(*tab, u"Plain."_qs);
    ASSERT_TRUE(text);
    EXPECT_EQ(tab->model().editor()->text(), u"# Field Notes\n\nThe first line. Rich.\nPlain."_qs);
    EXPECT_TRUE(test::waitUntil([&] { return text->hasFocus(); }));
}

// Text left unpublished earlier must win over the site's text when editing starts, in the rich
// editor as well as in the session.
TEST(EditingInAWindow, ADraftRestoredWhenEditingStartsShowsInTheRichEditor)
{
    EditingRig rig(OpensIn::richByDefault, WindowClock::manual);
    // A session of its own, outside any tab, serves only to put a draft for this address into the
    // store. That has to happen before the tab starts editing.
    EditorState unpublished(test::address(u"http://a.test/notes.md"_qs), QString::fromUtf8(rig.site.text), std::nullopt,
        false, *rig.browser.settings);
    unpublished.setText(u"# Field Notes\n\nThe first line, drafted further.\n"_qs);
    rig.drafts.noteDraft(unpublished);
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(richTextShowing(*tab, u"The first line, drafted further."_qs));
    EXPECT_EQ(tab->model().editor()->text(), u"# Field Notes\n\nThe first line, drafted further.\n"_qs);
}

// The viewport point over the character at `position` of a page's text.
QPoint pointAt(LinkTextView& text, int position)
{
    // Layouts count positions from the start of their block, so the block's own position is
    // subtracted in the steps below.
    const QTextBlock block = text.document()->findBlock(position);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    // Two pixels to the right and half a line down, so that the point falls on the character and
    // not on the edge between two.
    const QPointF inLine = block.layout()->position()
        + QPointF(line.cursorToX(position - block.position()) + 2, line.y() + line.height() / 2);
    // The layout's coordinates are the document's; taking off the visible part's corner accounts
    // for scrolling.
    return (inLine - text.visibleRect().topLeft()).toPoint();
}

// Links two words and removes one link again, each from a different place in the window. Every
// step publishes directly, so the site's text and the page's ETag are checked after each.
TEST(EditingInAWindow, WordsAreLinkedToTheMarkFromThePagesMenuAndTheStatusBarAndUnlinkedFromTheMenuBar)
{
    // The mark is shared by the whole process, so one left by another test would change what is
    // offered here. It is cleared again at the end for the same reason.
    LinkMark::shared().setTarget(std::nullopt);
    // On the rig's clock, so that the published notice's timer does not outlive the test.
    EditingRig rig(OpensIn::source, WindowClock::manual);
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    BrowserModel& model = tab->model();
    CommandRouter& router = rig.registry->commandRouter();
    LinkTextView& text = tab->pageView()->textView();
    // Waits until the page with this ETag is the one shown, which means the publish and the reload
    // after it are done. The next selection must be made in the new page.
    const auto shownAs = [&](const char* etag) { return test::waitUntil([&] { return model.page()->etag == QString::fromLatin1(etag); }); };

    // The start page is marked; then the notes are shown again.
    model.open(test::address(u"http://home.test/start.md"_qs), std::nullopt, BrowserModel::Arrival::link);
    ASSERT_TRUE(test::waitForLoad(model));
    router.perform(Command::markPage);
    ASSERT_TRUE(LinkMark::shared().target());
    EXPECT_EQ(LinkMark::shared().target()->title, u"Start"_qs);
    model.goBack(1);
    ASSERT_TRUE(test::waitForLoad(model));
    // Permission to edit is settled separately from the load. Waiting for it here means the
    // disabled command below can only be due to the missing selection.
    ASSERT_TRUE(test::waitUntil([&] { return model.access().kind == BrowserModel::EditAccess::Kind::granted; }));
    EXPECT_FALSE(commandEnabled(Command::linkToMarked, router.context())) << "no words are selected";

    // The page's menu links the selected words.
    select(text, u"first"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return commandEnabled(Command::linkToMarked, router.context()); }));
    EXPECT_EQ(commandTitle(Command::linkToMarked, router.context()), u"Link to \u201CStart\u201D"_qs);
    // The menu is asked for at a point one character into "first", inside the selected words.
    const std::unique_ptr<QMenu> menu = text.pageMenu(pointAt(text, int(text.toPlainText().indexOf(u"first"_qs)) + 1));
    QAction* linkHere = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().section(u'\t', 0, 0) == u"Link to \u201CStart\u201D"_qs)
            linkHere = action;
    ASSERT_TRUE(linkHere);
    ASSERT_TRUE(linkHere->isEnabled());
    linkHere->trigger();
    ASSERT_TRUE(shownAs("\"v2\""));
    EXPECT_EQ(rig.site.text, "# Field Notes\n\nThe [first](http://home.test/start.md) line.\n");
    // The link is published without an editor ever opening, and the notice is what tells the user.
    EXPECT_FALSE(model.editor());
    EXPECT_FALSE(model.alert());
    EXPECT_TRUE(model.showsPublishedNotice());

    // The status bar's mark links the next words.
    select(text, u"line"_qs);
    QToolButton* chip = nullptr;
    // The button appears in the status bar only after the selection is noticed, so each round
    // searches again and keeps the one that is visible.
    ASSERT_TRUE(test::waitUntil([&] {
        for (QToolButton* button : tab->statusBar()->findChildren<QToolButton*>())
            if (button->isVisible() && button->text() == u"Link Here to \u201CStart\u201D"_qs)
                chip = button;
        return chip != nullptr;
    }));
    chip->click();
    ASSERT_TRUE(shownAs("\"v3\""));
    // The new link goes in beside the first one: the space between them and the period after them
    // stay as they were.
    EXPECT_EQ(rig.site.text, "# Field Notes\n\nThe [first](http://home.test/start.md) [line](http://home.test/start.md).\n");

    // The menu bar's Remove Link makes the selected link plain words again.
    select(text, u"first"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return commandEnabled(Command::removeLink, router.context()); }));
    router.perform(Command::removeLink);
    ASSERT_TRUE(shownAs("\"v4\""));
    // Only the selected link becomes plain words; the one next to it is untouched.
    EXPECT_EQ(rig.site.text, "# Field Notes\n\nThe first [line](http://home.test/start.md).\n");
    // One PUT for each of the three actions; setting the mark sent none.
    EXPECT_EQ(rig.site.puts.size(), 3);
    LinkMark::shared().setTarget(std::nullopt);
}

}  // namespace
}  // namespace verrin
