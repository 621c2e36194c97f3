/*
 * Looks up what a site's settings files say and turns it into a search endpoint, a Markdown mirror
 * or a socket address. The lookups start a load for every folder through cachedSettings and then
 * await them in the order given. cachedSettings answers from the cache, joins a load in flight or
 * starts loadSettings, which fetches and checks the file, stores the outcome and clears the
 * in-flight entry. Cache and in-flight map share one key, the folder's address text, and have no
 * lock, so they are used on the object's own thread only.
 */
#include "Verrin/loading/sitesettings/SiteSettings.h"

#include "Verrin/loading/addresses/Origin.h"

#include <QCoro/QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <memory>

namespace verrin {
namespace {

using namespace std::chrono_literals;

QString lowerScheme(const URL& address)
{
    return address.scheme ? address.scheme->toLower() : QString();
}

bool isAsciiHostText(QStringView host)
{
    for (const QChar c : host) {
        // isDigit also accepts digits of other scripts, hence the extra range test. An IPv6
        // address fails on its colons. An empty host passes, so callers have to rule that out.
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'.' || c == u'-')
            || c.unicode() > 0x7f)
            return false;
    }
    return true;
}

std::optional<URL> absoluteAddress(QStringView reference, const URL& base)
{
    const auto parsed = URL::parse(reference);
    if (!parsed)
        return std::nullopt;
    URL resolved = parsed->resolved(base);
    if (!resolved.scheme)
        return std::nullopt;
    return resolved;
}

enum class Member { search, mirrorOf, updateSocket };

// Relative values resolve against the settings file, not its folder: for
// /docs/.well-known/praline.json, "../find" gives /docs/find, but "find" gives
// /docs/.well-known/find. A value that fails a check counts as absent and leaves the other members
// usable.
std::optional<URL> memberAddress(const QJsonObject& object, const QString& name, const URL& fileAddress, Member member)
{
    const QJsonValue value = object.value(name);
    if (!value.isString())
        return std::nullopt;
    auto address = absoluteAddress(value.toString(), fileAddress);
    if (!address || !address->host || address->host->isEmpty() || address->user)
        return std::nullopt;
    const QString scheme = lowerScheme(*address);
    switch (member) {
    case Member::search:
        if (scheme != u"https" || address->password || !SiteSettings::isPublicHost(*address->host))
            return std::nullopt;
        break;
    case Member::mirrorOf:
        // Plain http is accepted here because this address is only compared with links and never
        // requested.
        if ((scheme != u"http" && scheme != u"https") || !isAsciiHostText(*address->host))
            return std::nullopt;
        break;
    case Member::updateSocket: {
        // The socket belongs to the site itself, and a secure site's
        // updates come over a secure socket.
        const bool secureSite = lowerScheme(fileAddress) == u"https";
        const bool sameHost = fileAddress.host && address->host->toLower() == fileAddress.host->toLower();
        if ((scheme != u"wss" && (scheme != u"ws" || secureSite)) || address->password || !sameHost)
            return std::nullopt;
        break;
    }
    }
    return address;
}

std::optional<QString> hostKey(const URL& address)
{
    if (!address.host || address.host->isEmpty())
        return std::nullopt;
    QString host = address.host->toLower();
    if (host.startsWith(u"www."_qs))
        host.remove(0, 4);
    return host;
}

bool endsWithIgnoringCase(const QString& text, QStringView suffix)
{
    return text.endsWith(suffix, Qt::CaseInsensitive);
}

}  // namespace

SiteSettings::SiteSettings(SiteFetcher& fetcher, Clock clock, std::chrono::milliseconds deadline)
    : m_fetcher(fetcher)
    , m_clock(std::move(clock))
    , m_deadline(deadline)
{
}

