// The card a tab shows for a page made for a web browser, and the button
// that opens a page's HTML version: what they say and what they open.

#include "Verrin/app/window/OpenHTMLPageButton.h"
#include "Verrin/app/window/WebPageCard.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/history/Favicons.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/history/IconImages.h"
#include "tests/support/AsyncTest.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// Feeds siteLine an address and a title and expects either the host to print or nullopt, which
// means no line.
TEST(WebPageCard, SiteLine)
{
    // The host is compared and shown in its display form, so xn--bcher-kva.test comes out as
    // bücher.test. The second row has a title equal to its host and yields nothing, and so does
    // the file address, which has no host.
    const struct {
        const char* page;
        const char* title;
        std::optional<QString> line;
    } cases[] = {
        {"https://example.test/article", "An Article", u"example.test"_qs},
        // The title that is the host's display form is shown once.
        {"https://example.test/", "example.test", std::nullopt},
        {"https://xn--bcher-kva.test/", "Books", u"bücher.test"_qs},
        {"file:///home/user/page.html", "A Page", std::nullopt},
    };
    // The parse result is dereferenced at once, so an address added to the table has to be one
    // that URL::parse accepts.
    for (const auto& example : cases)
        EXPECT_EQ(WebPageCard::siteLine(*URL::parse(QString::fromUtf8(example.page)), QString::fromUtf8(example.title)),
            example.line)
            << example.page;
}

TEST(WebPageCard, OpenInBrowserLabel)
{
    // A missing name and an empty one give the same general label; a name with text in it takes
    // the place of "Browser".
    EXPECT_EQ(openInBrowserLabel(std::nullopt), u"Open in Browser"_qs);
    EXPECT_EQ(openInBrowserLabel(QString()), u"Open in Browser"_qs);
    EXPECT_EQ(openInBrowserLabel(u"Web"_qs), u"Open in Web"_qs);
}

// Puts a shown card on top of a model, an icon store kept in a temporary folder, and a desktop
// that records what it was asked to open. The members the others refer to are declared first, so
// they are built earlier and outlive them.
struct CardRig {
    test::BrowserRig browser;
    test::FakeDesktop desktop;
    test::TempFolder folder;
    std::unique_ptr<Favicons> icons;
    std::unique_ptr<BrowserModel> model;
    std::unique_ptr<WebPageCard> card;

    CardRig()
    {
        icons = std::make_unique<Favicons>(folder.file(u"Favicons"_qs), *browser.pages);
        BrowserServices services = browser.services();
        model = std::make_unique<BrowserModel>(test::address(u"about:blank"_qs), BrowserModel::Defer::everything, services);
        model->setHost(&browser.host);
        card = std::make_unique<WebPageCard>(*model, icons.get(), desktop);
        // The width matters to the buttons: at 800 the copy and feed test finds them in one row,
        // and at 150 stacked.
        card->resize(800, 600);
        card->show();
    }
    // The card goes first because it was handed the model, the icons and the desktop. Left to
    // declaration order, the model would go before the icons; the reset here reverses that, and
    // the model follows while the folder and the browser rig still stand.
    ~CardRig()
    {
        card.reset();
        icons.reset();
    }
};

// Fills in a LoadedPage by hand, so a test can give the card a page without loading one. The title
// inside is the same for any address; the card's own title is passed separately to setPage.
LoadedPage cardPage(const char* address, bool withFeed, const char* htmlPage = nullptr)
{
    LoadedPage page;
    page.url = test::address(QString::fromUtf8(address));
    page.requestedURL = page.url;
    page.webPageTitle = u"An Article"_qs;
    // Without an HTML address the field stays unset, and the card's main button then opens the
    // page's own address.
    if (htmlPage)
        page.htmlPage = test::address(QString::fromUtf8(htmlPage));
    if (withFeed) {
        PageFeed feed;
        feed.url = test::address(u"http://a.test/feed.md"_qs);
        page.feeds.append(feed);
    }
    return page;
}

