#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/LoadingLogo.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/rendering/ImageCache.h"

#include "tests/app/window/ShownTab.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TestPictures.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScreen>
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
    // Holds the short page back until a test lets it come.
    std::shared_ptr<test::AnswerGate> shortPage = std::make_shared<test::AnswerGate>();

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
        test::Answer shortAnswer = test::textAnswer("# Short\n\nOne line.\n");
        shortAnswer.gate = shortPage;
        routes.append({"GET", "/short.md", std::nullopt, shortAnswer, {}});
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
    site.shortPage->open();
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

// A copy of a page's selection is written out when it is pasted, however
// long after: from the page it was made on, which its tab has since left
// and closed.
TEST(BrowserPages, ACopiedSelectionPastesThePageItCameFromAfterItsTabCloses)
{
    test::BrowserRig rig;
    rig.plainA.setRoutes({
        {"GET", "/copied.md", std::nullopt,
            test::textAnswer("# Copied\n\nSee [the birds](http://a.test/birds.md).\n\n```cpp\nint x = 0;\n```\n"), {}},
        {"GET", "/next.md", std::nullopt, test::textAnswer("# Next\n"), {}},
    });
    WindowRegistry registry(std::nullopt, rig.services());
    BrowserTab* tab = test::openShownTab(registry, address(u"http://a.test/copied.md"_qs));
    BrowserWindow& window = *tab->browserWindow();
    LinkTextView& text = tab->pageView()->textView();
    text.setFocus();
    QTest::keyClick(&text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&text, Qt::Key_C, Qt::ControlModifier);

    tab->open(address(u"http://a.test/next.md"_qs));
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    registry.openInNewTab(tab, address(u"http://a.test/next.md?again"_qs), true);
    window.closeTab(tab);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(window.count(), 1);

    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->text(), u"Copied\nSee the birds.\nint x = 0;"_qs);
    const QString html = copied->html();
    EXPECT_TRUE(html.contains(u"href=\"http://a.test/birds.md\""_qs)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"int"_qs)) << html.toStdString();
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

// The paragraph at the top of `text`.
int topOffset(LinkTextView& text)
{
    return text.textOffset(text.visibleRect().top()).value_or(-1);
}

// Read by the wheel, the session written at once as the program quits; on
// the next start the current tab opens where it was read, and so does the
// tab behind it once shown; both keep their places when the program quits
// again before they came.
TEST(BrowserPages, ARestoredTabOpensWhereItWasRead)
{
    PictureSite site;
    const SessionFile file(site.rig.folder.file(u"session.json"_qs));
    int readTo = 0;
    int behindReadTo = 0;
    {
        WindowRegistry registry(file, site.services());
        BrowserTab* behind = registry.openBrowser(TabRequest{QUuid::createUuid(), address(u"http://a.test/long.md"_qs)});
        ASSERT_TRUE(QTest::qWaitForWindowExposed(behind->browserWindow()));
        ASSERT_TRUE(test::waitForLoad(behind->model()));
        wheelDown(behind->pageView()->textView(), 10);
        behindReadTo = topOffset(behind->pageView()->textView());
        registry.openInNewTab(behind, address(u"http://a.test/long.md"_qs), false);
        BrowserTab* current = behind->browserWindow()->currentTab();
        ASSERT_NE(current, behind);
        ASSERT_TRUE(test::waitForLoad(current->model()));
        wheelDown(current->pageView()->textView(), 25);
        readTo = topOffset(current->pageView()->textView());
        registry.saveSession();
    }
    ASSERT_GT(behindReadTo, 0);
    ASSERT_GT(readTo, behindReadTo);
    const auto savedOffsets = [&] {
        std::vector<int> offsets;
        const Session session = file.read();
        for (const SavedTab& tab : session.windows.at(0).tabs)
            offsets.push_back(tab.offset);
        return offsets;
    };
    EXPECT_EQ(savedOffsets(), (std::vector<int>{behindReadTo, readTo}));

    WindowRegistry restored(file, site.services());
    restored.restoreSaved();
    ASSERT_EQ(restored.tabs().size(), 2);
    // Quit again before the page came: the places are kept.
    restored.saveSession();
    EXPECT_EQ(savedOffsets(), (std::vector<int>{behindReadTo, readTo}));

    BrowserWindow& window = *restored.tabs().front()->browserWindow();
    BrowserTab* current = window.currentTab();
    ASSERT_TRUE(test::waitForLoad(current->model()));
    LinkTextView& text = current->pageView()->textView();
    EXPECT_TRUE(test::waitUntil([&] { return topOffset(text) == readTo; }))
        << "at " << topOffset(text) << ", read to " << readTo;
    // Laid out anew, at another width, the place stays.
    window.resize(window.width() - 200, window.height());
    EXPECT_TRUE(test::waitUntil([&] { return topOffset(text) == readTo; })) << "at " << topOffset(text);
    // The reader scrolls on: the page follows the reader from there.
    wheelDown(text, 3);
    EXPECT_GT(topOffset(text), readTo);

    // The tab behind, loaded while hidden, opens where it was read once shown.
    BrowserTab* behind = window.tabs().front();
    ASSERT_NE(behind, current);
    ASSERT_TRUE(test::waitForLoad(behind->model()));
    window.setCurrentTab(behind);
    LinkTextView& behindText = behind->pageView()->textView();
    EXPECT_TRUE(test::waitUntil([&] { return topOffset(behindText) == behindReadTo; }))
        << "at " << topOffset(behindText) << ", read to " << behindReadTo;
}

