/*
 * Checks how a page's text is sent back to its site with a conditional PUT, and how the answer
 * becomes an ETag or a typed error. Most tests run a `PageWriter` against loopback servers whose
 * routes are set by each test, then look at the requests that arrived as well as at the outcome.
 * `put` sends one request with the token it is given, while `publish` first checks the origin,
 * asks the token provider and retries once after a 401. The last two tests join the writer to a
 * real page cache and to the sign-in manager.
 */
#include "Verrin/editing/PageWriter.h"
#include "Verrin/loading/fetching/PageCache.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "tests/editing/AuthRig.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;

namespace {

using Condition = PageWriter::Condition;
using WriteError = PageWriter::WriteError;

URL at(const LoopbackServer& server, QStringView path)
{
    // The address goes through its text form, and the dereference relies on that text parsing.
    return *URL::parse(server.url(path).toString());
}

// A writer over a session of its own, with tokens from a script: the token
// the site holds first, and what each forced refresh gives in turn.
struct WriterRig {
    // Members are initialised in the order they are declared, so the session has to stand before
    // the writer that is built on it. The writer's callback captures `this`, so a copied or moved
    // rig would still ask the old one for tokens.
    PageSession session{PageSession::Options{}};
    std::optional<QString> token = u"t1"_qs;
    // Taken from the front, one for each forced call. Once the list is empty a forced call gives
    // no token, as after signing out.
    QList<std::optional<QString>> refreshes;
    // Every call to the provider in order, as origin and whether a refresh was forced. An empty
    // list shows that no token was asked for.
    QList<std::pair<QString, bool>> asked;
    PageWriter writer{session, [this](QString origin, bool force) { return tokenFor(std::move(origin), force); }};

    // The origin is taken by value so that the coroutine owns it and does not refer to an argument
    // that may be gone when it runs.
    QCoro::Task<std::optional<QString>> tokenFor(QString origin, bool force)
    {
        asked.append({origin, force});
        // The result replaces `token`, so later unforced calls give the refreshed value too, or
        // nothing if the refresh gave nothing.
        if (force)
            token = refreshes.isEmpty() ? std::nullopt : refreshes.takeFirst();
        co_return token;
    }

    // The ETag of a write, or its failure.
    struct Outcome {
        // Also empty when a write succeeded without an ETag, so success has to be read from
        // `error`.
        std::optional<QString> etag;
        std::optional<WriteError> error;
    };

    Outcome put(QString text, URL address, std::optional<QString> sentToken, Condition condition)
    {
        try {
            // `runTask` wraps the result in an optional of its own, and `value_or` flattens the
            // two. A task that gave no result at all therefore looks like a write without an ETag;
            // tests that need the difference call `runTask` themselves.
            return {runTask(writer.put(std::move(text), std::move(address), std::move(sentToken), std::move(condition)))
                        .value_or(std::nullopt),
                std::nullopt};
        } catch (const WriteError& error) {
            // Only `WriteError` becomes an outcome. Other exceptions, such as `RequestError`, pass
            // through to the test.
            return {std::nullopt, error};
        }
    }

    // Like `put`, but the token comes from `tokenFor`, and `page` is the page whose origin
    // `address` has to share.
    Outcome publish(QString text, URL address, Condition condition, URL page)
    {
        try {
            return {runTask(writer.publish(std::move(text), std::move(address), std::move(condition), std::move(page)))
                        .value_or(std::nullopt),
                std::nullopt};
        } catch (const WriteError& error) {
            return {std::nullopt, error};
        }
    }
};

std::optional<QByteArray> header(const HttpRequest& request, QByteArrayView name)
{
    return request.header(name);
}

}  // namespace

