// Publishing as a user meets it in a window on a loopback site that grants
// edit access: the notice after a publication, undoing and redoing it from
// the notice, the menus and the keys, the user's own version when a redo
// cannot be done or the site refused it as a conflict, the versions of a
// local file, and the window's edited mark.

#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/app/editor/EditorSource.h"
#include "Verrin/app/editor/EditorView.h"
#include "Verrin/app/editor/SourceWindowTextView.h"
#include "Verrin/app/editor/SourceWindow.h"
#include "Verrin/app/editor/VersionsSheet.h"
#include "Verrin/app/window/NoticeOverlay.h"
#include "Verrin/app/window/PublishedNotice.h"
#include "Verrin/app/window/WindowDialogs.h"

#include "tests/app/editor/EditingRig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWindow>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::EditingRig;
using test::pageText;
using test::SourceWindowsClosed;
using test::sourceWindows;
using test::WindowClock;

const QString typed = u"A line typed here."_qs;
const QByteArray original = "# Field Notes\n\nThe first line.\n";
const QByteArray published = "# Field Notes\n\nThe first line.\nA line typed here.";

QAction* menuAction(BrowserTab& tab, Command command)
{
    return tab.browserWindow()->menuBar()->findChild<MenuBarCommands*>()->action(command);
}

// The menu bar follows the window's state on the event loop's next turn.
bool menuShows(BrowserTab& tab, Command command, bool enabled, const QString& title = {})
{
    return test::waitUntil([&] {
        QAction* action = menuAction(tab, command);
        return action->isEnabled() == enabled && (title.isEmpty() || action->text().section(u'\t', 0, 0) == title);
    });
}

// Edits the page in the source editor, types at its end and publishes with Ctrl+S.
bool editAndPublish(BrowserTab& tab)
{
    QTest::keyClick(tab.browserWindow(), Qt::Key_E, Qt::ControlModifier);
    if (!tab.editorView() || !tab.editorView()->source())
        return false;
    test::typeAtEnd(*tab.editorView()->source(), typed);
    if (!test::toolbarEnabled(tab, ToolbarItem::publish))
        return false;
    QTest::keyClick(tab.editorView()->source(), Qt::Key_S, Qt::ControlModifier);
    return test::waitUntil([&] { return !tab.model().editor() && pageText(tab).contains(typed); });
}

// Answers the question whether to undo or redo with `answer`; false when it
// was not asked.
bool answerPublicationQuestion(BrowserTab& tab, const QString& title, const QString& answer)
{
    if (!test::waitUntil([&] { return tab.dialogs()->publicationQuestion() != nullptr; }))
        return false;
    QMessageBox& question = *tab.dialogs()->publicationQuestion();
    EXPECT_EQ(question.windowTitle(), title);
    for (QAbstractButton* button : question.buttons())
        if (button->text() == answer) {
            button->click();
            return true;
        }
    return false;
}

// The alert the window shows, once it is on screen.
QMessageBox* shownAlert(BrowserTab& tab)
{
    QMessageBox* alert = nullptr;
    test::waitUntil([&] {
        for (QMessageBox* box : tab.findChildren<QMessageBox*>())
            if (box->isVisible() && box->text() == tab.model().alert())
                alert = box;
        return alert != nullptr;
    });
    return alert;
}

// Takes note of the alert: the window has the keys again.
bool dismiss(QMessageBox* alert, BrowserWindow& window)
{
    if (!alert)
        return false;
    alert->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.activateWindow();
    return test::waitUntil([&] { return QApplication::activeWindow() == &window; });
}

// The pixels of the published notice's green "Published" and check mark
// that the window paints inside `place`.
int greenPixels(const QImage& shot, const QRect& place)
{
    int found = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x) {
            const QColor colour = shot.pixelColor(x, y);
            found += colour.green() > colour.red() + 60 && colour.green() > colour.blue() + 30;
        }
    return found;
}

bool showsPage(EditingRig& rig, BrowserTab& tab, const QByteArray& text)
{
    return test::waitUntil([&] {
        return rig.site.text == text && tab.model().phase().kind == BrowserModel::Phase::Kind::loaded
            && tab.model().page()->source == QString::fromUtf8(text);
    });
}

// Publishes an edit, undoes it from the Page menu, then someone else
// publishes another text: a redo from here finds the page changed.
bool publishUndoAndLetAnotherPublish(EditingRig& rig, BrowserTab& tab)
{
    if (!editAndPublish(tab))
        return false;
    menuAction(tab, Command::undoPublish)->trigger();
    if (!answerPublicationQuestion(tab, u"Undo Publish?"_qs, u"Restore the Previous Version"_qs)
        || !showsPage(rig, tab, original) || !rig.undone.undonePublication(test::address(u"http://a.test/notes.md"_qs)))
        return false;
    rig.site.text = "# Field Notes\n\nTheirs.\n";
    ++rig.site.version;
    return true;
}

