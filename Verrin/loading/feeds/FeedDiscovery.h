#pragma once

// Finding the feeds of a page: those it declares in its "Link" header and in
// the link elements of its HTML, ranked by format, and, when it declares none,
// likely addresses guessed from its generator, its canonical address and the
// platform it is hosted on. Pure functions that never fail.

#include "Verrin/loading/feeds/PageFeed.h"
#include "base/URL.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace verrin {

// A page lists at most this many declared feeds: more are noise, not choices.
constexpr qsizetype maxDeclaredFeeds = 10;

// 0 for JSON Feed, 1 for Atom, 2 for RSS, 3 for RDF, 4 for anything else.
int feedRank(const std::optional<QString>& mediaType);

// The declared feeds, header entries before link elements, then by rank and
// in the order found; each an absolute "http" or "https" address, listed once.
QList<PageFeed> alternateLinks(const std::optional<QString>& linkHeader, QStringView html, const URL& base);

// Likely feed addresses, most likely first. None and an empty list both mean
// no guess (the empty list says that the platform has no feeds at all).
std::optional<QList<URL>> guessFeeds(QStringView html, const URL& page);

// The declared feeds, or else one guessed feed holding every candidate, or
// an empty list.
QList<PageFeed> pageFeeds(const std::optional<QString>& linkHeader, QStringView html, const URL& page);

// The feed of a known platform's profile or blog page; empty for other pages.
QList<URL> knownFeedURL(const URL& page);

// The hosts of the platforms that the guesses know.
namespace FeedHosts {
inline constexpr QStringView quilletHost = u"quillet.blog";
inline constexpr QStringView shortPostHosts[] = {u"threads.net", u"threads.com"};
inline constexpr QStringView microblogAppHost = u"bsky.app";
inline constexpr QStringView longformHost = u"medium.com";
inline constexpr QStringView newsletterDomain = u"substack.com";
inline constexpr QStringView minimalBlogDomain = u"bearblog.dev";
inline constexpr QStringView plainBlogDomain = u"tumblr.com";
inline constexpr QStringView slugBlogHost = u"paragraph.com";
inline constexpr QStringView slugBlogAltDomain = u"paragraph.xyz";
inline constexpr QStringView slugBlogApiHost = u"api.paragraph.com";
}  // namespace FeedHosts

}  // namespace verrin
