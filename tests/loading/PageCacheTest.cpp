#include "Verrin/loading/PageCache.h"
#include "tests/support/TempFolder.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

using namespace verrin;
using namespace verrin::test;

namespace {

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
    ASSERT_NE(device, nullptr);
    device->write(body);
    cache.insert(device);
}

QByteArray read(PageCache& cache, const QString& url)
{
    const std::unique_ptr<QIODevice> device(cache.data(QUrl(url)));
    return device ? device->readAll() : QByteArray();
}

}  // namespace

TEST(PageCache, KeepsAnswersOnDiskAcrossSessions)
{
    TempFolder folder;
    {
        PageCache cache(folder.file(u"Pages"_qs));
        store(cache, u"https://a.test/p.md"_qs, "# Kept");
        EXPECT_EQ(read(cache, u"https://a.test/p.md"_qs), "# Kept");
    }
    PageCache later(folder.file(u"Pages"_qs));
    EXPECT_EQ(later.memorySize(), 0);
    EXPECT_TRUE(later.metaData(QUrl(u"https://a.test/p.md"_qs)).isValid());
    EXPECT_EQ(read(later, u"https://a.test/p.md"_qs), "# Kept");
    EXPECT_EQ(later.memorySize(), 6);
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
    const int count = int(PageCache::memoryCapacity / PageCache::maxMemoryEntry) + 3;
    for (int i = 0; i < count; ++i)
        store(cache, u"https://a.test/"_qs + QString::number(i), body);
    EXPECT_LE(cache.memorySize(), PageCache::memoryCapacity);
    EXPECT_GT(cache.memorySize(), 0);
    // The oldest left memory but not the disk.
    EXPECT_EQ(read(cache, u"https://a.test/0"_qs), body);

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
    cache.remove(QUrl(u"https://a.test/cut"_qs));
    EXPECT_FALSE(cache.metaData(QUrl(u"https://a.test/cut"_qs)).isValid());
    EXPECT_EQ(cache.cacheSize(), 0);
}
