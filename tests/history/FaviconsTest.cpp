// The site icon service against loopback sites under test host names:
// declared icons and the conventional fallbacks, the cache files, misses
// and back-off, bounds on what is read and decoded, redirects, forgetting.

#include "Verrin/history/Favicons.h"
#include "Verrin/history/IconPicture.h"
#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/fetching/PageSession.h"

#include "tests/history/IconImages.h"
#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/CaseNames.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestCertificate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using namespace std::chrono_literals;

using verrin::test::address;

// The icon addresses a page declares; absent ones left out.
IconLinks declared(std::optional<URL> touch, std::optional<URL> icon = {}, std::optional<URL> shortcut = {},
    std::optional<URL> tile = {})
{
    IconLinks links;
    links.touch = std::move(touch);
    links.icon = std::move(icon);
    links.shortcut = std::move(shortcut);
    links.tile = std::move(tile);
    return links;
}

// The type is a parameter apart from the bytes, so a case can send a sound picture under a type
// that is not a picture's.
test::Answer image(const QByteArray& bytes, const QByteArray& type = "image/png")
{
    test::Answer answer;
    answer.headers = {{"Content-Type", type}};
    answer.body = bytes;
    return answer;
}

test::Route get(const char* path, test::Answer answer)
{
    return {"GET", path, std::nullopt, std::move(answer), {}};
}

test::Answer status(int code)
{
    test::Answer answer;
    answer.status = code;
    answer.headers = {{"Content-Type", "text/plain"}};
    answer.body = "no";
    return answer;
}

// Shared setting of the tests: loopback servers reached by test host names through a proxy, one
// PageSession, and a service on a temporary cache folder. The services hold a reference to the
// session and a callback that captures this rig, so the rig must stay where it was built and
// outlive each service from makeIcons.
struct IconRig {
    test::TempFolder folder;
    test::TestCertificate certificate;
    test::LoopbackServer plainA;
    test::LoopbackServer secureA{{}, certificate};
    test::LoopbackServer plainB;
    test::LoopbackProxy proxy;
    std::unique_ptr<PageSession> session;
    // The services read their time from here through the callback in makeIcons. Changing it moves
    // the clock at once for each service of the rig, so days pass without waiting.
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(5, 12, 9), Qt::UTC);
    std::unique_ptr<Favicons> icons;

    explicit IconRig(std::chrono::milliseconds deadline = iconRequestDeadline)
    {
        // The host a.test is mapped twice: the tests expect http addresses to reach plainA and
        // https ones to reach secureA. Their request lists therefore also tell which scheme was
        // used.
        proxy.map(u"a.test"_qs, plainA);
        proxy.map(u"www.a.test"_qs, plainA);
        proxy.map(u"a.test"_qs, secureA);
        proxy.map(u"b.test"_qs, plainB);
        PageSession::Options options;
        options.proxy = proxy.networkProxy();
        options.sslConfiguration = certificate.trustingConfiguration();
        session = std::make_unique<PageSession>(options);
        icons = makeIcons(deadline);
    }
    ~IconRig()
    {
        // The service goes first, while the session, the proxy and the servers still exist. The
        // wait below then runs the event loop with all of them in place.
        icons.reset();
        // Transfers that ended with the service finish on the loop's next turns.
        QTest::qWait(200);
    }
    // Another run of the program on the same cache folder.
    std::unique_ptr<Favicons> makeIcons(std::chrono::milliseconds deadline = iconRequestDeadline)
    {
        // Each service starts with nothing in memory but shares the folder, the session and the
        // clock with the others. A call without an argument takes the default deadline, not the
        // one the rig was built with.
        return std::make_unique<Favicons>(folder.file(u"Favicons"_qs), *session, [this] { return now; }, deadline);
    }
    QString cacheFile(const QString& origin) const { return folder.file(u"Favicons/"_qs + iconFileName(origin)); }
    // A service that has nothing under way satisfies this at once, so the fetch must have been
    // started before the call. The result has to be asserted, as the wait can end without success.
    bool fetched(Favicons& service) { return test::waitUntil([&] { return !service.isFetching(); }); }
    bool fetched() { return fetched(*icons); }
};

