#pragma once

// Which post of a feed a page address names, and whether a page address
// stands for the whole feed.

#include "Verrin/loading/feeds/Feed.h"
#include "base/URL.h"

#include <QString>

#include <optional>

namespace verrin::Feed {

enum class Fragments { ignore, compare };

// The comparison key of an address: its host in lower case without one
// leading "www.", its path without one trailing "/", "?" and its query, and
// with Fragments::compare "#" and its fragment. Equal keys name the same page.
QString addressKey(const URL& address, Fragments fragments);

// The first post whose permalink (or link, when it has none) names the page,
// else the first whose link does. Post addresses are resolved against `base`,
// the address the feed was read from; those without a host never match.
const Post* findPost(const Contents& contents, const URL& page, const URL& base, Fragments fragments);

struct FoundPost {
    Post post;
    URL address;  // the address to show the post under
};

// The post the page address names. A fragment in the page address counts only
// when the feed tells its posts apart by fragments: then a fragment that no
// post has finds nothing; otherwise the post is shown without the fragment.
std::optional<FoundPost> postForAddress(const URL& page, const URL& base, const Contents& contents);

// Whether the page is a site's home page or the feed's own site address, so
// that the whole feed may stand in for it.
bool isFeedSite(const URL& page, const Contents& contents);

}  // namespace verrin::Feed
