#pragma once

// A site's settings file, ".well-known/praline.json" below any of its
// folders: its search endpoint, the HTML site of which a folder is a
// Markdown mirror, and its live-update socket. Files are fetched through a
// SiteFetcher, every address in them is checked, and the answers are cached
// per folder for a while (10 minutes, 1 minute after a failure). Loads in
// flight are shared.
//
// A SiteSettings object belongs to the GUI thread and checks it.

#include "Verrin/loading/sitesettings/SiteFetcher.h"
#include "base/URL.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace verrin {

class SiteSettings : public QObject {
public:
    struct File {
        std::optional<URL> search;
        std::optional<URL> mirrorOf;
        std::optional<URL> updateSocket;
        friend bool operator==(const File&, const File&) = default;
    };

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds foundLifetime{600};
    static constexpr std::chrono::seconds failedLifetime{60};
    // A site that is slow to answer must not hold up searches and links.
    static constexpr std::chrono::milliseconds fetchDeadline{5000};
    static constexpr std::chrono::milliseconds mirrorCheckDeadline{3000};
    // The file names three addresses; anything longer is not a settings file.
    static constexpr qint64 maxFileSize = 65'536;
    // Past this many folders the entry that expires first is dropped.
    static constexpr qsizetype maxCachedFolders = 64;

    explicit SiteSettings(SiteFetcher& fetcher, Clock clock = std::chrono::steady_clock::now,
        std::chrono::milliseconds deadline = fetchDeadline);

    // The folder's file, from the cache while it is fresh, otherwise from the
    // load in flight or a new one.
    QFuture<std::optional<File>> cachedSettings(const URL& folder);
    QCoro::Task<std::optional<File>> loadSettings(URL folder);

    // The search endpoint named for the page at `page`, the deepest folder first.
    QCoro::Task<std::optional<URL>> siteSearchEndpoint(URL page);
    // The Markdown mirror of `link` that the first candidate declaring a
    // mirror names, when the page cache holds it or a HEAD finds it. A
    // folder may claim to mirror any site: the mirror is always a page inside
    // that folder, on its origin, and the candidates are the folders of the
    // page whose link is followed, so a claim only leads that site's own
    // links to its own pages.
    QCoro::Task<std::optional<URL>> markdownMirror(URL link, QList<URL> candidates);
    QCoro::Task<std::optional<URL>> updateSocketURL(QList<URL> candidates);

    qsizetype cachedFolderCount() const { return m_cache.size(); }

    // Pure helpers.
    static QList<URL> siteFolders(const URL& page);
    static std::optional<URL> searchURL(const URL& endpoint, QStringView terms);
    static QString siteLabel(const URL& address);
    static bool isPublicHost(QStringView host);
    static std::optional<URL> mirrorAddress(const URL& link, const URL& mirrorOf, const URL& folder);
    // The settings in a file's body, read at `fileAddress`; none without any.
    static std::optional<File> parseFile(const QByteArray& body, const URL& fileAddress);

private:
    enum class Answer { found, none, failed };
    struct Entry {
        std::chrono::steady_clock::time_point expiry;
        std::optional<File> file;
    };
    struct Fetched {
        Answer answer;
        std::optional<File> file;
    };

    QCoro::Task<Fetched> fetchSettingsFile(URL fileAddress);
    QCoro::Task<bool> mirrorExists(URL target);
    QCoro::Task<std::optional<URL>> firstField(QList<URL> folders, std::optional<URL> File::*field);
    void store(const QString& key, const Fetched& fetched);

    SiteFetcher& m_fetcher;
    Clock m_clock;
    std::chrono::milliseconds m_deadline;
    QHash<QString, Entry> m_cache;
    QHash<QString, QFuture<std::optional<File>>> m_inFlight;
};

}  // namespace verrin
