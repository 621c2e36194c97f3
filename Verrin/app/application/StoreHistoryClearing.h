#pragma once

// Clear History over the program's stores: the history store clears its
// pages, copies and index; then the site icons are forgotten, all but those
// of the favorites, which the favorites bar keeps showing.

#include "Verrin/settings/HistoryClearing.h"

namespace verrin {

class BookmarkStore;
class Favicons;
class HistoryStore;

class StoreHistoryClearing final : public HistoryClearing {
public:
    // Without `icons` no icons are forgotten; without `bookmarks` none are kept.
    StoreHistoryClearing(HistoryStore& history, Favicons* icons, const BookmarkStore* bookmarks);

    QCoro::Task<bool> clearHistory() override;
    void forgetSiteIcons() override;

private:
    HistoryStore& m_history;
    Favicons* m_icons;
    const BookmarkStore* m_bookmarks;
};

}  // namespace verrin