TEST(PublishingInAWindow, UndoFromTheNoticeRedoFromThePageMenuAndUndoAgainFromTheEditMenu)
{
    // On the rig's clock: the notice stays until the test moves time on.
    EditingRig rig(test::OpensIn::source, WindowClock::manual);
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    BrowserWindow& window = *tab->browserWindow();
    NoticeOverlay& notices = *tab->noticeOverlay();
    EXPECT_FALSE(notices.isVisible());
    EXPECT_TRUE(menuShows(*tab, Command::undo, false, u"Undo"_qs));

    ASSERT_TRUE(editAndPublish(*tab));
    EXPECT_EQ(rig.site.text, published);
    // The notice, the Page menu and the Edit menu all offer the undo.
    ASSERT_TRUE(test::waitUntil([&] { return notices.publishedNotice()->isVisible(); }));
    EXPECT_TRUE(notices.isShowingNotice());
    const QList<QLabel*> labels = notices.publishedNotice()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* label) { return label->text() == u"Published"_qs; }));
    QToolButton& undo = *notices.publishedNotice()->undoButton();
    EXPECT_EQ(undo.text(), u"Undo…"_qs);
    EXPECT_EQ(undo.toolTip(), u"Put back the version from before your save (asks first)"_qs);
    // Come in from the bottom edge, it sits over the bottom of the page.
    EXPECT_TRUE(test::waitUntil([&] { return notices.parentWidget()->rect().contains(notices.geometry()); }));
    EXPECT_TRUE(menuShows(*tab, Command::undoPublish, true));
    EXPECT_TRUE(menuShows(*tab, Command::redoPublish, false));
    EXPECT_TRUE(menuShows(*tab, Command::undo, true, u"Undo Publish"_qs));

    // Undo… asks first; "Restore the Previous Version" puts the page back as it was on the site.
    undo.click();
    ASSERT_TRUE(answerPublicationQuestion(*tab, u"Undo Publish?"_qs, u"Restore the Previous Version"_qs));
    ASSERT_TRUE(showsPage(rig, *tab, original));
    EXPECT_FALSE(pageText(*tab).contains(typed));
    EXPECT_TRUE(test::waitUntil([&] { return !notices.isVisible(); }));
    EXPECT_TRUE(menuShows(*tab, Command::undoPublish, false));
    EXPECT_TRUE(menuShows(*tab, Command::redoPublish, true));
    EXPECT_TRUE(menuShows(*tab, Command::undo, false, u"Undo"_qs)) << "nothing to undo on this page any more";

    // Page › Redo Publish… publishes the user's version again.
    menuAction(*tab, Command::redoPublish)->trigger();
    ASSERT_TRUE(answerPublicationQuestion(*tab, u"Redo Publish?"_qs, u"Publish My Version Again"_qs));
    ASSERT_TRUE(showsPage(rig, *tab, published));
    EXPECT_TRUE(pageText(*tab).contains(typed));
    EXPECT_TRUE(rig.undone.entries().isEmpty());

    // Edit › Undo offers "Publish" again, and Ctrl+Z on the page asks the same question.
    ASSERT_TRUE(menuShows(*tab, Command::undo, true, u"Undo Publish"_qs));
    // The user comes back to the window, where the closed question had the keys.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &window; }));
    tab->pageView()->textView().setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&tab->pageView()->textView(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return tab->dialogs()->publicationQuestion() != nullptr; }));
    EXPECT_EQ(tab->dialogs()->publicationQuestion()->windowTitle(), u"Undo Publish?"_qs);
    tab->dialogs()->publicationQuestion()->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(rig.site.text, published) << "cancelled: nothing is written";
    EXPECT_FALSE(window.isWindowModified());
}

