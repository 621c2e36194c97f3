/*
 * Puts one object in front of two services: visits go on to the wrapped history service and icon
 * links to the site icon service, which gets only the address of the page.
 */
#include "Verrin/app/application/SiteIconHistory.h"

#include "Verrin/app/audio/PageAudioService.h"
#include "Verrin/history/BookmarkStore.h"
#include "Verrin/history/Favicons.h"

namespace verrin {

SiteIconHistory::SiteIconHistory(HistoryService& visits, Favicons& icons)
    : m_visits(visits)
    , m_icons(icons)
{
}

void SiteIconHistory::noteVisit(const LoadedPage& page, const QString& title, const MarkdownDocument& document, Visit visit)
{
    m_visits.noteVisit(page, title, document, visit);
}

void SiteIconHistory::collectIcons(const LoadedPage& page, const IconLinks& links, bool isWebPage)
{
    m_icons.collectIcons(page.url, links, isWebPage);
}

BrowserServices programServices()
{
    BrowserServices services = BrowserServices::standard();
    // Static, as the returned services point to it; it is built on the first call and keeps the
    // history service of that call.
    static SiteIconHistory history(*services.history, Favicons::shared());
    services.history = &history;
    services.bookmarks = &BookmarkStore::shared();
    services.completion.bookmarks = &BookmarkStore::shared();
    services.icons = &Favicons::shared();
    services.audio = &PageAudioService::shared();
    return services;
}

}  // namespace verrin
