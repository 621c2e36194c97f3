#include "Verrin/loading/addresses/Origin.h"
#include "tests/support/Addresses.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using verrin::test::address;

}  // namespace

TEST(OriginKey, NamesSchemeHostAndExplicitPort)
{
    struct Case {
        const char* address;
        const char* key;
    };
    const Case cases[] = {
        {"https://Example.COM/a?b#c", "https://example.com"},
        {"https://user:pw@example.com:8443/", "https://example.com:8443"},
        {"https://example.com:443/", "https://example.com:443"},
        {"http://example.com:0080/", "http://example.com:80"},
        {"HTTP://example.com/", "HTTP://example.com"},
        {"file:///tmp/a", "file://"},
        {"mailto:x@y", "mailto://"},
        {"//host/x", "https://host"},
        {"page", "https://"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(originKey(address(c.address)), QString::fromUtf8(c.key)) << c.address;

    EXPECT_NE(originKey(address("https://a.example/")), originKey(address("https://a.example.evil/")));
    EXPECT_NE(originKey(address("https://a/")), originKey(address("http://a/")));
}

TEST(SameSite, AcceptsTheSameHostWithoutAStepDown)
{
    struct Case {
        const char* page;
        const char* candidate;
        bool expected;
    };
    const Case cases[] = {
        {"https://example.com/a", "https://example.com/icon.png", true},
        {"https://www.example.com/", "https://EXAMPLE.com/icon.png", true},
        {"https://example.com/", "https://www.example.com/icon.png", true},
        {"http://example.com/", "https://example.com/icon.png", true},
        {"http://example.com/", "HTTP://example.com/icon.png", true},
        {"https://example.com/", "http://example.com/icon.png", false},
        {"https://example.com/", "https://cdn.example.com/icon.png", false},
        {"https://www.www.example.com/", "https://www.example.com/", false},
        {"https://example.com/", "ftp://example.com/icon.png", false},
        {"https://example.com/", "/icon.png", false},
        {"/page", "https://example.com/", false},
        {"file:///a", "file:///b", false},
        {"https://example.com/", "https:///icon.png", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameSite(address(c.page), address(c.candidate)), c.expected) << c.page << " " << c.candidate;
}