// Targets in the order the server lists its requests, so a comparison checks the order of the
// candidates and the absence of extra requests together.
QStringList paths(const test::LoopbackServer& server)
{
    QStringList paths;
    for (const test::HttpRequest& request : server.requests())
        paths.append(QString::fromLatin1(request.target));
    return paths;
}

using verrin::test::fileContents;

TEST(SiteIcons, OriginKeysAndCacheFileNames)
{
    const struct {
        const char* address;
        std::optional<QString> origin;
    } cases[] = {
        {"https://Example.TEST/page", u"https://example.test"_qs},
        {"HTTP://a.test:8080/x", u"http://a.test:8080"_qs},
        {"https://a.test:443/", u"https://a.test:443"_qs},
        {"file:///home/user/page.md", std::nullopt},
        {"about:home", std::nullopt},
        {"mailto:someone@a.test", std::nullopt},
        {"https:///nohost", std::nullopt},
    };
    for (const auto& example : cases)
        EXPECT_EQ(iconOrigin(address(example.address)), example.origin) << example.address;
    // The colon and both slashes after the scheme give three underscores, and the port's colon
    // gives one more; dots stay.
    EXPECT_EQ(iconFileName(u"https://a.test:8443"_qs), u"https___a.test_8443.icon"_qs);
    // A letter outside ASCII and a line break become one underscore each, so neither reaches the
    // file system.
    EXPECT_EQ(iconFileName(u"https://bücher.test\n"_qs), u"https___b_cher.test_.icon"_qs);
    EXPECT_NE(iconFileName(u"https://a.test:443"_qs), iconFileName(u"https://a.test"_qs));
}

TEST(SiteIcons, CandidatesInTheirOrder)
{
    IconLinks links{address("https://a.test/touch.png"), address("https://a.test/icon.png"),
        address("https://a.test/shortcut.ico"), address("https://a.test/tile.png")};
    QStringList candidates;
    for (const IconCandidate& candidate : iconCandidates(u"https://a.test"_qs, links))
        candidates.append(candidate.url.path + u' ' + QString::number(candidate.minimumSide));
    // Two passes over the links: first those expected to be large, with a minimum side of 128,
    // then those taken at any size. The touch icon and the plain icon are in both; the tile and
    // /apple-touch-icon.png are in the first alone, /favicon.ico and the shortcut icon in the
    // second alone.
    EXPECT_EQ(candidates.join(u", "),
        u"/tile.png 128, /touch.png 128, /icon.png 128, /apple-touch-icon.png 128, /touch.png 0, /icon.png 0, "
        u"/favicon.ico 0, /shortcut.ico 0"_qs);
    // With nothing declared, /apple-touch-icon.png and /favicon.ico remain. Several tests below
    // count two requests for a site without icons for this reason.
    EXPECT_EQ(iconCandidates(u"https://a.test"_qs, {}).size(), 2u);
}

