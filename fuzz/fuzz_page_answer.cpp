// A whole server answer, as the page loader receives it: its status, header
// fields and body go through the classification and, for HTML, through the
// readers of the fallbacks (head, Link header, feeds, icons, alternates, the
// web page card). Nothing may crash, and what comes out must keep the bounds
// its readers promise: few declared feeds, only "http" and "https" addresses
// to ask for, icons of the page's own site, origins kept, clean titles.
//
// The input is the answer after one line naming the address that answered,
// optionally with "token" (the request carried the user's token) and "post"
// followed by the page whose post is wanted from a feed:
//
//     https://example.com/notes/ token post https://example.com/notes/a#b
//     HTTP/1.1 200 OK
//     Content-Type: text/html; charset=utf-8
//     Link: <https://example.com/feed.xml>; rel="alternate"; type="application/atom+xml"
//
//     <!doctype html><title>Notes</title>...

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/feeds/FeedDiscovery.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/PageLoad.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/html/HTMLDiscovery.h"
#include "Verrin/loading/html/HTMLText.h"
#include "Verrin/loading/pages/ContentTypes.h"
#include "Verrin/loading/pages/PageFallbacks.h"
#include "base/UnicodeText.h"
#include "fuzz/FuzzCheck.h"
#include "markdown/MarkdownParser.h"

#include <cstddef>
#include <cstdint>

using namespace verrin;

