// Following a site's feed from a window: the feeds a page offers, the
// readers offered when none is saved, a guessed feed confirmed on the
// loopback site first, and the address copied wherever no reader takes it.

#include "Verrin/browser/BrowserModel.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

using Header = std::pair<QByteArray, QByteArray>;
using ReaderKind = FeedReader::Kind;

// This is the smallest body the tests use as a feed. Only the guessed-feed test serves it, because
// the other tests follow a declared feed without serving one.
const QByteArray atom = R"(<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom"><title>T</title></feed>)";

// A window on a Markdown page that declares an Atom feed in its Link header.
struct FollowRig : BrowserRig {
    // The window is held by pointer because it can be made only after the constructor has set the
    // routes that its first load needs.
    std::unique_ptr<BrowserModel> window;

    // A test passes the routes it needs in `more`, and the page itself is appended to them. A test
    // that passes none has a site with one page, where /feed.xml is declared but has no route.
    explicit FollowRig(QList<Route> more = {})
    {
        Answer page = textAnswer("# Post\n\nText.");
        page.headers.append(Header("Link", "</feed.xml>; rel=alternate; type=application/atom+xml; title=\"Posts\""));
        more.append(route("/blog/post.md", page));
        plainA.setRoutes(more);
        window = model(u"http://a.test/blog/post.md"_qs);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // load is reported here and the test goes on.
        EXPECT_TRUE(waitForLoad(*window));
    }

    // The empty last field means that the feed is no guess, so follow() acts on it at once,
    // without the confirmation that the last test waits for.
    PageFeed declared() const { return {address(u"http://a.test/feed.xml"_qs), u"Posts"_qs, std::nullopt}; }
};

}  // namespace

TEST(Following, ThePageOffersItsDeclaredFeedsUnlessEdited)
{
    FollowRig rig;
    EXPECT_EQ(rig.window->pageFeeds(), QList<PageFeed>{rig.declared()});
    // The page stays loaded while the editor is set, so the empty list comes from editing and not
    // from a page without feeds.
    rig.window->setEditor(testEditor());
    EXPECT_TRUE(rig.window->pageFeeds().isEmpty());
}

TEST(Following, WithoutASavedReaderTheReadersAreOfferedAndTheChoiceSaved)
{
    FollowRig rig;
    FakeFollowDesktop& desktop = rig.host.follow;
    desktop.readers = {u"org.example.Reader.desktop"_qs};
    desktop.openedSchemes = {u"feed"_qs};
    // Neither a reader nor a template is given, so follow() opens and copies nothing yet. It keeps
    // the feed as the pending choice, which followWithReader() later settles.
    rig.window->follow(rig.declared(), std::nullopt, std::nullopt);
    EXPECT_EQ(rig.window->subscribeChoice(), rig.declared());
    // The user's own address is left out: no template makes an address.
    EXPECT_EQ(rig.window->offeredReaders(),
        (std::vector<FeedReader>{{ReaderKind::feedApp, u"org.example.Reader.desktop"_qs}, {ReaderKind::copy, std::nullopt}}));

    // One call does three things: it saves the reader under readerKey, clears the pending choice
    // and follows the feed with that reader. For the copy reader this ends in a notice and not in
    // an alert.
    rig.window->followWithReader({ReaderKind::copy, std::nullopt}, rig.declared());
    EXPECT_EQ(rig.settings->value(FeedReader::readerKey).toString(), u"copy"_qs);
    EXPECT_FALSE(rig.window->subscribeChoice());
    EXPECT_EQ(desktop.copied, QStringList{u"http://a.test/feed.xml"_qs});
    EXPECT_EQ(rig.window->notice(), u"Feed address copied"_qs);
}

