// The second half of a page request: what an answer is, and the page made of it.

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/feeds/FeedDiscovery.h"
#include "Verrin/loading/feeds/FeedMarkdown.h"
#include "Verrin/loading/feeds/FeedPosts.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/html/HTMLDiscovery.h"
#include "Verrin/loading/html/HTMLText.h"
#include "Verrin/loading/html/LinkHeader.h"
#include "Verrin/loading/outlines/OPMLMarkdown.h"
#include "Verrin/loading/pages/ContentTypes.h"
#include "Verrin/loading/pages/PageSources.h"
#include "base/UnicodeText.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

namespace verrin {

namespace {

// What the decisions read of an answer, worked out once.
struct Reading {
    // Held by reference, so a Reading must not outlive the Answer it was read from.
    const PageLoader::Answer& answer;
    QString mediaType;
    URL finalURL;
    QString extension;
    // Set only for status 401, and only when the header names an address on the page's own origin.
    std::optional<URL> resourceMetadata;
    bool isMarkdown = false;

    const HTTPResponse& response() const { return answer.http.response; }
    const QByteArray& body() const { return answer.http.body; }
    int status() const { return response().status; }
};

// Derives the media type, final address and extension first, because the Markdown test and the 401
// metadata address are both built from them.
Reading read(const PageLoader::Answer& answer)
{
    Reading reading{answer, {}, {}, {}, {}, false};
    const HTTPResponse& response = answer.http.response;
    const std::optional<QString> type = mediaType(response.headerText("Content-Type"));
    // A missing or empty type becomes the generic binary one, so the extension can still decide:
    // "notes.md" without a Content-Type counts as Markdown.
    reading.mediaType = type && !type->isEmpty() ? *type : QStringLiteral("application/octet-stream");
    // An answer that names no address of its own is taken to come from the requested one. Relative
    // addresses in its headers are resolved against this.
    reading.finalURL = response.url.scheme ? response.url : answer.requestedURL;
    reading.extension = pathExtension(reading.finalURL);
    if (response.status == 401)
        reading.resourceMetadata = resourceMetadataURL(response.headerText("WWW-Authenticate"), reading.finalURL);
    // Deliberately wide: plain text and ".txt" count too. That is why classify looks for feeds,
    // outlines, pictures and code before it settles on Markdown.
    reading.isMarkdown = reading.mediaType.contains(u"markdown") || reading.mediaType == u"text/plain"
        || reading.extension == u"md" || reading.extension == u"markdown" || reading.extension == u"txt";
    return reading;
}

// The declared type decides, except that a ".md" or ".markdown" address sent as "text/html" must
// also have a body that looks like HTML. A ".txt" address gets no such second look.
bool isHTML(const Reading& reading)
{
    if (reading.mediaType != u"text/html")
        return false;
    const bool markdownExtension = reading.extension == u"md" || reading.extension == u"markdown";
    return !markdownExtension || looksLikeHTML(reading.body());
}

// The fields every made page shares.
LoadedPage basePage(const Reading& reading, QString source)
{
    LoadedPage page;
    page.url = reading.finalURL;
    page.requestedURL = reading.answer.requestedURL;
    page.source = std::move(source);
    page.contentType = reading.mediaType;
    page.status = reading.status();
    page.byteCount = reading.body().size();
    return page;
}

// A page made from another format: only reading it is offered, and the
// answer's caching applies.
LoadedPage madePage(const Reading& reading, QString source)
{
    LoadedPage page = basePage(reading, std::move(source));
    page.allow = {QStringLiteral("GET")};
    page.cacheControl = reading.response().headerText("Cache-Control");
    page.responseHeaders = headerDictionary(reading.response());
    page.wasAuthenticated = reading.answer.tokenSent;
    return page;
}

// A missing header gives an empty set. Upper-casing merges spellings, so "get, GET" yields one
// entry.
QSet<QString> allowedMethods(const std::optional<QString>& header)
{
    QSet<QString> methods;
    for (const QString& method : headerListItems(header.value_or(QString())))
        methods.insert(method.toUpper());
    return methods;
}

// Resolves a possibly relative header value against the final address, so "/notes/a" lands on the
// page's own host. A missing or unparsable value, one left without a scheme, or one on another
// origin gives none.
std::optional<URL> sameOriginLocation(const std::optional<QString>& header, const URL& finalURL)
{
    if (!header)
        return std::nullopt;
    const std::optional<URL> reference = URL::parse(*header);
    if (!reference)
        return std::nullopt;
    URL location = reference->resolved(finalURL);
    if (!location.scheme || originKey(location) != originKey(finalURL))
        return std::nullopt;
    return location;
}

// Keeps what the server said of the page, including ETag, Allow and Content-Location, which the
// pages made from other formats do not carry. The real status stays as well, so a Markdown body
// sent with 404 is a page with status 404.
LoadedPage markdownPage(const Reading& reading)
{
    const HTTPResponse& response = reading.response();
    const std::optional<QString> contentType = response.headerText("Content-Type");
    LoadedPage page = basePage(reading, decodeDeclaredText(reading.body(), contentTypeCharset(contentType)));
    page.etag = response.headerText("ETag");
    page.allow = allowedMethods(response.headerText("Allow"));
    page.contentLanguage = response.headerText("Content-Language");
    page.contentLocation = sameOriginLocation(response.headerText("Content-Location"), reading.finalURL);
    const std::optional<QString> link = response.headerText("Link");
    page.languages = languageVariants(link, reading.finalURL);
    page.resourceMetadata = reading.resourceMetadata;
    page.cacheControl = response.headerText("Cache-Control");
    page.responseHeaders = headerDictionary(response);
    page.wasAuthenticated = reading.answer.tokenSent;
    // No page text is handed over, so only the Link header can name feeds here.
    page.feeds = alternateLinks(link, QStringView(), reading.finalURL);
    return page;
}

// Replaces the server's 401 body with a short notice. The byte count set by basePage is still that
// of the body received.
LoadedPage privatePageNotice(const Reading& reading)
{
    LoadedPage page = basePage(
        reading, QStringLiteral("# ") + PageLoader::tr("Private page") + QStringLiteral("\n\n") + PageLoader::tr("Sign in to read this page.")
                     + QStringLiteral("\n"));
    // basePage filled in the server's type, but the source is now the Markdown written above.
    page.contentType = QStringLiteral("text/markdown");
    page.status = 401;
    page.resourceMetadata = reading.resourceMetadata;
    page.responseHeaders = headerDictionary(reading.response());
    return page;
}

LoadedPage outlinePage(const Reading& reading)
{
    OPML::Document document = OPML::parse(reading.body());
    LoadedPage page = madePage(reading, opmlMarkdown(document.title, document.outlines));
    page.contentType = QStringLiteral("text/x-opml");
    // Moved out only after opmlMarkdown has read them for the source.
    page.outlines = std::move(document.outlines);
    return page;
}

// Without pageForPost the feed itself was asked for and is shown whole. With it, the feed stands
// in for that page: first its matching post, then the whole feed if it belongs to the page's site,
// otherwise LoadError.
LoadedPage feedPage(const Reading& reading)
{
    const Feed::Contents contents = Feed::parseFeed(reading.body());
    const std::optional<URL>& pageForPost = reading.answer.pageForPost;
    if (!pageForPost) {
        LoadedPage page = madePage(reading, Feed::feedMarkdown(contents));
        // Cleaned, as every offered feed's title is: the feed may hold line breaks or bidi controls there.
        const QString cleaned = cleanDecodedTitle(contents.title);
        const std::optional<QString> title = cleaned.isEmpty() ? std::nullopt : std::optional(cleaned);
        page.feeds = {PageFeed{reading.finalURL, title, std::nullopt}};
        return page;
    }
    if (std::optional<Feed::FoundPost> found = Feed::postForAddress(*pageForPost, reading.finalURL, contents)) {
        LoadedPage page = madePage(reading, Feed::postMarkdown(found->post));
        page.note = PageLoader::tr("This page has no Markdown version — showing its text from its site’s feed");
        // Must be read before the next line moves the address out of the found post.
        page.isPostAtFragment = found->address.fragment.has_value();
        page.url = std::move(found->address);
        return page;
    }
    // A feed of another site must not stand in for the page. The fallback step in
    // PageFallbacks.cpp catches this error and goes on to the web page card.
    if (!Feed::isFeedSite(*pageForPost, contents))
        throw LoadError::notMarkdown(reading.mediaType, reading.finalURL);
    LoadedPage page = madePage(reading, Feed::feedMarkdown(contents));
    page.note = PageLoader::tr("This page has no Markdown version — showing its site’s feed");
    // The page keeps the address it stands in for, not the feed's own.
    page.url = pageForPost->withoutFragment();
    return page;
}

// The body is not decoded: the source is a single Markdown image that points at the final address.
LoadedPage picturePage(const Reading& reading)
{
    LoadedPage page = basePage(reading, pictureSource(lastPathComponent(reading.finalURL), reading.finalURL));
    page.status = 200;
    page.allow = {QStringLiteral("GET")};
    return page;
}

// A body that cannot be decoded as text ends in LoadError instead of a code page.
LoadedPage codePage(const Reading& reading, const QString& language)
{
    const std::optional<QString> text
        = decodeText(reading.body(), contentTypeCharset(reading.response().headerText("Content-Type")));
    if (!text)
        throw LoadError::notMarkdown(reading.mediaType, reading.finalURL);
    LoadedPage page = madePage(reading, codeSource(language, *text));
    // classify calls this only for statuses up to 399, so a 206, for example, is reported as 200.
    page.status = 200;
    page.isCode = true;
    return page;
}

// Only the first htmlTextBytes bytes are decoded for searching, which bounds the work on huge
// pages. The full body goes along beside the text.
PageLoader::HTMLAnswer htmlAnswer(const Reading& reading)
{
    const QByteArray& body = reading.body();
    const qsizetype length = std::min(body.size(), PageLoader::htmlTextBytes);
    return {decodeUTF8(std::string_view(body.constData(), size_t(length))), body, reading.response()};
}

}  // namespace

// The checks run from specific to general and the first match wins. Error statuses throw unless
// the answer counts as Markdown or is a 401 turned into a notice, so a 404 sent as "text/markdown"
// is shown while a 404 sent as "image/png" throws.
PageLoader::Fetched PageLoader::classify(const Answer& answer)
{
    const Reading reading = read(answer);
    const bool isError = reading.status() >= 400;
    // Comes before the HTML check, which would turn an HTML sign-in page into a plain HTTP error.
    // A Markdown 401 goes on and carries its metadata address through markdownPage.
    if (reading.status() == 401 && !reading.isMarkdown)
        return privatePageNotice(reading);
    if (isHTML(reading)) {
        if (isError)
            throw LoadError::http(reading.status(), reading.finalURL);
        return htmlAnswer(reading);
    }
    if (!reading.isMarkdown && isError)
        throw LoadError::http(reading.status(), reading.finalURL);
    const Feed::Kind kind = feedOrOutline(reading.mediaType, reading.extension, reading.body());
    if (kind == Feed::Kind::feed)
        return feedPage(reading);
    // The request wanted a post from a feed, so no other format will do, not even Markdown.
    if (answer.pageForPost)
        throw LoadError::notMarkdown(reading.mediaType, reading.finalURL);
    if (kind == Feed::Kind::outline)
        return outlinePage(reading);
    if (reading.mediaType.startsWith(u"image/"))
        return picturePage(reading);
    // An error status that gets this far belongs to a Markdown answer, whose text is shown as a
    // page and not as code.
    if (reading.status() <= 399) {
        if (const std::optional<QString> language = codeLanguage(reading.mediaType, reading.finalURL))
            return codePage(reading, *language);
    }
    if (!reading.isMarkdown)
        throw LoadError::notMarkdown(reading.mediaType, reading.finalURL);
    return markdownPage(reading);
}

// Takes the first quoted resource_metadata value and resolves it against the page. An unquoted or
// empty value does not match and gives none.
std::optional<URL> resourceMetadataURL(const std::optional<QString>& header, const URL& page)
{
    if (!header)
        return std::nullopt;
    const QRegularExpression parameter(QStringLiteral("resource_metadata=\"([^\"]+)\""));
    const QRegularExpressionMatch match = parameter.match(*header);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<URL> reference = URL::parse(match.capturedView(1));
    if (!reference)
        return std::nullopt;
    URL address = reference->resolved(page);
    // Applies the same origin rule as sameOriginLocation, so a page cannot send sign-in to another
    // origin.
    if (!address.scheme || originKey(address) != originKey(page))
        return std::nullopt;
    return address;
}

}  // namespace verrin