TEST(PageWriter, AnswersOfAnExistingPage)
{
    const struct {
        const char* name;
        Answer answer;
        std::optional<QString> etag;
        // Empty for a success. It decides which columns count: `etag` is compared only on success
        // and `description` only on failure, so the 412 row leaves its ETag to the check after the
        // loop.
        std::optional<int> errorStatus;
        QString description;
    } cases[] = {
        {"200 with an ETag", withStatus({}, 200, {{"ETag", "W/\"v2\""}}), u"W/\"v2\""_qs, {}, {}},
        {"204 without one", withStatus({}, 204), std::nullopt, {}, {}},
        {"201 without one", withStatus({}, 201), std::nullopt, {}, {}},
        {"412 naming the page's present ETag", withStatus(textAnswer("changed"), 412, {{"ETag", "\"v9\""}}), {}, 412,
            u"The page was changed by someone else (or already exists). Reload before publishing."_qs},
        {"403", withStatus(textAnswer("no"), 403), {}, 403, u"You are not allowed to edit this page."_qs},
        {"401 without a token to refresh", withStatus({}, 401), {}, 401, u"Session expired: sign in again to publish."_qs},
        {"500 saying oops", withStatus(textAnswer("oops", "text/plain"), 500), {}, 500,
            u"The server refused to save (500). oops"_qs},
    };
    LoopbackServer server;
    for (const auto& test : cases) {
        server.setRoutes({{"PUT", "/page.md", std::nullopt, test.answer, {}}});
        // The server is shared by all rows, so its record is emptied to make the count of one hold
        // for this row alone.
        server.clearRequests();
        WriterRig rig;
        const auto outcome = rig.put(u"# Päge\n"_qs, at(server, u"/page.md"), u"secret"_qs, {u"W/\"v1\""_qs, {}, false});
        // Has to stop the test on failure, because `first()` below needs a request to be there.
        ASSERT_EQ(server.requests().size(), 1) << test.name;
        const HttpRequest sent = server.requests().first();
        EXPECT_EQ(sent.method, "PUT") << test.name;
        EXPECT_EQ(sent.body, QString(u"# Päge\n"_qs).toUtf8()) << test.name;
        EXPECT_EQ(header(sent, "Content-Type"), "text/markdown; charset=utf-8") << test.name;
        EXPECT_EQ(header(sent, "If-Match"), "W/\"v1\"") << test.name;
        EXPECT_EQ(header(sent, "If-None-Match"), std::nullopt) << test.name;
        EXPECT_EQ(header(sent, "Authorization"), "Bearer secret") << test.name;
        if (!test.errorStatus) {
            EXPECT_FALSE(outcome.error) << test.name;
            EXPECT_EQ(outcome.etag, test.etag) << test.name;
            continue;
        }
        ASSERT_TRUE(outcome.error) << test.name;
        EXPECT_EQ(outcome.error->kind(), WriteError::Kind::status) << test.name;
        EXPECT_EQ(outcome.error->statusCode(), *test.errorStatus) << test.name;
        EXPECT_EQ(outcome.error->localizedDescription(), test.description) << test.name;
    }
    // The 412 carries the page's present ETag, for the choices the window offers.
    server.setRoutes({{"PUT", "/page.md", std::nullopt, cases[3].answer, {}}});
    EXPECT_EQ(WriterRig().put(u"x"_qs, at(server, u"/page.md"), {}, {u"\"v1\""_qs, {}, false}).error->etag(), u"\"v9\""_qs);
}

