#pragma once

// The program's history service: each page the browser model shows is
// written to a history store, unless it must not be. Not recorded: error
// pages (status 400 and above), the start page and other "about:" pages,
// and private addresses. A page's Markdown and plain text are kept only
// when the page may be indexed and the setting "history.archive" is on
// (true while unset); otherwise its address and title alone.
//
// Writes are not awaited: the model goes on, and a failed write is lost.

#include "Verrin/browser/BrowserServices.h"
#include "Verrin/history/HistoryStore.h"

namespace verrin {

class StoredHistory : public HistoryService {
public:
    StoredHistory(HistoryStore& store, const Settings& settings);

    void noteVisit(const LoadedPage& page, const QString& title, const MarkdownDocument& document,
        Visit visit) override;

private:
    HistoryStore& m_store;
    const Settings& m_settings;
};

}  // namespace verrin
