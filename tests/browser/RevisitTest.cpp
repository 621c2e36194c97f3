// A page visited again: what the page cache may show at once, what is asked
// of the server, and the newer version that replaces the shown one in place.

#include "Verrin/browser/BrowserModel.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using namespace std::chrono_literals;

namespace {

using Header = std::pair<QByteArray, QByteArray>;

// The server's page: its first version for the first request, then the
// second, each with its own ETag when the case gives one. A request that
// names the current ETag gets "304 Not Modified".
struct VersionedPage {
    // Sent with both versions and with a 304 too.
    QList<Header> headers;
    QByteArray firstBody;
    QByteArray secondBody;
    // An empty tag means that the version has no ETag header and can never be answered with a 304.
    QByteArray firstTag;
    QByteArray secondTag;

    Route route() const
    {
        Route route{"GET", "/page.md", std::nullopt, {}, {}};
        // The responder takes a copy of the whole struct, so it doesn't depend on the case staying
        // alive. The counter sits behind a shared pointer so that copies of the route count the
        // same requests.
        route.respond = [page = *this, served = std::make_shared<int>(0)](const HttpRequest& request) {
            const bool first = (*served)++ == 0;
            const QByteArray tag = first ? page.firstTag : page.secondTag;
            Answer answer = textAnswer(first ? page.firstBody : page.secondBody);
            // The tag compared is the one of the version being served now. With "v1" for both
            // versions, a revisit naming "v1" gets a 304 without a body; if the second tag is
            // "v2", the same request gets a full 200 with the second body. A request without the
            // header never matches.
            if (!tag.isEmpty() && request.header("if-none-match") == tag) {
                answer.status = 304;
                answer.body.clear();
            }
            answer.headers += page.headers;
            if (!tag.isEmpty())
                answer.headers.append(Header("ETag", tag));
            return answer;
        };
        return route;
    }
};

// Leaves out requests for the other page, so that counts and indexes refer only to the page being
// revisited.
QList<HttpRequest> pageRequests(const LoopbackServer& server)
{
    QList<HttpRequest> found;
    for (const HttpRequest& request : server.requests()) {
        if (request.path() == "/page.md")
            found.append(request);
    }
    return found;
}

}  // namespace

