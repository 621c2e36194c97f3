/*
 * Checks the encoding and parsing that an OAuth sign-in rests on: form bodies, query items added
 * to an endpoint, values read out of a callback address, the code challenge and the server
 * metadata document. Each test calls the functions directly with literal input and compares the
 * exact result, so the tests share no state and can run in any order.
 */
#include "Verrin/editing/OAuthEncoding.h"
#include "Verrin/editing/ServerMetadata.h"

#include <gtest/gtest.h>

using namespace verrin;

TEST(OAuthEncoding, FormBodiesKeepPlusSignsAndSeparatorsApart)
{
    const struct {
        FormFields fields;
        const char* form;
        // The two columns differ only for a literal plus sign: `x+y` becomes `x%2By` in a form
        // body, where a bare plus would be read as a space. `=` is escaped in a name but kept in a
        // value, because the first `=` of a pair is the one that splits it.
        const char* query;
    } cases[] = {
        {{{u"grant_type"_qs, u"refresh_token"_qs}}, "grant_type=refresh_token", "grant_type=refresh_token"},
        {{{u"a"_qs, u"x+y"_qs}}, "a=x%2By", "a=x+y"},
        {{{u"a"_qs, u"two words"_qs}}, "a=two%20words", "a=two%20words"},
        {{{u"a&b=c"_qs, u"d&e=f"_qs}}, "a%26b%3Dc=d%26e=f", "a%26b%3Dc=d%26e=f"},
        {{{u"u"_qs, u"verrin://oauth/callback"_qs}, {u"n"_qs, u"é"_qs}}, "u=verrin://oauth/callback&n=%C3%A9",
            "u=verrin://oauth/callback&n=%C3%A9"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(formEncoded(test.fields), QString::fromUtf8(test.form));
        EXPECT_EQ(formEncoded(test.fields, PlusSign::asIs), QString::fromUtf8(test.query));
    }
}

TEST(OAuthEncoding, AddedQueryItemsFollowTheEndpointsOwn)
{
    const URL endpoint = *URL::parse(u"https://auth.test/authorize?tenant=7"_qs);
    EXPECT_EQ(addingQueryItems(endpoint, {{u"state"_qs, u"s"_qs}}).toString(),
        u"https://auth.test/authorize?tenant=7&state=s"_qs);
    EXPECT_EQ(addingQueryItems(*URL::parse(u"https://auth.test/a"_qs), {{u"x"_qs, u"1"_qs}}).toString(),
        u"https://auth.test/a?x=1"_qs);
}

TEST(OAuthEncoding, CallbackValuesAreTheFirstWithTheExactName)
{
    // `state` has no `=` here and reads as missing, not as empty. `Code` must not match `code`,
    // and the later `code=second` must not replace the decoded `a/b`.
    const URL callback = *URL::parse(u"verrin://oauth/callback?code=a%2Fb&state&Code=x&code=second"_qs);
    EXPECT_EQ(queryValue(callback, u"code"_qs), u"a/b"_qs);
    EXPECT_EQ(queryValue(callback, u"state"_qs), std::nullopt);
    EXPECT_EQ(queryValue(callback, u"error"_qs), std::nullopt);
}

TEST(OAuthEncoding, Challenges)
{
    // SHA-256 of "abc" (FIPS 180-2), URL-safe and unpadded.
    EXPECT_EQ(codeChallenge(u"abc"_qs), u"ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0"_qs);
}

TEST(ServerMetadata, DocumentsAndSecureAddresses)
{
    const auto decoded = ServerMetadata::decode(
        R"({"issuer":"https://a.test","authorization_endpoint":"https://a.test/auth","token_endpoint":"https://a.test/token"})");
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->registrationEndpoint);
    EXPECT_FALSE(ServerMetadata::decode(R"({"authorization_endpoint":"https://a.test/auth"})"));
    // All the required keys are present, but a number as the issuer still rejects the whole
    // document.
    EXPECT_FALSE(ServerMetadata::decode(
        R"({"issuer":5,"authorization_endpoint":"https://a.test/auth","token_endpoint":"https://a.test/token"})"));

    const struct {
        const char* address;
        // Plain http passes for the loopback hosts only, and the case of the scheme does not
        // matter.
        bool secure;
    } addresses[] = {
        {"https://a.test/token", true},
        {"HTTPS://a.test/token", true},
        {"http://127.0.0.1:8080/token", true},
        {"http://localhost/token", true},
        {"http://a.test/token", false},
        {"ftp://a.test/token", false},
    };
    for (const auto& test : addresses)
        EXPECT_EQ(isSecureSignInAddress(*URL::parse(QString::fromUtf8(test.address))), test.secure) << test.address;

    EXPECT_TRUE(sameIdentifier(u"https://a.test"_qs, u"https://a.test"_qs));
    EXPECT_TRUE(sameIdentifier(u"https://a.test/"_qs, u"https://a.test"_qs));
    EXPECT_FALSE(sameIdentifier(u"https://a.test/x"_qs, u"https://a.test"_qs));
    EXPECT_FALSE(sameIdentifier(u"https://evil.test"_qs, u"https://a.test"_qs));
    // A final slash is forgiven after a bare host, but after a path such as `/t` it makes a
    // different identifier.
    EXPECT_FALSE(sameIdentifier(u"https://a.test/t/"_qs, u"https://a.test/t"_qs));
}
