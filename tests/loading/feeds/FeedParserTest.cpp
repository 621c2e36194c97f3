/*
 * These tests cover recognizing a feed by its first bytes and parsing RSS and Atom into one common
 * form. sniffFeed looks at the root element, and parseFeed returns the feed's title, subtitle,
 * site and posts, keeping what it finished before a fault. The helpers wrap a fragment in a
 * complete feed, so a test states just the elements it is about. Later tests set the parser
 * against malformed, deeply nested and expanding input.
 */
#include "Verrin/loading/feeds/Feed.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

// The items go in as raw XML, unescaped, so a test can also pass broken markup.
QByteArray rss(const QByteArray& items)
{
    return "<rss version=\"2.0\"><channel><title>T</title>" + items + "</channel></rss>";
}

// The xml:base attribute is written only for a non-empty base, which leaves other feeds with no
// base to resolve against.
QByteArray atom(const QByteArray& entries, const QByteArray& base = {})
{
    return "<feed xmlns=\"http://www.w3.org/2005/Atom\"" + (base.isEmpty() ? QByteArray() : " xml:base=\"" + base + "\"") +
           "><title>T</title>" + entries + "</feed>";
}

Feed::Post onlyPost(const QByteArray& feed)
{
    const Feed::Contents contents = Feed::parseFeed(feed);
    // ASSERT can't be used in a function that returns a value, so the count is an EXPECT and the
    // next line guards front() against an empty list.
    EXPECT_EQ(contents.posts.size(), 1u) << feed.constData();
    return contents.posts.empty() ? Feed::Post() : contents.posts.front();
}

}  // namespace

TEST(FeedSniff, TellsFeedsAndOutlinesByTheirRoot)
{
    struct Case {
        QByteArray bytes;
        Feed::Kind kind;
    };
    // The XML declaration, comments, doctype and a byte order mark are skipped to reach the root,
    // whose name matches in any case. "<!-->" counts as a whole comment, so the rss after it is
    // the root. An rss inside html doesn't count, nor does a declaration that never closes. In the
    // last row the comment alone is longer than sniffedBytes, so the root lies outside the part
    // examined.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE rss>\n\n  <rss version=\"2.0\">", Feed::Kind::feed},
        {"<RDF:rdf xmlns:rdf=\"x\">", Feed::Kind::feed},
        {"<feed xmlns=\"http://www.w3.org/2005/Atom\">", Feed::Kind::feed},
        {"\xEF\xBB\xBF<opml version=\"2.0\">", Feed::Kind::outline},
        {"<!--> <rss>", Feed::Kind::feed},
        {"<html><rss>", Feed::Kind::neither},
        {"rss", Feed::Kind::neither},
        {"", Feed::Kind::neither},
        {"<?xml version=\"1.0\"", Feed::Kind::neither},
        {"<!-- " + QByteArray(Feed::sniffedBytes, 'x') + " --><rss>", Feed::Kind::neither},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Feed::sniffFeed(c.bytes), c.kind) << c.bytes.left(60).constData();
}

TEST(FeedSniff, ReadsUTF16LikeItsUTF8Twin)
{
    // The leading U+FEFF becomes the byte order mark in each encoding, FF FE or FE FF, which tells
    // the two byte orders apart.
    const QString text = QStringLiteral("\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<feed>");
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        QStringEncoder encoder(encoding);
        // encode() returns a lazy object tied to the encoder and its input, so naming QByteArray
        // here makes the conversion happen now.
        const QByteArray bytes = encoder.encode(text);
        EXPECT_EQ(Feed::sniffFeed(bytes), Feed::Kind::feed);
    }
}

TEST(FeedParse, ReadsChannelAndItems)
{
    // The first channel link becomes the site and the second is ignored. The image has a title of
    // its own, which must not replace the channel's. The source prefix is never declared, so the
    // parser has to accept element names with unbound prefixes.
    const Feed::Contents contents = Feed::parseFeed(
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Blog &amp; co</title>"
        "<link>https://example.com/</link><link>https://second.example/</link><description>About</description>"
        "<item><title>One</title><link>https://example.com/1</link><pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate>"
        "<description>short</description></item>"
        "<item><title>Two</title><source:markdown>*md*</source:markdown></item>"
        "<image><title>logo title</title></image></channel></rss>");
    EXPECT_EQ(contents.title, QStringLiteral("Blog & co"));
    EXPECT_EQ(contents.subtitle, QStringLiteral("About"));
    EXPECT_EQ(contents.site, QStringLiteral("https://example.com/"));
    ASSERT_EQ(contents.posts.size(), 2u);
    EXPECT_EQ(contents.posts[0],
              (Feed::Post{QStringLiteral("One"), QStringLiteral("https://example.com/1"), std::nullopt,
                          QStringLiteral("Mon, 01 Jan 2024 10:00:00 GMT"), std::nullopt, QStringLiteral("short")}));
    EXPECT_EQ(contents.posts[1].markdown, QStringLiteral("*md*"));
}