TEST(Revisit, CachedPagesAreShownOnlyWhileFreshAndRefreshedAfterwards)
{
    struct Case {
        const char* name;
        VersionedPage page;
        // The validator that the second request to the page carries, if any.
        std::optional<QByteArray> revalidatesWith;
        // The titles of the documents shown, in turn, from the first visit on.
        QStringList shown;
    };
    const QByteArray one = "# One\n\nThe first version.";
    const QByteArray two = "# Two\n\nThe second version.";
    // The shown list tells the cases apart. With "a changed body" the cached "One" appears on the
    // revisit and "Two" then replaces it, giving four titles. With "a new ETag on the same text"
    // the server sends a full answer, but the text is the same, so no fourth document is
    // announced.
    const QList<Case> cases{
        {"no-cache", {{Header("Cache-Control", "no-cache")}, one, one, {}, {}}, std::nullopt,
            {u"One"_qs, u"Other"_qs, u"One"_qs}},
        {"no-cache with an ETag", {{Header("Cache-Control", "no-cache")}, one, one, "\"v1\"", "\"v1\""},
            QByteArray("\"v1\""), {u"One"_qs, u"Other"_qs, u"One"_qs}},
        {"max-age=0 with an ETag", {{Header("Cache-Control", "max-age=0")}, one, one, "\"v1\"", "\"v1\""},
            QByteArray("\"v1\""), {u"One"_qs, u"Other"_qs, u"One"_qs}},
        {"max-age=3600", {{Header("Cache-Control", "max-age=3600")}, one, one, "\"v1\"", "\"v1\""},
            QByteArray("\"v1\""), {u"One"_qs, u"Other"_qs, u"One"_qs}},
        {"no caching headers", {{}, one, one, {}, {}}, std::nullopt, {u"One"_qs, u"Other"_qs, u"One"_qs}},
        {"a new ETag on the same text", {{Header("Cache-Control", "max-age=3600")}, one, one, "\"v1\"", "\"v2\""},
            QByteArray("\"v1\""), {u"One"_qs, u"Other"_qs, u"One"_qs}},
        {"a changed body", {{Header("Cache-Control", "max-age=3600")}, one, two, "\"v1\"", "\"v2\""},
            QByteArray("\"v1\""), {u"One"_qs, u"Other"_qs, u"One"_qs, u"Two"_qs}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BrowserRig rig;
        Answer other = textAnswer("# Other");
        other.headers.append(Header("Cache-Control", "no-store"));
        rig.plainA.setRoutes({test.page.route(), Route{"GET", "/other.md", std::nullopt, other, {}}});
        auto window = rig.model(u"http://a.test/page.md"_qs);
        QStringList shown;
        // Connected before the first wait, so the first document is recorded as well.
        QObject::connect(window.get(), &BrowserModel::documentChanged, [&] {
            shown.append(window->document().title().value_or(QString()));
            EXPECT_FALSE(window->document().blocks.empty()) << "an empty page was shown";
        });
        ASSERT_TRUE(waitForLoad(*window));
        window->open(address(u"http://a.test/other.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
        ASSERT_TRUE(waitForLoad(*window));
        // The reader has scrolled down by the time a newer version comes.
        rig.host.offset = 12;
        window->open(address(u"http://a.test/page.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
        ASSERT_TRUE(waitForLoad(*window));
        // The load may already be over when the cached copy is on screen, with the refresh still
        // running. The checks below need the state after it.
        ASSERT_TRUE(waitUntil([&] { return !window->isUpdating(); }));
        // Nothing more is asked afterwards.
        letTimePass(100ms);

        const QList<HttpRequest> requests = pageRequests(rig.plainA);
        EXPECT_EQ(requests.size(), 2) << "the first visit and one request of the revisit";
        // EXPECT_EQ does not end the test, so the size is checked again before indexing.
        if (requests.size() > 1) {
            EXPECT_EQ(requests[1].header("if-none-match"), test.revalidatesWith);
        }
        EXPECT_EQ(shown, test.shown);
        // Three titles are the three visits; a fourth means that the refresh replaced the document
        // in place. Only then is the reader's offset of 12 to be restored.
        const bool replaced = test.shown.size() > 3;
        EXPECT_EQ(window->restoreOffset(), replaced ? std::optional<int>(12) : std::nullopt);
        EXPECT_EQ(window->phase(), BrowserModel::Phase::loaded());
        ASSERT_TRUE(window->page());
        // The page takes on the newest tag even when its document was not replaced: "a new ETag on
        // the same text" ends with "v2".
        EXPECT_EQ(window->page()->etag.value_or(QString()).toUtf8(),
            test.page.secondTag.isEmpty() ? QByteArray() : test.page.secondTag);
        // The two entries are the first visit and the other page; the page now shown is not among
        // them.
        EXPECT_EQ(window->backStack().size(), 2) << "a refresh adds no history";
        int keptEntries = 0;
        for (const BrowserModel::KeptPage& kept : window->keptPages())
            keptEntries += kept.page.url == address(u"http://a.test/page.md"_qs) ? 1 : 0;
        // The page was visited twice and perhaps refreshed, yet it is kept under its address only
        // once.
        EXPECT_EQ(keptEntries, 1);
    }
}

TEST(Revisit, ARefreshIsDroppedForAnErrorAnotherPageOrAnEditor)
{
    enum class Meanwhile { nothing, otherPage, editor };
    struct Case {
        const char* name;
        int refreshStatus;
        Meanwhile meanwhile;
        QString title;
    };
    const QList<Case> cases{
        {"an error status", 500, Meanwhile::nothing, u"One"_qs},
        {"another page", 200, Meanwhile::otherPage, u"Other"_qs},
        {"an editor", 200, Meanwhile::editor, u"One"_qs},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BrowserRig rig;
        // Holds the refresh's answer until what happens meanwhile is done,
        // however slow the machine.
        const auto refreshGate = std::make_shared<AnswerGate>();
        Route page{"GET", "/page.md", std::nullopt, {}, {}};
        page.respond = [&test, refreshGate, served = std::make_shared<int>(0)](const HttpRequest&) {
            const bool first = (*served)++ == 0;
            Answer answer = textAnswer(first ? "# One" : "# Two");
            answer.headers.append(Header("Cache-Control", "max-age=3600"));
            // Only the refresh is held back. A gate on the first answer would block the first
            // load, since nothing opens it until later.
            if (!first) {
                answer.status = test.refreshStatus;
                answer.gate = refreshGate;
            }
            return answer;
        };
        Answer other = textAnswer("# Other");
        other.headers.append(Header("Cache-Control", "no-store"));
        rig.plainA.setRoutes({page, Route{"GET", "/other.md", std::nullopt, other, {}}});
        auto window = rig.model(u"http://a.test/page.md"_qs);
        ASSERT_TRUE(waitForLoad(*window));
        window->open(address(u"http://a.test/page.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
        ASSERT_TRUE(waitForLoad(*window));
        // The second visit has finished loading from the cached copy while its refresh waits at
        // the gate. This is the state that each case then disturbs.
        ASSERT_TRUE(window->isUpdating());
        // The refresh has to be at the server before anything else happens, or the case might end
        // without a late answer to drop.
        ASSERT_TRUE(waitUntil([&] { return pageRequests(rig.plainA).size() == 2; }));
        if (test.meanwhile == Meanwhile::otherPage) {
            window->open(address(u"http://a.test/other.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
            ASSERT_TRUE(waitForLoad(*window));
        }
        if (test.meanwhile == Meanwhile::editor)
            window->setEditor(testEditor());
        // From here the answer with "# Two" can arrive, after the other page or the editor is
        // already in place.
        refreshGate->open();
        ASSERT_TRUE(waitUntil([&] { return rig.plainA.answeredRequests() == rig.plainA.requests().size(); }));
        ASSERT_TRUE(waitUntil([&] { return !window->isUpdating(); }));
        // Leaves time for a refresh wrongly applied late to show itself before the title is
        // checked.
        letTimePass(100ms);
        EXPECT_EQ(window->document().title(), test.title);
        // Even the 500 leaves the window loaded: a failed refresh does not turn the page on screen
        // into an error.
        EXPECT_EQ(window->phase(), BrowserModel::Phase::loaded());
    }
}
