// A browser window as a whole, showing a page from a loopback site, grabbed
// to "BrowserWindow.png" in the test's working folder for a person to look at.

#include "Verrin/app/common/Icons.h"
#include "Verrin/app/toolbar/AddressBar.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/app/window/WindowLook.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/rendering/SystemAppearance.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QToolButton>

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
    // The progress line finishes and goes.
    ASSERT_TRUE(test::waitUntil([&] { return !tab->addressBar()->progress(); }));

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

// Whether the rows of `area` darken every third one, as scan lines do.
bool hasScanLines(const QImage& image, const QRect& area)
{
    const auto rowLightness = [&](int y) {
        int sum = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            sum += image.pixelColor(x, y).lightness();
        return double(sum) / area.width();
    };
    int darkRows = 0;
    int rows = 0;
    for (int y = area.top() + 1; y + 1 <= area.bottom(); ++y) {
        ++rows;
        if (rowLightness(y) < rowLightness(y - 1) - 0.5 && rowLightness(y) < rowLightness(y + 1) - 0.5)
            ++darkRows;
    }
    // One row in three.
    return rows > 0 && std::abs(double(darkRows) / rows - 1.0 / 3) < 0.05;
}

TEST(WindowScreenshot, EachThemeColoursTheWholeWindow)
{
    struct Case {
        Theme::ID theme;
        const char* file;
        bool darkBar;
        bool scanLines;
    };
    const QList<Case> cases{
        {Theme::ID::standard, "Standard.png", false, false},
        {Theme::ID::paper, "Paper.png", false, false},
        {Theme::ID::phosphor, "GreenPhosphor.png", true, true},
        {Theme::ID::amber, "Amber.png", true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file);
        test::BrowserRig rig;
        rig.plainA.setRoutes({{"GET", "/page.md", std::nullopt, test::textAnswer(page), {}}});
        rig.settings->setValue(u"theme"_qs, Theme::rawValue(test.theme));
        BrowserServices services = rig.services();
        services.clock = &Clock::steady();
        WindowRegistry registry(std::nullopt, services);
        BrowserTab* tab
            = registry.openBrowser(TabRequest{QUuid::createUuid(), test::address(u"http://a.test/page.md"_qs)});
        BrowserWindow& window = *tab->browserWindow();
        ASSERT_TRUE(test::waitForLoad(tab->model()));
        ASSERT_TRUE(test::waitUntil([&] { return tab->model().documentID() > 0; }));
        ASSERT_TRUE(test::waitUntil([&] { return !tab->addressBar()->progress(); }));
        const QImage shot = window.grab().toImage();
        EXPECT_TRUE(shot.save(QDir::current().filePath(QString::fromUtf8(test.file))));
        const double scale = window.devicePixelRatio();
        const auto area = [&](const QWidget& widget) {
            return QRect(widget.mapTo(&window, QPoint()) * scale, widget.size() * scale);
        };

        // The toolbar's own background, left of its first button.
        Theme theme = Theme::builtIn().at(test.theme);
        theme.appearance = SystemAppearance::shared().colorScheme();
        const std::optional<Theme::Bar> bar = windowBar(theme);
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->dark, test.darkBar);
        const QColor barColor = QColor::fromRgbF(float(bar->color.red), float(bar->color.green), float(bar->color.blue));
        const QRect toolbar = area(*tab->toolbar());
        const QColor probed = shot.pixelColor(toolbar.left() + 1, toolbar.center().y());
        EXPECT_LE(std::abs(probed.red() - barColor.red()) + std::abs(probed.green() - barColor.green())
                + std::abs(probed.blue() - barColor.blue()), 6)
            << probed.name().toStdString() << " for " << barColor.name().toStdString();
        // The address field's text contrasts with the bar it lies on.
        const QPalette fieldPalette = tab->addressBar()->palette();
        EXPECT_GT(std::abs(fieldPalette.color(QPalette::Text).lightness() - fieldPalette.color(QPalette::Base).lightness()),
            120);

        // The lines of an old screen over the page, in the theme that has them.
        const QRect pageArea = area(*tab->pageView());
        const QRect below(pageArea.left() + 20, pageArea.bottom() - 120 * scale, 200 * scale, 90 * scale);
        EXPECT_EQ(hasScanLines(shot, below), test.scanLines);
        EXPECT_GT(inkShare(shot, pageArea.adjusted(0, 0, 0, -pageArea.height() / 2)), 0.002) << "the page shows";
    }
}

// In each built-in theme, every icon button the toolbar shows, and every
// icon it may come to show (the starred bookmark, stop, publish, ...) drawn
// in the toolbar's colours, stands out from the bar.
TEST(WindowScreenshot, EachToolbarIconStandsOutFromTheBarInEachTheme)
{
    for (const Theme::ID id : Theme::allIDs()) {
        SCOPED_TRACE(Theme::rawValue(id).toStdString());
        test::BrowserRig rig;
        rig.plainA.setRoutes({{"GET", "/page.md", std::nullopt, test::textAnswer(page), {}}});
        rig.settings->setValue(u"theme"_qs, Theme::rawValue(id));
        WindowRegistry registry(std::nullopt, rig.services());
        BrowserTab* tab
            = registry.openBrowser(TabRequest{QUuid::createUuid(), test::address(u"http://a.test/page.md"_qs)});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab->browserWindow()));
        ASSERT_TRUE(test::waitForLoad(tab->model()));
        BrowserToolbar& toolbar = *tab->toolbar();
        const QColor bar = toolbar.palette().color(QPalette::Button);
        Theme theme = Theme::builtIn().at(id);
        theme.appearance = SystemAppearance::shared().colorScheme();
        const ThemeSheet::RGBA expected = windowBar(theme)->color;
        ASSERT_EQ(bar, QColor::fromRgbF(float(expected.red), float(expected.green), float(expected.blue)));

        int shown = 0;
        for (QToolButton* button : toolbar.findChildren<QToolButton*>()) {
            if (!button->isVisible() || !button->isEnabled() || button->icon().isNull()
                || button->toolButtonStyle() != Qt::ToolButtonIconOnly)
                continue;
            ++shown;
            const QImage drawn = button->grab().toImage();
            const QRect icon(QPoint(), button->iconSize() * drawn.devicePixelRatio());
            EXPECT_GE(iconContrast(drawn.copy(icon.translated(drawn.rect().center() - icon.center())), bar),
                minimumIconContrast)
                << button->text().toStdString() << " on " << bar.name().toStdString();
        }
        EXPECT_GE(shown, 3);
        for (int each = 0; each <= int(Icon::checkmark); ++each) {
            const Icon icon = Icon(each);
            QImage drawn(24, 24, QImage::Format_RGB32);
            drawn.fill(bar);
            QPainter painter(&drawn);
            themedIcon(icon, toolbar.palette()).paint(&painter, drawn.rect());
            painter.end();
            EXPECT_GE(iconContrast(drawn, bar), minimumIconContrast)
                << iconName(icon).toStdString() << " on " << bar.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace verrin
