/*
 * Checks the decisions made about a fetched body before it is shown: whether it is a feed, an
 * outline, source code or HTML, and which characters its bytes stand for. Media type, address and
 * bytes can contradict each other, so most tables pin down which of them wins. The rest covers the
 * small readers for tag attributes and response headers, and the Markdown escaping of plain text.
 */
#include "Verrin/loading/pages/ContentTypes.h"
#include "tests/support/Addresses.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace verrin;

namespace {

using verrin::test::text;
using verrin::test::address;
// Keeps "nothing expected" apart from an expected empty string, which a plain const char*
// conversion would blur.
std::optional<QString> optionalText(std::optional<const char*> utf8)
{
    return utf8 ? std::optional(text(*utf8)) : std::nullopt;
}

}  // namespace

TEST(FeedOrOutline, MarkdownFirstThenBytesThenHeaders)
{
    struct Case {
        const char* mediaType;
        const char* extension;
        const char* body;
        Feed::Kind expected;
    };
    const char* rss = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel/></rss>";
    // Markdown, by type or by extension, wins even over a body that is plainly RSS. Next the bytes
    // overrule a general type such as text/html. Only when the bytes say nothing, as with "junk"
    // or <root/>, do a specific type or extension decide; plain XML remains neither.
    const Case cases[] = {
        {"text/x-markdown", "", rss, Feed::Kind::neither},
        {"", "md", rss, Feed::Kind::neither},
        {"text/plain", "", rss, Feed::Kind::feed},
        {"text/html", "", "<opml version=\"2.0\"/>", Feed::Kind::outline},
        {"application/xml", "opml", "<root/>", Feed::Kind::outline},
        {"application/rss+xml; charset=utf-8", "", "junk", Feed::Kind::feed},
        {"", "atom", "junk", Feed::Kind::feed},
        {"application/xml", "xml", "<root/>", Feed::Kind::neither},
    };
    for (const Case& c : cases)
        EXPECT_EQ(feedOrOutline(text(c.mediaType), text(c.extension), QByteArrayView(c.body)), c.expected)
            << c.mediaType << " " << c.extension;
}

