#include "Verrin/loading/addresses/WebAddress.h"

#include <gtest/gtest.h>

#include <optional>

using namespace verrin;

namespace {

// Expected results: the address's text, or nullptr for a refused address.
struct ParseCase {
    const char* input;
    const char* expected;
};

std::optional<URL> parsed(const char* text)
{
    return URL::parse(QString::fromUtf8(text));
}

std::string described(const std::optional<URL>& url)
{
    return url ? url->toString().toStdString() : "none";
}

std::string described(const char* expected)
{
    return expected ? expected : "none";
}

void expectEach(const std::initializer_list<ParseCase>& cases, std::optional<URL> (*operation)(const URL&))
{
    for (const ParseCase& c : cases) {
        const std::optional<URL> input = parsed(c.input);
        ASSERT_TRUE(input) << c.input;
        EXPECT_EQ(described(operation(*input)), described(c.expected)) << c.input;
    }
}

}  // namespace

TEST(AddressURL, NormalisesWebAddresses)
{
    expectEach({
        {"HTTPS://Host:443/a/./b/../c", "https://host/a/c"},
        {"http://host", "http://host/"},
        {"http://host/a/", "http://host/a/"},
        {"http://host/a/b/..", "http://host/a/"},
        {"http://host/../x", "http://host/x"},
        {"http://host/a/%2E%2e/b", "http://host/b"},
        {"http://host/a/.%2E", "http://host/"},
        {"http://host/A/%7E/./B.C?x=/./y#/../z", "http://host/A/%7E/B.C?x=/./y#/../z"},
        {"http://host/a.b/c..d/", "http://host/a.b/c..d/"},
    }, addressURL);
}

TEST(AddressURL, ChecksPorts)
{
    expectEach({
        {"http://host:8080/", "http://host:8080/"},
        {"http://host:65535/", "http://host:65535/"},
        {"http://host:0/", "http://host:0/"},
        {"http://host:65536/", nullptr},
        {"http://host:12345678901234567890/", nullptr},
        {"http://host:99999999999999999999999/", nullptr},
        {"https://host:80/", "https://host:80/"},
        {"http://host:80/", "http://host/"},
        {"http://host:0080/", "http://host/"},
        {"https://host:443", "https://host/"},
        {"http://user:123@host/", "http://user:123@host/"},
    }, addressURL);
}

TEST(AddressURL, RemovesEmptyUserInformation)
{
    expectEach({
        {"http://user:@host/", "http://user@host/"},
        {"http://:@host/", "http://host/"},
        {"http://@host/", "http://host/"},
        {"http://:pw@host/", "http://:pw@host/"},
        {"http://user:pw@host/", "http://user:pw@host/"},
    }, addressURL);
}

TEST(AddressURL, ChecksHosts)
{
    expectEach({
        {"http://h%41st/", nullptr},
        {"http://ho st/", nullptr},
        {"http:///path", nullptr},
        {"http:path", nullptr},
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"http://[FE80::A]/", "http://[fe80::a]/"},
        {"http://[::ffff:1.2.3.4]/", "http://[::ffff:1.2.3.4]/"},
        {"http://[1.2.3.4]/", nullptr},
        {"http://[v1.x]/", nullptr},
        {"http://b\xC3\xBC" "cher.de/", "http://xn--bcher-kva.de/"},
        {"http://a\xE2\x80\x8D" "b.de/", nullptr},  // fails IDNA and stays percent-encoded
    }, addressURL);
}

TEST(AddressURL, RewritesIPv4Forms)
{
    expectEach({
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://2130706433/", "http://127.0.0.1/"},
        {"http://0x7F000001/", "http://127.0.0.1/"},
        {"http://017700000001/", "http://127.0.0.1/"},
        {"http://0300.0250.1.1/", "http://192.168.1.1/"},
        {"http://192.168.257/", "http://192.168.1.1/"},
        {"http://1.2.3.4/", "http://1.2.3.4/"},
        {"http://1.2.3.4./", "http://1.2.3.4/"},
        {"http://0x/", "http://0.0.0.0/"},
        {"http://0/", "http://0.0.0.0/"},
        {"http://1.0x/", "http://1.0.0.0/"},
        {"http://4294967295/", "http://255.255.255.255/"},
        {"http://4294967296/", nullptr},
        {"http://1.16777216/", nullptr},
        {"http://1.1.65536/", nullptr},
        {"http://1.2.3.256/", nullptr},
        {"http://256.1.1.1/", nullptr},
        {"http://1.2.3.4.5/", nullptr},
        {"http://08.1.1.1/", nullptr},
        {"http://0x1g.1/", nullptr},
        {"http://1..2/", nullptr},
        {"http://.1/", nullptr},
        {"http://host.1/", nullptr},
        {"http://0x99999999999999999999/", nullptr},
        {"http://host.name./", "http://host.name./"},
        {"http://1.2.3.4../", "http://1.2.3.4../"},
        {"http://1.host/", "http://1.host/"},
        {"http://host.0x1g/", "http://host.0x1g/"},
    }, addressURL);
}

