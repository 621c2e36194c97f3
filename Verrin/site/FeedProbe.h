#pragma once

// Confirming a feed that a page only guessed: likely addresses on the page's
// own origin are asked one after another, each within a time limit and a
// bound on its body, until one answers with a feed. Probes go through the
// page session without cookies and follow redirects only within the origin;
// every failure of a probe is simply no feed.

#include "Verrin/loading/feeds/PageFeed.h"
#include "base/URL.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <stop_token>

namespace verrin {

class PageSession;

// Feed formats first, HTML late, anything last.
inline constexpr char feedAccept[] = "application/feed+json, application/atom+xml, application/rss+xml, "
                                     "application/rdf+xml;q=0.9, application/json;q=0.9, application/xml;q=0.8, "
                                     "text/xml;q=0.8, text/html;q=0.5, */*;q=0.1";

// The most a probe reads: the bound on feeds, so that a probe costs no more
// than loading the feed would.
constexpr qint64 probeBodyLimit = 4 * 1024 * 1024;
// The part of an HTML answer kept, for the feeds it declares in its head.
constexpr qsizetype probeHTMLLimit = 262'144;
// How long one probe may take: guesses, the site root and the feeds it
// declares get the longer limit, the addresses made from paths the shorter.
constexpr std::chrono::seconds probeLimit{10};
constexpr std::chrono::seconds shortProbeLimit{6};

// What one probe found.
struct Probed {
    enum class Kind { feed, page, nothing };
    Kind kind = Kind::nothing;
    // The final address of the answer, after redirects (feed and page).
    URL address;
    // For a page: its "Link" header and the start of its HTML.
    std::optional<QString> linkHeader;
    QString html;
};

// Asks `address` for a feed, within `limit`. Never throws.
QCoro::Task<Probed> probeFeed(URL address, PageSession& session, std::chrono::milliseconds limit, std::stop_token stop);

// Whether the body is a JSON Feed: an object whose "version" names the
// JSON Feed specification's version address.
bool isJSONFeed(QByteArrayView body);

// The first feed that the guess's candidates, the usual feed paths under the
// page's path and at its site root, and the feeds the site root declares
// answer with; none when no probe finds one. Each address is asked at most
// once, the page itself never, and only on the page's origin.
QCoro::Task<std::optional<PageFeed>> resolveFeed(PageFeed::Guess guess, PageSession& session, std::stop_token stop);

}  // namespace verrin
