/*
 * Drives the whole sign-in against a local OAuth server: the manager discovers the metadata,
 * registers a client and opens the authorization address, the scripted browser fetches it and
 * hands the redirect back through takeCallback, and the manager then exchanges the code. The tests
 * bend one part of the server or the browser and check both the error and what was left untouched:
 * stored credentials, session changes, code exchanges. The discovery tests count the requests the
 * server received, which shows what was shared or remembered. Browser settings must be in place
 * before the page opens, because the browser copies them at that moment.
 */
#include "tests/editing/AuthRig.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/TestCertificate.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;

namespace {

// The sign-in's error, or none when it succeeded.
std::optional<AuthError> signInError(AuthRig& rig)
{
    // Only an AuthError becomes a result; any other exception passes through to the calling test.
    try {
        runTask(rig.manager->signIn(rig.origin()));
    } catch (const AuthError& error) {
        return error;
    }
    return std::nullopt;
}

// The requests as "METHOD /path", in the order the server lists them. The query is not part of it:
// the authorization request carries one and still reads "GET /authorize".
QList<QByteArray> paths(const LoopbackServer& server)
{
    QList<QByteArray> list;
    for (const HttpRequest& request : server.requests())
        list.append(request.method + ' ' + request.path());
    return list;
}

}  // namespace

TEST(SignIn, DiscoveryRegistrationAuthorizationAndExchange)
{
    // This test builds its own site, session and browser around a test certificate instead of
    // calling make(). The session and the browser make separate connections, so each needs the
    // configuration that trusts the certificate.
    TestCertificate certificate;
    AuthRig rig;
    OAuthServer site(certificate);
    PageSession::Options options;
    options.sslConfiguration = certificate.trustingConfiguration();
    PageSession session(options);
    // The lambda looks up rig.manager only when a callback arrives, so the browser can be built
    // before the manager that needs it.
    ScriptedBrowser browser([&](const URL& callback) { rig.manager->takeCallback(callback); },
        certificate.trustingConfiguration());
    rig.manager = std::make_unique<AuthManager>(rig.store, rig.credentialsFile(), session, rig.settings, browser);
    AuthManager& manager = *rig.manager;
    const QString origin = site.origin();

    runTask(manager.signIn(origin));
    // A copy, because the second sign-in below replaces the manager's credential and the two
    // access tokens are compared.
    const Credential credential = *manager.credential(origin);
    EXPECT_TRUE(site.accessTokens.contains(credential.accessToken));
    EXPECT_EQ(credential.user, u"ada"_qs);
    EXPECT_EQ(credential.clientID, u"client-1"_qs);
    EXPECT_EQ(credential.tokenEndpoint.toString(), site.address(u"/token"_qs));
    EXPECT_EQ(Credential::decode(rig.store.secrets.value(origin)), credential);
    EXPECT_EQ(manager.sessionChanges(), 1);
    // The client ID is filed under the address of the registration endpoint, not under the origin
    // of the site.
    EXPECT_EQ(rig.settings.value(u"oauth.client."_qs + site.address(u"/register"_qs)).toString(), u"client-1"_qs);
    // The exact list also fixes the order and rules out extra requests. "GET /authorize" comes
    // from the browser, the other four from the manager.
    EXPECT_EQ(paths(site.server()),
        (QList<QByteArray>{"GET /.well-known/oauth-protected-resource", "GET /.well-known/oauth-authorization-server",
            "POST /register", "GET /authorize", "POST /token"}));

    // The authorization address: the code challenge, never the verifier.
    const URL opened = browser.opened.last();
    EXPECT_EQ(queryValue(opened, u"redirect_uri"_qs), u"verrin://oauth/callback"_qs);
    EXPECT_EQ(queryValue(opened, u"resource"_qs), origin);
    EXPECT_EQ(queryValue(opened, u"scope"_qs), u"write"_qs);
    // The verifier first shows up in the token request. Hashing it must give the challenge sent
    // earlier, which ties both requests to the same sign-in.
    EXPECT_EQ(queryValue(opened, u"code_challenge"_qs), codeChallenge(site.lastTokenForm.value(u"code_verifier"_qs)));
    EXPECT_FALSE(opened.toString().contains(site.lastTokenForm.value(u"code_verifier"_qs)));

    // A second sign-in reuses the registered client and replaces the credential.
    runTask(manager.signIn(origin));
    // Still one registration after two sign-ins, while the session changes go from 1 to 2.
    EXPECT_EQ(site.registrations, 1);
    EXPECT_NE(manager.credential(origin)->accessToken, credential.accessToken);
    EXPECT_EQ(manager.sessionChanges(), 2);
}