// The rows of `area` whose pixels on screen (the window's backing store)
// differ from the same area drawn afresh: what the last updates left out.
int staleRows(QWidget& area)
{
    QWidget& window = *area.window();
    const QPoint at = area.mapTo(&window, QPoint(0, 0));
    const QImage shown = window.screen()
                             ->grabWindow(window.winId(), at.x(), at.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage fresh = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != fresh.size())
        return area.height();
    int stale = 0;
    for (int y = 0; y < shown.height(); ++y)
        stale += std::memcmp(shown.constScanLine(y), fresh.constScanLine(y), size_t(shown.bytesPerLine())) != 0;
    return stale;
}

// How the shorter page comes into the tab that shows the long one.
enum class ShorterPage { typedWebAddress, typedFileAddress, forward };

class ShorterPageAfterLonger : public testing::TestWithParam<ShorterPage> {};

TEST_P(ShorterPageAfterLonger, LeavesNothingOfTheLongerOneOnScreen)
{
    PictureSite site;
    const bool files = GetParam() == ShorterPage::typedFileAddress;
    const auto fileAddress = [&](const QString& name, const QByteArray& text) {
        return *urlFromQUrl(QUrl::fromLocalFile(site.rig.folder.write(name, text)));
    };
    const URL longPage = files ? fileAddress(u"long.md"_qs, "# Long\n\n" + longText().toUtf8())
                               : address(u"http://a.test/long.md"_qs);
    const URL shortPage = files ? fileAddress(u"short.md"_qs, "# Short\n\nOne line.\n") : address(u"http://a.test/short.md"_qs);
    WindowRegistry registry(std::nullopt, site.services());
    BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), longPage});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab->browserWindow()));
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    QWidget& page = *tab->pageView()->textView().viewport();
    ASSERT_TRUE(test::waitUntil([&] { return staleRows(page) == 0; }));

    if (GetParam() == ShorterPage::forward) {
        site.shortPage->open();
        tab->open(shortPage);
        ASSERT_TRUE(test::waitForLoad(tab->model()));
        tab->model().goBack(1);
        ASSERT_TRUE(test::waitForLoad(tab->model()));
        ASSERT_TRUE(test::waitUntil([&] { return staleRows(page) == 0; }));
        tab->model().goForward(1);
    } else {
        tab->open(shortPage);
    }
    // A web page held back long enough shows the loading logo first.
    if (GetParam() == ShorterPage::typedWebAddress) {
        ASSERT_TRUE(test::waitUntil([&] {
            const auto* logo = tab->pageView()->findChild<LoadingLogo*>();
            return logo && logo->isShowingLogo();
        }));
        site.shortPage->open();
    }
    ASSERT_TRUE(test::waitForLoad(tab->model()));
    ASSERT_TRUE(tab->model().document().title() == u"Short"_qs);
    EXPECT_EQ(tab->pageView()->findChild<LoadingLogo*>(), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return staleRows(page) == 0; })) << staleRows(page) << " rows left over";
}

INSTANTIATE_TEST_SUITE_P(BrowserPages, ShorterPageAfterLonger,
    testing::Values(ShorterPage::typedWebAddress, ShorterPage::typedFileAddress, ShorterPage::forward),
    [](const testing::TestParamInfo<ShorterPage>& info) {
        switch (info.param) {
        case ShorterPage::typedWebAddress: return "TypedWebAddress";
        case ShorterPage::typedFileAddress: return "TypedFileAddress";
        case ShorterPage::forward: return "Forward";
        }
        return "";
    });

}  // namespace
}  // namespace verrin