namespace {

// The next line of `bytes` from `at`, without its line end; `at` moves past it.
QByteArrayView nextLine(QByteArrayView bytes, qsizetype& at)
{
    const qsizetype end = bytes.indexOf('\n', at);
    QByteArrayView line = bytes.sliced(at, (end < 0 ? bytes.size() : end) - at);
    at = end < 0 ? bytes.size() : end + 1;
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool isWebAddress(const URL& url)
{
    const QString scheme = url.scheme.value_or(QString()).toLower();
    return (scheme == u"http" || scheme == u"https") && url.host && !url.host->isEmpty();
}

std::optional<URL> webAddress(QByteArrayView text)
{
    std::optional<URL> url = URL::parse(QString::fromUtf8(text));
    if (!url || !isWebAddress(*url))
        return std::nullopt;
    return url;
}

PageLoader::Answer readAnswer(QByteArrayView bytes)
{
    static const URL fallback = *URL::parse(u"https://example.com/notes/page");
    PageLoader::Answer answer;
    qsizetype at = 0;
    const QList<QByteArray> words = nextLine(bytes, at).toByteArray().split(' ');
    answer.requestedURL = webAddress(words.value(0)).value_or(fallback);
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (words[i] == "token")
            answer.tokenSent = true;
        else if (words[i] == "post" && i + 1 < words.size())
            answer.pageForPost = webAddress(words[++i]);
    }

    HTTPResponse& response = answer.http.response;
    response.url = answer.requestedURL;
    const QByteArray statusLine = nextLine(bytes, at).toByteArray();
    const qsizetype space = statusLine.indexOf(' ');
    bool ok = false;
    const int status = space < 0 ? 0 : statusLine.mid(space + 1, 3).toInt(&ok);
    response.status = ok && status >= 100 ? status : 200;
    while (at < bytes.size()) {
        const QByteArrayView line = nextLine(bytes, at);
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            response.headers.append({line.first(colon).toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
    }
    answer.http.body = bytes.sliced(at).toByteArray();
    return answer;
}

bool isBidiControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// What cleanTitle promises: one line of visible text, no blank at either end
// or twice in a row, no control or bidi characters, at most
// maxTitleCharacters user-perceived characters.
void checkTitle(const QString& title)
{
    FUZZ_CHECK(!title.isEmpty() && !title.startsWith(u' ') && !title.endsWith(u' ') && !title.contains(u"  "));
    for (qsizetype i = 0; i < title.size(); ++i) {
        const char32_t c = scalarAt(title, i);
        FUZZ_CHECK(QChar::category(c) != QChar::Other_Control && !isBidiControl(c) && (c == u' ' || !isWhiteSpace(c)));
    }
    int count = 0;
    Characters characters(title);
    Character character;
    while (characters.next(character))
        ++count;
    FUZZ_CHECK(count <= maxTitleCharacters);
}

void checkFeeds(const QList<PageFeed>& feeds)
{
    FUZZ_CHECK(feeds.size() <= maxDeclaredFeeds);
    for (const PageFeed& feed : feeds) {
        FUZZ_CHECK(isWebAddress(feed.url));
        if (feed.title)
            checkTitle(*feed.title);
        if (feed.guess)
            FUZZ_CHECK(!feed.guess->candidates.isEmpty() && feed.guess->candidates.first() == feed.url);
    }
}

Blocks parsed(const QString& source)
{
    return MarkdownParser::parse(source, MarkdownParser::Macros::keep).blocks;
}

// A source file is shown as one fenced code block, whatever fences it holds.
void checkCodePage(const LoadedPage& page)
{
    const Blocks blocks = parsed(page.source);
    FUZZ_CHECK(blocks.size() == 1 && blocks.front().kind() == Block::Kind::codeBlock);
}

// A picture type, unless the body was sniffed as a feed (which has a feed or
// a note) or an outline.
bool isPicturePage(const LoadedPage& page)
{
    return page.contentType.startsWith(u"image/") && page.feeds.isEmpty() && !page.note && !page.outlines;
}

// A picture is shown as one paragraph holding it alone, whatever its file name.
void checkPicturePage(const LoadedPage& page)
{
    const Blocks blocks = parsed(page.source);
    FUZZ_CHECK(blocks.size() == 1 && blocks.front().kind() == Block::Kind::paragraph);
    const Inlines& inlines = blocks.front().as<Block::Paragraph>()->inlines;
    FUZZ_CHECK(inlines.size() == 1 && inlines.front().kind() == Inline::Kind::image);
}

void checkPage(const LoadedPage& page, const PageLoader::Answer& answer)
{
    checkFeeds(page.feeds);
    if (page.contentLocation)
        FUZZ_CHECK(originKey(*page.contentLocation) == originKey(page.url));
    if (page.resourceMetadata)
        FUZZ_CHECK(originKey(*page.resourceMetadata) == originKey(answer.requestedURL));
    for (const LanguageVariant& variant : page.languages)
        FUZZ_CHECK(!variant.language.isEmpty() && variant.url.scheme);
    for (const QString& method : page.allow)
        FUZZ_CHECK(method == method.toUpper());
    if (page.isCode)
        checkCodePage(page);
    else if (isPicturePage(page))
        checkPicturePage(page);
    (void)page.mayIndex();
}

// The card is a heading with the page's title as written and a link to the page.
void checkCard(const LoadedPage& card, const URL& address)
{
    const Blocks blocks = parsed(card.source);
    FUZZ_CHECK(blocks.size() == 2);
    const auto* heading = blocks[0].as<Block::Heading>();
    FUZZ_CHECK(heading && heading->level == 1 && Inline::plainText(heading->inlines) == card.webPageTitle);
    const auto* paragraph = blocks[1].as<Block::Paragraph>();
    FUZZ_CHECK(paragraph && paragraph->inlines.size() == 1);
    const auto* link = paragraph->inlines.front().as<Inline::Link>();
    FUZZ_CHECK(link && link->destination == address.toString());
}

void checkHTMLAnswer(const PageLoader::HTMLAnswer& html, const PageLoader::Answer& answer)
{
    FUZZ_CHECK(html.text.size() <= PageLoader::htmlTextBytes);
    const std::optional<QString> token = answer.tokenSent ? std::optional(QStringLiteral("token")) : std::nullopt;
    const PageLoad load(answer.requestedURL, token, PageRequest::Reload::no, PageRequest::Connectivity::online, {});
    const HTMLAnswerDiscovery found = discoverHTMLAnswer(html, load);
    checkFeeds(found.feeds);
    for (const std::optional<URL>& declared : {found.markdownAlternate, found.siteFeed})
        FUZZ_CHECK(!declared || isWebAddress(*declared));
    for (const std::optional<URL>& icon : {found.icons.touch, found.icons.icon, found.icons.shortcut, found.icons.tile})
        FUZZ_CHECK(!icon || (sameSite(found.address, *icon) && pathExtension(*icon) != u"svg"));
    if (const std::optional<QString> title = htmlTitle(html.text))
        checkTitle(*title);
    checkCard(webPageCard(html, load), found.address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const PageLoader::Answer answer = readAnswer(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    const std::optional<QString> contentType = answer.http.response.headerText("Content-Type");
    (void)decodeText(answer.http.body, contentTypeCharset(contentType));
    try {
        const PageLoader::Fetched fetched = PageLoader::classify(answer);
        if (const auto* page = std::get_if<LoadedPage>(&fetched))
            checkPage(*page, answer);
        else
            checkHTMLAnswer(std::get<PageLoader::HTMLAnswer>(fetched), answer);
    } catch (const LoadError&) {
        // An answer the browser does not show: a fine outcome.
    }
    return 0;
}
