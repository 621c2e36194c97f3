#pragma once

// The page cache: Qt's disk cache with a small layer in memory in front of
// it, so that revisits and steps back and forward skip the disk as well as
// the network. The network access manager that owns it decides, under the
// protocol's caching rules, what it stores and when an entry may be used.

#include <QAbstractNetworkCache>
#include <QByteArray>
#include <QHash>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QUrl>

#include <list>
#include <memory>
#include <vector>

class QBuffer;

namespace verrin {

class PageCache : public QAbstractNetworkCache {
public:
    // What stays on disk between runs.
    static constexpr qint64 diskCapacity = 256 * 1024 * 1024;
    // What is kept in memory besides.
    static constexpr qint64 memoryCapacity = 32 * 1024 * 1024;
    // A larger body lives on disk only, so that one answer cannot empty the memory layer.
    static constexpr qint64 maxMemoryEntry = memoryCapacity / 8;

    explicit PageCache(const QString& folder);
    ~PageCache() override;

    QNetworkCacheMetaData metaData(const QUrl& url) override;
    void updateMetaData(const QNetworkCacheMetaData& metaData) override;
    QIODevice* data(const QUrl& url) override;
    bool remove(const QUrl& url) override;
    qint64 cacheSize() const override;
    QIODevice* prepare(const QNetworkCacheMetaData& metaData) override;
    void insert(QIODevice* device) override;
    void clear() override;

    // Bytes of bodies held in memory.
    qint64 memorySize() const { return m_memorySize; }

    // The stored answer for `url`, also while it is hidden.
    QNetworkCacheMetaData storedMetaData(const QUrl& url);
    QIODevice* storedData(const QUrl& url);

    // While it lives, the network access manager sees no entry for its
    // address, so that a request that asks the server again is answered by
    // the server alone: Qt answers a 5xx status with the stored body instead,
    // and then stalls until the request times out.
    class Hidden {
    public:
        Hidden(PageCache& cache, QUrl url);
        ~Hidden();
        Hidden(const Hidden&) = delete;
        Hidden& operator=(const Hidden&) = delete;

    private:
        PageCache& m_cache;
        QUrl m_url;
    };

    // A "304 Not Modified" with `headers` confirmed the stored answer for
    // `url` at `now`: its fields are replaced by those of the 304, and its
    // expiry follows the 304's max-age or Expires when it gives one. Returns
    // the answer as now stored (invalid when nothing is stored).
    QNetworkCacheMetaData confirm(
        const QUrl& url, const QNetworkCacheMetaData::RawHeaderList& headers, const QDateTime& now);

    // Whether the stored answer `entry` may be used at `now` without asking
    // the server: it is not marked "no-cache" and is still fresh, by its
    // expiry (max-age or Expires) or, without one, for a tenth of the time
    // between its last change and its Date, as HTTP caches assume.
    static bool isFresh(const QNetworkCacheMetaData& entry, const QDateTime& now);

private:
    struct Entry {
        QNetworkCacheMetaData metaData;
        QByteArray body;
    };
    // An answer being written, until the manager inserts or removes it.
    struct Pending {
        QNetworkCacheMetaData metaData;
        std::unique_ptr<QBuffer> buffer;
    };

    void remember(const QNetworkCacheMetaData& metaData, const QByteArray& body);
    bool forget(const QUrl& url);
    void writeToDisk(const QNetworkCacheMetaData& metaData, const QByteArray& body);

    QNetworkDiskCache m_disk;
    // Most recently used first.
    std::list<Entry> m_memory;
    QHash<QUrl, std::list<Entry>::iterator> m_memoryIndex;
    // Addresses hidden from the manager, with the number of Hidden for each.
    QHash<QUrl, int> m_hidden;
    qint64 m_memorySize = 0;
    std::vector<Pending> m_pending;
};

}  // namespace verrin