TEST(PageWriter, TheConditionFollowsWhatIsKnownOfThePage)
{
    const struct {
        const char* name;
        // The three values are the ETag, the Last-Modified date and whether the page is new. They
        // are tried in a fixed order: a new page sends `If-None-Match: *` whatever else is known,
        // then an ETag sends `If-Match`, then a date sends `If-Unmodified-Since`. With none of
        // them the PUT goes out unconditionally.
        Condition condition;
        std::optional<QByteArray> ifMatch;
        std::optional<QByteArray> ifNoneMatch;
        std::optional<QByteArray> ifUnmodifiedSince;
    } cases[] = {
        {"an ETag", {u"\"a\""_qs, u"Tue, 01 Dec 2026 10:00:00 GMT"_qs, false}, "\"a\"", {}, {}},
        {"only a Last-Modified", {{}, u"Tue, 01 Dec 2026 10:00:00 GMT"_qs, false}, {}, {},
            "Tue, 01 Dec 2026 10:00:00 GMT"},
        {"neither", {{}, {}, false}, {}, {}, {}},
        {"a new page, even with an ETag", {u"\"a\""_qs, u"Tue, 01 Dec 2026 10:00:00 GMT"_qs, true}, {}, "*", {}},
    };
    LoopbackServer server({{"PUT", "/page.md", std::nullopt, withStatus({}, 204), {}}});
    for (const auto& test : cases) {
        server.clearRequests();
        EXPECT_FALSE(WriterRig().put(u"x"_qs, at(server, u"/page.md"), std::nullopt, test.condition).error) << test.name;
        ASSERT_EQ(server.requests().size(), 1) << test.name;
        const HttpRequest sent = server.requests().first();
        EXPECT_EQ(header(sent, "If-Match"), test.ifMatch) << test.name;
        EXPECT_EQ(header(sent, "If-None-Match"), test.ifNoneMatch) << test.name;
        EXPECT_EQ(header(sent, "If-Unmodified-Since"), test.ifUnmodifiedSince) << test.name;
        EXPECT_EQ(header(sent, "Authorization"), std::nullopt) << test.name;
    }

    LoadedPage page;
    page.url = at(server, u"/page.md");
    // With no ETag on the page the date from this header is all the condition holds. Setting
    // `page.etag` below is enough for it to be picked up.
    page.responseHeaders = {{u"last-modified"_qs, u"Tue, 01 Dec 2026 10:00:00 GMT"_qs}};
    EXPECT_EQ(Condition::of(page), (Condition{{}, u"Tue, 01 Dec 2026 10:00:00 GMT"_qs, false}));
    page.etag = u"\"e\""_qs;
    EXPECT_EQ(Condition::of(page).etag, u"\"e\""_qs);
}

TEST(PageWriter, ANewPageIsCreatedOnlyWhereNoneExists)
{
    // The server keeps what it is given and refuses "If-None-Match: *" once
    // it holds a page.
    std::optional<QByteArray> stored;
    // The handler keeps a reference to `stored`, which is declared before the server so that it
    // outlives it.
    LoopbackServer server({{"PUT", "/new.md", std::nullopt, {}, [&](const HttpRequest& request) {
        if (stored && request.header("If-None-Match") == "*")
            return withStatus({}, 412);
        stored = request.body;
        return withStatus({}, 201, {{"ETag", "\"n1\""}});
    }}});
    WriterRig rig;
    const Condition created{{}, {}, true};
    EXPECT_EQ(rig.put(u"# New\n"_qs, at(server, u"/new.md"), {}, created).etag, u"\"n1\""_qs);
    EXPECT_EQ(stored, "# New\n");
    // The same condition now meets an existing page. The 412 has to come back as an error, and the
    // first text has to survive.
    const auto again = rig.put(u"# Other\n"_qs, at(server, u"/new.md"), {}, created);
    ASSERT_TRUE(again.error);
    EXPECT_EQ(again.error->statusCode(), 412);
    EXPECT_EQ(stored, "# New\n");
}