TEST(AddressURL, OtherSchemesOnlyLoseTheirCapitals)
{
    expectEach({
        {"MAILTO:someone", "mailto:someone"},
        {"about:blank", "about:blank"},
        {"File:///a/./b", "file:///a/./b"},
        {"Custom://H%41st:99999/x/../y", "custom://H%41st:99999/x/../y"},
        {"host/path", "host/path"},
        {"//host/path", "//host/path"},
    }, addressURL);
}

TEST(AddressURL, LeavesAddressesWithAnUnreadableSchemeAlone)
{
    URL odd = *parsed("http://host:0080/");
    odd.scheme = QStringLiteral("ht tp");
    EXPECT_EQ(addressURL(odd), odd);
}

TEST(WebURLFromAppURL, RewritesTheOwnScheme)
{
    expectEach({
        {"verrin://host/p", "https://host/p"},
        {"VERRIN://Host:443/a/../p?q#f", "https://host/p?q#f"},
        {"verrin://oauth/callback", nullptr},
        {"verrin://OAUTH/callback?code=1", nullptr},
        {"verrin://1.2.3.256/", nullptr},
        {"verrin:relative", nullptr},
        {"https://oauth/x", "https://oauth/x"},
        {"mailto:someone", "mailto:someone"},
        {"page", "page"},
    }, webURLFromAppURL);
}

