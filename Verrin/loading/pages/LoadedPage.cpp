/*
 * Merges feed lists into a copy of a page and decides from its scheme, status and cache directives
 * whether its text may be indexed.
 */
#include "Verrin/loading/pages/LoadedPage.h"

#include "Verrin/loading/pages/ContentTypes.h"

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

bool LoadedPage::mayIndex() const
{
    if (url.scheme.value_or(QString()).toLower() == u"file")
        return false;
    QSet<QString> directives;
    for (const QString& directive : headerListItems(cacheControl.value_or(QString())))
        directives.insert(directive.toLower());
    // Directives were lowered above, so "No-Store" counts too. Without the header the set is
    // empty, and only the status and sign-in decide.
    if (status != 200 || directives.contains(QStringLiteral("private")) || directives.contains(QStringLiteral("no-store")))
        return false;
    return !wasAuthenticated || directives.contains(QStringLiteral("public"));
}

}  // namespace verrin
