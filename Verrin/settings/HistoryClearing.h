#pragma once

// What the history pane's Clear History asks of the history store and the
// site icons. The application implements it over its stores.

#include <QCoro/QCoroTask>
#include <QString>

namespace verrin {

class HistoryClearing {
public:
    virtual ~HistoryClearing() = default;
    // Removes every visited page, its kept copy and the search index, in
    // turn with the store's other work; false when any step failed.
    virtual QCoro::Task<bool> clearHistory() = 0;
    // Forgets the site icons of every site but those of the favorites.
    virtual void forgetSiteIcons() = 0;
};

}  // namespace verrin
