/*
 * Checks how the manager keeps access tokens usable: it classifies a stored credential by the time
 * left, refreshes it at the token endpoint, and either stores the new tokens or signs the user
 * out. Time comes from the rig's clock, so the expiry limits are exact. Where the order of events
 * matters, a gate holds back the token answer while the test adds callers or signs out. Most
 * checks compare the manager's credential, the secret store, the signals and the server's
 * counters.
 */
#include "Verrin/loading/addresses/Origin.h"
#include "tests/editing/AuthRig.h"
#include "tests/support/AsyncTest.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using Kind = AuthManager::Session::Kind;

namespace {

// A rig signed in to its site with tokens the site honours.
struct SignedInRig : AuthRig {
    // The default of 10 seconds lies under the 30-second limit, so validToken refreshes even
    // without force. With std::nullopt the credential has no expiry. The site's tokens and the
    // stored secret are set up before make() builds the manager.
    SignedInRig(std::optional<int> expiresInSeconds = 10)
    {
        site.accessTokens.insert(u"old-access"_qs);
        site.refreshTokens.insert(u"old-refresh"_qs);
        Credential credential = siteCredential(site, u"old-access"_qs, u"old-refresh"_qs);
        if (expiresInSeconds)
            credential.expiresAt = clock.addSecs(*expiresInSeconds);
        store.secrets.insert(origin(), credential.encoded());
        make();
    }
    std::optional<QString> token(bool force)
    {
        // The outer optional comes from runTask, the inner one from validToken. Both empty cases
        // are folded into "no token".
        return runTask(manager->validToken(origin(), force)).value_or(std::nullopt);
    }
};

}  // namespace

TEST(AuthTokens, OriginKeysAndTokenStates)
{
    EXPECT_EQ(originKey(*URL::parse(u"https://Docs.Example.COM/a/b?c#d"_qs)), u"https://docs.example.com"_qs);
    // An explicit port stays in the key, even 443, the default for https.
    EXPECT_EQ(originKey(*URL::parse(u"https://a.test:443/"_qs)), u"https://a.test:443"_qs);

    AuthRig rig;
    AuthManager& manager = rig.make();
    const struct {
        std::optional<int> secondsLeft;
        // The limit is 30 seconds: with 30 left the token is still handed out, with 29 it counts
        // as expiring. One that ran out 5 seconds ago is also expiring, not signed out, and one
        // without an expiry stays usable.
        Kind kind;
    } cases[] = {{std::nullopt, Kind::token}, {30, Kind::token}, {29, Kind::expiring}, {-5, Kind::expiring}};
    EXPECT_EQ(manager.tokenForOrigin(rig.origin()).kind, Kind::signedOut);
    for (const auto& test : cases) {
        Credential credential = siteCredential(rig.site, u"t"_qs, std::nullopt);
        if (test.secondsLeft)
            credential.expiresAt = rig.clock.addSecs(*test.secondsLeft);
        manager.storeCredential(credential, rig.origin());
        const AuthManager::Session session = manager.tokenForOrigin(rig.origin());
        EXPECT_EQ(session.kind, test.kind) << test.secondsLeft.value_or(0);
        // An expiring session comes with an empty access token, so a caller cannot send the old
        // one by mistake.
        EXPECT_EQ(session.accessToken, test.kind == Kind::token ? u"t"_qs : QString());
    }
}

TEST(AuthTokens, AnExpiringTokenIsRefreshedWithTheRefreshGrant)
{
    SignedInRig rig;
    QSignalSpy changes(rig.manager.get(), &AuthManager::credentialsChanged);
    const std::optional<QString> token = rig.token(false);
    ASSERT_TRUE(token);
    EXPECT_TRUE(rig.site.accessTokens.contains(*token));
    // Compares the whole form, so an additional field would fail as well.
    EXPECT_EQ(rig.site.lastTokenForm,
        (QHash<QString, QString>{{u"grant_type"_qs, u"refresh_token"_qs}, {u"refresh_token"_qs, u"old-refresh"_qs},
            {u"client_id"_qs, u"client-1"_qs}}));
    const Credential stored = *Credential::decode(rig.store.secrets.value(rig.origin()));
    EXPECT_EQ(stored.accessToken, *token);
    EXPECT_EQ(stored.expiresAt, rig.clock.addSecs(3600));
    EXPECT_EQ(changes.size(), 1);
    // A refresh changes the credential but not who is signed in: credentialsChanged fires once,
    // the session count stays at 0.
    EXPECT_EQ(rig.manager->sessionChanges(), 0);
    // A fresh token goes out as it is.
    EXPECT_EQ(rig.token(false), token);
    EXPECT_EQ(rig.site.refreshes, 1);
}