TEST(SiteIcons, PicturesChosenAndRefused)
{
    // The largest picture of an ICO file, whatever its place.
    const QByteArray ico = test::icoFile({16, 32, 256, 48});
    const std::optional<IconFrame> frame = bestFrame(ico);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->index, 2);
    EXPECT_EQ(frame->shorterSide, 256);
    // The minimum of 128 is held against the source picture, here 256, and not against the
    // thumbnail, which is 64 on its longer side.
    const std::optional<IconThumbnail> thumbnail = iconThumbnail(ico, 128);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->image.size(), QSize(64, 64));
    EXPECT_EQ(readCachedIcon(thumbnail->png)->size(), QSize(64, 64));
    // A small picture is kept as it is; a wide one keeps its proportions.
    EXPECT_EQ(iconThumbnail(test::pngFile(16, 16), 0)->image.size(), QSize(16, 16));
    // The longer side sets the scale: 200 becomes 64, so 100 becomes 32.
    EXPECT_EQ(iconThumbnail(test::pngFile(200, 100), 0)->image.size(), QSize(64, 32));
    EXPECT_FALSE(iconThumbnail(test::pngFile(100, 100), 128));
    // Too many pixels, declared or real: nothing is decoded.
    EXPECT_FALSE(bestFrame(test::pngFile(3000, 3000)));
    // Ten thousand million pixels by its declared size. The refusal has to come from that size,
    // before memory for the pixels is asked for.
    EXPECT_FALSE(bestFrame(test::declaredPNG(100'000, 100'000)));
    EXPECT_FALSE(iconThumbnail(test::declaredPNG(100'000, 100'000), 0));
    // Four million pixels pass while the nine million above do not, so the bound lies between the
    // two.
    EXPECT_TRUE(bestFrame(test::pngFile(2000, 2000)));
    // JPEG and WebP serve as well; the cache holds PNG files only.
    EXPECT_EQ(iconThumbnail(test::imageFile(32, 32, "jpeg"), 0)->image.size(), QSize(32, 32));
    EXPECT_EQ(iconThumbnail(test::imageFile(180, 180, "webp"), 128)->image.size(), QSize(64, 64));
    EXPECT_FALSE(readCachedIcon(test::imageFile(32, 32, "jpeg")));
    EXPECT_FALSE(readCachedIcon(ico));
    EXPECT_FALSE(bestFrame("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
}

TEST(SiteIcons, ADeclaredIconIsFetchedOnceAndCachedForLaterRuns)
{
    IconRig rig;
    rig.plainA.setRoutes({get("/touch.png", image(test::pngFile(180, 180)))});
    // Without this, collectIcons with false as its last argument starts nothing; with true it
    // fetches regardless of the setting.
    rig.icons->setCollectsFromPages(true);
    QSignalSpy changes(rig.icons.get(), &Favicons::iconsChanged);
    rig.icons->collectIcons(address("http://a.test/page"), declared(address("http://a.test/touch.png")), false);
    ASSERT_TRUE(rig.fetched());
    EXPECT_EQ(paths(rig.plainA), QStringList{u"/touch.png"_qs});
    // Another page of the site than the one collected from: icons are kept by origin, not by page.
    const std::optional<QImage> found = rig.icons->image(address("http://a.test/other"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), QSize(64, 64));
    EXPECT_EQ(changes.size(), 1);
    const test::HttpRequest request = rig.plainA.requests().first();
    EXPECT_EQ(request.header("Accept"), "image/*");
    EXPECT_FALSE(request.header("Cookie"));
    // Written whole: a PNG thumbnail of at most 64 pixels.
    EXPECT_EQ(readCachedIcon(fileContents(rig.cacheFile(u"http://a.test"_qs)))->size(), QSize(64, 64));

    // Found icons are not fetched again; a later run reads the cache file.
    rig.icons->collectIcons(address("http://a.test/page"), declared(address("http://a.test/touch.png")), false);
    // Asked before the event loop runs again, so this shows that the call above started no fetch,
    // not that one has already ended.
    EXPECT_FALSE(rig.icons->isFetching());
    auto later = rig.makeIcons();
    // A new service has nothing to give on the first call. That call starts the reading of the
    // cache file, which isFetching covers as well, so the picture is there after the wait.
    EXPECT_FALSE(later->icon(address("http://a.test/")));
    ASSERT_TRUE(rig.fetched(*later));
    EXPECT_TRUE(later->image(address("http://a.test/")));
    // Still the one request of the first fetch: the later run was served from the file alone.
    EXPECT_EQ(rig.plainA.requests().size(), 1);
}

TEST(SiteIcons, WithoutDeclaredIconsTheConventionalOnesServe)
{
    IconRig rig;
    rig.plainA.setRoutes({get("/favicon.ico", image(test::icoFile({16}), "image/x-icon"))});
    rig.plainB.setRoutes({get("/apple-touch-icon.png", image(test::imageFile(180, 180, "webp"), "image/webp"))});
    // Asking for an icon is enough to start a fetch; no page has to be collected from first.
    rig.icons->icon(address("http://b.test/"));
    EXPECT_FALSE(rig.icons->icon(address("http://a.test/page")));
    ASSERT_TRUE(rig.fetched());
    EXPECT_EQ(paths(rig.plainA), (QStringList{u"/apple-touch-icon.png"_qs, u"/favicon.ico"_qs}));
    EXPECT_EQ(rig.icons->image(address("http://a.test/"))->size(), QSize(16, 16));
    // The 180 pixel picture meets the minimum of 128, so the fetch ends there and /favicon.ico is
    // not asked for.
    EXPECT_EQ(paths(rig.plainB), QStringList{u"/apple-touch-icon.png"_qs});
    EXPECT_EQ(rig.icons->image(address("http://b.test/"))->size(), QSize(64, 64));
}

TEST(SiteIcons, ASmallTouchIconWaitsForTheCandidatesOfAnySize)
{
    IconRig rig;
    // A side of 57 is below the 128 of the first pass, so /apple-touch-icon.png is tried next.
    // When /touch.png comes round again with a minimum of 0 the picture already received serves,
    // and /favicon.ico, later in the list, is not reached.
    rig.plainA.setRoutes({get("/touch.png", image(test::pngFile(57, 57)))});
    rig.icons->collectIcons(address("http://a.test/"), declared(address("http://a.test/touch.png")), true);
    ASSERT_TRUE(rig.fetched());
    // Asked once: after the large candidates it serves from what it got.
    EXPECT_EQ(paths(rig.plainA), (QStringList{u"/touch.png"_qs, u"/apple-touch-icon.png"_qs}));
    EXPECT_EQ(rig.icons->image(address("http://a.test/"))->size(), QSize(57, 57));
}

TEST(SiteIcons, AMissIsRecordedAndNotAskedAgainForAWeek)
{
    IconRig rig;
    EXPECT_FALSE(rig.icons->icon(address("http://a.test/")));
    ASSERT_TRUE(rig.fetched());
    EXPECT_EQ(rig.plainA.requests().size(), 2);
    const QString file = rig.cacheFile(u"http://a.test"_qs);
    ASSERT_TRUE(QFileInfo::exists(file));
    // An empty file is the record of a miss, so that later runs know of it too.
    EXPECT_EQ(QFileInfo(file).size(), 0);

    // This run backs off; so does the next one, from the empty file.
    rig.now = rig.now.addDays(6);
    rig.icons->icon(address("http://a.test/"));
    EXPECT_FALSE(rig.icons->isFetching());
    auto nextRun = rig.makeIcons();
    nextRun->icon(address("http://a.test/"));
    ASSERT_TRUE(rig.fetched(*nextRun));
    EXPECT_EQ(rig.plainA.requests().size(), 2);

    // A page that declares an icon not tried before is fetched at once.
    rig.plainA.setRoutes({get("/new.png", image(test::pngFile(32, 32)))});
    rig.icons->setCollectsFromPages(true);
    rig.icons->collectIcons(address("http://a.test/"), declared(std::nullopt, address("http://a.test/new.png")), false);
    ASSERT_TRUE(rig.fetched());
    EXPECT_TRUE(rig.icons->image(address("http://a.test/")));

    // A week after the miss, another run asks again.
    rig.plainA.clearRequests();
    // The icon found above has filled the file, so it is emptied to stand for a miss again.
    QFile(file).open(QIODevice::WriteOnly | QIODevice::Truncate);
    QFile touched(file);
    touched.open(QIODevice::ReadWrite);
    // The age of a miss is taken from the file's modification time and held against the rig's
    // clock; eight days is past the week. The file is opened again without truncation because
    // setFileTime needs an open file.
    touched.setFileTime(rig.now.addDays(-8), QFileDevice::FileModificationTime);
    touched.close();
    auto weekLater = rig.makeIcons();
    weekLater->icon(address("http://a.test/"));
    ASSERT_TRUE(rig.fetched(*weekLater));
    EXPECT_EQ(rig.plainA.requests().size(), 2);
}

TEST(SiteIcons, AServerErrorIsAskedAgainAfterAMinuteAndWritesNothing)
{
    IconRig rig;
    rig.plainA.setRoutes({get("/apple-touch-icon.png", status(503))});
    rig.icons->icon(address("http://a.test/"));
    ASSERT_TRUE(rig.fetched());
    // A server error does not stop the other candidates.
    EXPECT_EQ(rig.plainA.requests().size(), 2);
    // A 503 says nothing lasting about the site, so no miss is recorded for later runs, although
    // the other candidate was not found either.
    EXPECT_FALSE(QFileInfo::exists(rig.cacheFile(u"http://a.test"_qs)));
    // 59 seconds, then 61 in all, put the two questions just before and just after the end of the
    // minute.
    rig.now = rig.now.addSecs(59);
    rig.icons->icon(address("http://a.test/"));
    EXPECT_FALSE(rig.icons->isFetching());
    rig.now = rig.now.addSecs(2);
    rig.icons->icon(address("http://a.test/"));
    EXPECT_TRUE(rig.icons->isFetching());
    ASSERT_TRUE(rig.fetched());
    // Two requests from each of the two fetches: the second one asks for both candidates again.
    EXPECT_EQ(rig.plainA.requests().size(), 4);
}

TEST(SiteIcons, ASilentSiteEndsTheFetchAtTheDeadline)
{
    IconRig rig(300ms);
    test::Answer slow = image(test::pngFile(180, 180));
    // Held until the fetch has ended, however slow the machine.
    const auto gate = std::make_shared<test::AnswerGate>();
    slow.gate = gate;
    // A usable /favicon.ico is there on purpose: a fetch that went on after the deadline would
    // find it, and the checks below would fail.
    rig.plainA.setRoutes({get("/tile.png", slow), get("/favicon.ico", image(test::icoFile({16})))});
    rig.icons->collectIcons(address("http://a.test/"), declared(std::nullopt, std::nullopt, std::nullopt, address("http://a.test/tile.png")), true);
    ASSERT_TRUE(rig.fetched());
    EXPECT_EQ(rig.plainA.answeredRequests(), 0) << "the fetch ended before the answer was due";
    // After no answer, no new request in that fetch.
    EXPECT_EQ(paths(rig.plainA), QStringList{u"/tile.png"_qs});
    EXPECT_FALSE(rig.icons->image(address("http://a.test/")));
    // Silence is not a definite answer, so it leaves no record of a miss.
    EXPECT_FALSE(QFileInfo::exists(rig.cacheFile(u"http://a.test"_qs)));
    // The answer comes, and goes without an icon.
    gate->open();
    ASSERT_TRUE(test::waitUntil([&] { return rig.plainA.answeredRequests() == 1; }));
    EXPECT_FALSE(rig.icons->image(address("http://a.test/")));
}

// The answer is a function, so a large body is built when its case runs and not when the suite is
// registered.
struct RefusedBody {
    const char* name;
    std::function<test::Answer()> answer;
};

class RefusedIcon : public testing::TestWithParam<RefusedBody> {};

TEST_P(RefusedIcon, CountsAsAMiss)
{
    IconRig rig;
    // Only /favicon.ico has a route, so the site's other conventional address gives no icon and
    // the outcome hangs on this body.
    rig.plainA.setRoutes({get("/favicon.ico", GetParam().answer())});
    rig.icons->icon(address("http://a.test/"));
    ASSERT_TRUE(rig.fetched());
    EXPECT_FALSE(rig.icons->image(address("http://a.test/")));
    // A definite answer: the miss is written.
    EXPECT_EQ(fileContents(rig.cacheFile(u"http://a.test"_qs)), QByteArray());
    // QByteArray compares null and empty as equal, so the check above could not by itself tell an
    // empty file from an absent one.
    EXPECT_TRUE(QFileInfo::exists(rig.cacheFile(u"http://a.test"_qs)));
}

// Begins with a whole, small PNG, so the length is what makes it unfit, not the picture.
QByteArray tenMiB()
{
    return test::pngFile(16, 16) + QByteArray(10 * 1024 * 1024, 'x');
}

// The HTML case carries a sound PNG, so there the declared type alone decides. The other cases
// differ in length, pixel count, format or status.
INSTANTIATE_TEST_SUITE_P(SiteIcons, RefusedIcon,
    testing::Values(RefusedBody{"TenMiBAnnounced", [] { return image(tenMiB()); }},
        RefusedBody{"TenMiBChunked",
            [] {
                // Sent in chunks, the body has no length announced beforehand, so the limit has to
                // be applied to the bytes as they arrive. Pieces of 64 KiB make at least 160 of
                // them.
                test::Answer answer = image(tenMiB());
                answer.mode = test::BodyMode::chunked;
                answer.pieceSize = 64 * 1024;
                return answer;
            }},
        RefusedBody{"PNGBomb", [] { return image(test::declaredPNG(100'000, 100'000)); }},
        RefusedBody{"TooManyPixels", [] { return image(test::pngFile(3000, 3000)); }},
        RefusedBody{"HTML", [] { return image(test::pngFile(16, 16), "text/html; charset=utf-8"); }},
        RefusedBody{"SVG", [] { return image(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\">").leftJustified(200, ' ') + "</svg>", "image/svg+xml"); }},
        RefusedBody{"TinyGIF", [] { return image(test::tinyGIF(), "image/gif"); }},
        RefusedBody{"NotFound", [] { return status(404); }}),
    test::ByCaseName());

