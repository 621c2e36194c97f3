// The cache of read sites and the places it gives pages: shared reads,
// freshness, the pause after trouble, incomplete reads, the bound on kept
// sites, site roots, previous and next.

#include "tests/site/SiteRig.h"

#include "Verrin/site/PageKeys.h"
#include "tests/support/AsyncTest.h"

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using namespace test;
using namespace std::chrono_literals;

const QByteArray rootPath = "/.well-known/toc.opml";

// A list, because a page can be known under several addresses, such as the one asked for and the
// one a redirect led to. Most tests need just one.
QList<URL> page(const char* text)
{
    return {address(text)};
}

// A read of a site starts with one request for its root file, so this counts reads, however many
// included files were fetched as well.
int rootRequests(const LoopbackServer& server)
{
    return int(SiteRig::paths(server).count(rootPath));
}

TEST(SiteTOCsCache, WindowsOfOneSiteShareOneRead)
{
    SiteRig rig;
    Answer slow = opmlAnswer(opml(R"(<outline url="/a.md"/><outline url="/b.md"/>)"));
    // The delay keeps the first read under way while the second window asks, so the second has to
    // join it instead of finding a finished site.
    slow.delay = 100ms;
    rig.plainA.setRoutes({route(rootPath, slow)});
    std::optional<TOCPlace> first;
    std::optional<TOCPlace> second;
    // The coroutine reaches its captures through this lambda object, which therefore has to be a
    // named local that outlives both tasks. The addresses are taken by value so that they live in
    // the coroutine's own frame across the wait.
    const auto read = [&](std::optional<TOCPlace>& place, QList<URL> addresses) -> QCoro::Task<> {
        place = co_await rig.tocs->readTOCs(std::move(addresses));
    };
    QCoro::Task<> one = read(first, page("http://a.test/a.md"));
    QCoro::Task<> two = read(second, page("http://a.test/b.md"));
    // QCoro tasks start running when they are called, so the read is already under way before the
    // event loop has turned.
    EXPECT_TRUE(rig.tocs->isReading(u"http://a.test"_qs));
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    EXPECT_EQ(rootRequests(rig.plainA), 1);
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(second->index, 1);
    // Places compare equal only when they share the same collection object, so this shows one read
    // serving both windows.
    EXPECT_EQ(first->collection, second->collection);
    EXPECT_FALSE(rig.tocs->isReading(u"http://a.test"_qs));
}

TEST(SiteTOCsCache, AReadSiteIsFreshForTenMinutes)
{
    SiteRig rig;
    rig.plainA.setRoutes({route(rootPath, opmlAnswer(opml(R"(<outline url="/a.md"/>)")))});
    const TOCPlace place = *rig.readTOCs(page("http://a.test/a.md"));
    rig.now += 599s;
    // Fresh: the same collection object answers.
    EXPECT_EQ(rig.readTOCs(page("http://a.test/a.md")), place);
    EXPECT_EQ(rootRequests(rig.plainA), 1);
    // Now exactly 600 seconds after the read: the site is fresh at 599 and stale at 600, so the
    // limit itself counts as stale.
    rig.now += 1s;
    const std::optional<TOCPlace> again = rig.readTOCs(page("http://a.test/a.md"));
    EXPECT_EQ(rootRequests(rig.plainA), 2);
    // Read again, the collection is another object: the places differ.
    ASSERT_TRUE(again);
    EXPECT_EQ(again->index, place.index);
    EXPECT_NE(*again, place);
}

TEST(SiteTOCsCache, TroublePausesTheSiteForTwoMinutes)
{
    SiteRig rig;
    rig.plainA.setRoutes({route(rootPath, opmlAnswer(opml(R"(<outline url="/a.md"/>)")))});
    const std::optional<TOCPlace> before = rig.readTOCs(page("http://a.test/a.md"));
    ASSERT_TRUE(before);
    rig.plainA.setRoutes({route(rootPath, opmlAnswer({}, 503))});
    // Makes the site stale, so that the next call has to ask the server and meets the 503.
    rig.now += 600s;
    // The failed read keeps the site read before.
    EXPECT_EQ(rig.readTOCs(page("http://a.test/a.md")), before);
    EXPECT_EQ(rootRequests(rig.plainA), 2);
    // The pause runs from the failed read, not from the good one: 119 seconds after the failure
    // the old site still answers without a request, and at 121 seconds the third request goes out.
    rig.now += 119s;
    EXPECT_EQ(rig.readTOCs(page("http://a.test/a.md")), before);
    EXPECT_EQ(rootRequests(rig.plainA), 2);
    rig.now += 2s;
    rig.readTOCs(page("http://a.test/a.md"));
    EXPECT_EQ(rootRequests(rig.plainA), 3);

    // A site that never answered has no place to give.
    rig.plainB.setRoutes({route(rootPath, opmlAnswer({}, 429))});
    // The pause holds for a site with nothing kept too: the second call gives no place, and the
    // server has still been asked only once.
    EXPECT_FALSE(rig.readTOCs(page("http://b.test/a.md")));
    EXPECT_FALSE(rig.readTOCs(page("http://b.test/a.md")));
    EXPECT_EQ(rootRequests(rig.plainB), 1);
}

