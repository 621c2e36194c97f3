#pragma once

// What the address completer asks of the history: the visited pages that
// match typed text. The history store answers it; tests stand in for it.

#include "Verrin/history/HistoryMatch.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <stop_token>

namespace verrin {

class HistorySearch {
public:
    virtual ~HistorySearch() = default;
    // At most `limit` pages whose title, address or text hold a word
    // beginning with each word of `text`, best first. Never throws; text
    // without words, a failure or a stop requested meanwhile give none.
    virtual QCoro::Task<QList<HistoryMatch>> searchHistory(QString text, int limit, std::stop_token stop) = 0;
};

}  // namespace verrin
