#include "Verrin/browser/BrowserServices.h"

#include "Verrin/browser/StoredHistory.h"
#include "Verrin/editing/LocalPages.h"
#include "Verrin/history/HistoryStore.h"
#include "Verrin/loading/PageLoader.h"
#include "Verrin/loading/PageSession.h"
#include "Verrin/loading/SessionSiteFetcher.h"
#include "Verrin/loading/SiteSettings.h"

namespace verrin {

void HistoryService::noteVisit(const LoadedPage&, const QString&, const MarkdownDocument&, Visit) {}
// Icons are collected by the program's own service (SiteIconHistory in the
// application); without it, none are.
void HistoryService::collectIcons(const LoadedPage&, const IconLinks&, bool) {}

// FIXME: the site settings file and tables of contents are read once the
// site-contents service exists.
void SiteService::readSiteSettings(const URL&) {}
std::optional<TOCPlace> SiteService::cachedTOCPlace(const QList<URL>&) const
{
    return std::nullopt;
}

// FIXME: audio links play once the shared audio player exists.
void AudioService::play(const URL&, const std::optional<URL>&) {}

// FIXME: drafts are kept once the draft store exists.
void EditingService::removeDraft(const URL&) {}

QCoro::Task<std::optional<QString>> EditingService::publish(EditorSession&)
{
    // FIXME: pages are written with the editing service's page writer.
    co_return QObject::tr("Publishing is not available yet.");
}

LoadedPage EditingService::loadLocalPage(const URL& address)
{
    return verrin::loadLocalPage(address);
}

URL defaultWebHomeURL()
{
    return *URL::parse(u"https://verrin.app/homepage.md");
}

BrowserServices BrowserServices::completed(BrowserServices services)
{
    static EditingService editing;
    static HistoryService history;
    static SiteService site;
    static AudioService audio;
    if (!services.loader) {
        static const PageLoader loader;
        services.loader = &loader;
    }
    if (!services.editing)
        services.editing = &editing;
    if (!services.launch)
        services.launch = &LaunchMarks::off();
    if (!services.history)
        services.history = &history;
    if (!services.site)
        services.site = &site;
    if (!services.audio)
        services.audio = &audio;
    if (!services.settings)
        services.settings = &Settings::standard();
    if (services.webHomeURL == URL{})
        services.webHomeURL = defaultWebHomeURL();
    return services;
}

BrowserServices BrowserServices::standard()
{
    static StoredHistory history(HistoryStore::shared(), Settings::standard());
    static SessionSiteFetcher siteFiles(PageSession::pageSession());
    static SiteSettings siteSettings(siteFiles);
    BrowserServices services;
    services.history = &history;
    services.completion.history = &HistoryStore::shared();
    services.completion.siteSettings = &siteSettings;
    return completed(services);
}

}  // namespace verrin
