/*
 * Splits the clearing into two separate calls: clearHistory() hands back the history store's own
 * task, and forgetSiteIcons() gives the icon service the favorites' addresses as those to keep;
 * neither calls the other.
 */
#include "Verrin/app/application/StoreHistoryClearing.h"

#include "Verrin/history/BookmarkStore.h"
#include "Verrin/history/BookmarkTree.h"
#include "Verrin/history/Favicons.h"
#include "Verrin/history/HistoryStore.h"

namespace verrin {

StoreHistoryClearing::StoreHistoryClearing(HistoryStore& history, Favicons* icons, const BookmarkStore* bookmarks)
    : m_history(history)
    , m_icons(icons)
    , m_bookmarks(bookmarks)
{
}

QCoro::Task<bool> StoreHistoryClearing::clearHistory()
{
    return m_history.clearHistory();
}

void StoreHistoryClearing::forgetSiteIcons()
{
    if (m_icons)
        m_icons->forgetIcons(m_bookmarks ? bookmarkURLs(m_bookmarks->favorites()) : QList<URL>{});
}

}  // namespace verrin
