// Confirming guessed feeds on a loopback site: what one probe makes of an
// answer, and which addresses a resolution asks, in which order.

#include "Verrin/site/FeedProbe.h"
#include "tests/site/SiteRig.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

using Header = std::pair<QByteArray, QByteArray>;

const QByteArray atom = R"(<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom"><title>T</title></feed>)";
const QByteArray rss = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>T</title></channel></rss>)";

Answer typed(QByteArray body, QByteArray type)
{
    return textAnswer(std::move(body), std::move(type));
}

// The optional comes from runTask: a probe that ran and found no feed still returns a value, of
// kind nothing.
std::optional<Probed> probe(SiteRig& rig, const char* address, std::chrono::milliseconds limit = probeLimit)
{
    return runTask(probeFeed(test::address(address), *rig.session, limit, {}));
}

// Unwraps the optional that runTask adds, so an empty return means the resolution ended without a
// feed. The candidates keep the order given, which the expected request lists rely on.
std::optional<PageFeed> resolve(SiteRig& rig, const char* page, const QList<const char*>& candidates)
{
    PageFeed::Guess guess{{}, address(page)};
    for (const char* candidate : candidates)
        guess.candidates.append(address(candidate));
    return *runTask(resolveFeed(guess, *rig.session, {}));
}

}  // namespace