TEST(FeedParse, ReadsRSS1Items)
{
    // In RSS 1.0 the items stand beside the channel, not inside it, so they must be collected
    // after the channel has closed. The date comes from dc:date.
    const Feed::Contents contents = Feed::parseFeed(
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\">"
        "<channel><title>Old</title><link>https://old.example/</link></channel>"
        "<item><title>I</title><link>https://old.example/i</link><dc:date>2003-01-01T00:00:00Z</dc:date></item>"
        "</rdf:RDF>");
    EXPECT_EQ(contents.title, QStringLiteral("Old"));
    EXPECT_EQ(contents.site, QStringLiteral("https://old.example/"));
    ASSERT_EQ(contents.posts.size(), 1u);
    EXPECT_EQ(contents.posts[0].link, QStringLiteral("https://old.example/i"));
    EXPECT_EQ(contents.posts[0].date, QStringLiteral("2003-01-01T00:00:00Z"));
}

TEST(FeedParse, ChoosesAmongLinksDatesAndBodies)
{
    struct Case {
        const char* name;
        QByteArray item;
        std::optional<QString> link;
        QString date;
        QString html;
    };
    // Several rows come in pairs with the elements swapped, to show that the choice rests on the
    // kind of element and not on order. A link beats a guid, which serves as a link only when it
    // is a web address; published beats updated; content:encoded beats description unless it is
    // blank. A blank second link doesn't erase the first. CDATA keeps its &amp; as written,
    // because the text is already HTML.
    const Case cases[] = {
        {"guid without http", "<guid>tag:1</guid>", std::nullopt, {}, {}},
        {"guid as link", "<guid>https://e/g</guid>", QStringLiteral("https://e/g"), {}, {}},
        {"link before guid", "<link>https://e/l</link><guid>https://e/g</guid>", QStringLiteral("https://e/l"), {}, {}},
        {"link after guid", "<guid>https://e/g</guid><link>https://e/l</link><link> </link>",
         QStringLiteral("https://e/l"), {}, {}},
        {"updated after published", "<published>P</published><updated>U</updated>", std::nullopt,
         QStringLiteral("P"), {}},
        {"published after updated", "<updated>U</updated><published>P</published>", std::nullopt,
         QStringLiteral("P"), {}},
        {"content:encoded after description",
         "<description>d</description><content:encoded>c</content:encoded>", std::nullopt, {}, QStringLiteral("c")},
        {"content:encoded before description",
         "<content:encoded>c</content:encoded><description>d</description>", std::nullopt, {}, QStringLiteral("c")},
        {"blank content:encoded", "<description>d</description><content:encoded> </content:encoded>", std::nullopt,
         {}, QStringLiteral("d")},
        {"CDATA", "<description><![CDATA[<p>a &amp; b</p>]]></description>", std::nullopt, {},
         QStringLiteral("<p>a &amp; b</p>")},
    };
    for (const Case& c : cases) {
        const Feed::Post post = onlyPost(rss("<item>" + c.item + "</item>"));
        EXPECT_EQ(post.link, c.link) << c.name;
        EXPECT_EQ(post.date, c.date) << c.name;
        EXPECT_EQ(post.html, c.html) << c.name;
    }
}

TEST(FeedParse, ReadsAtomTextConstructsAndLinks)
{
    // For the site, the self link is passed over and the first link without a rel wins. In the
    // entry, the edit link is skipped and the alternate one is kept over the later link without a
    // rel. Of two related links, the last becomes the permalink. The content is taken although a
    // summary comes first.
    const Feed::Contents contents = Feed::parseFeed(atom(
        "<subtitle type=\"html\">&lt;em&gt;Sub&lt;/em&gt;</subtitle>"
        "<link rel=\"self\" href=\"https://e/atom.xml\"/><link href=\"https://e/\"/><link href=\"https://later/\"/>"
        "<entry><title>a &lt; b &amp; c</title><link rel=\"edit\" href=\"https://e/edit\"/>"
        "<link rel=\"alternate\" href=\"https://e/1\"/><link href=\"https://e/other\"/>"
        "<link rel=\"related\" href=\"https://x/1\"/><link rel=\"related\" href=\"https://x/2\"/>"
        "<summary type=\"text\">1 &lt; 2</summary><content type=\"html\">&lt;p&gt;html&lt;/p&gt;</content></entry>"
        "<entry><title type=\"html\">&lt;b&gt;bold&lt;/b&gt;</title>"
        "<content type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\"><P Class=\"a&amp;&quot;b\">"
        "x &lt; y<BR/></P></div></content></entry>"));
    EXPECT_EQ(contents.subtitle, QStringLiteral("<em>Sub</em>"));
    EXPECT_EQ(contents.site, QStringLiteral("https://e/"));
    ASSERT_EQ(contents.posts.size(), 2u);
    const Feed::Post& first = contents.posts[0];
    // A title without a type is plain text, so it is escaped again to be valid HTML. The second
    // entry's title is declared as HTML and keeps its tags.
    EXPECT_EQ(first.title, QStringLiteral("a &lt; b &amp; c"));
    EXPECT_EQ(first.link, QStringLiteral("https://e/1"));
    EXPECT_EQ(first.permalink, QStringLiteral("https://x/2"));
    EXPECT_EQ(first.html, QStringLiteral("<p>html</p>"));
    const Feed::Post& second = contents.posts[1];
    EXPECT_EQ(second.title, QStringLiteral("<b>bold</b>"));
    // XHTML content is written back out from the parsed elements: element names become lowercase
    // while attribute names keep their case, special characters are escaped again, and the empty
    // BR becomes an opening and closing pair.
    EXPECT_EQ(second.html,
              QStringLiteral("<div xmlns=\"http://www.w3.org/1999/xhtml\"><p Class=\"a&amp;&quot;b\">x &lt; y<br></br></p></div>"));
}