// Each case takes a working rig, spoils one thing and expects one kind of error. A credential from
// before must survive, so a failed attempt never costs the user the session they had.
TEST(SignIn, RefusalsEndTheSignInWithTheirReasonAndStoreNothing)
{
    using K = AuthError::Kind;
    const struct {
        const char* name;
        std::function<void(AuthRig&)> bend;
        K kind;
    } cases[] = {
        {"token endpoint over http", [](AuthRig& rig) {
             rig.site.serverMetadata.insert(u"token_endpoint"_qs, u"http://auth.example/token"_qs);
         }, K::insecureAddress},
        {"authorization server over http", [](AuthRig& rig) {
             rig.site.resourceMetadata.insert(u"authorization_servers"_qs, QJsonArray{u"http://auth.example"_qs});
         }, K::insecureAddress},
        {"wrong issuer", [](AuthRig& rig) {
             rig.site.serverMetadata.insert(u"issuer"_qs, u"https://evil.example"_qs);
         }, K::wrongIssuer},
        {"no issuer", [](AuthRig& rig) { rig.site.serverMetadata.remove(u"issuer"_qs); }, K::wrongIssuer},
        {"wrong resource", [](AuthRig& rig) {
             rig.site.resourceMetadata.insert(u"resource"_qs, u"https://evil.example"_qs);
         }, K::wrongResource},
        {"registration 400 with a client_id", [](AuthRig& rig) {
             // The status decides: a client_id in the body of a 400 must not be used. The next
             // case is the reverse, a 201 that lacks the client_id.
             rig.site.overrides.insert("/register", jsonAnswer({{u"client_id"_qs, u"sneaky"_qs}}, 400));
         }, K::registration},
        {"registration without client_id", [](AuthRig& rig) {
             rig.site.overrides.insert("/register", jsonAnswer({{u"client_secret"_qs, u"x"_qs}}, 201));
         }, K::registration},
        {"state mismatch", [](AuthRig& rig) {
             rig.browser.rewrite = [](URL callback) {
                 // Puts "forged" in front of the real value, so state=abc becomes state=forgedabc.
                 // The code stays intact, which leaves the state as the only reason to refuse.
                 callback.query = callback.query->replace(u"state="_qs, u"state=forged"_qs);
                 return callback;
             };
         }, K::badCallback},
        {"error answer", [](AuthRig& rig) {
             rig.browser.rewrite = [](URL callback) {
                 // Replaces the whole query, so the answer has neither a code nor a state.
                 callback.query = u"error=access_denied&error_description=No%20thanks"_qs;
                 return callback;
             };
         }, K::badCallback},
        {"no browser", [](AuthRig& rig) { rig.browser.opens = false; }, K::noBrowser},
        {"no sign-in at all", [](AuthRig& rig) {
             // Neither address yields metadata: one answers with empty plain text, the other with
             // a 404. That is reported as a site without OAuth, not as a broken one.
             rig.site.overrides.insert("/.well-known/oauth-protected-resource", textAnswer("", "text/plain"));
             rig.site.overrides.insert("/.well-known/oauth-authorization-server", jsonAnswer({}, 404));
         }, K::noOAuth},
    };
    for (const auto& test : cases) {
        AuthRig rig;
        // Stored before make(), so the manager starts out with a credential that the checks below
        // can find again.
        rig.store.secrets.insert(rig.origin(), siteCredential(rig.site, u"earlier"_qs, std::nullopt).encoded());
        rig.make();
        test.bend(rig);
        const std::optional<AuthError> error = signInError(rig);
        // An assertion, since the next line dereferences the error. A failure here also skips the
        // remaining cases.
        ASSERT_TRUE(error) << test.name;
        EXPECT_EQ(error->kind(), test.kind) << test.name << ": " << error->localizedDescription().toStdString();
        EXPECT_EQ(rig.manager->credential(rig.origin())->accessToken, u"earlier"_qs) << test.name;
        EXPECT_EQ(rig.manager->sessionChanges(), 0) << test.name;
        // Every one of these refusals has to come before the authorization code is sent to the
        // token endpoint.
        EXPECT_EQ(rig.site.codeExchanges, 0) << test.name;
    }
}