TEST(PageWriter, ARedirectIsNeverFollowed)
{
    // The GET route is there because a client that follows a 303 asks again with GET, while a 307
    // or 308 would repeat the PUT with its text. Both routes would answer successfully, so a
    // followed redirect could not pass for a failure.
    LoopbackServer elsewhere({{"PUT", "/moved.md", std::nullopt, withStatus({}, 204), {}},
        {"GET", "/moved.md", std::nullopt, textAnswer("# Moved\n"), {}}});
    LoopbackServer server;
    for (const int status : {301, 302, 303, 307, 308}) {
        const QByteArray target = elsewhere.url(u"/moved.md").toString().toUtf8();
        server.setRoutes({{"PUT", "/page.md", std::nullopt, redirectTo(target, status), {}}});
        server.clearRequests();
        const auto outcome = WriterRig().put(u"# Text\n"_qs, at(server, u"/page.md"), u"secret"_qs, {});
        ASSERT_TRUE(outcome.error) << status;
        EXPECT_EQ(outcome.error->kind(), WriteError::Kind::redirected) << status;
        // The status and target are kept in the error, so a caller can say where the page has
        // moved without going there.
        EXPECT_EQ(outcome.error->statusCode(), status);
        EXPECT_EQ(outcome.error->location(), QString::fromUtf8(target));
        EXPECT_TRUE(outcome.error->localizedDescription().contains(QString::fromUtf8(target)));
        EXPECT_EQ(server.requests().size(), 1) << status;
    }
    // Neither the text nor the token went to the other address, not even as a GET.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST(PageWriter, BoundsWhatGoesOutAndWhatComesBack)
{
    LoopbackServer server({{"PUT", "/page.md", std::nullopt, withStatus({}, 204), {}},
        {"PUT", "/chatty.md", std::nullopt, textAnswer(QByteArray(PageWriter::maxAnswerBytes + 1, 'x')), {}}});
    // One byte past the limit. The bound is in bytes of the encoded text, and `a` takes one byte
    // in UTF-8, so characters and bytes agree here.
    const QString huge(PageWriter::maxTextBytes + 1, u'a');
    const auto refused = WriterRig().put(huge, at(server, u"/page.md"), {}, {});
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->kind(), WriteError::Kind::tooLarge);
    // The size is checked before anything is sent, so the server sees no request.
    EXPECT_TRUE(server.requests().isEmpty());
    // A page at the bound goes out whole.
    EXPECT_FALSE(WriterRig().put(QString(PageWriter::maxTextBytes, u'a'), at(server, u"/page.md"), {}, {}).error);
    EXPECT_EQ(server.requests().last().body.size(), PageWriter::maxTextBytes);

    WriterRig rig;
    try {
        // Called without `rig.put` because an overlong answer is reported as a `RequestError`, for
        // which an `Outcome` has no field.
        runTask(rig.writer.put(u"x"_qs, at(server, u"/chatty.md"), std::nullopt, {}));
        ADD_FAILURE() << "an answer past the bound was taken";
    } catch (const RequestError& error) {
        EXPECT_EQ(error.kind(), RequestError::Kind::bodyTooLarge);
    }
}

TEST(PageWriter, TheErrorTextQuotesTheStartOfTheAnswer)
{
    // 199 ASCII bytes and then "é" (two bytes): the cut falls inside it.
    QByteArray body(199, 'b');
    body += "é and more";
    LoopbackServer server({{"PUT", "/page.md", std::nullopt, withStatus(textAnswer(body, "text/plain"), 500), {}}});
    const auto outcome = WriterRig().put(u"x"_qs, at(server, u"/page.md"), {}, {});
    ASSERT_TRUE(outcome.error);
    // The quote is 200 bytes long: 199 times `b` and the first byte of `é`. That byte is not valid
    // UTF-8 alone, so it decodes to a single U+FFFD.
    EXPECT_EQ(outcome.error->body(), QString(199, u'b') + QChar(0xFFFD));
}