TEST(FeedProbe, JSONFeedsAreObjectsNamingTheirVersion)
{
    // The version must be a string under jsonfeed.org/version/, in an object at the top level, so
    // the number 1.1, another host and an array around the object fail. The text must also parse
    // strictly: a trailing comma or a leading byte order mark fails, while leading spaces, tabs
    // and line breaks are accepted.
    const QList<std::pair<QByteArray, bool>> cases{
        {R"({"version": "https://jsonfeed.org/version/1.1", "items": []})", true},
        {" \r\n\t{\"version\": \"https://jsonfeed.org/version/1\"}", true},
        {R"({"version": 1.1})", false},
        {R"({"version": "https://example.org/version/1"})", false},
        {R"([{"version": "https://jsonfeed.org/version/1"}])", false},
        {R"({"title": "no version"})", false},
        {R"({"version": "https://jsonfeed.org/version/1",})", false},
        {"\xef\xbb\xbf{\"version\": \"https://jsonfeed.org/version/1\"}", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(isJSONFeed(body), expected) << body.toStdString();
}

TEST(FeedProbe, AnAnswerIsAFeedAPageOrNothing)
{
    using Kind = Probed::Kind;
    SiteRig rig;
    // A valid feed followed by as many spaces as the limit allows bytes, so the body passes the
    // limit by exactly the length of the feed. Only its size can make this probe find nothing.
    Answer large = typed(atom + QByteArray(probeBodyLimit, ' '), "application/atom+xml");
    Answer html = typed("<html><head><link rel=alternate type=application/atom+xml href=/a.xml>", "text/html; charset=utf-8");
    html.headers.append(Header("Link", "</feed.json>; rel=alternate; type=application/feed+json"));
    // Held until the probe has given up, however slow the machine.
    Answer slow = typed(atom, "application/atom+xml");
    const auto slowGate = std::make_shared<AnswerGate>();
    slow.gate = slowGate;
    struct Case {
        const char* path;
        Answer answer;
        Kind kind;
        const char* finalAddress;
    };
    // The media type is weighed before the body. A feed type is enough even when the body is not
    // XML, and general types such as text/xml and application/json need a body that proves to be a
    // feed. RSS sent as Markdown, or a feed sent with status 404, counts for nothing. A null final
    // address means the address is not compared.
    const QList<Case> cases{
        {"/atom", typed(atom, "application/atom+xml"), Kind::feed, "http://a.test/atom"},
        {"/rss-as-xml", typed(rss, "text/xml"), Kind::feed, "http://a.test/rss-as-xml"},
        {"/rss-not-xml", typed("not xml at all", "application/rss+xml"), Kind::feed, "http://a.test/rss-not-xml"},
        {"/rss-as-markdown", typed(rss, "text/markdown"), Kind::nothing, nullptr},
        {"/json", typed("\n  {\"version\": \"https://jsonfeed.org/version/1.1\"}", "application/json"), Kind::feed,
            "http://a.test/json"},
        {"/json-numeric", typed(R"({"version": 1})", "application/json"), Kind::nothing, nullptr},
        {"/page", html, Kind::page, "http://a.test/page"},
        {"/xhtml", typed("<html><head></head></html>", "application/xhtml+xml"), Kind::nothing, nullptr},
        {"/missing", Answer{404, {}, {}, atom}, Kind::nothing, nullptr},
        {"/large", large, Kind::nothing, nullptr},
        {"/moved", redirectTo("/atom"), Kind::feed, "http://a.test/atom"},
        {"/elsewhere", redirectTo("http://b.test/atom"), Kind::nothing, nullptr},
    };
    QList<Route> routes;
    for (const Case& test : cases)
        routes.append(route(test.path, test.answer));
    rig.plainA.setRoutes(routes);
    // The other origin does serve a feed at this path, so following the redirect there would show
    // both in the kind and in this server's request log.
    rig.plainB.setRoutes({route("/atom", typed(atom, "application/atom+xml"))});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path);
        const std::optional<Probed> probed = probe(rig, ("http://a.test" + QByteArray(test.path)).constData());
        ASSERT_TRUE(probed);
        EXPECT_EQ(probed->kind, test.kind);
        if (test.finalAddress) {
            EXPECT_EQ(probed->address, address(test.finalAddress));
        }
        if (test.kind == Kind::page) {
            EXPECT_EQ(probed->linkHeader, u"</feed.json>; rel=alternate; type=application/feed+json"_qs);
            EXPECT_TRUE(probed->html.startsWith(u"<html><head><link"_qs));
        }
    }
    EXPECT_TRUE(rig.plainB.requests().isEmpty()) << "a redirect to another origin is not followed";
    // The log also holds the request made after the /moved redirect, so the headers are checked on
    // redirected requests too.
    for (const HttpRequest& request : rig.plainA.requests()) {
        EXPECT_EQ(request.header("accept"), QByteArray(feedAccept));
        EXPECT_FALSE(request.header("cookie"));
    }

    rig.plainA.setRoutes({route("/slow", slow)});
    const std::optional<Probed> late = probe(rig, "http://a.test/slow", 300ms);
    // Opened before the assertions, because a failing ASSERT_TRUE leaves the test at once and
    // would skip it.
    slowGate->open();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->kind, Kind::nothing) << "a probe gives up at its own limit";
}

TEST(FeedProbe, AResolutionAsksEachLikelyAddressOnceInOrder)
{
    // Declares one feed not yet asked for and one that is already a candidate. Where this page
    // answers for the candidate itself, its links are not followed then: /declared.xml is expected
    // only after the root page has been read.
    const Answer html = typed("<html><head><link rel=alternate type=application/atom+xml href=/declared.xml>"
                              "<link rel=alternate type=application/rss+xml href=/candidate.xml></head>",
        "text/html");
    const Answer missing{404, {}, {}, {}};
    struct Case {
        const char* name;
        const char* page;
        QList<const char*> candidates;
        QList<Route> routes;
        const char* found;
        QList<QByteArray> asked;
    };
    // Candidates come first, then paths below the page, then common paths at the root, and last
    // the root page with the feeds it declares. The first feed ends the search, as at /rss in the
    // last row. Candidates that are the page itself, with or without a fragment, or on another
    // origin are skipped. An address is not asked twice: /feed.xml as a candidate is not repeated
    // as a guess.
    const QList<Case> cases{
        {"the second candidate", "http://a.test/blog/post", {"http://a.test/one.xml", "http://a.test/moved"},
            {route("/moved", redirectTo("/two.xml")), route("/two.xml", typed(atom, "application/atom+xml"))},
            "http://a.test/two.xml", {"/one.xml", "/moved", "/two.xml"}},
        {"none anywhere", "http://a.test/blog/post/", {"http://a.test/blog/post/#top", "http://b.test/feed.xml"},
            {route("/", typed("<html></html>", "text/html"))}, nullptr,
            {"/blog/post/feed", "/blog/post/index.xml", "/feed.json", "/feed", "/rss", "/feed.xml", "/"}},
        {"a feed the root declares", "http://a.test/notes/one.md", {"http://a.test/candidate.xml"},
            {route("/candidate.xml", html), route("/", html), route("/declared.xml", typed(atom, "application/atom+xml"))},
            "http://a.test/declared.xml",
            {"/candidate.xml", "/notes/one.md/feed", "/notes/one.md/index.xml", "/feed.json", "/feed", "/rss",
                "/feed.xml", "/", "/declared.xml"}},
        {"a guessed root path", "http://a.test/", {"http://a.test/feed.xml"}, {}, nullptr,
            {"/feed.xml", "/feed.json", "/feed", "/rss", "/atom.xml"}},
        {"a person's space", "http://a.test/~ann/", {}, {route("/rss", typed(rss, "application/rss+xml"))},
            "http://a.test/rss", {"/~ann/feed", "/~ann/index.xml", "/feed.json", "/feed", "/rss"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new rig for each case keeps its request log free of the requests of earlier cases.
        SiteRig rig;
        rig.plainA.setRoutes(test.routes);
        rig.plainB.setRoutes({route("/feed.xml", typed(atom, "application/atom+xml"))});
        const std::optional<PageFeed> feed = resolve(rig, test.page, test.candidates);
        EXPECT_EQ(feed, test.found ? std::optional(PageFeed{address(test.found), std::nullopt, std::nullopt})
                                   : std::nullopt);
        EXPECT_EQ(SiteRig::paths(rig.plainA), test.asked);
        EXPECT_TRUE(rig.plainB.requests().isEmpty()) << "probes stay on the page's origin";
    }
}

TEST(FeedProbe, AStoppedResolutionEndsAtOnce)
{
    SiteRig rig;
    Answer slow = typed(atom, "application/atom+xml");
    // Held until the resolution is over: only the stop can end it.
    const auto gate = std::make_shared<AnswerGate>();
    slow.gate = gate;
    rig.plainA.setRoutes({route("/slow.xml", slow)});
    std::stop_source stop;
    // The page would supply further guesses after the candidate, so the single path expected at
    // the end shows that the stop ends the whole resolution and not just the current probe.
    PageFeed::Guess guess{{address("http://a.test/slow.xml")}, address("http://a.test/blog/post")};
    // Stopped once the probe has reached the server, however loaded the machine.
    QTimer poll;
    // The timer ticks while runTask waits. Ticks after the first stop do no harm, since repeated
    // stop requests have no effect.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!rig.plainA.requests().isEmpty())
            stop.request_stop();
    });
    poll.start(10ms);
    const auto feed = runTask(resolveFeed(guess, *rig.session, stop.get_token()));
    gate->open();
    // The outer optional says that the task finished, the inner one that it found no feed.
    ASSERT_TRUE(feed);
    EXPECT_FALSE(*feed);
    EXPECT_EQ(SiteRig::paths(rig.plainA), QList<QByteArray>{"/slow.xml"});
}
