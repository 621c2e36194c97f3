// View Source as a user meets it: Ctrl+U in a window on a loopback page
// opens the page's source in a window of its own, with what is known of the
// page above the coloured text; one window for each request.

#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/app/editor/SourceWindowTextView.h"
#include "Verrin/app/editor/SourceWindow.h"

#include "tests/app/editor/EditingRig.h"

#include <QApplication>
#include <QMenuBar>
#include <QTextBlock>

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

// Presses Ctrl+U in the window; the source window that opened.
SourceWindow* pressViewSource(BrowserTab& tab)
{
    if (!test::waitUntil([&] { return viewSource(tab)->isEnabled(); }))
        return nullptr;
    const QList<SourceWindow*> before = sourceWindows();
    QTest::keyClick(tab.browserWindow(), Qt::Key_U, Qt::ControlModifier);
    SourceWindow* opened = nullptr;
    test::waitUntil([&] {
        for (SourceWindow* window : sourceWindows())
            if (!before.contains(window))
                opened = window;
        return opened != nullptr;
    });
    return opened;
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
        QLocale().formattedDataSize(rig.site.text.size(), 1, QLocale::DataSizeSIFormat), u"ETag \"v1\""_qs};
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

// The source editor's colouring, read from the window's text: each construct
// differs from plain text.
TEST(SourceWindowInAWindow, TheTextIsColouredAsTheEditorColoursItsSource)
{
    const SourceWindowsClosed closed;
    EditingRig rig;
    rig.site.text = "# Heading\n\nPlain words.\n\n> Quoted\n\nSome `code` and [a link](other.md).\n\n"
                    "```cpp\nint x = 1;\n```\n";
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    SourceWindow* window = pressViewSource(*tab);
    ASSERT_TRUE(window);
    const QTextDocument& document = *window->text()->document();
    const auto formatAt = [&](const QString& words) {
        const int at = int(document.toPlainText().indexOf(words));
        const QTextBlock block = document.findBlock(at);
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.start <= at - block.position() && at - block.position() < range.start + range.length)
                return range.format;
        return QTextCharFormat();
    };
    EXPECT_EQ(formatAt(u"Plain"_qs).foreground(), QBrush()) << "plain text keeps the view's colour";
    EXPECT_EQ(formatAt(u"Heading"_qs).fontWeight(), QFont::Bold);
    for (const QString& construct : {u"Heading"_qs, u"Quoted"_qs, u"`code`"_qs, u"[a link]"_qs, u"```cpp"_qs, u"int"_qs})
        EXPECT_NE(formatAt(construct).foreground(), QBrush()) << construct.toStdString();
    EXPECT_EQ(window->text()->font().pointSizeF(), SourceWindowTextView::textSize);
    EXPECT_TRUE(window->text()->font().fixedPitch() || QFontInfo(window->text()->font()).fixedPitch());
}

}  // namespace
}  // namespace verrin
