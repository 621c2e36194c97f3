// Coming back to a page in a real window on a loopback site: a page read to
// its very end comes back at its end, its last line whole, however far its
// last paragraph starts above the top of the view.

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/rendering/PageLayout.h"

#include "tests/app/window/ShownTab.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;

// Paragraphs of several lines each, the last one too: at the end of the
// page the top line of the view lies inside a paragraph.
QByteArray paragraphsToTheEnd()
{
    QByteArray text = "# Long\n\n";
    for (int i = 0; i < 40; ++i) {
        text += "Paragraph " + QByteArray::number(i) + ".";
        for (int word = 0; word < 60; ++word)
            text += " words";
        text += "\n\n";
    }
    return text + "[Onwards](/other.md)\n";
}

// The bottom of the page's last line, in the view's content coordinates.
double lastLineBottom(const LinkTextView& view)
{
    const QTextBlock last = view.document()->lastBlock();
    const QTextLayout& lines = *last.layout();
    const QRectF block = view.pageLayout()->blockBoundingRect(last);
    const QTextLine line = lines.lineAt(lines.lineCount() - 1);
    return block.top() + line.y() + line.height();
}

bool atTheEnd(const LinkTextView& view)
{
    const QScrollBar& scroll = *view.verticalScrollBar();
    return scroll.maximum() > 0 && scroll.value() == scroll.maximum()
        && lastLineBottom(view) <= view.visibleRect().bottom() + 0.5;
}

TEST(ReadingPlaceInAWindow, APageReadToItsEndComesBackAtItsEnd)
{
    test::BrowserRig rig;
    rig.plainA.setRoutes({
        {"GET", "/long.md", std::nullopt, test::textAnswer(paragraphsToTheEnd()), {}},
        {"GET", "/other.md", std::nullopt, test::textAnswer("# Other\n"), {}},
    });
    WindowRegistry registry(std::nullopt, rig.services());
    BrowserTab* tab = test::openShownTab(registry, address(u"http://a.test/long.md"_qs), QSize(700, 500));
    LinkTextView& view = tab->pageView()->textView();
    QScrollBar& scroll = *view.verticalScrollBar();
    // The whole page laid out, then read to its end.
    view.pageLayout()->ensureLayout(view.document()->characterCount() - 1);
    scroll.setValue(scroll.maximum());
    ASSERT_TRUE(atTheEnd(view));

    tab->model().openLink(address(u"http://a.test/other.md"_qs));
    ASSERT_TRUE(test::waitUntil([&] { return tab->model().url() == address(u"http://a.test/other.md"_qs); }));
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    tab->model().goBack(1);
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    ASSERT_EQ(tab->model().url(), address(u"http://a.test/long.md"_qs));
    EXPECT_TRUE(test::waitUntil([&] { return atTheEnd(view); }))
        << scroll.value() << " of " << scroll.maximum();
}

}  // namespace
}  // namespace verrin
