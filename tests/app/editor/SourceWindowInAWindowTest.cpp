// View Source as a user meets it: Ctrl+U in a window on a loopback page
// opens the page's source in a window of its own, with what is known of the
// page above the coloured text; one window for each request. A long page or
// a long line opens without holding the window, and copies as the page is;
// Ctrl+W closes the window.

#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/app/common/FileSizeText.h"
#include "Verrin/app/editor/SourceWindowTextView.h"
#include "Verrin/app/editor/SourceWindow.h"

#include "tests/app/editor/EditingRig.h"

#include "Verrin/pageview/FindBar.h"
#include "Verrin/pageview/TextEditFinder.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::EditingRig;
using test::SourceWindowsClosed;
using test::sourceWindows;

QAction* viewSource(BrowserTab& tab)
{
    return tab.browserWindow()->menuBar()->findChild<MenuBarCommands*>()->action(Command::viewSource);
}

// Presses Ctrl+U in the window; the source window that opened, once its
// text is in and coloured. The keys are pressed from the event loop that
// waits, so that the wait's stall check watches the window open too.
SourceWindow* pressViewSource(BrowserTab& tab)
{
    if (!test::waitUntil([&] { return viewSource(tab)->isEnabled(); }))
        return nullptr;
    // The keys go to the browser window, as the user's do once back in it.
    tab.browserWindow()->activateWindow();
    if (!QTest::qWaitForWindowActive(tab.browserWindow()))
        return nullptr;
    const QList<SourceWindow*> before = sourceWindows();
    QTimer::singleShot(0, tab.browserWindow(), [&tab] { QTest::keyClick(tab.browserWindow(), Qt::Key_U, Qt::ControlModifier); });
    SourceWindow* opened = nullptr;
    test::waitUntil([&] {
        for (SourceWindow* window : sourceWindows())
            if (!before.contains(window))
                opened = window;
        return opened != nullptr && !opened->text()->isSettling();
    });
    return opened;
}

