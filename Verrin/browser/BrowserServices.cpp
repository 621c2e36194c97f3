/*
 * Supplies the behaviour a window's model falls back on and puts together the set of services it
 * runs with. Many of the virtual methods here do nothing or answer with nothing, so a model
 * without history, site files or an audio player still runs. completed() fills unset pointers with
 * objects that live as long as the program and are shared between calls. standard() builds the
 * stored history, site files and live updates once, then passes them through completed() for the
 * rest.
 */
#include "Verrin/browser/BrowserServices.h"

#include "Verrin/browser/StoredHistory.h"
#include "Verrin/editing/LocalPages.h"
#include "Verrin/history/HistoryStore.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/loading/sitesettings/SessionSiteFetcher.h"
#include "Verrin/loading/sitesettings/SiteSettings.h"
#include "Verrin/browser/SiteFiles.h"
#include "Verrin/site/SiteTOCs.h"
#include "Verrin/site/WebSocketChannel.h"

#include <QCoreApplication>

namespace verrin {

void HistoryService::noteVisit(const LoadedPage&, const QString&, const MarkdownDocument&, Visit) {}
// Icons are collected by the program's own service (SiteIconHistory in the
// application); without it, none are.
void HistoryService::collectIcons(const LoadedPage&, const IconLinks&, bool) {}

void SiteService::prefetchSettings(const QList<URL>&) {}

std::optional<TOCPlace> SiteService::cachedTOCPlace(const QList<URL>&)
{
    return std::nullopt;
}

QCoro::Task<std::optional<TOCPlace>> SiteService::readTOCs(QList<URL>)
{
    co_return std::nullopt;
}

QList<URL> SiteService::tocLookup(const URL&)
{
    return {};
}

// Given no value, openMirrorOrLink opens the address itself.
QCoro::Task<std::optional<URL>> SiteService::markdownMirror(URL, QList<URL>)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<URL>> SiteService::updateSocketURL(QList<URL>)
{
    co_return std::nullopt;
}

void AudioService::play(const BrowserModel&, const URL&) {}

DraftStore* EditingService::drafts()
{
    return nullptr;
}

void EditingService::removeDraft(const URL& address)
{
    // Asks through the virtual drafts(), so a service that overrides just that method gets the
    // removal too.
    if (DraftStore* store = drafts())
        store->removeDraft(address);
}

QCoro::Task<std::optional<QString>> EditingService::writePage(QString, URL, PageWriter::Condition, URL)
{
    // The co_return below is not reached, but it makes this a coroutine, so the error arrives
    // where the task is awaited and not at the call.
    throw std::runtime_error(QObject::tr("Publishing is not available yet.").toStdString());
    co_return std::nullopt;
}

QList<FileVersion> EditingService::fileVersions(const URL&)
{
    return {};
}

UndoneStore* EditingService::undone()
{
    return nullptr;
}

LanguageModel& EditingService::languageModel()
{
    return unavailableLanguageModel();
}

Theme ThemeService::themeForPage(const QString& id, const std::optional<URL>&) const
{
    const std::optional<Theme::ID> builtIn = Theme::idNamed(id);
    return builtIn ? Theme::builtIn().at(*builtIn) : Theme::standard();
}

LoadedPage EditingService::loadLocalPage(const URL& address)
{
    // Qualified to reach the free function; the bare name would find this method and call itself.
    return verrin::loadLocalPage(address);
}

// Time and waiting come from one clock, so a test clock moves them together. It is captured by
// reference and must outlive the environment.
SiteUpdates::Environment updateEnvironment(Clock& clock, SiteUpdates::Connect connect)
{
    SiteUpdates::Environment environment;
    environment.connect = std::move(connect);
    environment.now = [&clock] { return clock.now(); };
    environment.sleep = [&clock](SiteUpdates::Duration duration) { return clock.sleep(duration); };
    return environment;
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
    static ThemeService themes;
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
    // Must follow the site default above, because it asks whichever site service was chosen.
    if (!services.completion.siteSettings)
        services.completion.siteSettings = services.site->siteSettings();
    if (!services.audio)
        services.audio = &audio;
    if (!services.themes)
        services.themes = &themes;
    if (!services.settings)
        services.settings = &Settings::standard();
    if (services.webHomeURL == URL{})
        services.webHomeURL = defaultWebHomeURL();
    return services;
}

BrowserServices BrowserServices::standard()
{
    // Declared in order of need: the settings and the contents are built on the fetcher, and the
    // site files on both. Statics are destroyed in reverse order, so none of these outlives what
    // it was built on.
    static StoredHistory history(HistoryStore::shared(), Settings::standard());
    static SessionSiteFetcher fetcher(PageSession::pageSession());
    static SiteSettings siteSettings(fetcher);
    static SiteTOCs tocs(fetcher);
    static SiteFiles site(tocs, siteSettings);
    // Kept until the program ends; its connections close as it quits.
    static SiteUpdates* const updates = [] {
        auto* service = new SiteUpdates(updateEnvironment(Clock::steady(), [](const URL& socket) -> std::unique_ptr<UpdateChannel> {
            return std::make_unique<WebSocketChannel>(socket);
        }));
        // Needs the application object to exist before the first call.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, service, &SiteUpdates::closeAll);
        return service;
    }();
    BrowserServices services;
    services.updates = updates;
    services.history = &history;
    services.completion.history = &HistoryStore::shared();
    services.site = &site;
    return completed(services);
}

}  // namespace verrin
