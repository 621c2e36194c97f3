/*
 * Checks how `PageLoader::classify` turns a finished HTTP answer into a page, an HTML answer or a
 * thrown `LoadError`, without any network. `answerOf` builds the answer, a test may then adjust
 * it, and `pageOf` classifies it where a page is expected. One table covers the choice between
 * outcomes; the later tests look at what each kind of page carries, such as its source text,
 * headers, feeds and sign-in address. Setting `pageForPost` changes the rules: the answer must
 * then be a site feed that stands in for that page.
 */
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/pages/ContentTypes.h"
#include "markdown/MarkdownParser.h"
#include "tests/support/Addresses.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using namespace verrin;

namespace {

using verrin::test::address;

using Headers = std::initializer_list<std::pair<const char*, const char*>>;

// The response address and the requested address start out equal. Tests about redirects or a
// missing response address change one of them afterwards.
PageLoader::Answer answerOf(int status, const char* url, Headers headers, QByteArray body = {})
{
    PageLoader::Answer answer;
    answer.http.response.status = status;
    answer.http.response.url = address(url);
    for (const auto& [name, value] : headers)
        answer.http.response.headers.append(QNetworkReply::RawHeaderPair(name, value));
    answer.http.body = std::move(body);
    answer.requestedURL = address(url);
    return answer;
}

// On a wrong alternative this records a failure and returns an empty page, so the caller's checks
// still run. A `LoadError` is not caught here and fails the test.
LoadedPage pageOf(const PageLoader::Answer& answer)
{
    PageLoader::Fetched fetched = PageLoader::classify(answer);
    EXPECT_TRUE(std::holds_alternative<LoadedPage>(fetched));
    return std::holds_alternative<LoadedPage>(fetched) ? std::get<LoadedPage>(std::move(fetched)) : LoadedPage{};
}

// The two links matter to the site feed test: the channel's link stands for the whole site and the
// item's link for a single post.
const QByteArray rss = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Notes</title>"
                       "<link>https://a.test/</link>"
                       "<item><title>One</title><link>https://a.test/posts/one</link>"
                       "<description>First &lt;b&gt;post&lt;/b&gt;</description></item>"
                       "</channel></rss>";

// The last two values stand for a thrown `LoadError`, `html` for an `HTMLAnswer`, and the others
// for a `LoadedPage`.
enum class Outcome { markdown, notice, html, code, picture, feed, outline, httpError, notMarkdown };

}  // namespace

