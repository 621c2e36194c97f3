#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/rendering/ImageCache.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TestPictures.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using test::address;

QString longText()
{
    QString text;
    for (int i = 0; i < 120; ++i)
        text += QStringLiteral("## Part %1\n\nParagraph %1 with words enough to fill a line of the column.\n\n").arg(i);
    return text;
}

// A site on a.test: a page of six pictures arriving one after another, two
// of them missing, a long page and a short one; its windows take their
// pictures from a cache of their own on the rig's sessions.
struct PictureSite {
    test::BrowserRig rig;
    ImageCache pictures{*rig.pages, *rig.tokens};

    PictureSite()
    {
        QList<test::Route> routes;
        QByteArray page = "# Pictures\n\n";
        for (int i = 1; i <= 6; ++i) {
            const QByteArray path = "/p" + QByteArray::number(i) + ".png";
            const QColor color = QColor::fromHsv(i * 50, 200, 200);
            test::Answer answer = test::textAnswer(test::pngBytes(160 + 30 * i, 90 + 10 * i, color), "image/png");
            if (i == 2 || i == 5)
                answer.status = 404;
            answer.delay = std::chrono::milliseconds(40 * i);
            routes.append({"GET", path, std::nullopt, answer, {}});
            page += "Text before picture " + QByteArray::number(i) + ".\n\n![Picture](" + path + ")\n\n"
                + "| One | Two |\n|---|---|\n| a | b |\n\n";
        }
        routes.append({"GET", "/pictures.md", std::nullopt, test::textAnswer(page), {}});
        routes.append({"GET", "/long.md", std::nullopt, test::textAnswer("# Long\n\n" + longText().toUtf8()), {}});
        routes.append({"GET", "/short.md", std::nullopt, test::textAnswer("# Short\n\nOne line.\n"), {}});
        rig.plainA.setRoutes(routes);
        rig.home.setRoutes({{"GET", "/start.md", std::nullopt, test::textAnswer("# Start\n"), {}}});
        rig.settings->setValue(u"homePage"_qs, u"http://home.test/start.md"_qs);
    }

    BrowserServices services()
    {
        BrowserServices services = rig.services();
        services.clock = &Clock::steady();
        services.imageCache = &pictures;
        return services;
    }
};

void wheelDown(LinkTextView& view, int steps)
{
    QWidget& viewport = *view.viewport();
    for (int i = 0; i < steps; ++i) {
        QWheelEvent event(QPointF(100, 100), viewport.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&viewport, &event);
        QTest::qWait(10);
    }
}

TEST(BrowserPages, APageOfPicturesSurvivesScrollingReplacingAndClosingItsTab)
{
    PictureSite site;
    WindowRegistry registry(std::nullopt, site.services());
    BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/pictures.md"_qs)});
    BrowserWindow& window = *tab->browserWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    wheelDown(tab->pageView()->textView(), 8);

    // Another page in the tab while the pictures are on their way, then back.
    tab->open(address(u"http://a.test/short.md"_qs));
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    tab->model().goBack(1);
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    wheelDown(tab->pageView()->textView(), 4);

    // Tabs of another page of pictures, closed while they load, sooner or later.
    for (int round = 0; round < 3; ++round) {
        registry.openInNewTab(tab, address(QStringLiteral("http://a.test/pictures.md?%1").arg(round)), false);
        BrowserTab* second = window.currentTab();
        ASSERT_NE(second, tab);
        ASSERT_TRUE(test::waitForLoad(second->model()));
        wheelDown(second->pageView()->textView(), 3);
        QTest::qWait(60 * round);
        window.closeTab(second);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    EXPECT_TRUE(test::runTask(site.pictures.waitForLoads()));
    QTest::qWait(50);
    EXPECT_EQ(window.count(), 1);
}

TEST(BrowserPages, EachShownPageIsRenderedOnce)
{
    PictureSite site;
    WindowRegistry registry(std::nullopt, site.services());
    BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/long.md"_qs)});
    MarkdownView& view = *tab->pageView();
    // The tab's empty start is the view's own.
    const int renders = view.renderCount();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab->browserWindow()));
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    // A fetched page shows the rendering made on the fetch's thread.
    ASSERT_TRUE(tab->model().prerendered());
    EXPECT_EQ(view.textView().document(), tab->model().prerendered()->output.text.get());
    EXPECT_EQ(view.renderCount(), renders);

    // A small local file is read and parsed at once and rendered by the view, once.
    const QString path = site.rig.folder.write(u"local.md"_qs, "# Local\n\n" + longText().toUtf8());
    tab->open(*URL::parse(QUrl::fromLocalFile(path).toString()));
    EXPECT_TRUE(view.textView().document()->toPlainText().startsWith(u"Local"_qs));
    EXPECT_EQ(view.renderCount(), renders + 1);
}

TEST(BrowserPages, ARestoredTabOpensWhereItWasRead)
{
    PictureSite site;
    const SessionFile file(site.rig.folder.file(u"session.json"_qs));
    int readTo = 0;
    {
        WindowRegistry registry(file, site.services());
        BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/long.md"_qs)});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab->browserWindow()));
        ASSERT_TRUE(test::waitForLoad(tab->model()));
        LinkTextView& text = tab->pageView()->textView();
        const QTextBlock middle = text.document()->findBlockByNumber(121);
        text.scrollToOffset(middle.position(), 0);
        QCoreApplication::processEvents();
        readTo = middle.position();
        registry.saveSession();
    }
    WindowRegistry restored(file, site.services());
    restored.restoreSaved();
    ASSERT_EQ(restored.tabs().size(), 1);
    BrowserTab* tab = restored.tabs().front();
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    LinkTextView& text = tab->pageView()->textView();
    EXPECT_TRUE(test::waitUntil([&] { return text.textOffset(text.visibleRect().top()) == readTo; }))
        << "at " << text.textOffset(text.visibleRect().top()).value_or(-1) << ", read to " << readTo;
}

}  // namespace
}  // namespace verrin
