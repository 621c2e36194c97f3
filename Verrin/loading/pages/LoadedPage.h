#pragma once

// What loading one address yields: the page the browser shows, keeps,
// records in its history and hands to the source window and the editor.
// A plain value; the builders fill every field and the load flow adjusts a few.

#include "Verrin/loading/feeds/PageFeed.h"
#include "Verrin/loading/outlines/OPML.h"
#include "Verrin/loading/pages/IconLinks.h"
#include "Verrin/loading/pages/LanguageVariant.h"
#include "base/URL.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace verrin {

struct LoadedPage {
    // What is shown: the answer's final address after redirects (the
    // requested one when the answer names none), or the post's address for
    // a post taken from a site feed.
    URL url;
    // What the caller of the load asked for.
    URL requestedURL;
    // The Markdown to show (made from other formats where needed).
    QString source;
    // Lower case, without parameters; "application/octet-stream" when none.
    QString contentType;
    int status = 200;
    // Pages with a status above this are shown, but neither kept nor recorded.
    static constexpr int lastGoodStatus = 399;
    // The one error status that still counts as a loaded page: a page that
    // does not exist yet, which the user may create.
    static constexpr int notFoundStatus = 404;
    // The "ETag" of a Markdown answer, as received.
    std::optional<QString> etag;
    // The methods the server allows (upper case).
    QSet<QString> allow;
    // Bytes of the whole answer body, not of `source`.
    qint64 byteCount = 0;
    // A one-line note shown above a page that is not the address's own Markdown.
    std::optional<QString> note;
    // The page is a source file shown as one fenced code block.
    bool isCode = false;
    std::optional<QString> contentLanguage;
    // Same origin as `url`, or absent.
    std::optional<URL> contentLocation;
    QList<LanguageVariant> languages;
    // For a 401 answer: the protected-resource metadata address that starts sign-in.
    std::optional<URL> resourceMetadata;
    std::optional<QString> cacheControl;
    QMap<QString, QString> responseHeaders;
    // The request that produced the page carried the user's bearer token.
    bool wasAuthenticated = false;
    // The top-level outlines of an OPML answer; absent for every other page.
    std::optional<std::vector<OPML::Outline>> outlines;
    // Whether the page is one post of a feed whose address has a fragment.
    bool isPostAtFragment = false;
    IconLinks icon;
    // The HTML page this page stands for (its card, its site's "llms.txt").
    std::optional<URL> htmlPage;
    QList<PageFeed> feeds;
    // The HTML page's title when this page is its card.
    std::optional<QString> webPageTitle;

    // A copy whose feeds are `given`, in order, followed by those of this
    // page's own feeds whose address is none of the given ones (exact
    // address equality; duplicates within either list stay).
    LoadedPage addingFeeds(const QList<PageFeed>& given) const;

    // Whether the page's text may be kept in the searchable history: a 200
    // answer from the web that is neither "private" nor "no-store", and, when
    // the user's token fetched it, explicitly "public".
    bool mayIndex() const;
};

}  // namespace verrin