TEST(FeedParse, ResolvesLinksAgainstXMLBase)
{
    // Bases nest: the feed's /feeds/ plus the entry's posts/ gives /feeds/posts/one. An absolute
    // base on a link replaces the outer ones for that link. The second entry resolves to
    // /feeds/two, so the first entry's base must end with that entry.
    const Feed::Contents contents = Feed::parseFeed(atom(
        "<link href=\"/\"/>"
        "<entry xml:base=\"posts/\"><link href=\"one\"/><link rel=\"related\" xml:base=\"https://other.example/a/\" href=\"b\"/></entry>"
        "<entry><link href=\"two\"/></entry>",
        "https://blog.example/feeds/"));
    EXPECT_EQ(contents.site, QStringLiteral("https://blog.example/"));
    ASSERT_EQ(contents.posts.size(), 2u);
    EXPECT_EQ(contents.posts[0].link, QStringLiteral("https://blog.example/feeds/posts/one"));
    EXPECT_EQ(contents.posts[0].permalink, QStringLiteral("https://other.example/a/b"));
    EXPECT_EQ(contents.posts[1].link, QStringLiteral("https://blog.example/feeds/two"));

    // Without xml:base, links stay as written for the caller to resolve.
    EXPECT_EQ(onlyPost(rss("<item><link> post </link></item>")).link, QStringLiteral(" post "));
}

TEST(FeedParse, KeepsWhatWasReadBeforeAFault)
{
    // The helper adds its closing tags after the open title, so </channel> meets an unclosed title
    // and parsing fails there. The finished item and the feed's title stay, and the half-read item
    // is dropped.
    const Feed::Contents cut = Feed::parseFeed(rss("<item><title>done</title></item><item><title>open"));
    ASSERT_EQ(cut.posts.size(), 1u);
    EXPECT_EQ(cut.posts[0].title, QStringLiteral("done"));
    EXPECT_EQ(cut.title, QStringLiteral("T"));

    EXPECT_TRUE(Feed::parseFeed("not xml").posts.empty());

    // XML itself doesn't define &nbsp;, so the reference is a fault in the second item and only
    // the first post survives.
    const Feed::Contents undeclared = Feed::parseFeed(rss("<item><title>a</title></item><item><title>&nbsp;</title></item>"));
    EXPECT_EQ(undeclared.posts.size(), 1u);
}

TEST(FeedParse, StaysWithinItsBounds)
{
    // Five items more than maxPosts are offered, and exactly maxPosts must come back.
    QByteArray items;
    for (qsizetype i = 0; i < Feed::maxPosts + 5; ++i)
        items += "<item><title>p</title></item>";
    EXPECT_EQ(qsizetype(Feed::parseFeed(rss(items)).posts.size()), Feed::maxPosts);

    // The divs alone number maxElementDepth, and the elements around them take the nesting past
    // it. The item that closed before them is still returned.
    const QByteArray deep = "<item><title>kept</title></item><item><content type=\"xhtml\">" +
                            QByteArray("<div>").repeated(Feed::maxElementDepth) + "</content></item>";
    const Feed::Contents deepContents = Feed::parseFeed(atom(deep));
    ASSERT_EQ(deepContents.posts.size(), 1u);
    EXPECT_EQ(deepContents.posts[0].title, QStringLiteral("kept"));

    // A thousand-fold expansion of every reference stops at the text bound.
    QByteArray expanding = "<!DOCTYPE rss [<!ENTITY e \"" + QByteArray(3000, 'x') + "\">]><rss><channel>";
    // Each reference turns 3 characters into 3000, so one description would hold 3,000,000
    // characters and the twelve items 36 million.
    const QByteArray item = "<item><description>" + QByteArray("&e;").repeated(1000) + "</description></item>";
    for (int i = 0; i < 12; ++i)
        expanding += item;
    const Feed::Contents expanded = Feed::parseFeed(expanding + "</channel></rss>");
    // Fewer than twelve posts shows that reading stopped before the end of the feed.
    EXPECT_LT(expanded.posts.size(), 12u);

    const QByteArray external = "<!DOCTYPE rss [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>" +
                                rss("<item><title>&e;</title></item>");
    // Either no post or a post with an empty title passes; text loaded from the entity's file
    // would fail. The temporary contents live as long as the loop, because the range binds to one
    // of its members.
    for (const Feed::Post& post : Feed::parseFeed(external).posts)
        EXPECT_TRUE(post.title.isEmpty());
}