TEST(CodeLanguage, FollowsTheMediaTypeThenTheAddress)
{
    struct Case {
        const char* contentType;
        const char* address;
        std::optional<const char*> expected;
    };
    // A type that names a language decides alone, and an unknown one such as text/x-nosuch does
    // not fall back to the address. Plain text, octet-stream and an empty type leave it to the
    // file name. A web address with a query, or with another address in its path, gives no
    // language, whereas a query on a file address does no harm. A Markdown type or extension rules
    // out code on either side.
    const Case cases[] = {
        {"application/json; charset=utf-8", "https://a.test/x", "json"},
        {"image/svg+xml", "https://a.test/x.svg", "xml"},
        {"application/activity+json", "https://a.test/x", "json"},
        {"text/x-python", "https://a.test/x", "python"},
        {"text/x-nosuch", "https://a.test/x", std::nullopt},
        {"text/plain", "https://a.test/x.py", "python"},
        {"application/octet-stream", "https://a.test/run.sh", "shell"},
        {"text/plain", "https://a.test/src/Makefile", "makefile"},
        {"text/plain", "https://a.test/page.txt", std::nullopt},
        {"text/plain", "https://a.test/x.py?raw=1", std::nullopt},
        {"text/plain", "https://a.test/view/https://b.test/x.py", std::nullopt},
        {"text/plain", "https://a.test/view/https%3A%2F%2Fb.test%2Fx.py", std::nullopt},
        {"", "file:///tmp/x.rs?q", "rust"},
        {"", "file:///tmp/main.rs", "rust"},
        {";charset=utf-8", "https://a.test/x.py", std::nullopt},
        {"text/markdown", "https://a.test/x.py", std::nullopt},
        {"application/json", "https://a.test/x.md", std::nullopt},
        {"text/plain", "https://a.test/x.unknown", std::nullopt},
        {"text/plain", "https://a.test/.bashrc", std::nullopt},
        {"text/plain", "https://a.test/README", std::nullopt},
        {"TEXT/CSS", "https://a.test/x", "css"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codeLanguage(text(c.contentType), address(c.address)), optionalText(c.expected))
            << c.contentType << " " << c.address;
}

TEST(CanonicalLanguage, AppliesOneAlias)
{
    EXPECT_EQ(canonicalLanguage(text("py")), text("python"));
    EXPECT_EQ(canonicalLanguage(text("python")), text("python"));
    // codeLanguage answers "xml" for SVG; this step turns that name into "html".
    EXPECT_EQ(canonicalLanguage(text("xml")), text("html"));
    EXPECT_EQ(canonicalLanguage(text("nosuch")), std::nullopt);
    EXPECT_EQ(canonicalLanguage(QString()), std::nullopt);
}

TEST(DecodeText, PrefersTheDeclaredCharsetThenUTF8ThenWindows1252)
{
    // An empty body decodes to an empty string, not to nullopt, which stands for a refused body.
    EXPECT_EQ(decodeText(QByteArrayView(""), std::nullopt), QString());
    EXPECT_EQ(decodeText(QByteArrayView("caf\xC3\xA9"), std::nullopt), text("café"));
    // Valid UTF-8, but declared Latin-1.
    EXPECT_EQ(decodeText(QByteArrayView("caf\xC3\xA9"), text("iso-8859-1")), text("cafÃ©"));
    // A lone E9 is not valid UTF-8, so the Windows-1252 fallback applies.
    EXPECT_EQ(decodeText(QByteArrayView("caf\xE9"), std::nullopt), text("café"));
    // These two bytes are curly quotes in Windows-1252 but control characters in ISO-8859-1, so
    // the fallback must not be the latter.
    EXPECT_EQ(decodeText(QByteArrayView("\x93quoted\x94"), std::nullopt), text("“quoted”"));
    // A correct "é" beside an invalid byte: not Windows-1252.
    EXPECT_EQ(decodeText(QByteArrayView("\xC3\xA9\xFF"), std::nullopt), text("é\xEF\xBF\xBD"));
    // A charset that lies, or that nobody knows, leads on to UTF-8.
    EXPECT_EQ(decodeText(QByteArrayView("caf\xC3\xA9"), text("no-such-charset")), text("café"));
    // The bytes fail as the declared UTF-8 and fall through to Windows-1252. They are not taken as
    // a UTF-16 byte order mark, which would leave an empty text.
    EXPECT_EQ(decodeText(QByteArrayView("\xFF\xFE"), text("utf-8")), text("ÿþ"));
    EXPECT_EQ(decodeText(QByteArrayView("\x82\xA0"), text("Shift_JIS")), text("あ"));
    EXPECT_EQ(decodeText(QByteArrayView("\xA4\xA2"), text("EUC-JP")), text("あ"));
}

TEST(DecodeText, RefusesLargeAndBinaryBodies)
{
    // A body of exactly the maximum size is accepted; one byte more is refused, not cut.
    QByteArray body(maxDecodedTextBytes, 'a');
    EXPECT_TRUE(decodeText(body, std::nullopt));
    body += 'a';
    EXPECT_FALSE(decodeText(body, std::nullopt));

    QByteArray binary(10000, 'a');
    // Only the first 8192 bytes are searched for NUL. Index 8191 is the last of them, so a NUL
    // there marks the body as binary, while one at 8192 goes unnoticed.
    binary[8191] = '\0';
    EXPECT_FALSE(decodeText(binary, std::nullopt));
    // Restores the earlier byte so that the NUL at 8192 is tested by itself.
    binary[8191] = 'a';
    binary[8192] = '\0';
    EXPECT_TRUE(decodeText(binary, std::nullopt));
}

TEST(LooksLikeHTML, SkipsCommentsAndDeclarations)
{
    struct Case {
        const char* body;
        bool expected;
    };
    // A byte order mark, white space, comments and the XML declaration may come first, but not
    // another processing instruction such as xml-stylesheet. The name must end after "html": the
    // end of the body will do, as in "<html", but a further letter or digit will not.
    const Case cases[] = {
        {"\xEF\xBB\xBF  <!-- c --> <!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", true},
        {"<?xml version=\"1.0\"?>\n<html>", true},
        {"<?xml-stylesheet href=\"a\"?><html>", false},
        {"<html5>", false},
        {"<!doctype htmlx", false},
        {"<html", true},
        {"<HTML lang=en>", true},
        {"<!doctype html>", true},
        {"# Title\n<html>", false},
        {"<!-- never closed <html>", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(looksLikeHTML(QByteArrayView(c.body)), c.expected) << c.body;

    // The comment is closed and could be skipped, but <html> then starts at byte 5007, past the
    // part of the body that is examined.
    QByteArray late = "<!--" + QByteArray(5000, 'x') + "--><html>";
    EXPECT_FALSE(looksLikeHTML(late));
}

TEST(HTMLAttributes, ReadsNamedValuesAsWritten)
{
    using Map = QHash<QString, QString>;
    struct Case {
        const char* tag;
        Map expected;
    };
    // Names become lower case, while values stay as written, with "&amp;" undecoded. An attribute
    // without "=" is left out, but an empty value is kept. The last of a repeated name wins,
    // unlike in a Link header, where the first does. A prefix is dropped, so xml:lang is found as
    // "lang". A quote that never closes makes a bare value ending at the next space, so href is
    // still read.
    const Case cases[] = {
        {R"(<link REL=Alternate href='/a b' type="text/markdown">)",
         {{text("rel"), text("Alternate")}, {text("href"), text("/a b")}, {text("type"), text("text/markdown")}}},
        {"<a href=x/>", {{text("href"), text("x/")}}},
        {R"(<x data-a2="1">)", {}},
        {R"(<x xml:lang="en">)", {{text("lang"), text("en")}}},
        {"<input disabled>", {}},
        {"<a href=1 href=2>", {{text("href"), text("2")}}},
        {R"(<a title="" href = "&amp;">)", {{text("title"), QString()}, {text("href"), text("&amp;")}}},
        {R"(<a title="open href=x>)", {{text("title"), text("\"open")}, {text("href"), text("x")}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(htmlAttributes(text(c.tag)), c.expected) << c.tag;
}

TEST(HTMLAttributes, StayLinearOnUnclosedQuotes)
{
    QString tag = QStringLiteral("<a");
    for (int i = 0; i < 100000; ++i)
        tag += QStringLiteral(" a=\" b='");
    // Every round reuses the names a and b, so two keys remain however long the tag is.
    EXPECT_EQ(htmlAttributes(tag).size(), 2);
}

TEST(HeaderDictionary, KeepsNamesAndJoinsRepeatedFields)
{
    HTTPResponse response;
    response.headers = {{"Content-Type", "text/markdown"}, {"Link", "<a>"}, {"link", "<b>"}};
    const auto headers = headerDictionary(response);
    EXPECT_EQ(headers.size(), 2);
    EXPECT_EQ(headers.value(text("Content-Type")), text("text/markdown"));
    // Field names match without regard to case and the first spelling is kept. Values are joined
    // in order with ", ", the form in which HTTP lets repeated fields be combined.
    EXPECT_EQ(headers.value(text("Link")), text("<a>, <b>"));
}

TEST(EscapePunctuation, EscapesASCIIPunctuationButParentheses)
{
    EXPECT_EQ(escapePunctuation(u"Hello (World)!"), text("Hello (World)\\!"));
    EXPECT_EQ(escapePunctuation(u"a_b*c"), text("a\\_b\\*c"));
    EXPECT_EQ(escapePunctuation(text("naïve — café")), text("naïve — café"));
    EXPECT_EQ(escapePunctuation(u"\t"), text("\t"));
    const QString all = text("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    // ASCII has 32 punctuation characters; the two parentheses stay bare, so 30 backslashes are
    // added.
    EXPECT_EQ(escapePunctuation(all).size(), all.size() + 30);
}