TEST(PageClassification, DecidesWhatAnAnswerIs)
{
    struct Case {
        const char* name;
        int status;
        const char* url;
        const char* contentType;  // nullptr for none
        QByteArray body;
        Outcome outcome;
        int pageStatus;           // for a page
        const char* pageType;     // for a page
    };
    // The length is given because the data holds zero bytes; built from the bare literal, the
    // array would end at the first of them.
    const QByteArray binary("\x89PNG\r\n\x1a\n\0\0", 10);
    // Type, address and body decide together. "text/plain" is Markdown at /notes but code at
    // /main.py, and a missing type is settled by the .TXT extension, whatever its case. A 404 is
    // shown if it is Markdown and is an error as HTML or JSON, while a 401 that isn't Markdown
    // becomes a notice. An .md address labelled as HTML counts as HTML only if its body looks like
    // it. The picture's 203 is reported as 200, and one byte over `maxDecodedTextBytes` is enough
    // to refuse code.
    const Case cases[] = {
        {"Markdown with a charset", 200, "https://a.test/", "text/markdown; charset=utf-8", "# Hi\n",
         Outcome::markdown, 200, "text/markdown"},
        {"text/plain", 200, "https://a.test/notes", "text/plain", "hi", Outcome::markdown, 200, "text/plain"},
        {"an extension without a type", 200, "https://a.test/notes.TXT", nullptr, "hi", Outcome::markdown, 200,
         "application/octet-stream"},
        {"plain text of a known language", 200, "https://a.test/main.py", "text/plain", "print(1)\n", Outcome::code,
         200, "text/plain"},
        {"JSON", 200, "https://a.test/data", "application/json", "{}", Outcome::code, 200, "application/json"},
        {"Markdown 404", 404, "https://a.test/gone", "text/markdown", "# Gone\n", Outcome::markdown, 404,
         "text/markdown"},
        {"HTML 404", 404, "https://a.test/gone", "text/html", "<html>", Outcome::httpError, 0, nullptr},
        {"JSON 404", 404, "https://a.test/gone", "application/json", "{}", Outcome::httpError, 0, nullptr},
        {"HTML 401", 401, "https://a.test/me", "text/html", "<html>", Outcome::notice, 401, "text/markdown"},
        {"PDF 401", 401, "https://a.test/me.pdf", "application/pdf", binary, Outcome::notice, 401, "text/markdown"},
        {"Markdown 401", 401, "https://a.test/me", "text/markdown", "# Me\n", Outcome::markdown, 401,
         "text/markdown"},
        {".md served as HTML that is not HTML", 200, "https://a.test/a.md", "text/html", "# A\n", Outcome::markdown,
         200, "text/html"},
        {".md served as real HTML", 200, "https://a.test/a.md", "text/html", "<!DOCTYPE html><p>", Outcome::html, 0,
         nullptr},
        {"HTML", 200, "https://a.test/", "Text/HTML; charset=utf-8", "<p>", Outcome::html, 0, nullptr},
        {"a picture answered with 203", 203, "https://a.test/cat.png", "image/png", binary, Outcome::picture, 200,
         "image/png"},
        {"a feed", 200, "https://a.test/feed", "application/rss+xml", rss, Outcome::feed, 200,
         "application/rss+xml"},
        {"an outline", 200, "https://a.test/list", "text/x-opml", "<opml><body><outline text='a'/></body></opml>",
         Outcome::outline, 200, "text/x-opml"},
        {"binary data", 200, "https://a.test/blob", "application/octet-stream", binary, Outcome::notMarkdown, 0,
         nullptr},
        {"a code answer too large to decode", 200, "https://a.test/big.py", "text/plain",
         QByteArray(maxDecodedTextBytes + 1, 'x'), Outcome::notMarkdown, 0, nullptr},
        {"a code answer with a zero byte", 200, "https://a.test/a.py", "text/x-python", QByteArray("a\0b", 3),
         Outcome::notMarkdown, 0, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A null type leaves the header out altogether, which is a different case from an empty
        // value.
        PageLoader::Answer answer = test.contentType
            ? answerOf(test.status, test.url, {{"Content-Type", test.contentType}}, test.body)
            : answerOf(test.status, test.url, {}, test.body);
        try {
            const PageLoader::Fetched fetched = PageLoader::classify(answer);
            // HTML is returned rather than thrown, with its body unchanged. It has none of the
            // page fields checked below, so the loop moves on.
            if (const auto* html = std::get_if<PageLoader::HTMLAnswer>(&fetched)) {
                EXPECT_EQ(test.outcome, Outcome::html);
                EXPECT_EQ(html->body, test.body);
                continue;
            }
            // For any other alternative `std::get` throws `std::bad_variant_access`, which the
            // handler for `LoadError` does not take, so the test fails.
            const LoadedPage& page = std::get<LoadedPage>(fetched);
            // The kind is worked out from the page itself, with the most specific signs first. A
            // feed page is known by offering its own address as its one feed; whatever matches
            // nothing counts as Markdown.
            const Outcome outcome = page.isCode                          ? Outcome::code
                : page.outlines                                          ? Outcome::outline
                : page.source.startsWith(u"![")                          ? Outcome::picture
                : page.source.startsWith(u"# Private page")              ? Outcome::notice
                : page.feeds.size() == 1 && page.feeds[0].url == page.url ? Outcome::feed
                                                                         : Outcome::markdown;
            EXPECT_EQ(outcome, test.outcome);
            EXPECT_EQ(page.status, test.pageStatus);
            EXPECT_EQ(page.contentType, QString::fromUtf8(test.pageType));
            // The count is that of the received body, even for a notice, whose text does not come
            // from that body.
            EXPECT_EQ(page.byteCount, test.body.size());
            EXPECT_EQ(page.url, address(test.url));
        } catch (const LoadError& error) {
            EXPECT_EQ(error.kind(),
                      test.outcome == Outcome::httpError ? LoadError::Kind::http : LoadError::Kind::notMarkdown);
            // The check above expects `notMarkdown` for each outcome except `httpError`, so alone
            // it would accept that error in a case that should give a page. This one rules that
            // out.
            EXPECT_TRUE(test.outcome == Outcome::httpError || test.outcome == Outcome::notMarkdown);
            EXPECT_EQ(error.address(), address(test.url));
            if (error.kind() == LoadError::Kind::http) {
                EXPECT_EQ(error.status(), test.status);
            }
        }
    }
}

TEST(PageClassification, MarkdownPagesCarryTheirHeaders)
{
    PageLoader::Answer answer = answerOf(200, "https://a.test/docs/page",
                                         {{"Content-Type", "text/markdown; charset=iso-8859-1"},
                                          {"ETag", "\"v1\""},
                                          {"Allow", "get, put,, \t ,head"},
                                          {"Content-Language", "de"},
                                          {"Content-Location", "page.md"},
                                          {"Cache-Control", "max-age=60"},
                                          {"Link", "<feed.xml>; rel=alternate; type=\"application/atom+xml\", "
                                                   "<../fr/page>; rel=alternate; hreflang=fr"},
                                          {"X-One", "a"},
                                          {"x-one", "b"}},
                                         "Caf\xe9\n");
    answer.tokenSent = true;
    // Now the requested and the answering address differ, as after a redirect. The page keeps
    // both, and its `url` is the one that answered.
    answer.requestedURL = address("https://a.test/docs/start");
    const LoadedPage page = pageOf(answer);
    // The byte 0xE9 is "é" in ISO 8859-1 and would not be valid UTF-8 here, so this shows that the
    // charset parameter is used.
    EXPECT_EQ(page.source, QStringLiteral("Café\n"));
    EXPECT_EQ(page.url, address("https://a.test/docs/page"));
    EXPECT_EQ(page.requestedURL, address("https://a.test/docs/start"));
    EXPECT_EQ(page.etag, QStringLiteral("\"v1\""));
    // Methods are trimmed and put in capitals. The two blank entries in "get, put,, \t ,head" are
    // not dropped; they become one empty string in the set.
    EXPECT_EQ(page.allow, (QSet<QString>{QStringLiteral("GET"), QStringLiteral("PUT"), QStringLiteral("HEAD"), QString()}));
    EXPECT_EQ(page.contentLanguage, QStringLiteral("de"));
    EXPECT_EQ(page.contentLocation, address("https://a.test/docs/page.md"));
    EXPECT_EQ(page.cacheControl, QStringLiteral("max-age=60"));
    EXPECT_TRUE(page.wasAuthenticated);
    // Header names match without regard to case, so "X-One" and "x-one" are one entry with the
    // values joined in order.
    EXPECT_EQ(page.responseHeaders.value(QStringLiteral("X-One")), QStringLiteral("a, b"));
    // One Link header feeds two lists: the entry with `hreflang` becomes a language and the one
    // with a feed type becomes a feed. Relative targets are resolved, so "../fr/page" from
    // /docs/page gives /fr/page.
    ASSERT_EQ(page.languages.size(), 1);
    EXPECT_EQ(page.languages[0].url, address("https://a.test/fr/page"));
    ASSERT_EQ(page.feeds.size(), 1);
    EXPECT_EQ(page.feeds[0].url, address("https://a.test/docs/feed.xml"));
    EXPECT_FALSE(page.note);
    EXPECT_FALSE(page.resourceMetadata);
}

TEST(PageClassification, RepairsMarkdownThatIsNotValidText)
{
    // The byte 0xFF cannot occur in UTF-8, so it turns into U+FFFD and the page still loads. With
    // an unknown charset the text is read as UTF-8, where C3 A9 is "é".
    const LoadedPage page = pageOf(answerOf(200, "https://a.test/a.md", {{"Content-Type", "text/markdown"}}, "a\xff"));
    EXPECT_EQ(page.source, QStringLiteral("a\uFFFD"));
    const LoadedPage unknownCharset = pageOf(
        answerOf(200, "https://a.test/a.md", {{"Content-Type", "text/markdown; charset=no-such-set"}}, "\xc3\xa9"));
    EXPECT_EQ(unknownCharset.source, QStringLiteral("é"));
}

TEST(PageClassification, KeepsOnlyAContentLocationOfTheSameOrigin)
{
    // The scheme, host and port must all match those of the page. Host names compare without
    // regard to case, so "A.TEST" passes, while another host, port 8443 or plain http gives no
    // location. An address that cannot be parsed is dropped without an error.
    const struct {
        const char* location;
        const char* expected;  // nullptr for none
    } cases[] = {
        {"/other", "https://a.test/other"},
        {"https://A.TEST/x", "https://A.TEST/x"},
        {"https://b.test/other", nullptr},
        {"https://a.test:8443/other", nullptr},
        {"http://a.test/other", nullptr},
        {"http://[::1", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.location);
        const LoadedPage page = pageOf(answerOf(
            200, "https://a.test/page", {{"Content-Type", "text/markdown"}, {"Content-Location", test.location}}));
        EXPECT_EQ(page.contentLocation, test.expected ? std::optional(address(test.expected)) : std::nullopt);
    }
}

TEST(PageClassification, PrivatePagesOfferSignIn)
{
    PageLoader::Answer answer = answerOf(
        401, "https://a.test/me",
        {{"Content-Type", "text/html"},
         {"WWW-Authenticate", "Bearer resource_metadata=\"/.well-known/oauth-protected-resource\""},
         {"Cache-Control", "no-store"}},
        "<html>");
    // A token was sent, yet the notice must not count as authenticated: the server refused it, and
    // the text shown is not the server's.
    answer.tokenSent = true;
    const LoadedPage page = pageOf(answer);
    EXPECT_EQ(page.source, QStringLiteral("# Private page\n\nSign in to read this page.\n"));
    // The relative address in the header is resolved against the page's address.
    EXPECT_EQ(page.resourceMetadata, address("https://a.test/.well-known/oauth-protected-resource"));
    EXPECT_FALSE(page.wasAuthenticated);
    EXPECT_FALSE(page.cacheControl);
    EXPECT_TRUE(page.allow.isEmpty());

    // A 401 that brings Markdown shows its own text instead of the notice, and still carries the
    // address where sign-in starts.
    const LoadedPage markdown = pageOf(answerOf(
        401, "https://a.test/me",
        {{"Content-Type", "text/markdown"}, {"WWW-Authenticate", "Bearer resource_metadata=\"https://a.test/m\""}},
        "# Me\n"));
    EXPECT_EQ(markdown.source, QStringLiteral("# Me\n"));
    EXPECT_EQ(markdown.resourceMetadata, address("https://a.test/m"));

    // Only a 401 answer names where sign-in starts.
    const LoadedPage forbidden = pageOf(answerOf(
        403, "https://a.test/me",
        {{"Content-Type", "text/markdown"}, {"WWW-Authenticate", "Bearer resource_metadata=\"https://a.test/m\""}}));
    EXPECT_FALSE(forbidden.resourceMetadata);
}

TEST(PageClassification, ReadsTheResourceMetadataAddressOfItsOwnOrigin)
{
    // The page lies in a folder, so the relative value "meta" resolves to /docs/meta and not to
    // /meta.
    const URL page = address("https://a.test/docs/me");
    // The first non-empty quoted value counts: "" is passed over for "/second", but "/first" wins
    // over "/second". A value on another host or port, an unquoted value, the parameter name in
    // capitals and an unparsable address each give nothing.
    const struct {
        const char* header;  // nullptr for none
        const char* expected;
    } cases[] = {
        {nullptr, nullptr},
        {"Bearer realm=\"x\"", nullptr},
        {"Bearer resource_metadata=\"meta\"", "https://a.test/docs/meta"},
        {"Bearer resource_metadata=\"https://b.test/meta\"", nullptr},
        {"Bearer resource_metadata=\"https://a.test:444/meta\"", nullptr},
        {"Bearer RESOURCE_METADATA=\"https://a.test/meta\"", nullptr},
        {"Bearer resource_metadata=\"\", resource_metadata=\"/second\"", "https://a.test/second"},
        {"Bearer resource_metadata=\"/first\", resource_metadata=\"/second\"", "https://a.test/first"},
        {"Bearer resource_metadata=\"http://[::1\"", nullptr},
        {"Bearer resource_metadata=/unquoted", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.header ? test.header : "(none)");
        const std::optional<QString> header
            = test.header ? std::optional(QString::fromUtf8(test.header)) : std::nullopt;
        EXPECT_EQ(resourceMetadataURL(header, page),
                  test.expected ? std::optional(address(test.expected)) : std::nullopt);
    }
}

TEST(PageClassification, FencesCodeLongerThanItsOwnFences)
{
    // The fence is one backtick longer than the longest run that starts a line, and at least three
    // long. Four indented backticks need five, and six need seven. A lone carriage return also
    // starts a new line, so the fourth case needs five. Runs inside a line, as in the last case,
    // cannot close a fence and don't count.
    const struct {
        const char* body;
        const char* fence;
    } cases[] = {
        {"x = 1", "```"},
        {"s = '`'\n", "```"},
        {"a\n  ````\nb", "`````"},
        {"`\r```` x\r\n``", "`````"},
        {"\n\n``````", "```````"},
        {"x = '````'", "```"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.body);
        const QByteArray body(test.body);
        PageLoader::Answer answer = answerOf(200, "https://a.test/main.py", {{"Content-Type", "text/plain"}}, body);
        answer.tokenSent = true;
        const LoadedPage page = pageOf(answer);
        const QString fence = QString::fromUtf8(test.fence);
        // The language word fits the .py address. A line break is added after the body even if it
        // already ends with one, so the closing fence stands on a line of its own.
        EXPECT_EQ(page.source, fence + QStringLiteral("python\n") + QString::fromUtf8(body) + u'\n' + fence + u'\n');
        EXPECT_TRUE(page.isCode);
        EXPECT_TRUE(page.wasAuthenticated);
        // The answer has no Allow header, and the code page then lists GET alone.
        EXPECT_EQ(page.allow, QSet<QString>{QStringLiteral("GET")});
    }
}

TEST(PageClassification, PicturesShowTheirFileNameAsLiteralText)
{
    PageLoader::Answer answer = answerOf(200, "https://a.test/img/%5Bcat%5D*1.png",
                                         {{"Content-Type", "image/png"}, {"Cache-Control", "max-age=9"}}, "\x89PNG");
    answer.tokenSent = true;
    const LoadedPage page = pageOf(answer);
    // The name is percent-decoded to "[cat]*1.png" and then escaped, so that its brackets and
    // asterisk are not read as Markdown. The target keeps its percent-encoding and stands in angle
    // brackets.
    EXPECT_EQ(page.source, QStringLiteral("![&#91;cat\\]\\*1.png](<https://a.test/img/%5Bcat%5D*1.png>)\n"));
    // The token, the Cache-Control value and the headers were all present in the answer, but a
    // picture page carries none of them over.
    EXPECT_FALSE(page.wasAuthenticated);
    EXPECT_FALSE(page.cacheControl);
    EXPECT_TRUE(page.responseHeaders.isEmpty());
}

// Line breaks in the file name would end the paragraph that holds the picture.
TEST(PageClassification, APictureStaysOneParagraphWhateverItsFileName)
{
    // The decoded name holds four line terminators: LF, CR and LF after the "a", and U+2028 after
    // the "b". The "# " that follows the first three would start a heading if it came at the
    // beginning of a line.
    const char* picture = "https://a.test/img/a%0A%0D%0A%23%20b%E2%80%A8.png";
    const LoadedPage page = pageOf(answerOf(200, picture, {{"Content-Type", "image/png"}}, "\x89PNG"));
    // Each line terminator shows as a replacement character.
    EXPECT_EQ(page.source, QStringLiteral("![a\uFFFD\uFFFD\uFFFD# b\uFFFD.png](<") + QString::fromUtf8(picture)
                               + QStringLiteral(">)\n"));
    // Parsing the source again shows that the name did not split it: one paragraph with one image,
    // whose source is the address unchanged. The sizes are asserted first because `front()` needs
    // a non-empty list.
    const Blocks blocks = MarkdownParser::parse(page.source, MarkdownParser::Macros::keep).blocks;
    ASSERT_EQ(blocks.size(), 1u);
    const Inlines& inlines = blocks.front().as<Block::Paragraph>()->inlines;
    ASSERT_EQ(inlines.size(), 1u);
    EXPECT_EQ(inlines.front().as<Inline::Image>()->source, QString::fromUtf8(picture));
}

TEST(PageClassification, FeedsBecomeFeedPages)
{
    PageLoader::Answer answer = answerOf(
        200, "https://a.test/feed.xml", {{"Content-Type", "application/rss+xml"}, {"Cache-Control", "public"}}, rss);
    answer.tokenSent = true;
    const LoadedPage page = pageOf(answer);
    EXPECT_TRUE(page.source.contains(u"One"));
    // The page offers the address it was loaded from as its feed, titled after the channel. Unlike
    // a picture page, it keeps the Cache-Control value and the authenticated mark.
    EXPECT_EQ(page.feeds, (QList<PageFeed>{{address("https://a.test/feed.xml"), QStringLiteral("Notes"), {}}}));
    EXPECT_EQ(page.cacheControl, QStringLiteral("public"));
    EXPECT_TRUE(page.wasAuthenticated);
    EXPECT_FALSE(page.note);
}

// The feed a feed page offers carries its title cleaned for display, as every page feed does.
TEST(PageClassification, AFeedPageOffersItsFeedWithACleanTitle)
{
    // In the first title, XML decoding leaves "&amp;" as plain characters. Each run of spaces and
    // line breaks then shrinks to one space, the ends are trimmed and U+202E, which reverses text
    // direction, is removed: "Notes &amp; more".
    const auto feedTitled = [](const char* title) {
        return answerOf(200, "https://a.test/feed.xml", {{"Content-Type", "application/rss+xml"}},
                        QByteArray("<rss version=\"2.0\"><channel><title>") + title
                            + "</title><item><title>One</title></item></channel></rss>");
    };
    // The XML text "&amp;amp;" is the characters "&amp;", not a reference to decode again.
    EXPECT_EQ(pageOf(feedTitled("\n  Notes &amp;amp;\r\n  more\xE2\x80\xAE ")).feeds.front().title,
              QStringLiteral("Notes &amp; more"));
    // A title of nothing but white space counts as no title, not as an empty one.
    EXPECT_EQ(pageOf(feedTitled(" \t ")).feeds.front().title, std::nullopt);
}

TEST(PageClassification, ASiteFeedStandsInForOnePageOrItsSite)
{
    // The first address equals the item's link, so that post alone is shown. The second equals the
    // channel's link once "#top" is left out, so the whole feed is shown. The third matches
    // neither, and the answer is refused.
    const struct {
        const char* page;
        const char* shownURL;  // nullptr when the feed does not belong to the page
        bool isPost;
    } cases[] = {
        {"https://a.test/posts/one", "https://a.test/posts/one", true},
        {"https://a.test/#top", "https://a.test/", false},
        {"https://a.test/about", nullptr, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.page);
        PageLoader::Answer answer = answerOf(200, "https://a.test/feed.xml", {{"Content-Type", "text/xml"}}, rss);
        answer.pageForPost = address(test.page);
        if (!test.shownURL) {
            EXPECT_THROW(PageLoader::classify(answer), LoadError);
            continue;
        }
        const LoadedPage page = pageOf(answer);
        // The page bears the address the user asked for, without its fragment, and not that of the
        // feed it was made from.
        EXPECT_EQ(page.url, address(test.shownURL));
        EXPECT_EQ(page.note, test.isPost
                                 ? QStringLiteral("This page has no Markdown version — showing its text from its site’s feed")
                                 : QStringLiteral("This page has no Markdown version — showing its site’s feed"));
        EXPECT_TRUE(page.feeds.isEmpty());
        EXPECT_EQ(page.source.startsWith(u"# One"), test.isPost);
    }
}

TEST(PageClassification, OnlyAFeedAnswersASiteFeedRequest)
{
    // Without `pageForPost` this answer would be an ordinary Markdown page. With it, anything but
    // a feed must be refused, or unrelated text would appear as the page's content.
    PageLoader::Answer answer = answerOf(200, "https://a.test/feed", {{"Content-Type", "text/markdown"}}, "# Hi\n");
    answer.pageForPost = address("https://a.test/");
    try {
        PageLoader::classify(answer);
        // Reached only if nothing was thrown; without it the test would pass silently in that
        // case.
        ADD_FAILURE() << "a Markdown answer to a feed request was shown";
    } catch (const LoadError& error) {
        EXPECT_EQ(error.kind(), LoadError::Kind::notMarkdown);
        EXPECT_EQ(error.contentType(), QStringLiteral("text/markdown"));
    }
}

TEST(PageClassification, OutlinesKeepTheirOutlines)
{
    // The served type is a general binary one, but the answer is recognized as an outline and the
    // page reports "text/x-opml" instead.
    const LoadedPage page = pageOf(answerOf(
        200, "https://a.test/list.opml", {{"Content-Type", "application/octet-stream"}},
        "<opml><head><title>Reading</title></head><body><outline text='a'><outline text='b'/></outline>"
        "<outline text='c'/></body></opml>"));
    ASSERT_TRUE(page.outlines);
    // Only top-level entries are counted: "a" and "c" make two, and "b" stays nested inside "a".
    EXPECT_EQ(page.outlines->size(), 2u);
    EXPECT_TRUE(page.source.startsWith(u"# Reading"));
    EXPECT_EQ(page.contentType, QStringLiteral("text/x-opml"));
}

TEST(PageClassification, HTMLAnswersKeepTheirTextShort)
{
    // The body is seven bytes longer than the limit: six for "<html>" and one for 0xFF. The text
    // is cut to `htmlTextBytes`, while `body` keeps all of it.
    QByteArray body = "<html>\xff";
    body.append(QByteArray(PageLoader::htmlTextBytes, 'a'));
    const PageLoader::Answer answer
        = answerOf(200, "https://a.test/", {{"Content-Type", "text/html; charset=iso-8859-1"}}, body);
    const PageLoader::Fetched fetched = PageLoader::classify(answer);
    const auto* html = std::get_if<PageLoader::HTMLAnswer>(&fetched);
    ASSERT_TRUE(html);
    EXPECT_EQ(html->text.size(), PageLoader::htmlTextBytes);
    // The declared charset would make 0xFF a "ÿ". The replacement character shows that this text
    // is read as UTF-8 regardless. One byte becomes one character here, so the length in the check
    // above still holds.
    EXPECT_TRUE(html->text.startsWith(QStringLiteral("<html>\uFFFD")));
    EXPECT_EQ(html->body, body);
    EXPECT_EQ(html->response.url, address("https://a.test/"));
}

TEST(PageClassification, AnAnswerWithoutAnAddressIsTheRequestedOne)
{
    PageLoader::Answer answer = answerOf(404, "https://a.test/x", {{"Content-Type", "text/html"}});
    // With the response address empty, the error has to fall back on `requestedURL`, or it would
    // name no address.
    answer.http.response.url = URL{};
    try {
        PageLoader::classify(answer);
        ADD_FAILURE() << "a 404 HTML answer was shown";
    } catch (const LoadError& error) {
        EXPECT_EQ(error.address(), address("https://a.test/x"));
    }
}