TEST(PageWriter, PublishingRefreshesARefusedTokenOnce)
{
    // Accepts `t2` alone, so the rig's first token `t1` is always refused.
    LoopbackServer server({{"PUT", "/page.md", std::nullopt, {}, [](const HttpRequest& request) {
        return request.header("Authorization") == "Bearer t2" ? withStatus({}, 204, {{"ETag", "\"ok\""}})
                                                              : withStatus({}, 401);
    }}});
    const URL page = at(server, u"/page.md");
    // The form in which the provider is given an origin: scheme, host and port, without a final
    // slash.
    const QString origin = u"http://127.0.0.1:"_qs + QString::number(server.port());

    WriterRig refreshed;
    refreshed.refreshes = {u"t2"_qs};
    EXPECT_EQ(refreshed.publish(u"x"_qs, page, {}, page).etag, u"\"ok\""_qs);
    // The first call takes the token at hand, and only the 401 leads to the forced one.
    EXPECT_EQ(refreshed.asked, (QList<std::pair<QString, bool>>{{origin, false}, {origin, true}}));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer t1");
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer t2");

    // A refresh that gives nothing (signed out) ends with the 401; and a
    // second 401 is not tried a third time.
    for (const QList<std::optional<QString>>& refreshes :
        {QList<std::optional<QString>>{}, QList<std::optional<QString>>{u"t3"_qs, u"t2"_qs}}) {
        server.clearRequests();
        WriterRig rig;
        rig.refreshes = refreshes;
        const auto outcome = rig.publish(u"x"_qs, page, {}, page);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->statusCode(), 401);
        // With no refresh there is nothing to retry with, so only `t1` was sent. With `t3` and
        // `t2` waiting, `t1` and then `t3` are refused and `t2` is never used, although the server
        // would have taken it.
        EXPECT_EQ(server.requests().size(), refreshes.isEmpty() ? 1 : 2);
    }
}

TEST(PageWriter, PublishingWritesOnlyToThePagesOwnOrigin)
{
    LoopbackServer site({{"PUT", "/index.md", std::nullopt, withStatus({}, 204), {}}});
    // Both servers run on the same host, so the port alone makes them different origins.
    LoopbackServer other({{"PUT", "/index.md", std::nullopt, withStatus({}, 204), {}}});
    WriterRig rig;
    const auto outcome = rig.publish(u"- [New](new.md)\n"_qs, at(other, u"/index.md"), {}, at(site, u"/new.md"));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), WriteError::Kind::otherOrigin);
    EXPECT_TRUE(other.requests().isEmpty());
    // The origin is compared before the provider is asked, so no token is even fetched for a
    // refused address.
    EXPECT_TRUE(rig.asked.isEmpty());
    // The parent on the page's own origin gets that origin's token.
    EXPECT_FALSE(rig.publish(u"x"_qs, at(site, u"/index.md"), {}, at(site, u"/new.md")).error);
    EXPECT_EQ(rig.asked.first().first, u"http://127.0.0.1:"_qs + QString::number(site.port()));
}

TEST(PageWriter, ThePublicationTargetIsThePagesOwnAddressOrItsSameOriginLocation)
{
    LoadedPage page;
    // The fragment is dropped, as it names a place in the page and not something that can be
    // written to.
    page.url = *URL::parse(u"https://a.test/notes/plan#top"_qs);
    EXPECT_EQ(PageWriter::publicationTarget(page).toString(), u"https://a.test/notes/plan"_qs);
    page.contentLocation = URL::parse(u"https://a.test/notes/plan.md"_qs);
    EXPECT_EQ(PageWriter::publicationTarget(page).toString(), u"https://a.test/notes/plan.md"_qs);
    // A location on another origin is ignored and the page's own address is used again, so a site
    // cannot direct the write elsewhere.
    page.contentLocation = URL::parse(u"https://b.test/notes/plan.md"_qs);
    EXPECT_EQ(PageWriter::publicationTarget(page).toString(), u"https://a.test/notes/plan"_qs);
}