// Checks which address the main button opens: the HTML version, fragment included, when the page
// has one, and otherwise the page itself.
TEST(WebPageCard, OpensTheHTMLPageInTheBrowser)
{
    CardRig rig;
    rig.card->setPage(cardPage("http://a.test/article", false, "http://a.test/article.html#part"), u"An Article"_qs);
    // Just the beginning is compared, because the label ends in a browser's name or the word
    // "Browser".
    EXPECT_TRUE(rig.card->openButton()->text().startsWith(u"Open in "));
    // Return presses the main button.
    QTest::keyClick(rig.card.get(), Qt::Key_Return);
    ASSERT_EQ(rig.desktop.opened.size(), 1);
    EXPECT_EQ(rig.desktop.opened[0], test::address(u"http://a.test/article.html#part"_qs));
    // The same card gets a second page with no HTML version, so an address left over from the
    // first would show up here.
    rig.card->setPage(cardPage("http://a.test/other", false), u"Other"_qs);
    rig.card->openButton()->click();
    EXPECT_EQ(rig.desktop.opened.last(), test::address(u"http://a.test/other"_qs));
}

TEST(WebPageCard, CopiesTheAddressAndReadsTheFeed)
{
    CardRig rig;
    rig.card->setPage(cardPage("http://a.test/article", false), u"An Article"_qs);
    EXPECT_TRUE(rig.card->feedButton()->isHidden());
    rig.card->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), u"http://a.test/article"_qs);
    // The confirmation goes to the model as a notice rather than onto the card.
    EXPECT_EQ(rig.model->notice(), u"Address copied"_qs);

    rig.card->setPage(cardPage("http://a.test/article", true), u"An Article"_qs);
    EXPECT_FALSE(rig.card->feedButton()->isHidden());
    EXPECT_TRUE(rig.card->buttonsInARow());
    // Too narrow for the row: one above the other.
    rig.card->resize(150, 600);
    EXPECT_FALSE(rig.card->buttonsInARow());
    // The route has to be in place before the click, since the click starts a load of the feed's
    // address in the model.
    rig.browser.plainA.setRoutes({{"GET", "/feed.md", std::nullopt, test::textAnswer("# The Feed"), {}}});
    rig.card->feedButton()->click();
    EXPECT_TRUE(test::waitForLoad(*rig.model));
    EXPECT_EQ(rig.model->url(), test::address(u"http://a.test/feed.md"_qs));
}

TEST(WebPageCard, TheSiteIconReplacesTheGlobeWhenItArrives)
{
    CardRig rig;
    rig.browser.plainA.setRoutes(
        {{"GET", "/favicon.ico", std::nullopt, test::textAnswer(test::icoFile({32}), "image/x-icon"), {}}});
    rig.card->setPage(cardPage("http://a.test/article", false), u"An Article"_qs);
    // The card itself never asks for a fetch.
    EXPECT_FALSE(rig.icons->isFetching());
    EXPECT_FALSE(rig.card->showsSiteIcon());
    // The fetch is started on the icon store directly. The card gets no second setPage, so it must
    // notice the arrival by itself.
    rig.icons->collectIcons(test::address(u"http://a.test/article"_qs), {}, true);
    ASSERT_TRUE(test::waitUntil([&] { return !rig.icons->isFetching(); }));
    EXPECT_TRUE(rig.card->showsSiteIcon());
}

// Follows the button from hidden, through a page that brings it out with the address as its
// tooltip, to hidden again once the page is taken away.
TEST(OpenHTMLPageButton, OpensTheHTMLPageWithoutLeaving)
{
    test::FakeDesktop desktop;
    OpenHTMLPageButton button(desktop);
    EXPECT_TRUE(button.isHidden());
    button.setPage(test::address(u"https://a.test/page.html"_qs));
    EXPECT_FALSE(button.isHidden());
    EXPECT_EQ(button.toolTip(), u"https://a.test/page.html"_qs);
    EXPECT_EQ(button.text(), openInBrowserLabel());
    button.click();
    // The whole list is compared, so one click must open this address once and nothing else.
    EXPECT_EQ(desktop.opened, QList<URL>{test::address(u"https://a.test/page.html"_qs)});
    button.setPage(std::nullopt);
    EXPECT_TRUE(button.isHidden());
}

}  // namespace
}  // namespace verrin
