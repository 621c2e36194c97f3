#include "Verrin/browser/BrowserServices.h"

#include "Verrin/browser/StoredHistory.h"
#include "Verrin/history/HistoryStore.h"
#include "Verrin/loading/LoadError.h"
#include "Verrin/loading/PageLoader.h"
#include "Verrin/loading/PageSession.h"
#include "Verrin/loading/SessionSiteFetcher.h"
#include "Verrin/loading/SiteSettings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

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

namespace {

// A local page larger than this is not a page anyone reads; the same bound
// as for pages from the web.
constexpr qint64 maxLocalPageBytes = PageLoader::maxPageBody;

bool isShownLocalFile(const QString& path)
{
    static const QStringList extensions{u"md"_qs, u"markdown"_qs, u"mdown"_qs, u"mkd"_qs, u"txt"_qs};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

LoadedPage localPage(const URL& address, int status, QString source)
{
    LoadedPage page;
    page.url = address;
    page.requestedURL = address;
    page.contentType = u"text/markdown"_qs;
    page.status = status;
    page.allow = {u"GET"_qs};
    page.byteCount = source.toUtf8().size();
    page.source = std::move(source);
    return page;
}

}  // namespace

LoadedPage EditingService::loadLocalPage(const URL& address)
{
    // FIXME: folders, file versions and cloud-drive placeholders come with
    // the local files of the editing service.
    const QString path = QUrl::fromPercentEncoding(address.path.toUtf8());
    const QFileInfo info(path);
    if (!info.exists())
        return localPage(address, 404, {});
    if (!info.isFile() || !isShownLocalFile(path) || info.size() > maxLocalPageBytes)
        throw LoadError::notMarkdown(u"application/octet-stream"_qs, address);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return localPage(address, 403, {});
    const QByteArray bytes = file.read(maxLocalPageBytes);
    LoadedPage page = localPage(address, 200, QString::fromUtf8(bytes));
    page.byteCount = bytes.size();
    page.etag = QString::fromLatin1(
        '"' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32) + '"');
    return page;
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