TEST(PageWriter, APublishedPageReadsBackByteForByte)
{
    // A site that keeps what is put and serves it, cacheably, with its ETag.
    QByteArray stored = "# Old\n";
    int version = 1;
    // Worked out anew at each call, so every answer carries the version current at that moment.
    const auto etag = [&] { return "\"v" + QByteArray::number(version) + "\""; };
    LoopbackServer server({{"GET", "/page.md", std::nullopt, {}, [&](const HttpRequest&) {
                               Answer answer = textAnswer(stored);
                               answer.headers.append(std::pair<QByteArray, QByteArray>("ETag", etag()));
                               // Keeps the first answer fresh for an hour. If the write did not
                               // clear the cached entry, the second load could be served the old
                               // text without asking the server.
                               answer.headers.append(std::pair<QByteArray, QByteArray>("Cache-Control", "max-age=3600"));
                               answer.headers.append(std::pair<QByteArray, QByteArray>("Allow", "GET, PUT"));
                               return answer;
                           }},
        {"PUT", "/page.md", std::nullopt, {}, [&](const HttpRequest& request) {
             // Passes only if the condition carries the ETag from the load, `"v1"`.
             if (request.header("If-Match") != etag())
                 return withStatus({}, 412, {{"ETag", etag()}});
             stored = request.body;
             // Has to come before the answer is built, so that the PUT returns the ETag of the new
             // text, `"v2"`.
             ++version;
             return withStatus({}, 204, {{"ETag", etag()}});
         }}});
    TempFolder folder;
    PageSession::Options cached;
    cached.cacheFolder = folder.file(u"Pages"_qs);
    PageSession pages(cached);
    // A session without a cache folder, used by the loader beside `pages` and by the writer for
    // its PUT.
    PageSession tokens{PageSession::Options{}};
    const PageLoader loader(pages, tokens);
    const URL address = at(server, u"/page.md");
    const std::optional<LoadedPage> loaded = runTask(loader.loadPage(address));
    ASSERT_TRUE(loaded);

    // Mixes CRLF and LF, characters of two, three and four bytes and a tab, and has no final line
    // break. Any tidying of line ends or encoding on the way would show in the comparison.
    const QString text = u"# Neu\r\n\nÜmlaut, 日本語, emoji 🙂, a tab\there\nand no final line break"_qs;
    // The writer sends over `tokens`, so it has to be handed the cache of `pages` to clear the
    // entry the loader would read. Its provider gives no token, and this server does not ask for
    // one.
    PageWriter writer(tokens, [](QString, bool) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        pages.cache());
    // The outer optional tells whether the task gave a result, the inner one whether the answer
    // had an ETag.
    const std::optional<std::optional<QString>> written
        = runTask(writer.publish(text, PageWriter::publicationTarget(*loaded), Condition::of(*loaded), loaded->url));
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, u"\"v2\""_qs);
    EXPECT_EQ(stored, text.toUtf8());
    // The page cache no longer answers with the page from before.
    const std::optional<LoadedPage> again = runTask(loader.loadPage(address));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->source, text);
    EXPECT_EQ(again->etag, u"\"v2\""_qs);
}

TEST(PageWriter, TheSignInManagerRefreshesATokenTheSiteNoLongerTakes)
{
    AuthRig rig;
    rig.site.accessTokens.insert(u"old-access"_qs);
    rig.site.refreshTokens.insert(u"old-refresh"_qs);
    rig.store.secrets.insert(rig.origin(), siteCredential(rig.site, u"old-access"_qs, u"old-refresh"_qs).encoded());
    AuthManager& manager = rig.make();
    // The site stops taking `old-access` but still honours the refresh token. The first PUT is
    // therefore refused, and the forced call to `validToken` makes the one refresh counted at the
    // end.
    rig.site.revokeAccessTokens();
    // The callback holds a reference to the manager, which has to stay alive as long as the writer
    // is used.
    PageWriter writer(rig.session,
        [&manager](QString origin, bool force) { return manager.validToken(std::move(origin), force); });
    const URL page = *URL::parse(rig.site.address(u"/private.md"_qs));
    const std::optional<std::optional<QString>> etag = runTask(writer.publish(u"# Mine\n"_qs, page, {}, page));
    ASSERT_TRUE(etag);
    EXPECT_EQ(*etag, u"\"written\""_qs);
    EXPECT_EQ(rig.site.published, "# Mine\n");
    EXPECT_EQ(rig.site.refreshes, 1);
}
