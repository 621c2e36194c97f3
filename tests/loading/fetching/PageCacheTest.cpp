/*
 * Checks a page cache that keeps answers on disk with a bounded layer in memory above it, and the
 * rule for when a stored answer may be used without asking the server. The helpers follow the
 * cache's own order of calls: prepare gives a device for an address, the body is written to it,
 * and insert completes the entry. Each storage test has its own temporary folder, declared before
 * the caches so that it outlives them. The freshness test needs no folder, since it passes
 * metadata and a fixed time straight to the rule.
 */
#include "Verrin/loading/fetching/PageCache.h"
#include "tests/support/TempFolder.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

using namespace verrin;
using namespace verrin::test;

namespace {

// The expiry lies a day ahead, so no entry runs out while a test is running.
QNetworkCacheMetaData entry(const QString& url)
{
    QNetworkCacheMetaData metaData;
    metaData.setUrl(QUrl(url));
    metaData.setSaveToDisk(true);
    metaData.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    metaData.setRawHeaders({{"Content-Type", "text/markdown"}});
    return metaData;
}

void store(PageCache& cache, const QString& url, const QByteArray& body)
{
    QIODevice* device = cache.prepare(entry(url));
    // A failed assertion leaves only this helper, which is why it returns void; the calling test
    // goes on and fails at its next read.
    ASSERT_NE(device, nullptr);
    device->write(body);
    cache.insert(device);
}

QByteArray read(PageCache& cache, const QString& url)
{
    // The caller owns the device that data returns. A missing entry gives a null device and reads
    // as an empty body, so tests that must tell the two apart ask for the metadata.
    const std::unique_ptr<QIODevice> device(cache.data(QUrl(url)));
    return device ? device->readAll() : QByteArray();
}

}  // namespace

TEST(PageCache, KeepsAnswersOnDiskAcrossSessions)
{
    TempFolder folder;
    {
        // The inner scope ends this cache before the next one opens the same folder, so what the
        // later cache finds can only have come from disk.
        PageCache cache(folder.file(u"Pages"_qs));
        store(cache, u"https://a.test/p.md"_qs, "# Kept");
        EXPECT_EQ(read(cache, u"https://a.test/p.md"_qs), "# Kept");
    }
    PageCache later(folder.file(u"Pages"_qs));
    // A new cache starts with nothing in memory; only the read below brings in the body, whose 6
    // bytes are then counted.
    EXPECT_EQ(later.memorySize(), 0);
    EXPECT_TRUE(later.metaData(QUrl(u"https://a.test/p.md"_qs)).isValid());
    EXPECT_EQ(read(later, u"https://a.test/p.md"_qs), "# Kept");
    EXPECT_EQ(later.memorySize(), 6);
    // Removal has to reach both layers: a copy left in memory would still be read after the disk
    // entry was gone.
    EXPECT_TRUE(later.remove(QUrl(u"https://a.test/p.md"_qs)));
    EXPECT_FALSE(later.metaData(QUrl(u"https://a.test/p.md"_qs)).isValid());
    EXPECT_EQ(read(later, u"https://a.test/p.md"_qs), QByteArray());
    EXPECT_EQ(later.memorySize(), 0);
}

TEST(PageCache, TheMemoryLayerStaysWithinItsBound)
{
    TempFolder folder;
    PageCache cache(folder.file(u"Pages"_qs));
    const QByteArray body(PageCache::maxMemoryEntry, 'x');
    // Three more bodies of the largest allowed size than the memory can hold, so the bound is
    // certain to be passed unless older ones are dropped.
    const int count = int(PageCache::memoryCapacity / PageCache::maxMemoryEntry) + 3;
    for (int i = 0; i < count; ++i)
        store(cache, u"https://a.test/"_qs + QString::number(i), body);
    EXPECT_LE(cache.memorySize(), PageCache::memoryCapacity);
    EXPECT_GT(cache.memorySize(), 0);
    // The oldest left memory but not the disk.
    EXPECT_EQ(read(cache, u"https://a.test/0"_qs), body);

    // One byte above the largest entry for memory. Such a body must still read back whole, and the
    // bound must hold with it stored.
    store(cache, u"https://a.test/big"_qs, QByteArray(PageCache::maxMemoryEntry + 1, 'y'));
    EXPECT_LE(cache.memorySize(), PageCache::memoryCapacity);
    EXPECT_EQ(read(cache, u"https://a.test/big"_qs).size(), PageCache::maxMemoryEntry + 1);
}