// The editor closes as the notice comes: the notice is painted over the
// page that takes the editor's place, and its button takes a click there.
TEST(PublishingInAWindow, ThePublishedNoticeIsPaintedOverThePageAndItsUndoTakesAClick)
{
    EditingRig rig(test::OpensIn::source, WindowClock::manual);
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    BrowserWindow& window = *tab->browserWindow();
    NoticeOverlay& notices = *tab->noticeOverlay();
    ASSERT_TRUE(editAndPublish(*tab));
    ASSERT_EQ(rig.site.text, published);
    auto* arrival = notices.findChild<QVariantAnimation*>();
    ASSERT_TRUE(test::waitUntil([&] {
        return notices.isShowingNotice() && arrival->state() == QAbstractAnimation::Stopped;
    }));

    const QRect place(notices.mapTo(&window, QPoint(0, 0)), notices.size());
    EXPECT_GT(greenPixels(window.grab().toImage(), place), 0) << "the page view is painted over the notice";
    QWidget* atCentre = window.childAt(place.center());
    EXPECT_TRUE(atCentre == &notices || notices.isAncestorOf(atCentre));

    QToolButton& undo = *notices.publishedNotice()->undoButton();
    const QPoint onUndo = undo.mapTo(&window, undo.rect().center());
    QWidget* clicked = window.childAt(onUndo);
    ASSERT_EQ(clicked, &undo);
    QTest::mouseClick(clicked, Qt::LeftButton, {}, clicked->mapFrom(&window, onUndo));
    ASSERT_TRUE(answerPublicationQuestion(*tab, u"Undo Publish?"_qs, u"Restore the Previous Version"_qs));
    ASSERT_TRUE(showsPage(rig, *tab, original));
    EXPECT_EQ(rig.site.text, original);
}

// Someone else publishes while the user edits: the write is refused, and
// the reload the alert advises shows their version with the user's text in
// a window of its own; publishing from there is the user's choice.
TEST(PublishingInAWindow, AfterAConflictTheReloadKeepsTheUsersTextBesideTheOtherVersion)
{
    const SourceWindowsClosed closed;
    EditingRig rig(test::OpensIn::source, WindowClock::manual);
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    BrowserWindow& window = *tab->browserWindow();
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(tab->editorView() && tab->editorView()->source());
    test::typeAtEnd(*tab->editorView()->source(), typed);
    const QByteArray theirs = "# Field Notes\n\nTheirs.\n";
    rig.site.text = theirs;
    ++rig.site.version;

    ASSERT_TRUE(test::toolbarEnabled(*tab, ToolbarItem::publish));
    QTest::keyClick(tab->editorView()->source(), Qt::Key_S, Qt::ControlModifier);
    QMessageBox* alert = shownAlert(*tab);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), u"The page was changed by someone else (or already exists). Reload before publishing."_qs);
    ASSERT_TRUE(dismiss(alert, window));
    EXPECT_EQ(rig.site.puts.size(), 1);
    EXPECT_EQ(rig.site.text, theirs);
    ASSERT_TRUE(tab->editorView());

    // A second Ctrl+S does not send the stale ETag again.
    QTest::keyClick(tab->editorView()->source(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(dismiss(shownAlert(*tab), window));
    EXPECT_EQ(rig.site.puts.size(), 1);

    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(showsPage(rig, *tab, theirs));
    EXPECT_FALSE(tab->dialogs()->leaveQuestion()) << "nothing of the user's is lost, so nothing is asked";
    EXPECT_FALSE(tab->editorView());
    ASSERT_TRUE(test::waitUntil([] { return sourceWindows().size() == 1; }));
    SourceWindow& kept = *sourceWindows()[0];
    EXPECT_TRUE(test::waitUntil([&] { return kept.isVisible(); }));
    EXPECT_EQ(kept.text()->toPlainText(), QString::fromUtf8(published));
    EXPECT_EQ(tab->noticeOverlay()->textNotice()->text(), u"Your unpublished changes are kept in a window of their own."_qs);
    EXPECT_EQ(rig.site.puts.size(), 1);
    EXPECT_EQ(rig.site.text, theirs);

    // Editing again starts from their version with its ETag: the user's
    // line added to it is published.
    window.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &window; }));
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(tab->editorView() && tab->editorView()->source());
    EXPECT_EQ(tab->editorView()->source()->toPlainText(), QString::fromUtf8(theirs));
    test::typeAtEnd(*tab->editorView()->source(), typed);
    ASSERT_TRUE(test::toolbarEnabled(*tab, ToolbarItem::publish));
    QTest::keyClick(tab->editorView()->source(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(showsPage(rig, *tab, theirs + typed.toUtf8()));
}

TEST(PublishingInAWindow, TheWindowShowsTheEditedMarkWhileTheEditorHoldsUnpublishedText)
{
    EditingRig rig(test::OpensIn::source, WindowClock::manual);
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    BrowserWindow& window = *tab->browserWindow();
    const auto titleBar = [&] { return window.windowHandle()->title(); };
    EXPECT_EQ(titleBar(), u"Field Notes"_qs);

    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(tab->editorView());
    EXPECT_FALSE(window.isWindowModified()) << "an editor with the text as loaded holds nothing unpublished";
    EditorSource& source = *tab->editorView()->source();
    test::typeAtEnd(source, u"x"_qs);
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_EQ(titleBar(), u"Field Notes*"_qs);
    QTest::keyClick(&source, Qt::Key_Backspace);
    EXPECT_FALSE(window.isWindowModified()) << "typed away again";
    EXPECT_EQ(titleBar(), u"Field Notes"_qs);

    test::typeAtEnd(source, typed);
    EXPECT_TRUE(window.isWindowModified());
    ASSERT_TRUE(test::toolbarEnabled(*tab, ToolbarItem::publish));
    QTest::keyClick(&source, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return !tab->model().editor(); }));
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(titleBar(), u"Field Notes"_qs);

    // The mark is the current tab's.
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(tab->editorView());
    test::typeAtEnd(*tab->editorView()->source(), u"More."_qs);
    EXPECT_TRUE(window.isWindowModified());
    rig.registry->openInNewTab(tab, test::address(u"http://home.test/start.md"_qs), false);
    ASSERT_EQ(window.count(), 2);
    window.setCurrentTab(window.tabAt(1));
    EXPECT_FALSE(window.isWindowModified());
    window.setCurrentTab(tab);
    EXPECT_TRUE(window.isWindowModified());

    // In the editor Ctrl+Z takes back typing; the publication's undo waits
    // until the editor has closed.
    EXPECT_TRUE(menuShows(*tab, Command::undo, false, u"Undo"_qs));
    EditorSource& again = *tab->editorView()->source();
    again.setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&again, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(again.toPlainText().endsWith(u"More."_qs));
    EXPECT_FALSE(tab->dialogs()->publicationQuestion());
}

