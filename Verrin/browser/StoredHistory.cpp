/*
 * Turns a page that was shown into a history record and hands it to the store, or drops it. The
 * archive setting is read anew at each visit, so a change counts from the next page on.
 */
#include "Verrin/browser/StoredHistory.h"

#include "Verrin/browser/PageFetch.h"
#include "Verrin/history/PrivateAddress.h"
#include "markdown/MarkdownDocument.h"

namespace verrin {
namespace {

// The record of a visit to `page`, or none when it is not recorded.
std::optional<HistoryStore::Visit> visitRecord(const LoadedPage& page, const QString& title,
    const MarkdownDocument& document, HistoryService::Visit visit, bool archive)
{
    // The window shows the start page exactly when it asked for it.
    const bool startPage = page.requestedURL == aboutHomeURL();
    // The start page is told by the address asked for, because one loaded from the web may carry a
    // web address that the "about" test would let through.
    if (page.status > LoadedPage::lastGoodStatus || startPage || page.url.hasScheme(u"about") || isPrivateAddress(page.url))
        return std::nullopt;
    HistoryStore::Visit record{page.url, title};
    if (archive && page.mayIndex()) {
        record.source = page.source;
        record.text = blocksPlainText(document.blocks);
    }
    // Any kind of visit other than `counted` is stored as a refresh.
    record.count = visit == HistoryService::Visit::counted ? HistoryStore::Visit::Count::visit
                                                           : HistoryStore::Visit::Count::refresh;
    return record;
}

}  // namespace

StoredHistory::StoredHistory(HistoryStore& store, const Settings& settings)
    : m_store(store)
    , m_settings(settings)
{
}

void StoredHistory::noteVisit(const LoadedPage& page, const QString& title, const MarkdownDocument& document,
    Visit visit)
{
    const QJsonValue archive = m_settings.value(u"history.archive"_qs);
    // Only an explicit false turns archiving off; a missing value or one of another type, such as
    // the text "false", counts as on.
    std::optional<HistoryStore::Visit> record
        = visitRecord(page, title, document, visit, !archive.isBool() || archive.toBool());
    if (record)
        m_store.recordVisit(std::move(*record));
}

}  // namespace verrin