QList<URL> SiteSettings::siteFolders(const URL& page)
{
    constexpr qsizetype maxFolders = 8;  // a deeply nested page asks its nearest folders only
    QList<URL> folders;
    if (lowerScheme(page) != u"https")
        return folders;
    auto folder = absoluteAddress(u"./", page.withoutFragment());
    if (!folder)
        return folders;
    folder->query.reset();
    while (folders.size() < maxFolders) {
        folders.append(*folder);
        if (folder->path == u"/")
            break;
        const auto parent = absoluteAddress(u"../", *folder);
        // Stops when going up no longer changes the address, which would otherwise repeat one
        // folder until the limit.
        if (!parent || *parent == *folder)
            break;
        folder = parent;
    }
    return folders;
}

std::optional<URL> SiteSettings::searchURL(const URL& endpoint, QStringView terms)
{
    if (!endpoint.scheme)
        return std::nullopt;
    QString encoded;
    static const QString unreserved
        = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~");
    // Encodes UTF-8 bytes, not characters: "c+ é" becomes "c%2B%20%C3%A9". Escaping "&" and "="
    // keeps the terms within the one "q" item, and an endpoint query "lang=en" is kept as
    // "lang=en&q=...".
    const QByteArray utf8 = terms.toUtf8();
    for (const char byte : utf8) {
        if (unreserved.contains(QLatin1Char(byte)) && uchar(byte) < 0x80)
            encoded += QLatin1Char(byte);
        else
            encoded += u'%' + QString::number(uchar(byte), 16).toUpper().rightJustified(2, u'0');
    }
    URL result = endpoint;
    const QString item = u"q="_qs + encoded;
    result.query = endpoint.query && !endpoint.query->isEmpty() ? *endpoint.query + u'&' + item : item;
    return result;
}

QString SiteSettings::siteLabel(const URL& address)
{
    QString label = address.host.value_or(QString());
    if (address.port && address.port->toInt() != 443)
        label += u':' + QString::number(address.port->toInt());
    return label;
}

bool SiteSettings::isPublicHost(QStringView host)
{
    if (!isAsciiHostText(host))
        return false;
    // Empty parts are skipped, so "example.com." is judged like "example.com". A name with a
    // single label, such as "intranet", is not public.
    const QStringList labels = host.toString().toLower().split(u'.', Qt::SkipEmptyParts);
    if (labels.size() < 2)
        return false;
    const QString& last = labels.last();
    bool allDigits = true;
    for (const QChar c : last)
        allDigits = allDigits && c.isDigit();
    if (allDigits || last.startsWith(u"0x"_qs))
        return false;
    static const QStringList privateNames{
        QStringLiteral("local"), QStringLiteral("localhost"), QStringLiteral("internal"), QStringLiteral("lan")};
    if (privateNames.contains(last))
        return false;
    return !(labels[labels.size() - 2] == u"home" && last == u"arpa");
}

std::optional<URL> SiteSettings::mirrorAddress(const URL& link, const URL& mirrorOf, const URL& folder)
{
    const QString scheme = lowerScheme(link);
    if ((scheme != u"http" && scheme != u"https") || link.query)
        return std::nullopt;
    const auto linkHost = hostKey(link);
    if (!linkHost || linkHost != hostKey(mirrorOf) || link.port != mirrorOf.port)
        return std::nullopt;
    QString mirrorPath = mirrorOf.path;
    // The slash makes the prefix end at a folder: "/docs" must not match "/docs2/x". It also means
    // that a link to "/docs" itself, without a slash, has no mirror.
    if (!mirrorPath.endsWith(u'/'))
        mirrorPath += u'/';
    const QString linkPath = link.path.isEmpty() ? u"/"_qs : link.path;
    if (!linkPath.startsWith(mirrorPath))
        return std::nullopt;
    QString rest = linkPath.mid(mirrorPath.size());
    for (const QString& piece : rest.split(u'/')) {
        // Each piece is checked decoded as well, since "%2e%2e" or "%2F" could otherwise lead out
        // of the folder once a server decodes the path.
        const QByteArray decodedBytes = QByteArray::fromPercentEncoding(piece.toUtf8());
        const QString decoded = QString::fromUtf8(decodedBytes);
        if (piece == u"." || piece == u".." || decoded == u"." || decoded == u".." || decoded.contains(u'/')
            || decoded.contains(u'\\'))
            return std::nullopt;
    }
    if (endsWithIgnoringCase(rest, u".html"))
        rest = rest.chopped(5) + u".md"_qs;
    else if (endsWithIgnoringCase(rest, u".htm"))
        rest = rest.chopped(4) + u".md"_qs;
    // A leftover such as "/x", from a doubled slash in the link, would resolve from the root of
    // the host instead of the folder.
    if (rest.startsWith(u'/'))
        return std::nullopt;
    std::optional<URL> target = folder;
    if (!rest.isEmpty())
        target = absoluteAddress(rest, folder);
    // Checks the resolved address itself, which also catches a leftover that parses as an absolute
    // address, with a scheme of its own.
    if (!target || originKey(*target) != originKey(folder) || !target->path.startsWith(folder.path))
        return std::nullopt;
    target->fragment = link.fragment;
    return target;
}