TEST(SiteTOCsCache, AnIncompleteReadDoesNotReplaceACompleteOne)
{
    SiteRig rig;
    rig.plainA.setRoutes({
        route(rootPath, opmlAnswer(opml(R"(<outline url="/a.md"/><outline type="include" url="/more.opml"/>)"))),
        route("/more.opml", opmlAnswer(opml(R"(<outline url="/more.md"/>)"))),
    });
    const std::optional<TOCPlace> before = rig.readTOCs(page("http://a.test/more.md"));
    ASSERT_TRUE(before);
    // The root file now answers with a changed list, but its include fails, which makes the new
    // read incomplete.
    rig.plainA.setRoutes({
        route(rootPath, opmlAnswer(opml(R"(<outline url="/changed.md"/><outline type="include" url="/more.opml"/>)"))),
        route("/more.opml", opmlAnswer({}, 500)),
    });
    rig.now += 600s;
    EXPECT_EQ(rig.readTOCs(page("http://a.test/more.md")), before);
    // The page has a place because the kept collection covers its folder, but no index, because
    // the new root file that lists it was not taken over.
    EXPECT_FALSE(rig.readTOCs(page("http://a.test/changed.md"))->index);
    // Paused for two minutes, then read again.
    rig.now += 121s;
    rig.readTOCs(page("http://a.test/a.md"));
    // One request for the first read, one for the incomplete read at 600 seconds and one after the
    // pause. The lookup of /changed.md fell within the pause and added none.
    EXPECT_EQ(rootRequests(rig.plainA), 3);

    // Without an earlier site the incomplete one is kept.
    rig.plainB.setRoutes({
        route(rootPath, opmlAnswer(opml(R"(<outline url="/b.md"/><outline type="include" url="/more.opml"/>)"))),
        route("/more.opml", opmlAnswer({}, 500)),
    });
    EXPECT_TRUE(rig.readTOCs(page("http://b.test/b.md")));
}

TEST(SiteTOCsCache, TheLeastRecentlyUsedSitePastSixtyFourIsDropped)
{
    SiteRig rig;
    rig.plainA.setRoutes({route(rootPath, opmlAnswer(opml(R"(<outline url="/a.md"/>)")))});
    // Sixty-five sites under as many host names, all on one server.
    for (int number = 0; number <= SiteTOCs::maxSites; ++number)
        rig.proxy.map(QStringLiteral("s%1.test").arg(number), rig.plainA);
    const auto host = [](int number) {
        return QList<URL>{*URL::parse(QStringLiteral("http://s%1.test/a.md").arg(number))};
    };
    // Reads sites 0 to 63 and leaves the last mapped host for later. The steps of one second give
    // every site its own time of use, and together they stay far below the ten minutes after which
    // sites would be read again.
    for (int number = 0; number < SiteTOCs::maxSites; ++number) {
        ASSERT_TRUE(rig.readTOCs(host(number)));
        rig.now += 1s;
    }
    // Site 0 is used again; site 1 is now the least recently used.
    EXPECT_TRUE(rig.tocs->cachedTOCPlace(host(0)));
    rig.now += 1s;
    // The sixty-fifth site. Looking up a cached place counts as a use, so site 0 was renewed and
    // site 1 has to make room.
    ASSERT_TRUE(rig.readTOCs(host(SiteTOCs::maxSites)));
    EXPECT_EQ(rig.tocs->siteCount(), SiteTOCs::maxSites);
    EXPECT_TRUE(rig.tocs->cachedTOCPlace(host(0)));
    EXPECT_FALSE(rig.tocs->cachedTOCPlace(host(1)));
    EXPECT_TRUE(rig.tocs->cachedTOCPlace(host(2)));
}