TEST(Following, AReaderThatTakesNoAddressGetsTheAddressCopied)
{
    struct Case {
        const char* name;
        FeedReader reader;
        std::optional<QString> addressTemplate;
        // What the desktop was asked to open, if anything.
        std::optional<std::pair<URL, std::optional<QString>>> opened;
        // An alert also stands for the copy: the loop expects the feed's address on the clipboard
        // exactly when this is set.
        std::optional<QString> alert;
    };
    const QString noApp
        = u"No app opens “feed” links: the feed's address is copied. Choose another reader in Settings."_qs;
    const QList<Case> cases{
        {"a working reader", {ReaderKind::feedApp, u"works.desktop"_qs}, std::nullopt,
            std::pair(address(u"feed://a.test/feed.xml"_qs), std::optional(u"works.desktop"_qs)), std::nullopt},
        {"a reader that fails", {ReaderKind::feedApp, u"fails.desktop"_qs}, std::nullopt,
            std::pair(address(u"feed://a.test/feed.xml"_qs), std::optional(u"fails.desktop"_qs)), noApp},
        {"the desktop's choice, without one", {ReaderKind::feedApp, std::nullopt}, std::nullopt,
            std::pair(address(u"feed://a.test/feed.xml"_qs), std::optional<QString>()), noApp},
        {"a template without %@", {ReaderKind::custom, std::nullopt}, u"https://reader.example/add"_qs, std::nullopt,
            u"Choose how to follow sites in Settings: the feed's address is copied."_qs},
        {"no template", {ReaderKind::custom, std::nullopt}, std::nullopt, std::nullopt,
            u"Choose how to follow sites in Settings: the feed's address is copied."_qs},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FollowRig rig;
        // Only this app succeeds in opening links, so fails.desktop and the desktop's own choice
        // both fall back to copying. The rig is new for each case, so `opened` and `copied` start
        // empty.
        rig.host.follow.working = {u"works.desktop"_qs};
        rig.window->follow(rig.declared(), test.reader, test.addressTemplate);
        EXPECT_EQ(rig.host.follow.opened.isEmpty() ? std::nullopt : std::optional(rig.host.follow.opened.first()),
            test.opened);
        EXPECT_EQ(rig.window->alert(), test.alert);
        EXPECT_EQ(rig.host.follow.copied,
            test.alert ? QStringList{u"http://a.test/feed.xml"_qs} : QStringList{});
    }
}

TEST(Following, AGuessedFeedIsConfirmedOnceBeforeItIsFollowed)
{
    FollowRig rig({route("/feed.xml", textAnswer(atom, "application/atom+xml"))});
    // The guess lists its candidates in order, and the first has no route here. The check has to
    // pass over /missing.xml and settle on /feed.xml, so the address copied below differs from the
    // one in the feed's first field.
    const PageFeed guessed{address(u"http://a.test/missing.xml"_qs), std::nullopt,
        PageFeed::Guess{{address(u"http://a.test/missing.xml"_qs), address(u"http://a.test/feed.xml"_qs)},
            address(u"http://a.test/blog/post.md"_qs)}};
    const FeedReader copy{ReaderKind::copy, std::nullopt};
    rig.window->follow(guessed, copy, std::nullopt);
    // No events run between the two calls, so the second one arrives while the first check is
    // still under way.
    rig.window->follow(guessed, copy, std::nullopt);
    EXPECT_TRUE(rig.window->isCheckingFeed());
    ASSERT_TRUE(waitUntil([&] { return !rig.window->isCheckingFeed(); }));
    EXPECT_EQ(rig.host.follow.copied, QStringList{u"http://a.test/feed.xml"_qs});
    // Each check would begin by asking for /missing.xml, so the requests for that path count the
    // checks that were started.
    int probes = 0;
    for (const HttpRequest& request : rig.plainA.requests())
        probes += request.path() == "/missing.xml" ? 1 : 0;
    EXPECT_EQ(probes, 1) << "a second press starts no second confirmation";

    // Nothing confirms a guess on a site without feeds.
    rig.plainA.setRoutes({});
    const PageFeed nowhere{address(u"http://a.test/none.xml"_qs), std::nullopt,
        PageFeed::Guess{{address(u"http://a.test/none.xml"_qs)}, address(u"http://a.test/"_qs)}};
    rig.window->follow(nowhere, copy, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !rig.window->isCheckingFeed(); }));
    EXPECT_EQ(rig.window->alert(), u"No feed found on this site."_qs);
}
