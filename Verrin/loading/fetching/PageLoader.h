#pragma once

// Sends the browser's page requests: Markdown first in "Accept", the user's
// languages, the bearer token only where it may go, the cache policy for a
// reload or offline browsing, the session to use, and RedirectGuard watching
// the redirects.

#include "Verrin/loading/fetching/HTTPAnswer.h"
#include "Verrin/loading/fetching/PageRequest.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/loading/pages/LoadedPage.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>
#include <variant>

namespace verrin {

// Markdown first, then outlines, text and, last, HTML.
inline constexpr char pageAccept[]
    = "text/markdown, text/x-markdown;q=0.95, text/x-opml;q=0.9, text/plain;q=0.8, text/html;q=0.1";

class PageLoader {
    Q_DECLARE_TR_FUNCTIONS(PageLoader)

public:
    // Markdown, text, OPML, HTML and anything else shown as a page: far beyond
    // any page a person reads, and a bound on what a server can make us hold.
    static constexpr qint64 maxPageBody = 16 * 1024 * 1024;
    // Feeds: a feed this large is an archive, not something to show as a page.
    static constexpr qint64 maxFeedBody = 4 * 1024 * 1024;

    // What the classification of an answer reads: the answer and how it was asked for.
    struct Answer {
        HTTPAnswer http;
        URL requestedURL;
        bool tokenSent = false;
        std::optional<URL> pageForPost;
    };

    // An HTML answer, left to the fallbacks that look for a page's Markdown.
    struct HTMLAnswer {
        // The first `htmlTextBytes` of the body as UTF-8, invalid sequences
        // replaced, whatever charset the answer declares.
        QString text;
        QByteArray body;
        HTTPResponse response;
    };

    // The fallbacks search only this much of an HTML answer: a page's head,
    // where its links are declared, comes long before it.
    static constexpr qsizetype htmlTextBytes = 256 * 1024;

    // What one request gave: a finished page, or an HTML answer.
    using Fetched = std::variant<LoadedPage, HTMLAnswer>;

    // What `answer` is: a Markdown page (also for Markdown with an error
    // status), a notice for a private page, an outline, feed, picture or
    // source-code page, or an HTML answer. Throws LoadError::http for a
    // non-Markdown answer with a status of 400 or more and
    // LoadError::notMarkdown for anything the browser cannot show.
    static Fetched classify(const Answer& answer);

    // `session` serves requests without a token, `tokenSession` those with one.
    explicit PageLoader(
        PageSession& session = PageSession::pageSession(), PageSession& tokenSession = PageSession::tokenSession());

    // The session of requests without a token; other fetches for pages
    // (site icons) go through it as well.
    PageSession& session() const { return *m_session; }

    // Sends `request` and returns the answer as received, for the
    // classification to read. Throws LoadError::unsupportedScheme for an
    // address that is not "http" or "https" (written so), before anything is
    // sent; otherwise RequestError, unchanged from the session.
    QCoro::Task<Answer> requestPage(PageRequest request, std::stop_token stop = {}) const;

    // Sends `request` and classifies its answer; throws what both throw.
    QCoro::Task<Fetched> fetch(PageRequest request, std::stop_token stop = {}) const;

    // Loads the page at `url`: the one operation through which the browser
    // loads a web address. `token` is the user's access token for `url`'s
    // origin; it goes only to addresses of that origin. A code host's page of
    // a text file is first asked for at its raw-file address, and an HTML
    // answer is searched for a Markdown version, the site's "llms.txt" or its
    // feed before it becomes a web page card. Throws
    // LoadError::unsupportedScheme before anything is sent for an address
    // that is not "http" or "https", and otherwise what requestPage and
    // classify throw for `url` itself. A failure of any other request gives
    // way to the next step, except that a cancelled load, a raw-file request
    // that timed out or failed offline, and a site feed request that failed
    // offline end the load with their RequestError. The page's requestedURL
    // is `url`.
    QCoro::Task<LoadedPage> loadPage(URL url, std::optional<QString> token = {},
        PageRequest::Reload reload = PageRequest::Reload::no,
        PageRequest::Connectivity connectivity = PageRequest::Connectivity::online, std::stop_token stop = {}) const;

    // The largest body read for an answer of `mediaType` to a request that
    // does, or does not, fetch a page's site feed.
    static qint64 bodyLimit(const QByteArray& mediaType, bool fetchesSiteFeed);

    // Whether a bearer token may travel to `url`: over "https", or to a loopback host.
    static bool mayCarryToken(const URL& url);

private:
    PageSession* m_session;
    PageSession* m_tokenSession;
};

// The protected-resource metadata address that a 401 answer's
// "WWW-Authenticate" value names, resolved against `page`; none when it names
// none or one of another origin.
std::optional<URL> resourceMetadataURL(const std::optional<QString>& header, const URL& page);

}  // namespace verrin
