#include "Verrin/loading/feeds/FeedDiscovery.h"
#include "Verrin/loading/html/HTMLDiscovery.h"

#include <gtest/gtest.h>

using namespace verrin;

// Hostile pages give a result, and the readers stay linear on them (the
// benchmark measures the time; here the sanitizers watch the memory).
TEST(HostilePages, GiveResultsWithoutFailing)
{
    const URL page = URL::parse(u"https://a.test/@me").value();
    const QString pages[] = {
        QStringLiteral("<link").repeated(600000),
        QStringLiteral("<link rel=\"alternate href='x ").repeated(100000) + u'>',
        QString::fromUtf16(u"<link href=\"\0&#0;\0\" rel=alternate type=application/rss+xml>", 57).repeated(1000),
        QStringLiteral("<title>") + QString(300000, u'x'),
        QStringLiteral("<!--") + QStringLiteral("<link rel=alternate type=text/markdown href=/x>").repeated(1000),
    };
    for (const QString& html : pages) {
        EXPECT_FALSE(markdownAlternate(std::nullopt, html, page));
        EXPECT_FALSE(htmlTitle(html));
        EXPECT_TRUE(iconLinks(html, page).isEmpty());
        EXPECT_LE(pageFeeds(std::nullopt, html, page).size(), 1);
    }
    // NUL characters never reach an address.
    for (const PageFeed& feed : alternateLinks(std::nullopt, pages[2], page))
        EXPECT_FALSE(feed.url.toString().contains(QChar(0)));
}