TEST(PublishingInAWindow, ARedoThatCannotBeDoneShowsTheUsersVersionBeforeTheStoreLetsItGo)
{
    const SourceWindowsClosed closed;
    EditingRig rig(test::OpensIn::source, WindowClock::manual);
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    ASSERT_TRUE(publishUndoAndLetAnotherPublish(rig, *tab));
    const URL address = test::address(u"http://a.test/notes.md"_qs);
    bool keptWhenHandedOver = false;
    bool shownWhenHandedOver = true;
    QObject::connect(&tab->model(), &BrowserModel::keptVersionToShowChanged, tab, [&] {
        if (!tab->model().keptVersionToShow())
            return;
        keptWhenHandedOver = rig.undone.undonePublication(address).has_value();
        shownWhenHandedOver = tab->dialogs()->keptVersionWindow() && tab->dialogs()->keptVersionWindow()->wasShown();
    });
    const qsizetype puts = rig.site.puts.size();
    menuAction(*tab, Command::redoPublish)->trigger();
    ASSERT_TRUE(answerPublicationQuestion(*tab, u"Redo Publish?"_qs, u"Publish My Version Again"_qs));
    ASSERT_TRUE(test::waitUntil([&] { return tab->dialogs()->keptVersionWindow() != nullptr; }));
    EXPECT_EQ(rig.site.puts.size(), puts);
    EXPECT_EQ(tab->model().alert(), u"The page changed since. Nothing was replaced, so no one's work is lost."_qs);
    EXPECT_TRUE(keptWhenHandedOver) << "the store holds the version until its window was on screen";
    EXPECT_FALSE(shownWhenHandedOver);

    SourceWindow& kept = *tab->dialogs()->keptVersionWindow();
    ASSERT_TRUE(test::waitUntil([&] { return kept.wasShown(); }));
    EXPECT_TRUE(kept.isVisible());
    EXPECT_EQ(kept.windowTitle(), u"Source of \u201CField Notes\u201D"_qs);
    EXPECT_EQ(kept.text()->toPlainText(), QString::fromUtf8(published));
    EXPECT_TRUE(kept.text()->isReadOnly());
    EXPECT_FALSE(rig.undone.undonePublication(address)) << "seen, the version is let go of";
    EXPECT_FALSE(tab->model().keptVersionToShow());

    // The version's window outlives the browser window, once the user has
    // taken note of the alert there.
    const QPointer<SourceWindow> stays(&kept);
    const QPointer<BrowserWindow> window(tab->browserWindow());
    QMessageBox* alert = nullptr;
    for (QMessageBox* box : tab->findChildren<QMessageBox*>())
        if (box->isVisible())
            alert = box;
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), *tab->model().alert());
    alert->button(QMessageBox::Ok)->click();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(stays && stays->isVisible());
}

