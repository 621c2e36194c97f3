// The browser window's toolbar as a user sees it: every button with an icon
// on a desktop without an icon theme, and the address field's capsule with
// its border and widths.

#include "tests/app/common/EmptyIconTheme.h"
#include "tests/app/editor/EditingRig.h"

#include "Verrin/app/common/Tints.h"
#include "Verrin/app/toolbar/AddressBar.h"

#include <QImage>
#include <QPainter>
#include <QToolButton>

namespace verrin {
namespace {

using test::EditingRig;

// Whether `icon`, painted on a clear square of a toolbar's size, shows anything.
bool paintsPixels(const QIcon& icon)
{
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    painter.end();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 128)
                return true;
    return false;
}

// The toolbar buttons shown as icons, the editing ones too.
TEST(ToolbarInAWindow, EveryButtonShowsAnIconWithoutAnIconTheme)
{
    test::EmptyIconTheme noTheme;
    EditingRig rig;
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "reading");
        BrowserTab* tab = rig.open("http://a.test/notes.md");
        if (editing)
            QTest::keyClick(tab->browserWindow(), Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(test::waitUntil([&] { return bool(tab->editorView()) == editing; }));
        int shown = 0;
        for (QToolButton* button : tab->toolbar()->findChildren<QToolButton*>()) {
            if (!button->isVisible() || button->toolButtonStyle() == Qt::ToolButtonTextOnly)
                continue;
            ++shown;
            SCOPED_TRACE((button->toolTip() + u' ' + button->text()).toStdString());
            EXPECT_FALSE(button->icon().isNull());
            EXPECT_TRUE(paintsPixels(button->icon()));
        }
        EXPECT_GE(shown, editing ? 6 : 9);
    }
}

// A grab of the window and where the address bar lies in it.
struct GrabbedBar {
    QImage window;
    QRect bar;

    explicit GrabbedBar(BrowserTab& tab)
        : window(tab.browserWindow()->grab().toImage())
        , bar(tab.addressBar()->mapTo(tab.browserWindow(), QPoint()), tab.addressBar()->size())
    {
    }
    QColor at(int x, int y) const { return window.pixelColor(bar.topLeft() + QPoint(x, y)); }
};

bool isGreen(const QColor& color)
{
    return color.green() - color.red() > 50 && color.green() - color.blue() > 30;
}

// The capsule's fill over what lies behind the bar: the field background,
// 0.6 opaque.
TEST(ToolbarInAWindow, TheAddressFieldPaintsItsCapsuleGreenEdgedOnAnEditablePage)
{
    EditingRig rig;
    rig.browser.plainB.setRoutes({{"GET", "/read.md", std::nullopt, test::textAnswer("# Read Only\n"), {}}});
    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "editable" : "read only");
        BrowserTab* tab = editable ? rig.open("http://a.test/notes.md")
                                   : test::openShownTab(*rig.registry, test::address(u"http://b.test/read.md"_qs),
                                         QSize(1100, 760));
        ASSERT_TRUE(test::waitUntil([&] { return tab->addressBar()->isEditable() == editable; }));
        const GrabbedBar grabbed(*tab);
        const int middle = grabbed.bar.height() / 2;
        const int radius = middle;
        // Outside the capsule, in its corner: the toolbar behind it.
        const QColor behind = grabbed.at(0, 0);
        const QColor inside = grabbed.at(radius, 3);
        const QColor base = tab->addressBar()->palette().color(QPalette::Base);
        for (const auto& [part, got, expected] : {std::tuple{"red", inside.red(), base.red() * 0.6 + behind.red() * 0.4},
                 std::tuple{"green", inside.green(), base.green() * 0.6 + behind.green() * 0.4},
                 std::tuple{"blue", inside.blue(), base.blue() * 0.6 + behind.blue() * 0.4}})
            EXPECT_NEAR(got, expected, 3) << part;
        // The border at both ends and along the top and bottom.
        for (const QPoint edge : {QPoint(0, middle), QPoint(grabbed.bar.width() - 1, middle),
                 QPoint(grabbed.bar.width() / 2, 0), QPoint(grabbed.bar.width() / 2, grabbed.bar.height() - 1)}) {
            const QColor border = grabbed.at(edge.x(), edge.y());
            EXPECT_EQ(isGreen(border), editable) << edge.x() << "," << edge.y() << " " << border.name().toStdString();
            EXPECT_NE(border, inside);
        }
    }
}

// Never narrower than 240 nor wider than 620 points; 440 is the width it
// asks for. A wide window gives it 620, a middling one what the toolbar has
// left, and the narrowest window (the toolbar's own least width) no less than 240.
TEST(ToolbarInAWindow, TheAddressFieldKeepsItsWidthsAsTheWindowIsResized)
{
    EditingRig rig;
    BrowserTab* tab = rig.open("http://a.test/notes.md");
    AddressBar& bar = *tab->addressBar();
    EXPECT_EQ(bar.sizeHint().width(), 440);
    EXPECT_GE(bar.height(), 30);
    struct Case {
        int window;
        int shortest;
        int longest;
    };
    for (const Case& each : {Case{1800, 620, 620}, Case{800, 241, 619}, Case{200, 240, 439}, Case{1800, 620, 620}}) {
        tab->browserWindow()->resize(each.window, 760);
        EXPECT_TRUE(test::waitUntil([&] { return bar.width() >= each.shortest && bar.width() <= each.longest; }))
            << each.window << ": " << bar.width();
    }
}

}  // namespace
}  // namespace verrin
