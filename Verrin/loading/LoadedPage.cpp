/*
 * Merges feeds into a copy of the page: the given ones come first, then the page's own whose URL
 * isn't among them.
 */
#include "Verrin/loading/LoadedPage.h"

#include <algorithm>

namespace verrin {

LoadedPage LoadedPage::addingFeeds(const QList<PageFeed>& given) const
{
    LoadedPage page = *this;
    page.feeds = given;
    for (const PageFeed& own : feeds) {
        const bool isGiven
            = std::any_of(given.begin(), given.end(), [&](const PageFeed& feed) { return feed.url == own.url; });
        if (!isGiven)
            page.feeds.append(own);
    }
    return page;
}

}  // namespace verrin
