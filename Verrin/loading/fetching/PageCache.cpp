/*
 * Keeps answers in two layers, a bounded list of bodies in memory over Qt's disk cache. Reads try
 * memory first, and a body read from disk is then remembered in memory. A new answer collects in a
 * pending buffer from prepare until insert hands it to both layers. The list, its index by address
 * and the byte count must change together, which remember, forget and clear see to. For a hidden
 * address metaData and data give nothing, while storedMetaData and storedData still find the
 * entry.
 */
#include "Verrin/loading/fetching/PageCache.h"

#include <QBuffer>
#include <QDateTime>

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

// The field `name` among `fields`, or nothing; repeated fields joined.
QByteArray fieldValue(const QNetworkCacheMetaData::RawHeaderList& fields, QByteArrayView name)
{
    QByteArray value;
    for (const auto& [field, text] : fields) {
        // Two fields "no-cache" and "max-age=60" become "no-cache, max-age=60", one list that
        // directive can split.
        if (QByteArrayView(field).compare(name, Qt::CaseInsensitive) == 0)
            value += (value.isEmpty() ? QByteArray() : QByteArray(", ")) + text;
    }
    return value;
}

// The value of the directive `wanted` of a Cache-Control value (empty for
// one without a value such as "no-cache"), or none without it.
std::optional<QByteArray> directive(const QByteArray& cacheControl, QByteArrayView wanted)
{
    for (const QByteArray& item : cacheControl.split(',')) {
        const qsizetype equals = item.indexOf('=');
        const QByteArray name = (equals < 0 ? item : item.first(equals)).trimmed();
        if (QByteArrayView(name).compare(wanted, Qt::CaseInsensitive) == 0)
            return equals < 0 ? QByteArray() : item.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

// The seconds of a "max-age" directive.
std::optional<qint64> maxAge(const QByteArray& cacheControl)
{
    const std::optional<QByteArray> value = directive(cacheControl, "max-age");
    bool ok = false;
    const qint64 seconds = value ? value->toLongLong(&ok) : 0;
    // A missing, negative or unreadable number gives none, so that confirm turns to Expires;
    // "max-age=0" is a valid 0.
    return ok && seconds >= 0 ? std::optional(seconds) : std::nullopt;
}

// An HTTP date in its one current form, "Sun, 06 Nov 1994 08:49:37 GMT".
QDateTime httpDate(const QByteArray& text)
{
    QString date = QString::fromLatin1(text.trimmed());
    if (!date.endsWith(u" GMT"))
        return {};
    // Qt's parser wants a numeric offset, so "08:49:37 GMT" loses its last three letters, keeps
    // the blank and becomes "08:49:37 +0000".
    date.chop(3);
    return QDateTime::fromString(date + u"+0000"_qs, Qt::RFC2822Date);
}

}  // namespace

bool PageCache::isFresh(const QNetworkCacheMetaData& entry, const QDateTime& now)
{
    if (!entry.isValid() || directive(fieldValue(entry.rawHeaders(), "Cache-Control"), "no-cache"))
        return false;
    // Strictly before: an entry that expires at `now` is already stale, so "max-age=0" gives no
    // time at all.
    if (entry.expirationDate().isValid())
        return now < entry.expirationDate();
    const QDateTime served = httpDate(fieldValue(entry.rawHeaders(), "Date"));
    const QDateTime changed = entry.lastModified();
    if (!served.isValid() || !changed.isValid() || changed >= served)
        return false;
    constexpr qint64 heuristicDivisor = 10;
    // Changed ten days before its Date, an answer stays fresh for one day after that Date.
    return now < served.addMSecs(changed.msecsTo(served) / heuristicDivisor);
}

PageCache::PageCache(const QString& folder)
{
    m_disk.setCacheDirectory(folder);
    m_disk.setMaximumCacheSize(diskCapacity);
}

PageCache::~PageCache() = default;

QNetworkCacheMetaData PageCache::metaData(const QUrl& url)
{
    return m_hidden.contains(url) ? QNetworkCacheMetaData() : storedMetaData(url);
}

QNetworkCacheMetaData PageCache::storedMetaData(const QUrl& url)
{
    const auto found = m_memoryIndex.constFind(url);
    if (found != m_memoryIndex.constEnd())
        return (*found)->metaData;
    return m_disk.metaData(url);
}

void PageCache::updateMetaData(const QNetworkCacheMetaData& metaData)
{
    // Lookups read memory first, so a copy there must change too, or it would hide the new fields
    // and expiry from them.
    const auto found = m_memoryIndex.constFind(metaData.url());
    if (found != m_memoryIndex.constEnd())
        (*found)->metaData = metaData;
    m_disk.updateMetaData(metaData);
}

QIODevice* PageCache::data(const QUrl& url)
{
    return m_hidden.contains(url) ? nullptr : storedData(url);
}

QIODevice* PageCache::storedData(const QUrl& url)
{
    const auto found = m_memoryIndex.constFind(url);
    if (found != m_memoryIndex.constEnd()) {
        // Splicing moves the node without invalidating its iterator, so the index needs no change.
        m_memory.splice(m_memory.begin(), m_memory, *found);
        return readableBuffer(m_memory.front().body).release();
    }
    const std::unique_ptr<QIODevice> stored(m_disk.data(url));
    if (!stored)
        return nullptr;
    const QByteArray body = stored->readAll();
    // The caller gets its own buffer over the body, so an answer too large for the memory layer is
    // still served.
    remember(m_disk.metaData(url), body);
    return readableBuffer(body).release();
}

PageCache::Hidden::Hidden(PageCache& cache, QUrl url) : m_cache(cache), m_url(std::move(url))
{
    // Counted, because two Hidden may overlap on one address; a new address starts at 0.
    ++m_cache.m_hidden[m_url];
}

PageCache::Hidden::~Hidden()
{
    const auto found = m_cache.m_hidden.find(m_url);
    // The lookups test only whether the address is present, so a count of 0 must not stay behind.
    if (--*found == 0)
        m_cache.m_hidden.erase(found);
}

QNetworkCacheMetaData PageCache::confirm(
    const QUrl& url, const QNetworkCacheMetaData::RawHeaderList& headers, const QDateTime& now)
{
    // The session confirms while its Hidden for this address still lives, so metaData would find
    // nothing here.
    QNetworkCacheMetaData entry = storedMetaData(url);
    if (!entry.isValid())
        return entry;
    // Fields that describe the 304 itself, not the stored answer.
    static const QList<QByteArray> ownFields{"connection", "content-length", "keep-alive", "transfer-encoding"};
    QNetworkCacheMetaData::RawHeaderList updated;
    QList<QByteArray> updatedNames;
    for (const auto& field : headers) {
        if (!ownFields.contains(field.first.toLower())) {
            updated.append(field);
            updatedNames.append(field.first.toLower());
        }
    }
    QNetworkCacheMetaData::RawHeaderList fields = entry.rawHeaders();
    // All old fields of a name go before the new ones are added, so a field that the 304 repeats
    // keeps each of its values.
    fields.removeIf([&](const auto& field) { return updatedNames.contains(field.first.toLower()); });
    entry.setRawHeaders(fields + updated);
    // Only the 304's own fields count here, and max-age goes before Expires: 60 at 12:00:00 gives
    // 12:01:00. With neither, the stored expiry stays as it was.
    const std::optional<qint64> lifetime = maxAge(fieldValue(headers, "Cache-Control"));
    const QDateTime expires = httpDate(fieldValue(headers, "Expires"));
    if (lifetime)
        entry.setExpirationDate(now.addSecs(*lifetime));
    else if (expires.isValid())
        entry.setExpirationDate(expires);
    updateMetaData(entry);
    return entry;
}

bool PageCache::remove(const QUrl& url)
{
    // This destroys the buffer, so a device that prepare gave out for the address must not be used
    // afterwards.
    std::erase_if(m_pending, [&](const Pending& pending) { return pending.metaData.url() == url; });
    // Done ahead of the return, since || would skip it after a successful disk removal and leave
    // the body in memory.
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
    // The cache keeps the buffer; the bare pointer is what insert later finds the pending answer
    // by.
    QIODevice* device = buffer.get();
    m_pending.push_back(Pending{metaData, std::move(buffer)});
    return device;
}

void PageCache::insert(QIODevice* device)
{
    const auto found = std::find_if(
        m_pending.begin(), m_pending.end(), [&](const Pending& pending) { return pending.buffer.get() == device; });
    // A device that remove or clear has already dropped is ignored.
    if (found == m_pending.end())
        return;
    // Moved out before the erase, so that the buffer outlives its place in the list and its body
    // can still be read.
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
    // The old entry goes even when the new body is too large to keep; otherwise its outdated body
    // would be served ahead of the one on disk.
    forget(metaData.url());
    if (body.size() > maxMemoryEntry)
        return;
    m_memory.push_front(Entry{metaData, body});
    m_memoryIndex.insert(metaData.url(), m_memory.begin());
    m_memorySize += body.size();
    // With 30 MiB held, a new body of 4 MiB makes 34, and entries leave from the back until at
    // most 32 remain. The new one, at the front, is never reached, as it fits by itself.
    while (m_memorySize > memoryCapacity)
        forget(m_memory.back().metaData.url());
}

bool PageCache::forget(const QUrl& url)
{
    const auto found = m_memoryIndex.find(url);
    if (found == m_memoryIndex.end())
        return false;
    // The size and the node are reached through the index entry, so that entry is erased last.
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
    // Only a body written in full is inserted; after a short write the address is removed from the
    // disk cache.
    if (device->write(body) == body.size())
        m_disk.insert(device);
    else
        m_disk.remove(metaData.url());
}

}  // namespace verrin