TEST(AuthTokens, ARefreshAnswerWithoutRefreshTokenOrExpiryKeepsTheOldRefreshTokenAndNeverExpires)
{
    SignedInRig rig;
    rig.site.overrides.insert("/token", jsonAnswer({{u"access_token"_qs, u"fresh"_qs}}));
    EXPECT_EQ(rig.token(true), u"fresh"_qs);
    const Credential stored = *rig.manager->credential(rig.origin());
    EXPECT_EQ(stored.refreshToken, u"old-refresh"_qs);
    // The old expiry must not be carried over. It was 10 seconds away and would make the fresh
    // token count as expiring at once.
    EXPECT_FALSE(stored.expiresAt);
}

TEST(AuthTokens, ConcurrentCallersShareOneRefresh)
{
    SignedInRig rig;
    // Holds the token answer back, so all three callers are waiting before the refresh can end.
    rig.site.tokenGate = std::make_shared<test::AnswerGate>();
    std::optional<QString> first, second, third;
    const auto ask = [&](std::optional<QString>& into, bool force) -> QCoro::Task<> {
        into = co_await rig.manager->validToken(rig.origin(), force);
    };
    const QCoro::Task<> a = ask(first, false);
    const QCoro::Task<> b = ask(second, true);
    const QCoro::Task<> c = ask(third, false);
    // One held request for three callers: the forced call joins the running refresh too instead of
    // starting its own.
    ASSERT_TRUE(waitUntil([&] { return rig.site.tokenGate->waiting() == 1; }));
    rig.site.tokenGate->open();
    ASSERT_TRUE(waitUntil([&] { return first && second && third; }));
    EXPECT_EQ(rig.site.refreshes, 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second, third);
    EXPECT_EQ(rig.manager->credential(rig.origin())->accessToken, *first);
}

// A 400 or 401 with an OAuth error means the refresh token or client is no longer accepted, so the
// credential goes. A 503, an unreadable 200 or no connection says nothing about that, so it stays
// for a later try.
TEST(AuthTokens, OnlyARefusedRefreshSignsOut)
{
    const struct {
        const char* name;
        std::optional<Answer> answer;
        bool stopServer;
        bool signsOut;
    } cases[] = {
        {"invalid_grant", jsonAnswer({{u"error"_qs, u"invalid_grant"_qs}}, 400), false, true},
        {"invalid_client", jsonAnswer({{u"error"_qs, u"invalid_client"_qs}}, 401), false, true},
        {"server error", withStatus(textAnswer("busy", "text/plain"), 503), false, false},
        {"undecodable 200", textAnswer("{\"access_token\": 5}", "application/json"), false, false},
        {"no answer", std::nullopt, true, false},
    };
    for (const auto& test : cases) {
        SignedInRig rig;
        if (test.answer)
            rig.site.overrides.insert("/token", *test.answer);
        Credential unreachable = *rig.manager->credential(rig.origin());
        if (test.stopServer) {
            // A token endpoint where nothing listens.
            unreachable.tokenEndpoint = *URL::parse(u"http://127.0.0.1:9/token"_qs);
            // Storing a credential is not a session change by itself: the count checked below is
            // still 0 in this case.
            rig.manager->storeCredential(unreachable, rig.origin());
        }
        QSignalSpy signedOut(rig.manager.get(), &AuthManager::signedOut);
        EXPECT_EQ(rig.token(false), std::nullopt) << test.name;
        EXPECT_EQ(rig.manager->credential(rig.origin()).has_value(), !test.signsOut) << test.name;
        EXPECT_EQ(rig.store.secrets.contains(rig.origin()), !test.signsOut) << test.name;
        EXPECT_EQ(signedOut.size(), test.signsOut ? 1 : 0) << test.name;
        EXPECT_EQ(rig.manager->sessionChanges(), test.signsOut ? 1 : 0) << test.name;
    }
}