std::optional<SiteSettings::File> SiteSettings::parseFile(const QByteArray& body, const URL& fileAddress)
{
    // A body that is not a JSON object yields an empty object here, so it ends like a file without
    // usable members: no settings.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    File file{
        memberAddress(object, QStringLiteral("urlSearch"), fileAddress, Member::search),
        memberAddress(object, QStringLiteral("urlMirrorOf"), fileAddress, Member::mirrorOf),
        memberAddress(object, QStringLiteral("urlUpdateSocket"), fileAddress, Member::updateSocket),
    };
    if (file == File{})
        return std::nullopt;
    return file;
}

QFuture<std::optional<SiteSettings::File>> SiteSettings::cachedSettings(const URL& folder)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QString key = folder.toString();
    if (const auto entry = m_cache.constFind(key); entry != m_cache.cend() && entry->expiry > m_clock())
        return QtFuture::makeReadyFuture(entry->file);
    if (const auto load = m_inFlight.constFind(key); load != m_inFlight.cend())
        return *load;
    auto promise = std::make_shared<QPromise<std::optional<File>>>();
    promise->start();
    QFuture<std::optional<File>> future = promise->future();
    // Entered before the load starts. A load that finishes without suspending removes its key at
    // once, and an insertion after that would leave a finished future in the map.
    m_inFlight.insert(key, future);
    // The lambda captures nothing because it is gone after this statement; parameters are copied
    // into the coroutine's frame and last as long as the load. The shared promise lets waiting
    // callers get their answer even if the service is destroyed meanwhile.
    [](SiteSettings* self, URL folder, std::shared_ptr<QPromise<std::optional<File>>> promise) -> QCoro::Task<> {
        promise->addResult(co_await self->loadSettings(folder));
        promise->finish();
    }(this, folder, promise);
    return future;
}

QCoro::Task<std::optional<SiteSettings::File>> SiteSettings::loadSettings(URL folder)
{
    URL fileAddress = folder.withoutFragment();
    fileAddress.query.reset();
    // Without the slash the file name would be glued to the last path segment.
    if (!fileAddress.path.endsWith(u'/'))
        fileAddress.path += u'/';
    fileAddress.path += u".well-known/praline.json"_qs;
    // The service may be gone when the answer comes: then nothing keeps it.
    const QPointer<SiteSettings> self(this);
    const Fetched fetched = co_await fetchSettingsFile(fileAddress);
    if (!self)
        co_return fetched.file;
    Q_ASSERT(QThread::currentThread() == thread());
    // Must be built just as in cachedSettings, from the folder as given and not from fileAddress,
    // or the in-flight entry would stay.
    const QString key = folder.toString();
    store(key, fetched);
    m_inFlight.remove(key);
    co_return fetched.file;
}

void SiteSettings::store(const QString& key, const Fetched& fetched)
{
    if (m_cache.size() > maxCachedFolders) {
        auto earliest = m_cache.begin();
        for (auto entry = m_cache.begin(); entry != m_cache.end(); ++entry) {
            if (entry->expiry < earliest->expiry)
                earliest = entry;
        }
        m_cache.erase(earliest);
    }
    // A folder found to have no settings is remembered as long as one that has them, 600 seconds;
    // only failures are asked again after 60.
    const auto lifetime = fetched.answer == Answer::failed ? failedLifetime : foundLifetime;
    m_cache.insert(key, Entry{m_clock() + lifetime, fetched.file});
}