TEST(PublishingInAWindow, TheStoreKeepsTheVersionWhenTheWindowClosesBeforeTheRedoEnds)
{
    const SourceWindowsClosed closed;
    EditingRig rig(test::OpensIn::source, WindowClock::manual);
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    ASSERT_TRUE(publishUndoAndLetAnotherPublish(rig, *tab));
    const URL address = test::address(u"http://a.test/notes.md"_qs);
    // The window closes while the redo reads the page again.
    const QPointer<BrowserWindow> window(tab->browserWindow());
    rig.site.onGet = [&] {
        rig.site.onGet = {};
        window->close();
    };
    menuAction(*tab, Command::redoPublish)->trigger();
    ASSERT_TRUE(answerPublicationQuestion(*tab, u"Redo Publish?"_qs, u"Publish My Version Again"_qs));
    ASSERT_TRUE(test::waitUntil([&] { return window.isNull(); }));
    EXPECT_TRUE(sourceWindows().isEmpty());
    const std::optional<Publication> kept = rig.undone.undonePublication(address);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->published.toUtf8(), published);
}

TEST(PublishingInAWindow, VersionsOfALocalFileFromThePageMenu)
{
    const SourceWindowsClosed closed;
    EditingRig rig(test::OpensIn::source, WindowClock::manual);
    const QString path = rig.browser.folder.write(u"notes.md"_qs, original);
    BrowserTab* tab = rig.open(QUrl::fromLocalFile(path).toString().toUtf8().constData());
    EXPECT_TRUE(menuShows(*tab, Command::versions, true, u"Versions…"_qs));
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(menuShows(*tab, Command::versions, false)) << "not while the file is edited";
    test::typeAtEnd(*tab->editorView()->source(), typed);
    ASSERT_TRUE(test::toolbarEnabled(*tab, ToolbarItem::publish));
    QTest::keyClick(tab->editorView()->source(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return !tab->model().editor() && pageText(*tab).contains(typed); }));

    // Saving kept the text it replaced; the sheet lists it, shows it and puts it back.
    ASSERT_TRUE(menuShows(*tab, Command::versions, true));
    menuAction(*tab, Command::versions)->trigger();
    ASSERT_TRUE(tab->dialogs()->versionsSheet());
    VersionsSheet& sheet = *tab->dialogs()->versionsSheet();
    ASSERT_EQ(sheet.versions().size(), 1);
    ASSERT_TRUE(sheet.viewButtons()[0]->isEnabled());
    sheet.viewButtons()[0]->click();
    ASSERT_EQ(sourceWindows().size(), 1);
    EXPECT_EQ(sourceWindows()[0]->text()->toPlainText(), QString::fromUtf8(original));
    EXPECT_TRUE(sourceWindows()[0]->windowTitle().startsWith(u"Source of \u201CField Notes \u2014 "_qs));
    EXPECT_FALSE(tab->model().sourceToShow()) << "a request opens one window";
    EXPECT_TRUE(sheet.isVisible());

    sheet.restoreButtons()[0]->click();
    ASSERT_TRUE(sheet.restoreQuestion());
    for (QAbstractButton* button : sheet.restoreQuestion()->buttons())
        if (button->text() == u"Restore"_qs)
            button->click();
    ASSERT_TRUE(test::waitUntil([&] { return !tab->dialogs()->versionsSheet() && !pageText(*tab).contains(typed); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original);
}

}  // namespace
}  // namespace verrin

namespace verrin {
namespace {

// A sentence typed in the source editor, then the switch to the rich editor
// by the toolbar's button and a publication from there: the site gets the
// sentence, and so does the page shown after it.
TEST(PublishingInAWindow, WhatTheSourceHeldIsPublishedFromTheRichEditor)
{
    EditingRig rig(test::OpensIn::source, WindowClock::manual);
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(tab->editorView() && tab->editorView()->source());
    test::typeAtEnd(*tab->editorView()->source(), typed);

    Q_EMIT tab->toolbar()->richEditorChosen(true);
    ASSERT_TRUE(test::richTextShowing(*tab, typed));
    ASSERT_TRUE(test::toolbarEnabled(*tab, ToolbarItem::publish));
    QTest::keyClick(tab->browserWindow(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return !tab->model().editor(); }));

    EXPECT_TRUE(rig.site.text.contains(typed.toUtf8())) << rig.site.text.toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return pageText(*tab).contains(typed); })) << pageText(*tab).toStdString();
}

}  // namespace
}  // namespace verrin
