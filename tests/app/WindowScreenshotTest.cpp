// A browser window as a whole, showing a page from a loopback site, grabbed
// to "BrowserWindow.png" in the test's working folder for a person to look at.

#include "Verrin/app/AddressBar.h"
#include "Verrin/app/BrowserTab.h"
#include "Verrin/app/BrowserWindow.h"
#include "Verrin/app/WindowRegistry.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/pageview/MarkdownView.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

constexpr char page[] = R"(# A Page From the Loopback Site

This paragraph has **strong words**, *emphasis* and a [link](/other.md).

- one item
- another item

```cpp
int main() { return 0; }
```
)";

// The share of pixels in `area` that differ clearly from the pixel at its corner.
double inkShare(const QImage& image, const QRect& area)
{
    const QColor background = image.pixelColor(area.topLeft());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor color = image.pixelColor(x, y);
            if (std::abs(color.lightness() - background.lightness()) > 60)
                ++ink;
        }
    return double(ink) / (area.width() * area.height());
}

TEST(WindowScreenshot, AWindowShowsAPageFromTheSite)
{
    test::BrowserRig rig;
    rig.plainA.setRoutes({{"GET", "/page.md", std::nullopt, test::textAnswer(page), {}}});
    BrowserServices services = rig.services();
    services.clock = &Clock::steady();
    WindowRegistry registry(std::nullopt, services);
    BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), test::address(u"http://a.test/page.md"_qs)});
    BrowserWindow& window = *tab->browserWindow();
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    ASSERT_TRUE(test::waitUntil([&] { return tab->model().documentID() > 0; }));
    // The progress line finishes and fades.
    QTest::qWait(600);

    EXPECT_EQ(window.windowTitle(), u"A Page From the Loopback Site"_qs);
    EXPECT_FALSE(tab->addressBar()->text().isEmpty());
    EXPECT_EQ(tab->addressBar()->text(), tab->model().addressText());
    const QImage shot = window.grab().toImage();
    ASSERT_EQ(shot.size(), WindowRegistry::defaultWindowSize * window.devicePixelRatio());
    EXPECT_TRUE(shot.save(QDir::current().filePath(u"BrowserWindow.png"_qs)));
    // Text in the page area below the toolbar.
    const MarkdownView& view = *tab->pageView();
    const QRect pageArea(view.mapTo(&window, QPoint()) * window.devicePixelRatio(), view.size() * window.devicePixelRatio());
    EXPECT_GT(inkShare(shot, pageArea.adjusted(0, 0, 0, -pageArea.height() / 2)), 0.002);
}

}  // namespace
}  // namespace verrin