QCoro::Task<SiteSettings::Fetched> SiteSettings::fetchSettingsFile(URL fileAddress)
{
    // Named, not a temporary: GCC 12 destroys temporaries in a co_await expression twice.
    SiteFetchRequest request{fileAddress, "GET", "application/json", m_deadline, maxFileSize};
    const SiteFetchResult result = co_await m_fetcher.fetch(std::move(request));
    if (result.outcome == SiteFetchResult::Outcome::failed)
        co_return Fetched{Answer::failed, std::nullopt};
    if (result.outcome == SiteFetchResult::Outcome::tooLarge)
        co_return Fetched{Answer::none, std::nullopt};
    // Too many requests and server errors are passing states, so they count as failures and are
    // retried sooner. Other statuses, such as 404, mean that there is no file.
    if (result.status == 429 || result.status > 499)
        co_return Fetched{Answer::failed, std::nullopt};
    // A redirect that was refused arrives here as an answer with its 3xx status, and so counts as
    // no file.
    if (result.status != 200 || !result.finalURL || originKey(*result.finalURL) != originKey(fileAddress))
        co_return Fetched{Answer::none, std::nullopt};
    auto file = parseFile(result.body, fileAddress);
    co_return Fetched{file ? Answer::found : Answer::none, file};
}

QCoro::Task<bool> SiteSettings::mirrorExists(URL target)
{
    // The size limit 0 means none, and a HEAD answer carries no body anyway.
    SiteFetchRequest request{target.withoutFragment(), "HEAD", {}, mirrorCheckDeadline, 0};
    const SiteFetchResult result = co_await m_fetcher.fetch(std::move(request));
    co_return result.outcome == SiteFetchResult::Outcome::answered && result.status == 200;
}

QCoro::Task<std::optional<URL>> SiteSettings::firstField(QList<URL> folders, std::optional<URL> File::*field)
{
    // All loads start before the first is awaited, so they run side by side and the wait is about
    // that of the slowest, not the sum. Awaiting in list order still lets an earlier folder win
    // over a later one that answers sooner.
    QList<QFuture<std::optional<File>>> loads;
    for (const URL& folder : folders)
        loads.append(cachedSettings(folder));
    for (QFuture<std::optional<File>>& load : loads) {
        const std::optional<File> file = co_await load;
        if (file && *file.*field)
            co_return *file.*field;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<URL>> SiteSettings::siteSearchEndpoint(URL page)
{
    co_return co_await firstField(siteFolders(page), &File::search);
}

QCoro::Task<std::optional<URL>> SiteSettings::updateSocketURL(QList<URL> candidates)
{
    co_return co_await firstField(std::move(candidates), &File::updateSocket);
}

QCoro::Task<std::optional<URL>> SiteSettings::markdownMirror(URL link, QList<URL> candidates)
{
    QList<QFuture<std::optional<File>>> loads;
    for (const URL& folder : candidates)
        loads.append(cachedSettings(folder));
    for (qsizetype index = 0; index < loads.size(); ++index) {
        const std::optional<File> file = co_await loads[index];
        if (!file || !file->mirrorOf)
            continue;
        // Loads and candidates share their indexes, so this is the folder whose file made the
        // claim.
        const auto target = mirrorAddress(link, *file->mirrorOf, candidates[index]);
        // The first folder that declares a mirror decides alone: if the link does not fit it, or
        // the HEAD below finds nothing, later candidates are not tried.
        if (!target)
            co_return std::nullopt;
        // A page the cache already holds needs no question to the mirror.
        if (m_fetcher.hasCachedSuccess(target->withoutFragment()))
            co_return target;
        const bool exists = co_await mirrorExists(*target);
        co_return exists ? target : std::nullopt;
    }
    co_return std::nullopt;
}

}  // namespace verrin