// What Ctrl+A and Ctrl+C in the window's text put on the clipboard.
QString copiedWhole(SourceWindow& window)
{
    QTest::keyClick(window.text(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window.text(), Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

// The format the colouring gave the character at `at` of the text.
QTextCharFormat formatAt(const QTextDocument& document, int at)
{
    const QTextBlock block = document.findBlock(at);
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (range.start <= at - block.position() && at - block.position() < range.start + range.length)
            return range.format;
    return QTextCharFormat();
}

// How far apart the tops of the line at block `number` and the next one are
// drawn.
qreal lineStep(SourceWindowTextView& view, int number)
{
    const QTextBlock block = view.document()->findBlockByNumber(number);
    QTextCursor cursor(block);
    view.setTextCursor(cursor);
    const qreal top = view.cursorRect(cursor).top();
    cursor.setPosition(block.next().position());
    return view.cursorRect(cursor).top() - top;
}

TEST(SourceWindowInAWindow, CtrlUShowsThePageWithItsFactsAndOneWindowForEachRequest)
{
    const SourceWindowsClosed closed;
    EditingRig rig;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    SourceWindow* first = pressViewSource(*tab);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), u"Source of \u201CField Notes\u201D"_qs);
    EXPECT_EQ(first->size(), SourceWindow::openingSize);
    EXPECT_EQ(first->text()->toPlainText(), QString::fromUtf8(rig.site.text));
    EXPECT_TRUE(first->text()->isReadOnly());
    const QStringList facts{u"http://a.test/notes.md"_qs, tab->model().page()->contentType,
        fileSizeText(rig.site.text.size()), u"ETag \"v1\""_qs};
    EXPECT_EQ(first->information(), facts);
    EXPECT_FALSE(tab->model().sourceToShow()) << "the request was taken";

    // Another View Source is another request: a second window.
    SourceWindow* second = pressViewSource(*tab);
    ASSERT_TRUE(second);
    EXPECT_NE(second->request(), first->request());
    EXPECT_EQ(second->request().source, first->request().source);

    // Asking again with one request raises its window.
    EXPECT_EQ(SourceWindow::open(first->request()), first);
    EXPECT_EQ(sourceWindows().size(), 2);
    tab->model().setSourceToShow(second->request());
    EXPECT_EQ(sourceWindows().size(), 2);
    delete first;
    EXPECT_EQ(SourceWindow::find(second->request()), second);
    EXPECT_NE(SourceWindow::open(second->request()), nullptr);
    EXPECT_EQ(sourceWindows().size(), 1);
}

TEST(SourceWindowInAWindow, APageWithoutATagShowsNoTagItem)
{
    const SourceWindowsClosed closed;
    EditingRig rig;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    tab->model().open(test::address(u"http://home.test/start.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    SourceWindow* window = pressViewSource(*tab);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->request().etag, std::nullopt);
    ASSERT_EQ(window->information().size(), 3);
    EXPECT_EQ(window->information()[0], u"http://home.test/start.md"_qs);
}

// The window's colouring and room between lines, read from its text: each
// construct differs from plain text.
TEST(SourceWindowInAWindow, TheTextIsColouredWithRoomBetweenItsLines)
{
    const SourceWindowsClosed closed;
    EditingRig rig;
    rig.site.text = "# Heading\n\nPlain words.\n\n> Quoted\n\nSome `code` and [a link](other.md).\n\n"
                    "```cpp\nint x = 1;\n```\n";
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    SourceWindow* window = pressViewSource(*tab);
    ASSERT_TRUE(window);
    const QTextDocument& document = *window->text()->document();
    const auto formatOf = [&](const QString& words) { return formatAt(document, int(document.toPlainText().indexOf(words))); };
    EXPECT_EQ(formatOf(u"Plain"_qs).foreground(), QBrush()) << "plain text keeps the view's colour";
    EXPECT_EQ(formatOf(u"Heading"_qs).fontWeight(), QFont::Bold);
    for (const QString& construct : {u"Heading"_qs, u">"_qs, u"`code`"_qs, u"other.md"_qs, u"```cpp"_qs, u"int"_qs})
        EXPECT_NE(formatOf(construct).foreground(), QBrush()) << construct.toStdString();
    EXPECT_EQ(window->text()->font().pointSizeF(), SourceWindowTextView::textSize);
    EXPECT_TRUE(window->text()->font().fixedPitch() || QFontInfo(window->text()->font()).fixedPitch());
    // Lines stand three points apart, as in the source editor.
    const qreal step = lineStep(*window->text(), 2);
    EXPECT_DOUBLE_EQ(step, document.findBlockByNumber(2).layout()->lineAt(0).height() + EditorSource::lineSpacing);
}

// A long source comes whole and coloured, every line with its room, while
// the window keeps taking events; a shorter one comes at once (above).
TEST(SourceWindowInAWindow, ALongSourceComesWholeAndColouredWithItsRoom)
{
    const SourceWindowsClosed closed;
    EditingRig rig;
    QByteArray text = "# Long\n\n";
    while (text.size() <= 1 << 20)
        text += "- [ ] a task with `code` and *words*\n";
    rig.site.text = text;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    SourceWindow* window = pressViewSource(*tab);
    ASSERT_TRUE(window);
    const QTextDocument& document = *window->text()->document();
    EXPECT_EQ(document.toPlainText(), QString::fromUtf8(text));
    EXPECT_EQ(copiedWhole(*window), QString::fromUtf8(text));
    for (const int number : {2, document.blockCount() / 2, document.blockCount() - 3}) {
        const QTextBlock block = document.findBlockByNumber(number);
        EXPECT_NE(formatAt(document, block.position()).foreground(), QBrush()) << "the list marker of line " << number;
        const qreal step = lineStep(*window->text(), number);
        EXPECT_DOUBLE_EQ(step, block.layout()->lineAt(0).height() + EditorSource::lineSpacing) << number;
    }
    EXPECT_EQ(window->text()->font().pointSizeF(), SourceWindowTextView::textSize);
}

// A page of one long line, no break in it, opens without holding the
// window (Qt's layout of such a line takes time with the square of its
// length): it is shown in pieces, and what is copied is the page's text,
// with its own line endings, whole or in part.
TEST(SourceWindowInAWindow, ALongLineOpensAtOnceAndCopiesAsThePageHasIt)
{
    const SourceWindowsClosed closed;
    EditingRig rig;
    const QByteArray line(2 << 20, 'a');
    QByteArray words;
    while (words.size() < 5 * SplitLines::maxPiece)
        words += "some words, ";
    rig.site.text = "# One line\r\n" + line + "\r\n" + words + "\r\n";
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    SourceWindow* window = pressViewSource(*tab);
    ASSERT_TRUE(window);
    const QString page = QString::fromUtf8(rig.site.text);
    EXPECT_EQ(copiedWhole(*window), page);
    const QTextDocument& document = *window->text()->document();
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next())
        ASSERT_LE(block.length() - 1, SplitLines::maxPiece) << "line " << block.blockNumber() << " is shown whole";
    // From the first line into the long one, across a piece's end.
    QTextCursor selection(document.findBlockByNumber(0));
    selection.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    selection.setPosition(document.findBlockByNumber(2).position() + 3, QTextCursor::KeepAnchor);
    window->text()->setTextCursor(selection);
    QTest::keyClick(window->text(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), page.mid(2, page.indexOf(u'a') + SplitLines::maxPiece + 3 - 2));
    // The line of words is split where it may break, its words kept whole.
    QTextBlock wordsPiece = document.firstBlock();
    while (wordsPiece.isValid() && !wordsPiece.text().startsWith(u"some"))
        wordsPiece = wordsPiece.next();
    EXPECT_TRUE(wordsPiece.text().endsWith(u", ")) << wordsPiece.text().right(20).toStdString();
}

// Ctrl+W closes the source window, and only it: the browser window keeps
// its tab.
TEST(SourceWindowInAWindow, CtrlWClosesTheSourceWindow)
{
    const SourceWindowsClosed closed;
    EditingRig rig;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    SourceWindow* window = pressViewSource(*tab);
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->text(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil([] { return sourceWindows().isEmpty(); }));
    EXPECT_EQ(tab->browserWindow()->count(), 1);
}

// Ctrl+F in the source window opens the browser window's find bar over its
// text: typing finds, Return and Ctrl+G step, Escape closes and clears.
TEST(SourceWindowInAWindow, CtrlFFindsWordsInTheSource)
{
    const SourceWindowsClosed closed;
    EditingRig rig;
    rig.site.text = "# Field Notes\n\nA note, another note.\n\n- last note\n";
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    SourceWindow* window = pressViewSource(*tab);
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(window->findBar()->isHidden());
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return window->findBar()->isVisible() && window->findBar()->field()->hasFocus(); }));
    QTest::keyClicks(window->findBar()->field(), u"note"_qs);
    ASSERT_TRUE(test::waitUntil([&] { return window->finder()->matchCount() == 4; }));
    EXPECT_EQ(window->finder()->current(), 0);
    const auto selected = [&] { return window->text()->textCursor().selectedText(); };
    EXPECT_EQ(selected().toLower(), u"note"_qs);
    const int firstAt = window->text()->textCursor().selectionStart();
    QTest::keyClick(window->findBar()->field(), Qt::Key_Return);
    EXPECT_EQ(window->finder()->current(), 1);
    EXPECT_GT(window->text()->textCursor().selectionStart(), firstAt);
    QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(window->finder()->current(), 2);
    QTest::keyClick(window->findBar()->field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(window->finder()->current(), 1);
    EXPECT_EQ(window->findBar()->countLabel()->text(), u"2 of 4"_qs);
    QTest::keyClick(window->findBar()->field(), Qt::Key_Escape);
    EXPECT_TRUE(window->findBar()->isHidden());
    EXPECT_EQ(window->finder()->matchCount(), 0);
    EXPECT_TRUE(window->text()->hasFocus());
    EXPECT_EQ(window->text()->toPlainText(), QString::fromUtf8(rig.site.text)) << "finding changes nothing";
}