// The site icon of the page's host answers with a redirect to location; followed tells whether an
// icon is expected in the end.
struct RedirectCase {
    const char* name;
    const char* page;
    const char* location;
    bool followed;
};

class IconRedirect : public testing::TestWithParam<RedirectCase> {};

TEST_P(IconRedirect, StaysWithinTheSite)
{
    IconRig rig;
    // Served by all three servers, so a redirect that yields no icon was refused by rule and not
    // for want of a file.
    const test::Route target = get("/real.ico", image(test::icoFile({32})));
    rig.plainA.setRoutes({get("/favicon.ico", test::redirectTo(GetParam().location)), target});
    rig.secureA.setRoutes({get("/favicon.ico", test::redirectTo(GetParam().location)),
        get("/step", test::redirectTo("http://a.test/real.ico")), target});
    rig.plainB.setRoutes({target});
    rig.icons->icon(address(GetParam().page));
    ASSERT_TRUE(rig.fetched());
    EXPECT_EQ(rig.icons->image(address(GetParam().page)).has_value(), GetParam().followed);
}

INSTANTIATE_TEST_SUITE_P(SiteIcons, IconRedirect,
    testing::Values(RedirectCase{"HttpToHttps", "http://a.test/", "https://a.test/real.ico", true},
        RedirectCase{"WwwToBareHost", "http://www.a.test/", "http://a.test/real.ico", true},
        RedirectCase{"ToAnotherHost", "http://a.test/", "http://b.test/real.ico", false},
        RedirectCase{"HttpsToHttp", "https://a.test/", "http://a.test/real.ico", false},
        // Each hop is judged from the one before: no step down after a step up.
        RedirectCase{"BackDownAfterAStepUp", "http://a.test/", "https://a.test/step", false}),
    test::ByCaseName());

