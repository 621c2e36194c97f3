/*
 * Checks which addresses count as private, by running a table of them through isPrivateAddress: a
 * user name or password, or a telling parameter name in the query or fragment, is enough.
 */
#include "Verrin/history/PrivateAddress.h"

#include <gtest/gtest.h>

namespace verrin {
namespace {

TEST(PrivateAddress, SecretsInTheAddressKeepItOutOfTheHistory)
{
    struct Case {
        const char* address;
        bool isPrivate;
    };
    // Names count, not values or paths: "q=token" is public, while "code" is private even without
    // a value. Capitals and percent-encoding do not hide a name. Parts of words do not count, so
    // "keyword" and "authority" pass, and "key-id" passes although "api_key" does not.
    const std::vector<Case> cases{
        {"https://a.test/page?access_token=x", true},
        {"https://a.test/page?x=1&oauth_signature=y", true},
        {"https://a.test/page?session_id=1", true},
        {"https://a.test/page?x-sig=1", true},
        {"https://a.test/page?api_key=1", true},
        {"https://a.test/page?STATE=1", true},
        {"https://a.test/page?code", true},
        {"https://a.test/page?access%5Ftoken=x", true},
        {"https://me@a.test/page", true},
        {"https://me:pw@a.test/page", true},
        {"https://:pw@a.test/page", true},
        // Implicit sign-in answers put their tokens in the fragment.
        {"https://a.test/callback#access_token=x&token_type=bearer", true},
        {"https://a.test/app#/callback?code=1", true},
        {"https://a.test/page?authority=1", false},
        {"https://a.test/page?keyword=1", false},
        {"https://a.test/page?key-id=1", false},
        {"https://a.test/page?q=token", false},
        {"https://a.test/token/secret/page.md", false},
        {"https://a.test/page#section-key", false},
        {"https://a.test/page", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.address);
        EXPECT_EQ(isPrivateAddress(*URL::parse(QString::fromUtf8(test.address))), test.isPrivate);
    }
}

}  // namespace
}  // namespace verrin
