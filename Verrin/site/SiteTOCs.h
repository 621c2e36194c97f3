#pragma once

// The tables of contents of the sites the user visits. A site describes its
// pages in "/.well-known/toc.opml", which may include further OPML files of
// the same origin and date pages with calendar outlines; SiteTOCs reads
// them through a SiteFetcher (the page session, with SameSiteRedirects),
// keeps what it read, and answers where a page stands (its TOCPlace), which
// site roots cover it, and so which pages come before and after it.
//
// One read per site runs at a time and its callers share it; a read site is
// fresh for ten minutes, and after a failed or incomplete read the site is
// left alone for two. A read is never cancelled: it runs to its end and its
// result is kept, whoever still waits for it. Fetching runs on the GUI
// thread's event loop, parsing and sorting on worker threads.
//
// A SiteTOCs object belongs to the GUI thread and checks it.

#include "Verrin/loading/sitesettings/SiteFetcher.h"
#include "Verrin/site/TOCPlace.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace verrin {

class SiteTOCs : public QObject {
public:
    // An instant on a clock that keeps counting while the machine sleeps.
    using Instant = std::chrono::nanoseconds;
    using Clock = std::function<Instant()>;

    // The outcome of reading one site.
    struct Site {
        Instant read{};
        // False when an included file failed or the site passed one of its bounds.
        bool complete = true;
        // Page key to place; every place here has an index.
        QHash<QString, TOCPlace> places;
        // By decreasing length of scope; equal lengths in reading order.
        std::vector<TOCCollectionHandle> collections;
        // Roughly the memory the site's collections and places take.
        qint64 bytes = 0;

        // The place of the page known by `addresses` (its own address first):
        // an entry of any collection wins, else the most specific collection
        // whose scope covers the page, with the first entry of its folder.
        std::optional<TOCPlace> place(const QList<URL>& addresses) const;
    };

    // The outcome of fetching one file.
    struct Fetched {
        enum class Kind {
            data,
            // Nothing usable: the file counts as absent.
            missing,
            // Not readable this time.
            failed,
        };
        Kind kind = Kind::failed;
        QByteArray body;
    };

    // Where a site's table of contents starts, below its host's root.
    static constexpr char rootPath[] = "/.well-known/toc.opml";
    static constexpr std::chrono::seconds freshness{600};
    static constexpr std::chrono::seconds pauseAfterTrouble{120};
    // A table of contents is a few hundred kilobytes; a larger file is a
    // mistake or an attack on memory.
    static constexpr qint64 maxFileBytes = 8 * 1024 * 1024;
    // A server that trickles a file must not hold the site's read for ever.
    static constexpr std::chrono::seconds fileDeadline{30};
    // Includes accepted in one read of a site, repeated ones among them:
    // each is a request that the site makes us send.
    static constexpr int maxIncludes = 16;
    // The whole site, over all its files: a site that passes one of these is
    // kept as far as it was read and marked incomplete.
    // OPML text read for one site: 17 files of 8 MiB would be 136 MiB.
    static constexpr qint64 maxSiteBytes = 32 * 1024 * 1024;
    // Entries of one site: each costs memory in every place lookup's tables.
    static constexpr qsizetype maxSiteEntries = 200'000;
    // The two bounds of the whole site as one read takes them; a read with
    // smaller ones shows the same edges with less text.
    struct SiteBounds {
        qint64 bytes = maxSiteBytes;
        qsizetype entries = maxSiteEntries;
    };
    // Outline levels, counted through includes (an included file's outlines
    // sit one level below the include): deeper nesting serves no reader.
    static constexpr int maxLevels = 64;
    // Sites kept in memory; the least recently used goes first.
    static constexpr qsizetype maxSites = 64;
    // The memory all kept sites may take, the least recently used going
    // first: 64 sites of 32 MiB each would otherwise hold 2 GiB. The site
    // read last stays even when it alone is larger, so that its pages are
    // not read again at every visit.
    static constexpr qint64 maxKeptBytes = 64 * 1024 * 1024;

    explicit SiteTOCs(SiteFetcher& fetcher, Clock clock = continuousClock());

    static Clock continuousClock();

    // The place of the page known by `addresses` (its loaded address, its
    // content location, its requested address), reading the site as needed.
    // Never throws; none for a page that is not "http" or "https".
    QCoro::Task<std::optional<TOCPlace>> readTOCs(QList<URL> addresses);
    // The same from what has been read, without fetching and however old.
    std::optional<TOCPlace> cachedTOCPlace(const QList<URL>& addresses);
    // The site roots of an "https" page whose site has been read, most
    // specific first: the scopes of the collections that cover it, then its
    // host's root. Empty otherwise.
    QList<URL> tocLookup(const URL& address);

    // The origin key of the first address when it is "http" or "https".
    static std::optional<QString> siteKey(const QList<URL>& addresses);

    // Reads all files of the site whose root file is at `root` within
    // `bounds`; none when the root file failed.
    static QCoro::Task<std::optional<Site>> readSite(SiteFetcher& fetcher, URL root, Clock clock, SiteBounds bounds);
    static QCoro::Task<Fetched> fetchFile(SiteFetcher& fetcher, URL address);

    qsizetype siteCount() const { return m_sites.size(); }
    // The memory the kept sites take, by their own estimate.
    qint64 keptBytes() const { return m_keptBytes; }
    bool isReading(const QString& key) const { return m_reading.contains(key); }

private:
    struct Kept {
        Site site;
        Instant lastUse{};
    };

    // The site under `key`, marked as used now; none when there is none.
    const Site* use(const QString& key);
    void store(const QString& key, std::optional<Site> site);
    // Drops the least recently used sites but `kept` while more sites or
    // more bytes are kept than the bounds allow.
    void dropPastBounds(const QString& kept);
    static QCoro::Task<> runRead(QPointer<SiteTOCs> self, SiteFetcher& fetcher, Clock clock, QString key, URL root,
        std::shared_ptr<QPromise<void>> done);

    SiteFetcher& m_fetcher;
    Clock m_clock;
    QHash<QString, Kept> m_sites;
    qint64 m_keptBytes = 0;
    QHash<QString, QFuture<void>> m_reading;
    QHash<QString, Instant> m_unreached;
};

}  // namespace verrin