TEST(AuthTokens, ARefreshThatEndsAfterASignOutStoresNothing)
{
    SignedInRig rig;
    rig.site.tokenGate = std::make_shared<test::AnswerGate>();
    // The outer optional tells whether the coroutine has ended, the inner one whether it got a
    // token.
    std::optional<std::optional<QString>> token;
    const auto ask = [&]() -> QCoro::Task<> { token = co_await rig.manager->validToken(rig.origin(), true); };
    const QCoro::Task<> running = ask();
    // Waits until the refresh request has reached the server, so the sign-out falls between the
    // request and its answer.
    ASSERT_TRUE(waitUntil([&] { return !rig.site.server().requests().isEmpty(); }));
    rig.manager->signOut(rig.origin());
    rig.site.tokenGate->open();
    ASSERT_TRUE(waitUntil([&] { return token.has_value(); }));
    EXPECT_EQ(*token, std::nullopt);
    EXPECT_FALSE(rig.manager->credential(rig.origin()));
    // The late answer must not bring the credential back, neither in the manager nor in the store.
    EXPECT_FALSE(rig.store.secrets.contains(rig.origin()));
}

TEST(AuthTokens, WithoutRefreshTokenAForcedRefreshSignsOut)
{
    AuthRig rig;
    rig.store.secrets.insert(rig.origin(), siteCredential(rig.site, u"a"_qs, std::nullopt).encoded());
    AuthManager& manager = rig.make();
    QSignalSpy signedOut(&manager, &AuthManager::signedOut);
    // The "?" stands in for a task without a result, so only a task that ended with no token
    // passes.
    EXPECT_EQ(runTask(manager.validToken(rig.origin(), true)).value_or(u"?"_qs), std::nullopt);
    EXPECT_TRUE(rig.store.secrets.isEmpty());
    EXPECT_EQ(manager.sessionChanges(), 1);
    EXPECT_EQ(signedOut.size(), 1);
    // With no refresh token there is nothing to send, so the sign-out happens without a request.
    EXPECT_TRUE(rig.site.server().requests().isEmpty());
    // Signing out where nobody is signed in still counts.
    manager.signOut(u"https://nobody.test"_qs);
    EXPECT_EQ(manager.sessionChanges(), 2);
    EXPECT_EQ(signedOut.size(), 2);
}

TEST(AuthTokens, TokenRequestsCountOnlyA200AndQuoteRefusalsBriefly)
{
    AuthRig rig;
    AuthManager& manager = rig.make();
    const URL endpoint = *URL::parse(rig.site.address(u"/token"_qs));
    // The body holds a usable access_token, so only the status 201 can be the reason for the
    // refusal.
    Answer created = jsonAnswer({{u"access_token"_qs, u"x"_qs}}, 201);
    rig.site.overrides.insert("/token", created);
    try {
        runTask(manager.tokenRequest(endpoint, {{u"a"_qs, u"b"_qs}}));
        ADD_FAILURE() << "a 201 was taken for a token";
    } catch (const AuthError& error) {
        EXPECT_EQ(error.kind(), AuthError::Kind::tokenEndpoint);
        EXPECT_EQ(error.localizedDescription(), u"Token exchange refused: {\"access_token\":\"x\"}"_qs);
    }
    // 299 bytes of "x", then "é" cut after its first byte.
    Answer cut = textAnswer(QByteArray(299, 'x') + "\xC3\xA9 and more", "text/plain");
    cut.status = 400;
    rig.site.overrides.insert("/token", cut);
    try {
        runTask(manager.tokenRequest(endpoint, {{u"v"_qs, u"a+b"_qs}}));
        ADD_FAILURE() << "a 400 was taken for a token";
    } catch (const AuthError& error) {
        // The quote is cut at 300 bytes before decoding: 299 times "x" plus the first of the two
        // bytes of "é". That lone byte decodes to the replacement character.
        EXPECT_EQ(error.detail(), QString(299, u'x') + QChar(QChar::ReplacementCharacter));
    }
    // The plus sign must be sent as %2B, since a bare "+" in a form body is read as a space.
    EXPECT_EQ(rig.site.server().requests().last().body, "v=a%2Bb");
    EXPECT_EQ(rig.site.server().requests().last().header("Content-Type"), "application/x-www-form-urlencoded");
}