TEST(SiteIcons, DeclaredAddressesOfOtherSitesAreDropped)
{
    IconRig rig;
    rig.plainB.setRoutes({get("/icon.png", image(test::pngFile(32, 32)))});
    rig.secureA.setRoutes({get("/secure.png", image(test::pngFile(32, 32)))});
    // Another site, and a step down from https: neither is asked for.
    rig.icons->collectIcons(address("https://a.test/"), declared(address("http://b.test/icon.png"), address("http://a.test/icon.png")), true);
    ASSERT_TRUE(rig.fetched());
    EXPECT_TRUE(rig.plainB.requests().isEmpty());
    EXPECT_TRUE(rig.plainA.requests().isEmpty());
    // With both declared addresses dropped, the conventional ones of the page's own origin are
    // still tried.
    EXPECT_EQ(paths(rig.secureA), (QStringList{u"/apple-touch-icon.png"_qs, u"/favicon.ico"_qs}));
    // An http page may name an https icon of its own site.
    rig.icons->collectIcons(address("http://a.test/"), declared(std::nullopt, address("https://a.test/secure.png")), true);
    ASSERT_TRUE(rig.fetched());
    EXPECT_TRUE(rig.icons->image(address("http://a.test/")));
}

TEST(SiteIcons, CollectingWaitsForAWindowAndAsksOncePerOrigin)
{
    IconRig rig;
    rig.plainA.setRoutes({get("/favicon.ico", image(test::icoFile({16})))});
    // Neither the setting nor the last argument allows a fetch yet.
    rig.icons->collectIcons(address("http://a.test/one"), {}, false);
    EXPECT_FALSE(rig.icons->isFetching());
    for (const char* other : {"file:///tmp/page.md", "about:home", "mailto:a@a.test"}) {
        // Even with true as the last argument nothing starts, because these addresses have no icon
        // origin.
        rig.icons->collectIcons(address(other), {}, true);
        EXPECT_FALSE(rig.icons->icon(address(other)));
    }
    EXPECT_FALSE(rig.icons->isFetching());
    rig.icons->setCollectsFromPages(true);
    rig.icons->collectIcons(address("http://a.test/one"), {}, false);
    // The second page has the same origin as the first, whose fetch is still under way, so it adds
    // no requests.
    rig.icons->collectIcons(address("http://a.test/two"), {}, false);
    ASSERT_TRUE(rig.fetched());
    EXPECT_EQ(paths(rig.plainA), (QStringList{u"/apple-touch-icon.png"_qs, u"/favicon.ico"_qs}));
}

