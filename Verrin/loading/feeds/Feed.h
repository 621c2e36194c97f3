#pragma once

// RSS 2.0, RSS 1.0 and Atom feeds read into plain values: the feed's title,
// subtitle and site, and its posts with their raw text as written. Reading
// never fails: whatever was collected before malformed XML, or before one of
// the bounds below, is the result.

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace verrin::Feed {

// One RSS item or Atom entry.
struct Post {
    QString title;                    // as read; empty when absent
    std::optional<QString> link;      // the post's address as written (resolved only against an xml:base)
    std::optional<QString> permalink; // from an Atom link with rel "related"
    QString date;                     // the raw date text; empty when absent
    std::optional<QString> markdown;  // the post's own Markdown source ("source:markdown")
    QString html;                     // the post's HTML; empty when absent

    friend bool operator==(const Post&, const Post&) = default;
};

struct Contents {
    QString title;                // empty when absent
    QString subtitle;             // the channel description or Atom subtitle, HTML
    std::optional<QString> site;  // the feed's site address as written
    std::vector<Post> posts;      // in document order

    friend bool operator==(const Contents&, const Contents&) = default;
};

enum class Kind { feed, outline, neither };

// Only this many leading bytes are looked at to tell a feed or an outline
// from other XML.
constexpr qsizetype sniffedBytes = 2048;

// A feed (root "rss", "feed" or "rdf:RDF" in any case), an outline (root
// "opml") or neither, after any declaration, comments and blank lines.
Kind sniffFeed(QByteArrayView bytes);

// Larger feeds are read up to this many bytes: no feed page needs more, and
// the cut ends the read like malformed XML.
constexpr qsizetype maxFeedBytes = 16 * 1024 * 1024;
// Posts after this many are not read: a page of a thousand posts is already
// longer than anyone scrolls.
constexpr qsizetype maxPosts = 1000;
// Deeper element nesting ends the read: no feed needs it, and XHTML content
// would otherwise grow its markup without end.
constexpr int maxElementDepth = 256;
// Character data past this many UTF-16 units, after entity expansion, ends the
// read: internal entities could otherwise multiply the input.
constexpr qsizetype maxTextLength = 32 * 1024 * 1024;

Contents parseFeed(QByteArrayView bytes);

}  // namespace verrin::Feed
