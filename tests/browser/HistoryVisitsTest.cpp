/*
 * Opens pages in a window that records into a real history store, then searches the store to see
 * what was kept. Each page has one word in its title and another only in its text, so a search
 * tells whether the address and title, the text or nothing was recorded. The cases turn on the
 * answer's status, its cache header, the address and the archive setting.
 */
#include "Verrin/browser/StoredHistory.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;

namespace {

// An empty `cacheControl` sends no such header at all, which is the case of a page whose text may
// be kept.
Route answer(QByteArray path, QByteArray body, int status = 200, QByteArray cacheControl = {})
{
    Answer answer = textAnswer(std::move(body));
    answer.status = status;
    if (!cacheControl.isEmpty())
        answer.headers.append({"Cache-Control", cacheControl});
    return Route{"GET", std::move(path), std::nullopt, std::move(answer), {}};
}

struct Visits : BrowserRig {
    // The order of these members matters: the history refers to the store and the window points to
    // the history, so they are destroyed in the reverse order, window first.
    HistoryStore store{folder.file(u"history.sqlite"_qs)};
    StoredHistory history{store, *settings};
    std::unique_ptr<BrowserModel> window;

    Visits()
    {
        plainA.setRoutes({
            answer("/kestrel.md", "# Kestrels\n\nHovering kestrels hunt voles.\n"),
            answer("/heron.md", "# Herons\n\nHerons wade in reeds.\n", 200, "private"),
            answer("/missing.md", "# Lost\n\nNothing here.\n", 404),
            answer("/owl.md", "# Owls\n\nOwls hoot at night.\n"),
        });
        BrowserServices given = services();
        given.history = &history;
        window = std::make_unique<BrowserModel>(address(u"about:blank"_qs), BrowserModel::Defer::everything, given);
        window->setHost(&host);
        window->start(std::nullopt);
        EXPECT_TRUE(waitForLoad(*window));
    }

    void open(const char* address)
    {
        window->open(test::address(QString::fromUtf8(address)), std::nullopt, BrowserModel::Arrival::chosen);
        // The rig's clock is moved by hand, so the click hold has to be passed here before the
        // load is awaited.
        clock.advance(BrowserModel::clickHold);
        EXPECT_TRUE(waitForLoad(*window));
    }

    QList<HistoryMatch> search(const char* text)
    {
        // A failed search reads as no match. The checks that expect a match would show a broken
        // store, while those that expect none would not.
        return runTask(store.searchHistory(QString::fromUtf8(text), 8)).value_or(QList<HistoryMatch>{});
    }
};

TEST(HistoryVisits, ShownPagesAreRecordedAsTheyMayBe)
{
    Visits visits;
    for (const char* page : {"http://a.test/kestrel.md", "http://a.test/heron.md", "http://a.test/missing.md",
             "http://a.test/owl.md?session_token=abc", "about:blank"})
        visits.open(page);

    QList<HistoryMatch> found = visits.search("voles");
    ASSERT_EQ(found.size(), 1) << "the text of a page that may be kept";
    EXPECT_EQ(found[0].url, address(u"http://a.test/kestrel.md"_qs));
    EXPECT_EQ(found[0].title, u"Kestrels"_qs);
    EXPECT_EQ(found[0].visits, 1);
    EXPECT_EQ(visits.search("herons").size(), 1) << "a private answer keeps its address and title";
    EXPECT_TRUE(visits.search("reeds").empty()) << "but not its text";
    EXPECT_TRUE(visits.search("lost").empty()) << "an error page is not recorded";
    EXPECT_TRUE(visits.search("owls").empty()) << "an address with a secret is not recorded";
    EXPECT_TRUE(visits.search("blank").empty()) << "nor an about: page";

    visits.open("http://a.test/kestrel.md");
    visits.settings->setValue(u"history.archive"_qs, false);
    visits.open("http://a.test/owl.md");
    visits.open("http://a.test/kestrel.md");
    found = visits.search("kestrels");
    ASSERT_EQ(found.size(), 1);
    // The visits are the first one and the two since, one before and one after the archive was
    // turned off: visits are still counted without it.
    EXPECT_EQ(found[0].visits, 3);
    EXPECT_TRUE(visits.search("voles").empty()) << "with the archive off, the kept text goes";
    // The same page was refused earlier only for the token in its address. Its title is now found,
    // but not the text word "hoot".
    EXPECT_EQ(visits.search("owls").size(), 1);
    EXPECT_TRUE(visits.search("hoot").empty());
}

}  // namespace
