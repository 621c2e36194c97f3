// The cache of read sites: answers from it, shared reads, freshness, the
// pause after trouble and the bound on kept sites.

#include "Verrin/site/SiteTOCs.h"

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/site/PageKeys.h"

#include <QCoro/QCoroFuture>
#include <QThread>

#include <time.h>

namespace verrin {

namespace {

bool isWebScheme(const URL& address, bool secureOnly = false)
{
    const QString scheme = address.scheme.value_or(QString()).toLower();
    return scheme == u"https" || (!secureOnly && scheme == u"http");
}

}  // namespace

SiteTOCs::SiteTOCs(SiteFetcher& fetcher, Clock clock)
    : m_fetcher(fetcher)
    , m_clock(std::move(clock))
{
}

// Because sleep counts, a site read before a long sleep is stale on waking.
SiteTOCs::Clock SiteTOCs::continuousClock()
{
    return [] {
        // CLOCK_BOOTTIME, unlike the steady clock, goes on while the machine sleeps.
        timespec now{};
        clock_gettime(CLOCK_BOOTTIME, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
}

// The first address alone decides the site; the others don't have to share its origin.
std::optional<QString> SiteTOCs::siteKey(const QList<URL>& addresses)
{
    if (addresses.isEmpty() || !isWebScheme(addresses.first()))
        return std::nullopt;
    return originKey(addresses.first());
}

// Goes through the addresses twice: a page listed under any of them wins over one that merely lies
// within a collection's scope.
std::optional<TOCPlace> SiteTOCs::Site::place(const QList<URL>& addresses) const
{
    for (const URL& address : addresses) {
        for (const QString& key : pageKeys(address)) {
            if (const auto found = places.constFind(key); found != places.cend())
                return *found;
        }
    }
    for (const URL& address : addresses) {
        const QStringList keys = pageKeys(address);
        if (keys.isEmpty())
            continue;
        // The first collection whose scope begins the key wins, so their order matters. The place
        // then has no entry of its own, just the near one.
        for (const TOCCollectionHandle& collection : collections) {
            if (keys.first().startsWith(collection->scope()))
                return TOCPlace{collection, std::nullopt, collection->nearEntry(address)};
        }
    }
    return std::nullopt;
}

// Finds a kept site and marks it as just used, which protects it in dropPastBounds. The pointer
// leads into m_sites, so don't hold it over a co_await or a call of store.
const SiteTOCs::Site* SiteTOCs::use(const QString& key)
{
    const auto found = m_sites.find(key);
    if (found == m_sites.end())
        return nullptr;
    found->lastUse = m_clock();
    return &found->site;
}

// Answers from a fresh site at once, from whatever is kept during the pause after trouble, and
// otherwise after a read shared by the callers waiting for the same site.
QCoro::Task<std::optional<TOCPlace>> SiteTOCs::readTOCs(QList<URL> addresses)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const std::optional<QString> key = siteKey(addresses);
    if (!key)
        co_return std::nullopt;
    const Instant now = m_clock();
    if (const auto kept = m_sites.constFind(*key); kept != m_sites.cend() && now - kept->site.read < freshness)
        co_return use(*key)->place(addresses);
    // No new read begins during the pause, but a stale or incomplete site still answers.
    if (const auto since = m_unreached.constFind(*key); since != m_unreached.cend() && now - *since < pauseAfterTrouble) {
        const Site* site = use(*key);
        co_return site ? site->place(addresses) : std::nullopt;
    }
    if (!m_reading.contains(*key)) {
        const URL root = URL::parse(QString::fromLatin1(rootPath))->resolved(addresses.first());
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        // Inserted before runRead is called, because a QCoro task runs at once up to its first
        // suspension; a read that ended within the call would otherwise leave its entry behind.
        m_reading.insert(*key, done->future());
        // The returned task is dropped, and the read goes on without its first caller.
        runRead(QPointer<SiteTOCs>(this), m_fetcher, m_clock, *key, root, done);
    }
    // A copy: the read removes its entry when it ends.
    QFuture<void> reading = m_reading.value(*key);
    QPointer<SiteTOCs> self(this);
    co_await reading;
    // The cache may have been destroyed during the wait; from here members are reached through
    // `self`.
    if (!self)
        co_return std::nullopt;
    const Site* site = self->use(*key);
    co_return site ? site->place(addresses) : std::nullopt;
}

// Gets copies of the clock, key and root because the cache may go before the read ends. `fetcher`
// is a reference and has to outlive the read.
QCoro::Task<> SiteTOCs::runRead(QPointer<SiteTOCs> self, SiteFetcher& fetcher, Clock clock, QString key, URL root,
    std::shared_ptr<QPromise<void>> done)
{
    std::optional<Site> site = co_await readSite(fetcher, root, clock, SiteBounds{});
    // The site is stored before the promise finishes, so resumed callers find it. The promise
    // finishes even without a cache, or they would wait forever.
    if (self) {
        self->m_reading.remove(key);
        self->store(key, std::move(site));
    }
    done->finish();
}

// A complete site ends the pause; a failed or incomplete read starts it anew. An incomplete site
// is kept if there is none yet, but doesn't displace a kept one, even a stale one.
void SiteTOCs::store(const QString& key, std::optional<Site> site)
{
    if (site && site->complete)
        m_unreached.remove(key);
    else
        m_unreached.insert(key, m_clock());
    if (!site || (!site->complete && m_sites.contains(key)))
        return;
    // m_keptBytes is the sum over m_sites, so a replaced site's bytes go out before the new ones
    // are added.
    if (const auto replaced = m_sites.constFind(key); replaced != m_sites.cend())
        m_keptBytes -= replaced->site.bytes;
    m_keptBytes += site->bytes;
    m_sites.insert(key, Kept{std::move(*site), m_clock()});
    dropPastBounds(key);
}

void SiteTOCs::dropPastBounds(const QString& kept)
{
    // More than one site means that one besides `kept` exists, so `oldest` is valid after the
    // loop. `kept` stays even if it exceeds maxKeptBytes alone.
    while (m_sites.size() > 1 && (m_sites.size() > maxSites || m_keptBytes > maxKeptBytes)) {
        auto oldest = m_sites.end();
        for (auto site = m_sites.begin(); site != m_sites.end(); ++site) {
            if (site.key() != kept && (oldest == m_sites.end() || site->lastUse < oldest->lastUse))
                oldest = site;
        }
        m_keptBytes -= oldest->site.bytes;
        m_sites.erase(oldest);
    }
}

// Starts no read and ignores the site's age, but counts as a use.
std::optional<TOCPlace> SiteTOCs::cachedTOCPlace(const QList<URL>& addresses)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const std::optional<QString> key = siteKey(addresses);
    const Site* site = key ? use(*key) : nullptr;
    return site ? site->place(addresses) : std::nullopt;
}

// Gives the scopes that contain `address` in the collections' order, then the host's root unless a
// scope already is that root. Empty without a kept site that has collections.
QList<URL> SiteTOCs::tocLookup(const URL& address)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The flag demands "https"; a plain "http" address gets no roots.
    if (!isWebScheme(address, true))
        return {};
    const Site* site = use(originKey(address));
    if (!site || site->collections.empty())
        return {};
    const QStringList keys = pageKeys(address);
    if (keys.isEmpty())
        return {};
    const URL hostRoot = URL::parse(u"/")->resolved(address);
    QList<URL> roots;
    for (const TOCCollectionHandle& collection : site->collections) {
        if (!keys.first().startsWith(collection->scope()))
            continue;
        if (const std::optional<URL> scope = URL::parse(collection->scope()))
            roots.append(*scope);
    }
    if (!roots.contains(hostRoot))
        roots.append(hostRoot);
    return roots;
}

}  // namespace verrin