// Source windows open when the program ends are there again at the next
// start, with their requests; a session file of an earlier version, without
// them, still restores its browser windows.
TEST(SourceWindowInAWindow, SourceWindowsComeBackAtTheNextStart)
{
    const SourceWindowsClosed closed;
    EditingRig rig;
    const SessionFile file(rig.browser.folder.file(u"session.json"_qs));
    BrowserServices services = rig.browser.services();
    services.clock = &Clock::steady();
    services.editing = &rig.editing;
    SourceRequest shown;
    {
        WindowRegistry registry(file, services);
        BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), test::address(u"http://a.test/notes.md"_qs)});
        tab->browserWindow()->show();
        tab->browserWindow()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(tab->browserWindow()));
        ASSERT_TRUE(test::waitForLoad(tab->model()));
        SourceWindow* window = pressViewSource(*tab);
        ASSERT_TRUE(window);
        shown = window->request();
        window->setGeometry(40, 50, 700, 600);
        registry.saveSession();
    }
    qDeleteAll(sourceWindows());
    ASSERT_TRUE(sourceWindows().isEmpty());

    {
        WindowRegistry restarted(file, services);
        restarted.restoreSaved();
        ASSERT_EQ(restarted.windows().size(), 1);
        ASSERT_EQ(sourceWindows().size(), 1);
        SourceWindow* window = SourceWindow::find(shown);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->request().etag, u"\"v1\""_qs);
        EXPECT_EQ(window->text()->toPlainText(), QString::fromUtf8(rig.site.text));
        EXPECT_EQ(window->windowTitle(), u"Source of \u201CField Notes\u201D"_qs);
        EXPECT_EQ(window->geometry().size(), QSize(700, 600));
        EXPECT_EQ(restarted.session().sourceWindows.size(), 1u);
        test::waitForLoad(restarted.tabs().first()->model());
    }
    qDeleteAll(sourceWindows());

    // The file as an earlier version wrote it: browser windows only.
    QFile stored(file.path());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    QJsonObject old = QJsonDocument::fromJson(stored.readAll()).object();
    stored.close();
    old.remove(u"sourceWindows"_qs);
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stored.write(QJsonDocument(old).toJson());
    stored.close();
    WindowRegistry older(file, services);
    older.restoreSaved();
    EXPECT_EQ(older.windows().size(), 1);
    EXPECT_TRUE(sourceWindows().isEmpty());
    test::waitForLoad(older.tabs().first()->model());
}

}  // namespace
}  // namespace verrin