TEST(PageCache, AnAnswerRemovedWhileWrittenLeavesNothing)
{
    TempFolder folder;
    PageCache cache(folder.file(u"Pages"_qs));
    QIODevice* device = cache.prepare(entry(u"https://a.test/cut"_qs));
    ASSERT_NE(device, nullptr);
    device->write("partial");
    // The entry is removed after prepare but before insert, as when a transfer breaks off. The
    // device must not be used after this; neither metadata nor a partial body may remain.
    cache.remove(QUrl(u"https://a.test/cut"_qs));
    EXPECT_FALSE(cache.metaData(QUrl(u"https://a.test/cut"_qs)).isValid());
    EXPECT_EQ(cache.cacheSize(), 0);
}

TEST(PageCache, OnlyFreshAnswersMayBeUsedWithoutTheServer)
{
    // A fixed time makes the edge cases exact, such as an expiry that equals now.
    const QDateTime now = QDateTime::fromString(u"2024-05-01T12:00:00Z"_qs, Qt::ISODate);
    struct Case {
        const char* name;
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Relative to now, in seconds; none for an answer without an expiry.
        std::optional<int> expiresIn;
        // Relative to now, in seconds.
        std::optional<int> lastModified;
        bool fresh;
    };
    // An expiry must lie after now, so 0 seconds is already stale. Any no-cache, even one limited
    // to some fields, overrules it. Without an expiry the lifetime is a tenth of the time from
    // last change to Date: 864000 seconds give 86400, more than the age of 3600, while 36000 give
    // 3600, less than the age of 7200. Without a readable Date there is nothing to reckon from,
    // and the answer is stale.
    const QList<Case> cases{
        {"an hour to go", {{"Cache-Control", "max-age=3600"}}, 3600, std::nullopt, true},
        {"expired a second ago", {{"Cache-Control", "max-age=60"}}, -1, std::nullopt, false},
        {"expiring now", {{"Cache-Control", "max-age=0"}}, 0, std::nullopt, false},
        {"no-cache despite an expiry", {{"Cache-Control", "public, no-cache, max-age=3600"}}, 3600, std::nullopt,
            false},
        {"no-cache for some fields", {{"cache-control", "no-cache=\"Set-Cookie\""}}, 3600, std::nullopt, false},
        {"must-revalidate while fresh", {{"Cache-Control", "max-age=600, must-revalidate"}}, 600, std::nullopt,
            true},
        {"nothing about caching", {}, std::nullopt, std::nullopt, false},
        // Changed ten days before it was served an hour ago: fresh for a day.
        {"a tenth of its age", {{"Date", "Wed, 01 May 2024 11:00:00 GMT"}}, std::nullopt, -3600 - 10 * 86400, true},
        // Changed ten hours before it was served two hours ago: fresh for an hour.
        {"past a tenth of its age", {{"Date", "Wed, 01 May 2024 10:00:00 GMT"}}, std::nullopt, -7200 - 36000, false},
        {"a last change without a date", {}, std::nullopt, -86400, false},
        {"an unreadable date", {{"Date", "yesterday"}}, std::nullopt, -86400, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QNetworkCacheMetaData stored;
        stored.setUrl(QUrl(u"https://a.test/p.md"_qs));
        stored.setSaveToDisk(true);
        stored.setRawHeaders(test.headers);
        // When the case names no time the field stays unset, which differs from a time equal to
        // now.
        if (test.expiresIn)
            stored.setExpirationDate(now.addSecs(*test.expiresIn));
        if (test.lastModified)
            stored.setLastModified(now.addSecs(*test.lastModified));
        EXPECT_EQ(PageCache::isFresh(stored, now), test.fresh);
    }
    EXPECT_FALSE(PageCache::isFresh(QNetworkCacheMetaData(), now)) << "nothing stored";
}