// Covers the issuer (iss) in the authorization answer. If the server's metadata announces it, it
// must be present and match; if not, it may be missing, but a wrong one is still refused.
TEST(SignIn, TheAnswerMustNameItsServerWhereTheServerSaysItDoes)
{
    // The issuer that the answer names, as a function of the site's origin.
    using Named = std::function<std::optional<QString>(const QString& origin)>;
    const Named itself = [](const QString& origin) { return origin; };
    const Named nothing = [](const QString&) { return std::nullopt; };
    const Named another = [](const QString&) { return u"https://evil.example"_qs; };
    const Named withASlash = [](const QString& origin) { return origin + u'/'; };
    const struct {
        const char* name;
        bool announced;
        Named named;
        // How the error's detail must begin, or none where the sign-in must succeed. The slash
        // case gives only the fixed words, because the origin after them is known only once a rig
        // exists.
        std::optional<QString> refusal;
    } cases[] = {
        {"announced and named", true, itself, std::nullopt},
        {"announced, another server named", true, another, u"unexpected iss https://evil.example"_qs},
        {"announced, a name that differs by a slash", true, withASlash, u"unexpected iss "_qs},
        {"announced, none named", true, nothing, u"missing iss"_qs},
        {"not announced, none named", false, nothing, std::nullopt},
        {"not announced, but named", false, itself, std::nullopt},
        {"not announced, another server named", false, another, u"unexpected iss https://evil.example"_qs},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        AuthRig rig;
        if (test.announced)
            rig.site.serverMetadata.insert(u"authorization_response_iss_parameter_supported"_qs, true);
        rig.site.answerIssuer = test.named(rig.origin());
        rig.make();
        const std::optional<AuthError> error = signInError(rig);
        if (!test.refusal) {
            // The message after << is evaluated only when the check fails, that is, when there is
            // an error to dereference.
            EXPECT_FALSE(error) << error->localizedDescription().toStdString();
            EXPECT_TRUE(rig.manager->credential(rig.origin()));
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), AuthError::Kind::badCallback);
        EXPECT_TRUE(error->detail().startsWith(*test.refusal)) << error->detail().toStdString();
        // The mismatch must be noticed before the exchange, or the code would already have gone to
        // the token endpoint.
        EXPECT_EQ(rig.site.codeExchanges, 0);
        EXPECT_FALSE(rig.manager->credential(rig.origin()));
    }
}

TEST(SignIn, MessagesOfRefusals)
{
    // The detail is appended to the text for its kind; noOAuth has a complete sentence of its own.
    EXPECT_EQ(AuthError(AuthError::Kind::badCallback, u"missing state/code"_qs).localizedDescription(),
        u"Invalid authorization response: missing state/code"_qs);
    EXPECT_EQ(AuthError(AuthError::Kind::noOAuth).localizedDescription(), u"This site offers no OAuth sign-in."_qs);
    AuthRig rig;
    rig.make();
    rig.browser.rewrite = [](URL callback) {
        callback.query = u"error=access_denied&error_description=No%20thanks"_qs;
        return callback;
    };
    // The detail is the percent-decoded error_description, not the code "access_denied". It is
    // reported although the answer carries no state.
    EXPECT_EQ(signInError(rig)->detail(), u"No thanks"_qs);
}

TEST(SignIn, APendingSignInTakesOneCallbackOnce)
{
    AuthRig rig;
    AuthManager& manager = rig.make();
    // Both deliveries come from one loop in the browser's reply handler, so the second follows
    // directly on the first, with no wait for the token endpoint between them.
    rig.browser.deliveries = 2;
    QList<bool> taken;
    rig.browser.deliver = [&](const URL& callback) { taken.append(manager.takeCallback(callback)); };
    runTask(manager.signIn(rig.origin()));
    // The return value tells whether a sign-in took the callback: the first delivery uses up the
    // pending sign-in, the repeat finds none.
    EXPECT_EQ(taken, (QList<bool>{true, false}));
    EXPECT_EQ(rig.site.codeExchanges, 1);
    EXPECT_EQ(manager.sessionChanges(), 1);
    // No sign-in waits: a callback changes nothing.
    EXPECT_FALSE(manager.takeCallback(*URL::parse(u"verrin://oauth/callback?code=x&state=y"_qs)));
    // The scheme and host are right but the path is not, which is enough to reject the address.
    EXPECT_FALSE(AuthManager::isCallback(*URL::parse(u"verrin://oauth/other?code=x"_qs)));
}

TEST(SignIn, ANewSignInEndsTheOneStillWaiting)
{
    AuthRig rig;
    AuthManager& manager = rig.make();
    // With no `deliver` the browser drops the redirect, so the first sign-in stays waiting for its
    // callback.
    rig.browser.deliver = {};
    std::optional<AuthError> first;
    // The captures live in the lambda object, not in the coroutine, so the lambda needs a name and
    // must outlive the task. The error is caught inside because nobody awaits this task, and an
    // exception stored in it would go unseen.
    const auto run = [&]() -> QCoro::Task<> {
        try {
            co_await manager.signIn(rig.origin());
        } catch (const AuthError& error) {
            first = error;
        }
    };
    const QCoro::Task<> waiting = run();
    // Once the address is listed, the first page has its copy of the empty `deliver`. The function
    // set next therefore serves only the second page.
    ASSERT_TRUE(waitUntil([&] { return !rig.browser.opened.isEmpty(); }));
    rig.browser.deliver = [&](const URL& callback) { manager.takeCallback(callback); };
    runTask(manager.signIn(rig.origin()));
    // The first sign-in must have ended by the time the second one has finished, without any
    // callback of its own.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind(), AuthError::Kind::cancelled);
    EXPECT_TRUE(manager.credential(rig.origin()));
}

