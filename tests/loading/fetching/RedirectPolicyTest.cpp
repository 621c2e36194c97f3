#include "Verrin/loading/fetching/RedirectGuard.h"
#include "Verrin/loading/sitesettings/SameSiteRedirects.h"
#include "tests/support/Addresses.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using verrin::test::address;

}  // namespace

TEST(RedirectPolicy, TheGuardKeepsAuthorizationAndSameSiteFollowsOnlyWithinTheFirstOrigin)
{
    struct Case {
        const char16_t* target;
        bool sameOrigin;
    };
    const Case cases[] = {
        {u"https://a.test/other/path?q", true},
        {u"https://A.TEST/", true},
        {u"http://a.test/", false},
        {u"https://a.test:443/", false},
        {u"https://a.test:8443/", false},
        {u"https://b.test/", false},
        {u"https://www.a.test/", false},
    };
    const URL first = address(u"https://a.test/start");
    for (const Case& test : cases) {
        SCOPED_TRACE(QString::fromUtf16(test.target).toStdString());
        QNetworkRequest proposed(toQUrl(address(test.target)));
        proposed.setRawHeader("Authorization", "Bearer t");
        proposed.setRawHeader("Accept", "text/markdown");

        const std::optional<QNetworkRequest> guarded
            = RedirectGuard::shared().redirect(first, address(test.target), proposed);
        ASSERT_TRUE(guarded);
        EXPECT_EQ(guarded->url(), proposed.url());
        EXPECT_EQ(guarded->hasRawHeader("Authorization"), test.sameOrigin);
        EXPECT_EQ(guarded->rawHeader("Accept"), "text/markdown");

        const std::optional<QNetworkRequest> sameSite
            = SameSiteRedirects::shared().redirect(first, address(test.target), proposed);
        EXPECT_EQ(sameSite.has_value(), test.sameOrigin);
    }
}