TEST(SiteIcons, ForgettingKeepsOnlyTheGivenSitesAndDropsFetchesInFlight)
{
    IconRig rig;
    rig.plainA.setRoutes({get("/favicon.ico", image(test::icoFile({16})))});
    rig.secureA.setRoutes({get("/favicon.ico", image(test::icoFile({16})))});
    rig.icons->icon(address("http://a.test/"));
    rig.icons->icon(address("https://a.test/"));
    ASSERT_TRUE(rig.fetched());
    ASSERT_EQ(rig.icons->images().size(), 2);
    // A file that belongs to no icon; the listing below expects it to be gone as well.
    rig.folder.write(u"Favicons/stray file"_qs, "x");

    test::Answer slow = image(test::icoFile({16}));
    // Long enough that forgetIcons runs while the answer is still due.
    slow.delay = 400ms;
    rig.plainB.setRoutes({get("/apple-touch-icon.png", slow), get("/favicon.ico", slow)});
    rig.icons->icon(address("http://b.test/"));
    // The request has to have reached the server first; otherwise the test would not cover a fetch
    // in flight.
    ASSERT_TRUE(test::waitUntil([&] { return !rig.plainB.requests().isEmpty(); }));

    QSignalSpy changes(rig.icons.get(), &Favicons::iconsChanged);
    rig.icons->forgetIcons({address("https://a.test/favorite"), address("file:///tmp/x.md")});
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(rig.icons->images().keys(), QStringList{u"https://a.test"_qs});
    EXPECT_EQ(QDir(rig.folder.file(u"Favicons"_qs)).entryList(QDir::Files), QStringList{iconFileName(u"https://a.test"_qs)});
    // The fetch that was in flight delivers nothing and writes nothing.
    ASSERT_TRUE(test::waitUntil([&] {
        // The service may be idle as soon as it has forgotten, so the server must also have
        // answered each request. Only then could a late answer have done harm that the checks
        // below would see.
        return !rig.icons->isFetching() && rig.plainB.answeredRequests() == rig.plainB.requests().size();
    }));
    EXPECT_FALSE(rig.icons->image(address("http://b.test/")));
    EXPECT_FALSE(QFileInfo::exists(rig.cacheFile(u"http://b.test"_qs)));
    // Forgetting what is already gone notifies nobody.
    rig.icons->forgetIcons({address("https://a.test/")});
    EXPECT_EQ(changes.size(), 1);
}

}  // namespace
}  // namespace verrin