TEST(ResolveLink, ResolvesAgainstThePage)
{
    const std::optional<URL> base = parsed("https://a/b/c#top");
    const ParseCase cases[] = {
        {"d", "https://a/b/d"},
        {"/x", "https://a/x"},
        {"///cdn/x", "https://cdn/x"},
        {"////cdn/x", "https://cdn/x"},
        {"//cdn", "https://cdn/"},
        {"https:x", "https://a/b/x"},
        {"HTTPS:/x", "https://a/x"},
        {"http:other/y", "http://other/y"},
        {"https:a:b", "https://a/b/a:b"},
        {"a:b", "a:b"},
        {"1a:b", "https://a/b/1a:b"},
        {"\\\\cdn\\x", "https://cdn/x"},
        {"HTTP:\\\\host\\a", "http://host/a"},
        {"x\\y?a\\b#c\\d", "https://a/b/x/y?a%5Cb#c%5Cd"},
        {"d\te\nf\r", "https://a/b/def"},
        {" \x01 d \x1f", "https://a/b/d"},
        {"", "https://a/b/c"},
        {" \t\x01\x1f ", "https://a/b/c"},
        {"#frag", "https://a/b/c#frag"},
        {"?q", "https://a/b/c?q"},
        {"..//../x", "https://a/x"},
        {"verrin://other/q", "https://other/q"},
        {"verrin://oauth/callback", nullptr},
        {"mailto:someone", "mailto:someone"},
        {"http://1.2.3.256/", nullptr},
        {"http://[::1/", nullptr},
        {"http://[::1%25eth0]/", nullptr},
        {"my page.md", "https://a/b/my%20page.md"},
        {"HTTP://EXAMPLE.COM:80/a/%2e/b", "http://example.com/a/b"},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(described(resolveLink(QString::fromUtf8(c.input), base)), described(c.expected)) << c.input;
}

TEST(ResolveLink, WithOtherBases)
{
    struct BaseCase {
        const char* base;
        const char* link;
        const char* expected;
    };
    const BaseCase cases[] = {
        {"file:///docs/a.md", "b.md", "file:///docs/b.md"},
        {"file:///docs/a.md", "c:d", "c:d"},
        {"file:///docs/a.md", "1c:d", "file:///docs/1c:d"},
        {"file:///docs/a.md", "http:other", "http://other/"},
        {"http://a/b", "https:x", "https://x/"},
        {"https://a/b", "\\x", "https://a/x"},
        {"about:blank", "x", "about:x"},
    };
    for (const BaseCase& c : cases)
        EXPECT_EQ(described(resolveLink(QString::fromUtf8(c.link), parsed(c.base))), described(c.expected))
            << c.base << " " << c.link;
}

TEST(ResolveLink, WithoutABase)
{
    const ParseCase cases[] = {
        {"page", "page"},
        {"https://Host/a/../b", "https://host/b"},
        {"https://host\\a", "https://host/a"},
        {"https:///host/a", "https://host/a"},
        {"//host/x", "//host/x"},
        {"\\\\host\\x", "\\\\host\\x"},
        {"HTTP:\\\\host\\a", "http://host/a"},
        {"", nullptr},
        {"  ", nullptr},
        {"a:b:c", "a:b:c"},
        {"1a:b", "./1a:b"},
    };
    for (const ParseCase& c : cases) {
        const std::optional<URL> result = resolveLink(QString::fromUtf8(c.input), std::nullopt);
        // Without a base, a relative link is percent-encoded as parsed.
        EXPECT_EQ(described(result), described(c.expected ? URL::parse(QString::fromUtf8(c.expected)) : std::nullopt))
            << c.input;
    }
}

TEST(LowercasedHost, GivesTheEncodedHost)
{
    EXPECT_EQ(lowercasedHost(*parsed("https://Ex.COM:8080/")), QStringLiteral("ex.com"));
    EXPECT_EQ(lowercasedHost(*parsed("https://B\xC3\xBC" "cher.de/")), QStringLiteral("xn--bcher-kva.de"));
    EXPECT_EQ(lowercasedHost(*parsed("http://[FE80::1]/")), QStringLiteral("[fe80::1]"));
    EXPECT_FALSE(lowercasedHost(*parsed("file:///tmp")));
    EXPECT_FALSE(lowercasedHost(*parsed("mailto:x@y")));
    EXPECT_FALSE(lowercasedHost(*parsed("page")));
}

TEST(CleanAddressText, JoinsBrokenAddresses)
{
    struct TextCase {
        const char16_t* text;
        CollapseRuns collapseRuns;
        const char16_t* expected;
    };
    const TextCase cases[] = {
        {u"host/a\nb/c", CollapseRuns::no, u"host/ab/c"},
        {u"host/a\r\nb/c\rd", CollapseRuns::no, u"host/ab/cd"},
        {u"host/a\u2028b\u0085c\u000Bd\u000Ce\u2029f", CollapseRuns::no, u"host/abcdef"},
        {u"host/a\nb c\nd", CollapseRuns::no, u"host/a"},
        {u"https://a/\nb\nhttps://c/\nd", CollapseRuns::no, u"https://a/b"},
        {u"  host/a \n\t b  \n", CollapseRuns::no, u"host/ab"},
        {u"\u00A0host/a\u3000\n\u2003b", CollapseRuns::no, u"host/ab"},
        {u"two words\nthird", CollapseRuns::no, u"two words third"},
        {u"one\n\n two \n", CollapseRuns::no, u"one two"},
        {u"\n \n\t\n", CollapseRuns::no, u""},
        {u"  host/a  ", CollapseRuns::no, u"  host/a  "},
        {u"word  other", CollapseRuns::yes, u"word other"},
        {u"host/a   b", CollapseRuns::yes, u"host/ab"},
        {u"host/a \tb", CollapseRuns::yes, u"host/ab"},
        {u"host/a b", CollapseRuns::yes, u"host/a b"},
        {u"word  other", CollapseRuns::no, u"word  other"},
        {u"host/a   b", CollapseRuns::no, u"host/a   b"},
        {u"  host/a", CollapseRuns::yes, u"host/a"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(cleanAddressText(QStringView(c.text), c.collapseRuns), QStringView(c.expected))
            << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(LooksLikeAddress, TellsAddressesFromWords)
{
    struct TextCase {
        const char16_t* text;
        bool expected;
    };
    const TextCase cases[] = {
        {u"example.com", true},   {u"a/b", true},           {u"https://x", true},   {u"about:blank", true},
        {u"localhost", true},     {u"localhost:8080", true}, {u"word", false},      {u"two words.com", false},
        {u"a:b", false},          {u"", false},             {u"about", false},     {u"x://y z", false},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(looksLikeAddress(QStringView(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
}

TEST(WebAddress, StaysLinearOnLongInput)
{
    // Long runs of dots, slashes and colons each pass over the text a bounded
    // number of times; a quadratic step would take minutes here.
    constexpr qsizetype length = 200'000;
    const QString dots = QStringLiteral("http://host/") + QString(length, u'.').replace(QStringLiteral(".."), QStringLiteral("../"));
    EXPECT_TRUE(resolveLink(dots, std::nullopt));
    const QString colons = QStringLiteral("http://") + QString(length, u':') + QStringLiteral("@host/");
    EXPECT_TRUE(resolveLink(colons, std::nullopt));
    const QString lines = QString(length, u'\n') + QStringLiteral("host/a");
    EXPECT_EQ(cleanAddressText(lines, CollapseRuns::yes), u"host/a");
    const QString segments = QStringLiteral("http://host") + QString(length / 2, u'/').replace(QStringLiteral("/"), QStringLiteral("/a/.."));
    EXPECT_EQ(described(addressURL(*URL::parse(segments))), "http://host/");
}