TEST(SiteTOCsCache, TheLeastRecentlyUsedSitesGoWhenTheKeptBytesPassTheirBound)
{
    SiteRig rig;
    // Two entries with long titles: some 14 MB kept of 7 MB of outline.
    const QByteArray title(3'500'000, 'x');
    rig.plainA.setRoutes({route(rootPath,
        opmlAnswer(opml("<outline url=\"/p1.md\" text=\"" + title + "\"/><outline url=\"/p2.md\" text=\"" + title
            + "\"/>")))});
    constexpr int hosts = 16;
    for (int number = 0; number < hosts; ++number)
        rig.proxy.map(QStringLiteral("s%1.test").arg(number), rig.plainA);
    const auto host = [](int number) {
        return QList<URL>{*URL::parse(QStringLiteral("http://s%1.test/p1.md").arg(number))};
    };
    ASSERT_TRUE(rig.readTOCs(host(0)));
    // With a single site read, the total is the cost of one site. Every host serves the same body,
    // so this figure stands for the others too. Two titles of 3,500,000 characters at two bytes
    // each make 14,000,000 bytes, and the rest of the site comes on top.
    const qint64 oneSite = rig.tocs->keptBytes();
    // The titles count as the text they are.
    EXPECT_GT(oneSite, 2 * title.size() * qsizetype(sizeof(QChar)));
    // How many such sites fit is derived from the bound, so the test follows a change of it. At
    // least two must fit, so that site 1 is there to be dropped, and fewer than the mapped hosts,
    // because host number `fitting` is read as the one too many.
    const int fitting = int(SiteTOCs::maxKeptBytes / oneSite);
    ASSERT_GE(fitting, 2);
    ASSERT_LT(fitting, hosts);
    for (int number = 1; number < fitting; ++number) {
        rig.now += 1s;
        ASSERT_TRUE(rig.readTOCs(host(number)));
    }
    EXPECT_EQ(rig.tocs->siteCount(), fitting);

    // Site 0 is used again; site 1 is now the least recently used, and goes
    // for the next site.
    rig.now += 1s;
    EXPECT_TRUE(rig.tocs->cachedTOCPlace(host(0)));
    rig.now += 1s;
    ASSERT_TRUE(rig.readTOCs(host(fitting)));
    EXPECT_EQ(rig.tocs->siteCount(), fitting);
    EXPECT_LE(rig.tocs->keptBytes(), SiteTOCs::maxKeptBytes);
    EXPECT_TRUE(rig.tocs->cachedTOCPlace(host(0)));
    EXPECT_FALSE(rig.tocs->cachedTOCPlace(host(1)));
    // The upper end includes the site just read. With site 0 checked above, this shows that only
    // site 1 was dropped.
    for (int number = 2; number <= fitting; ++number)
        EXPECT_TRUE(rig.tocs->cachedTOCPlace(host(number))) << number;
}

