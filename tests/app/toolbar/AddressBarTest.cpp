#include "Verrin/app/toolbar/AddressBar.h"
#include "Verrin/app/toolbar/AddressDrag.h"
#include "Verrin/app/toolbar/PageDragArea.h"

#include "tests/support/AsyncTest.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace verrin {
namespace {

URL url(const char* text)
{
    return *URL::parse(QString::fromUtf8(text));
}

TEST(AddressBar, ShowsLockReloadAndDragLayerOnlyWhereTheyApply)
{
    AddressBar bar;
    bar.resize(600, 40);
    bar.show();
    // The start page: an empty field to type into, nothing to reload or drag.
    EXPECT_EQ(bar.field()->placeholderText(), u"Address, or words from a page you read"_qs);
    EXPECT_FALSE(bar.showsLock());
    EXPECT_FALSE(bar.stopOrReloadButton()->isVisibleTo(&bar));
    EXPECT_FALSE(bar.showsDragLayer());
    bar.setLoading(true);
    EXPECT_TRUE(bar.stopOrReloadButton()->isVisibleTo(&bar));
    bar.setLoading(false);

    bar.setPage(url("http://a.test/"), u"A"_qs);
    EXPECT_FALSE(bar.showsLock());
    EXPECT_TRUE(bar.showsDragLayer());
    EXPECT_TRUE(bar.stopOrReloadButton()->isVisibleTo(&bar));
    bar.setPage(url("https://a.test/"), u"A"_qs);
    EXPECT_TRUE(bar.showsLock());

    QSignalSpy reload(&bar, &AddressBar::reloadRequested);
    QSignalSpy stop(&bar, &AddressBar::stopRequested);
    bar.stopOrReloadButton()->click();
    bar.setLoading(true);
    EXPECT_FALSE(bar.showsDragLayer());
    bar.stopOrReloadButton()->click();
    EXPECT_EQ(reload.size(), 1);
    EXPECT_EQ(stop.size(), 1);
}

// A press moved no farther than three pixels is a click, which focuses the
// field; the lock's area takes no click. The page's own buttons wait while
// a page loads or an address is typed, and the reload arrow turns with the pull.
TEST(AddressBar, TheDragAreasClickTheFollowButtonWaitsAndTheArrowTurns)
{
    AddressBar bar;
    auto* follow = new QWidget;
    bar.addAccessory(follow);
    bar.resize(600, 40);
    bar.show();
    bar.setPage(url("https://a.test/page.md"), u"A page"_qs);
    bar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
    PageDragArea& area = *bar.dragArea();
    // The window gave the field its focus; the page is not being typed over.
    bar.field()->clearFocus();
    ASSERT_TRUE(test::waitUntil([&] { return area.isVisible(); }));
    EXPECT_TRUE(bar.lockDragArea()->isVisible());
    EXPECT_EQ(bar.lockDragArea()->toolTip(), u"Secure connection (HTTPS)"_qs);
    EXPECT_FALSE(bar.lockDragArea()->onClick);
    EXPECT_TRUE(follow->isVisible());

    QTest::mousePress(&area, Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseMove(&area, QPoint(23, 10));
    QTest::mouseRelease(&area, Qt::LeftButton, {}, QPoint(23, 10));
    ASSERT_TRUE(test::waitUntil([&] { return bar.field()->hasFocus(); }));
    // Typing: nothing lies over the field, and the follow button waits.
    EXPECT_FALSE(area.isVisible());
    EXPECT_FALSE(follow->isVisible());
    bar.field()->clearFocus();
    EXPECT_TRUE(test::waitUntil([&] { return follow->isVisible(); }));
    bar.setLoading(true);
    EXPECT_FALSE(follow->isVisible());
    bar.setLoading(false);
    EXPECT_TRUE(follow->isVisible());

    const QImage still = bar.stopOrReloadButton()->icon().pixmap(16, 16).toImage();
    bar.setPullProgress(0.25);
    EXPECT_NE(bar.stopOrReloadButton()->icon().pixmap(16, 16).toImage(), still);
    bar.setPullProgress(0);
    EXPECT_EQ(bar.stopOrReloadButton()->icon().pixmap(16, 16).toImage(), still);
}

TEST(PageDragArea, TheDraggedPageShowsItsTitleOnOneLineBesideItsKind)
{
    const QPalette palette = QApplication::palette();
    const QPixmap web = pageDragImage(u"Notes"_qs, false, palette, 1);
    const QPixmap file = pageDragImage(u"Notes"_qs, true, palette, 1);
    EXPECT_EQ(web.size(), file.size());
    // A document for a local file, a globe for the web.
    EXPECT_NE(web.toImage(), file.toImage());
    const QPixmap long_ = pageDragImage(QString(500, u'w'), false, palette, 2);
    EXPECT_LE(long_.deviceIndependentSize().width(), maxDragImageWidth);
    EXPECT_EQ(long_.deviceIndependentSize().height(), web.height());
    EXPECT_EQ(long_.devicePixelRatio(), 2);
}

TEST(AddressBar, TheProgressLineGrowsWhileLoadingAndGoesAfterwards)
{
    AddressBar bar;
    bar.resize(600, 40);
    bar.show();
    EXPECT_EQ(bar.progress(), std::nullopt);
    bar.setLoading(true);
    ASSERT_TRUE(bar.progress());
    EXPECT_GE(*bar.progress(), 0.05);
    // It grows, and stops short of the end while the load goes on.
    ASSERT_TRUE(test::waitUntil([&] { return bar.progress() && *bar.progress() > 0.05; }));
    EXPECT_LE(*bar.progress(), 0.8);
    // A failed load finishes the line as well.
    bar.setLoading(false);
    EXPECT_TRUE(test::waitUntil([&] { return !bar.progress(); }));
    // A document shown without a load runs the finish from the start.
    bar.documentShown();
    EXPECT_TRUE(bar.progress());
}

TEST(AddressBar, TypedTextIsCleanedAndReturnSubmitsIt)
{
    AddressBar bar;
    bar.show();
    QSignalSpy typed(&bar, &AddressBar::textChanged);
    QSignalSpy submitted(&bar, &AddressBar::submitted);
    bar.field()->setText(u"https://example.com/a-\nlong/path"_qs);
    EXPECT_EQ(bar.text(), u"https://example.com/a-long/path"_qs);
    ASSERT_EQ(typed.size(), 1);
    EXPECT_EQ(typed.at(0).at(0).toString(), bar.text());
    QTest::keyClick(bar.field(), Qt::Key_Return);
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(submitted.at(0).at(0).toString(), bar.text());
}

TEST(AddressDrag, DropsBringWebAndFileAddressesWithTheirTitles)
{
    const std::unique_ptr<QMimeData> dragged = addressMimeData(url("https://a.test/page.md"), u"The page"_qs);
    EXPECT_TRUE(mimeDataHasURL(*dragged));
    EXPECT_EQ(dragged->text(), u"https://a.test/page.md"_qs);
    std::vector<DroppedAddress> dropped = droppedAddresses(*dragged);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].url, url("https://a.test/page.md"));
    EXPECT_EQ(dropped[0].title, u"The page"_qs);

    const std::unique_ptr<QMimeData> long_ = addressMimeData(url("file:///tmp/a.md"), QString(400, u'x'));
    EXPECT_EQ(droppedAddresses(*long_).at(0).title, QString(300, u'x'));
    const std::unique_ptr<QMimeData> blank = addressMimeData(url("https://a.test/"), u"   "_qs);
    EXPECT_EQ(droppedAddresses(*blank).at(0).title, std::nullopt);

    QMimeData mixed;
    mixed.setUrls({QUrl(u"mailto:me@a.test"_qs), QUrl(u"https://b.test/"_qs)});
    dropped = droppedAddresses(mixed);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].url, url("https://b.test/"));
    EXPECT_EQ(dropped[0].title, std::nullopt);
    EXPECT_FALSE(mimeDataHasURL(QMimeData()));
    EXPECT_TRUE(droppedAddresses(QMimeData()).empty());
}

}  // namespace
}  // namespace verrin
