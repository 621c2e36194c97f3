#include "Verrin/loading/html/HTMLDiscovery.h"
#include "tests/support/Addresses.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using verrin::test::text;
using verrin::test::address;
std::optional<QString> addressText(const std::optional<URL>& url)
{
    return url ? std::optional(url->toString()) : std::nullopt;
}

}  // namespace

TEST(HTMLTitle, IsTheCleanedTitleOfTheHead)
{
    struct Case {
        const char* html;
        std::optional<const char*> title;
    };
    const Case cases[] = {
        {"<title>Hello &amp; welcome</title>", "Hello & welcome"},
        {"<TITLE lang=en>\n  Two\n  lines\n</TITLE >", "Two lines"},
        {"<title>a <b>b</b></title>", std::nullopt},
        {"<title>   </title>", std::nullopt},
        {"<title>unclosed", std::nullopt},
        {"<head></head><body><title>late</title>", std::nullopt},
        {"<!-- <title>old</title> --><title>new</title>", "new"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(htmlTitle(text(c.html)), c.title ? std::optional(text(*c.title)) : std::nullopt) << c.html;
}

TEST(IconLinks, PicksTheBestIconOfEachKind)
{
    const URL base = address("https://example.test/page");
    const IconLinks links = iconLinks(text(R"(
        <link rel="shortcut icon" href="/favicon.ico">
        <link rel="icon" sizes="32x32" href="/32.png">
        <link rel="icon" sizes="16x16" href="/16.png">
        <link rel="apple-touch-icon" sizes="120x120" href="/120.png">
        <link rel="apple-touch-icon" sizes="180x180" href="/180.png">
        <link rel="apple-touch-icon" sizes="99999999999x1" href="/huge.png">
        <link rel="icon" sizes="64x64" href="/logo.SVG">
        <link rel="icon" sizes="64x64" type="image/svg+xml" href="/logo">
        <link rel="icon" sizes="128x128" href="https://other.test/128.png">
        <link rel="icon" sizes="96x96" href="http://example.test/96.png">
        <meta name="msapplication-TileImage" content="/tile.png">
        </head><link rel="icon" sizes="512x512" href="/late.png">)"),
                                      base);
    EXPECT_EQ(addressText(links.shortcut), text("https://example.test/favicon.ico"));
    EXPECT_EQ(addressText(links.icon), text("https://example.test/32.png"));
    EXPECT_EQ(addressText(links.touch), text("https://example.test/180.png"));
    EXPECT_EQ(addressText(links.tile), text("https://example.test/tile.png"));

    const IconLinks www = iconLinks(text(R"(<link rel=icon href="https://www.example.test/a.png"><link rel=icon sizes=any href=/b.png>)"), base);
    EXPECT_EQ(addressText(www.icon), text("https://www.example.test/a.png"));
    EXPECT_TRUE(iconLinks(QString(), base).isEmpty());
}

TEST(LanguageVariants, AreAlternatesWithALanguage)
{
    const auto variants = languageVariants(
        text(R"(</de/page>; rel="alternate"; hreflang="de", </fr>; rel=alternate, </en>; rel=next; hreflang=en, </de/page>; rel=alternate; hreflang=de)"),
        address("https://a.test/page"));
    ASSERT_EQ(variants.size(), 2);
    EXPECT_EQ(variants[0].language, text("de"));
    EXPECT_EQ(variants[0].url.toString(), text("https://a.test/de/page"));
    EXPECT_EQ(variants[0], variants[1]);
    EXPECT_TRUE(languageVariants(std::nullopt, address("https://a.test/")).isEmpty());
}

TEST(MarkdownAlternate, HeaderFirstThenTheHeadOnly)
{
    const URL base = address("https://a.test/dir/page");
    struct Case {
        std::optional<const char*> header;
        const char* html;
        std::optional<const char*> markdown;
    };
    const Case cases[] = {
        {R"(</page.md>; rel=alternate; type="text/markdown; charset=utf-8")", "", "https://a.test/page.md"},
        {std::nullopt, R"(<link rel="Alternate" type="Text/Markdown" href=" page.md?a=1&amp;b=2 ">)",
         "https://a.test/dir/page.md?a=1&b=2"},
        {std::nullopt, R"(<link rel=alternate type=text/markdown><link rel=alternate type=text/markdown href=/b.md>)",
         "https://a.test/b.md"},
        {std::nullopt, R"(</head><body><link rel=alternate type=text/markdown href=/evil.md>)", std::nullopt},
        {std::nullopt, R"x(<link rel=alternate type=text/markdown href="javascript:alert(1)"><link rel=alternate type=text/markdown href=/b.md>)x",
         std::nullopt},
        {R"(<file:///etc/passwd>; rel=alternate; type=text/markdown)", R"(<link rel=alternate type=text/markdown href=/b.md>)",
         std::nullopt},
        {R"(</a.md>; rel=next; type=text/markdown)", R"(<link rel=alternate type=text/markdown href=/b.md>)",
         "https://a.test/b.md"},
    };
    for (const Case& c : cases) {
        const auto header = c.header ? std::optional(text(*c.header)) : std::nullopt;
        EXPECT_EQ(addressText(markdownAlternate(header, text(c.html), base)),
                  c.markdown ? std::optional(text(*c.markdown)) : std::nullopt)
            << c.html;
    }
}

TEST(SiteFeedLink, TakesRSSOrAtom)
{
    const URL base = address("https://a.test/");
    EXPECT_EQ(addressText(siteFeedLink(std::nullopt,
                                       text("<link rel=alternate type=application/json href=/j>"
                                            "<link rel=alternate type=application/atom+xml href=/atom>"),
                                       base)),
              text("https://a.test/atom"));
    EXPECT_EQ(addressText(siteFeedLink(text("</rss>; rel=alternate; type=application/rss+xml"), QString(), base)),
              text("https://a.test/rss"));
    EXPECT_FALSE(siteFeedLink(std::nullopt, text("<link rel=alternate type=text/markdown href=/m>"), base));
}