TEST(SiteTOCsCache, PlacesOfListedAndCoveredPages)
{
    SiteRig rig;
    // A collection covers the folder of its file: /blog/toc.opml covers /blog/, while the root
    // file, though it lies under /.well-known/, covers the whole site.
    rig.secureA.setRoutes({
        route(rootPath,
            opmlAnswer(opml(R"(<outline url="/about.md"/><outline url="/blog/2024/listed-twice.md"/>
                <outline type="include" url="/blog/toc.opml"/>)"))),
        route("/blog/toc.opml",
            opmlAnswer(opml(R"(<outline url="/blog/first.md"/><outline url="/blog/2024/listed-twice.md"/>
                <outline url="/blog/2024/"/><outline url="/blog/2024/second.md"/>)"))),
    });
    // The root's entries are about.md (0) and listed-twice.md (1). The blog's are first.md (0),
    // listed-twice.md (1), the folder 2024/ (2) and second.md (3). A page claimed by the root
    // keeps its position in the blog's collection, which the numbers 1 and 2 expected below depend
    // on.
    const std::optional<TOCPlace> listedTwice = rig.readTOCs(page("https://a.test/blog/2024/listed-twice.md"));
    ASSERT_TRUE(listedTwice);
    // The root file claimed the page first.
    EXPECT_EQ(listedTwice->collection->scope(), u"https://a.test/"_qs);
    EXPECT_EQ(listedTwice->index, 1);

    // Covered by the blog's collection and the root's, listed in neither:
    // the blog's, with the first entry of its own folder.
    const std::optional<TOCPlace> covered = rig.tocs->cachedTOCPlace(page("https://a.test/blog/2024/other.md"));
    ASSERT_TRUE(covered);
    EXPECT_EQ(covered->collection->scope(), u"https://a.test/blog/"_qs);
    EXPECT_FALSE(covered->index);
    EXPECT_EQ(covered->near, 1);
    // Previous and next need an index; the nearby entry alone does not give them.
    EXPECT_FALSE(covered->previous());
    const std::optional<TOCPlace> nowhere = rig.tocs->cachedTOCPlace(page("https://a.test/blog/misc/x.md"));
    ASSERT_TRUE(nowhere);
    EXPECT_FALSE(nowhere->near);

    // The folder page under its index, a content location, a redirect.
    const std::optional<TOCPlace> folder = rig.tocs->cachedTOCPlace(page("https://A.TEST/blog/2024/index.md#x"));
    ASSERT_TRUE(folder);
    // Host case and fragment do not count, and an entry for a folder also matches that folder's
    // index.md, so this address finds the entry /blog/2024/.
    EXPECT_EQ(folder->index, 2);
    // The first address is merely covered by the root's collection and the second is listed in it.
    // The listed one decides, although it comes later.
    EXPECT_EQ(rig.tocs->cachedTOCPlace({address("https://a.test/elsewhere.md"), address("https://a.test/about.md")})
                  ->index,
        0);

    // The site roots, most specific first; none for "http" or for a site not read.
    EXPECT_EQ(rig.tocs->tocLookup(address("https://a.test/blog/2024/other.md")),
        (QList<URL>{address("https://a.test/blog/"), address("https://a.test/")}));
    // The blog's root is left out because this page lies outside /blog/.
    EXPECT_EQ(rig.tocs->tocLookup(address("https://a.test/about.md")), QList<URL>{address("https://a.test/")});
    EXPECT_TRUE(rig.tocs->tocLookup(address("http://a.test/blog/x.md")).isEmpty());
    EXPECT_TRUE(rig.tocs->tocLookup(address("https://b.test/blog/x.md")).isEmpty());
    // Other schemes have no site.
    EXPECT_FALSE(rig.readTOCs(page("file:///home/me/a.md")));
    EXPECT_FALSE(rig.tocs->cachedTOCPlace({}));
}

TEST(SiteTOCsCache, PreviousAndNextKeepToTheirRun)
{
    SiteRig rig;
    rig.plainA.setRoutes({route(rootPath,
        opmlAnswer(opml(R"(<outline url="/intro.md"/><outline url="/about.md"/>
            <outline type="calendaryear" name="2024">
              <outline type="calendarmonth" name="5">
                <outline type="calendarday" name="9" url="/may9.md"/>
                <outline type="calendarday" name="1" url="/may1.md"/>
              </outline>
              <outline type="calendarmonth" name="4" url="/april.md"/>
            </outline>)")))});
    struct Case {
        const char* page;
        const char* previous;
        const char* next;
    };
    // The list outside the calendar and each month form separate runs, so about.md has no next
    // page and april.md has no neighbours, though May belongs to the same year. Days are ordered
    // by date, not by position in the file: day 9 is written first but follows day 1.
    const Case cases[] = {
        {"http://a.test/intro.md", nullptr, "http://a.test/about.md"},
        {"http://a.test/about.md", "http://a.test/intro.md", nullptr},
        {"http://a.test/may1.md", nullptr, "http://a.test/may9.md"},
        {"http://a.test/may9.md", "http://a.test/may1.md", nullptr},
        {"http://a.test/april.md", nullptr, nullptr},
        {"http://a.test/unlisted.md", nullptr, nullptr},
    };
    // Only fills the cache; the cases then look up their places without another read.
    rig.readTOCs(page("http://a.test/intro.md"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.page);
        const std::optional<TOCPlace> place = rig.tocs->cachedTOCPlace(page(test.page));
        // The unlisted page has a place as well, since the root's collection covers it; it just
        // has no neighbours.
        ASSERT_TRUE(place);
        EXPECT_EQ(place->previous(), test.previous ? std::optional(address(test.previous)) : std::nullopt);
        EXPECT_EQ(place->next(), test.next ? std::optional(address(test.next)) : std::nullopt);
    }
}

TEST(PageKeys, KeysAndFolders)
{
    struct Case {
        const char* address;
        QStringList keys;
        const char* folder;
    };
    // Scheme and host are lower-cased but the path keeps its case. The fragment is dropped, while
    // port and query stay in the key; the folder drops the query too. An address ending in a slash
    // gets a second key with index.md. One without a path has a single key, and its folder gains
    // the slash.
    const Case cases[] = {
        {"HTTPS://Example.ORG/Docs/#intro", {u"https://example.org/Docs/"_qs, u"https://example.org/Docs/index.md"_qs},
            "https://example.org/Docs/"},
        {"https://example.org:8443/a/b.md?x=1#y", {u"https://example.org:8443/a/b.md?x=1"_qs},
            "https://example.org:8443/a/"},
        {"https://example.org", {u"https://example.org"_qs}, "https://example.org/"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.address);
        EXPECT_EQ(pageKeys(address(test.address)), test.keys);
        EXPECT_EQ(folderKey(address(test.address)), QString::fromUtf8(test.folder));
    }
    EXPECT_TRUE(pageKeys(URL{}).isEmpty());
}

}  // namespace
}  // namespace verrin
