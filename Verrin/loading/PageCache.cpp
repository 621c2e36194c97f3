/*
 * Two-level cache: a size-bounded list of recent bodies in memory in front of a disk cache. A new
 * body is written into a buffer from prepare(), held in m_pending until insert() moves it to disk
 * and memory. data() answers from memory or else loads from disk and remembers the result.
 * m_memory, m_memoryIndex and m_memorySize describe the same entries, so remember(), forget() and
 * clear() change them together.
 */
#include "Verrin/loading/PageCache.h"

#include <QBuffer>

#include <algorithm>

namespace verrin {

namespace {

std::unique_ptr<QBuffer> readableBuffer(const QByteArray& bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

}  // namespace

PageCache::PageCache(const QString& folder)
{
    m_disk.setCacheDirectory(folder);
    m_disk.setMaximumCacheSize(diskCapacity);
}

PageCache::~PageCache() = default;

QNetworkCacheMetaData PageCache::metaData(const QUrl& url)
{
    const auto found = m_memoryIndex.constFind(url);
    if (found != m_memoryIndex.constEnd())
        return (*found)->metaData;
    return m_disk.metaData(url);
}

void PageCache::updateMetaData(const QNetworkCacheMetaData& metaData)
{
    const auto found = m_memoryIndex.constFind(metaData.url());
    if (found != m_memoryIndex.constEnd())
        (*found)->metaData = metaData;
    m_disk.updateMetaData(metaData);
}

QIODevice* PageCache::data(const QUrl& url)
{
    const auto found = m_memoryIndex.constFind(url);
    if (found != m_memoryIndex.constEnd()) {
        // Moves the entry to the front, which marks it as recently used; splice keeps the
        // iterators in m_memoryIndex valid.
        m_memory.splice(m_memory.begin(), m_memory, *found);
        // The caller owns the returned device, which reads from its own buffer, so the entry may
        // be evicted meanwhile.
        return readableBuffer(m_memory.front().body).release();
    }
    const std::unique_ptr<QIODevice> stored(m_disk.data(url));
    if (!stored)
        return nullptr;
    const QByteArray body = stored->readAll();
    remember(m_disk.metaData(url), body);
    return readableBuffer(body).release();
}

bool PageCache::remove(const QUrl& url)
{
    // Drops an unfinished write too, which destroys the buffer that prepare() handed out.
    std::erase_if(m_pending, [&](const Pending& pending) { return pending.metaData.url() == url; });
    // Done before the return expression, where a short-circuit could skip one of the two removals.
    const bool inMemory = forget(url);
    return m_disk.remove(url) || inMemory;
}

qint64 PageCache::cacheSize() const
{
    return m_disk.cacheSize();
}

QIODevice* PageCache::prepare(const QNetworkCacheMetaData& metaData)
{
    if (!metaData.isValid() || !metaData.url().isValid() || !metaData.saveToDisk())
        return nullptr;
    auto buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::ReadWrite);
    QIODevice* device = buffer.get();
    // The buffer stays owned here; the caller gets a plain pointer, by which insert() finds it
    // again.
    m_pending.push_back(Pending{metaData, std::move(buffer)});
    return device;
}

void PageCache::insert(QIODevice* device)
{
    const auto found = std::find_if(
        m_pending.begin(), m_pending.end(), [&](const Pending& pending) { return pending.buffer.get() == device; });
    if (found == m_pending.end())
        return;
    // Moved out before the erase, which would otherwise destroy the buffer while its data is still
    // needed.
    const Pending pending = std::move(*found);
    m_pending.erase(found);
    const QByteArray body = pending.buffer->data();
    writeToDisk(pending.metaData, body);
    remember(pending.metaData, body);
}

void PageCache::clear()
{
    m_pending.clear();
    m_memory.clear();
    m_memoryIndex.clear();
    m_memorySize = 0;
    m_disk.clear();
}

void PageCache::remember(const QNetworkCacheMetaData& metaData, const QByteArray& body)
{
    // Comes before the size check, so a body too large for memory still displaces the outdated
    // one, and no URL is listed twice.
    forget(metaData.url());
    if (body.size() > maxMemoryEntry)
        return;
    m_memory.push_front(Entry{metaData, body});
    m_memoryIndex.insert(metaData.url(), m_memory.begin());
    m_memorySize += body.size();
    // Evicts from the back, where the entries unused for longest sit, until the total fits.
    while (m_memorySize > memoryCapacity)
        forget(m_memory.back().metaData.url());
}

bool PageCache::forget(const QUrl& url)
{
    const auto found = m_memoryIndex.find(url);
    if (found == m_memoryIndex.end())
        return false;
    // The size must be read before the entry is erased.
    m_memorySize -= (*found)->body.size();
    m_memory.erase(*found);
    m_memoryIndex.erase(found);
    return true;
}

void PageCache::writeToDisk(const QNetworkCacheMetaData& metaData, const QByteArray& body)
{
    QIODevice* device = m_disk.prepare(metaData);
    if (!device)
        return;
    // A short write must not become a cached page, so the started disk entry is discarded.
    if (device->write(body) == body.size())
        m_disk.insert(device);
    else
        m_disk.remove(metaData.url());
}

}  // namespace verrin