TEST(Discovery, SharedCachedAndNotFooledByTransientFailures)
{
    AuthRig rig;
    AuthManager& manager = rig.make();
    const QString origin = rig.origin();
    const std::optional<URL> hint = URL::parse(rig.site.address(u"/.well-known/oauth-protected-resource"_qs));
    QSignalSpy inflight(&manager, &AuthManager::inflightChanged);

    // Two callers, one discovery; the hint equal to the well-known address is asked once.
    std::optional<Discovery> first, second;
    // `given` is taken by value because the coroutine may still use it after the call has
    // returned; `into` refers to locals that outlive both tasks.
    const auto ask = [&](std::optional<Discovery>& into, std::optional<URL> given) -> QCoro::Task<> {
        into = co_await manager.discover(origin, given);
    };
    const QCoro::Task<> a = ask(first, hint);
    const QCoro::Task<> b = ask(second, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return first && second; }));
    EXPECT_EQ(first->kind, Discovery::Kind::found);
    EXPECT_EQ(*first, *second);
    // One request for each of the two metadata documents. Separate discoveries, or asking the hint
    // as well as the equal well-known address, would make it more.
    EXPECT_EQ(rig.site.server().requests().size(), 2);
    EXPECT_EQ(inflight.size(), 2);
    // Answered from the finished discovery: the request count stays at 2.
    EXPECT_EQ(runTask(manager.serverMetadata(origin, std::nullopt)).value(), first->metadata);
    EXPECT_EQ(rig.site.server().requests().size(), 2);

    // Down for a while: not remembered as a site without sign-in.
    AuthRig down;
    Answer busy = textAnswer("busy", "text/plain");
    busy.status = 503;
    down.site.overrides.insert("/.well-known/oauth-protected-resource", busy);
    down.site.overrides.insert("/.well-known/oauth-authorization-server", busy);
    AuthManager& later = down.make();
    EXPECT_EQ(runTask(later.discover(down.origin(), std::nullopt))->kind, Discovery::Kind::unreachable);
    // A 503 leaves no entry behind, so the same manager asks again and finds the metadata once the
    // overrides are gone.
    EXPECT_TRUE(later.discovered().isEmpty());
    down.site.overrides.clear();
    EXPECT_EQ(runTask(later.discover(down.origin(), std::nullopt))->kind, Discovery::Kind::found);
}

TEST(Discovery, NothingFoundIsAskedAgainOnlyWithAHintAndForeignHintsAreRefused)
{
    AuthRig rig;
    AuthManager& manager = rig.make();
    const QString origin = rig.origin();
    rig.site.overrides.insert("/.well-known/oauth-protected-resource", jsonAnswer({}, 404));
    rig.site.overrides.insert("/.well-known/oauth-authorization-server", jsonAnswer({}, 404));
    EXPECT_EQ(runTask(manager.discover(origin, std::nullopt))->kind, Discovery::Kind::nothing);
    // The count after the first discovery. The second must give the same result without raising
    // it, so "nothing" is remembered, unlike "unreachable".
    const qsizetype asked = rig.site.server().requests().size();
    EXPECT_EQ(runTask(manager.discover(origin, std::nullopt))->kind, Discovery::Kind::nothing);
    EXPECT_EQ(rig.site.server().requests().size(), asked);

    // The hint points to a host other than the site's. It is refused without a request to the
    // site, and the earlier "nothing" gives way to the refusal.
    const std::optional<URL> foreign = URL::parse(u"https://elsewhere.example/.well-known/oauth-protected-resource"_qs);
    const Discovery refused = *runTask(manager.discover(origin, foreign));
    EXPECT_EQ(refused.kind, Discovery::Kind::refused);
    EXPECT_EQ(refused.refusal->kind(), AuthError::Kind::foreignMetadata);
    EXPECT_TRUE(refused.offersSignIn());
    EXPECT_EQ(rig.site.server().requests().size(), asked);
    // signIn gets no hint here, yet it fails with the remembered refusal rather than with noOAuth.
    EXPECT_EQ(signInError(rig)->kind(), AuthError::Kind::foreignMetadata);
}
