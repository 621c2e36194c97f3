#include "Verrin/loading/fetching/PageSession.h"

#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/fetching/PageCache.h"
#include "Verrin/loading/fetching/RedirectPolicy.h"
#include "Verrin/loading/fetching/RequestError.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace verrin {

namespace {

void assertGUIThread()
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
}

// Deletes a reply once the event loop has left its signals.
struct LaterDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using Reply = std::unique_ptr<QNetworkReply, LaterDeleter>;

QByteArray mediaTypeOf(const QNetworkReply& reply)
{
    const QByteArray contentType = reply.rawHeader("Content-Type");
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.first(semicolon)).trimmed().toLower();
}

// Errors that Qt reports for an HTTP status; the answer itself is still there.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// The server's word that the stored answer still holds.
constexpr int notModifiedStatus = 304;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Reads a reply's body as it arrives and gives up on the reply when a bound
// is passed: the body's size, the server's silence, the request's deadline.
// Aborting goes through the event loop, so that the awaiting coroutine never
// resumes inside this reader's own slots.
class BodyReader : public QObject {
public:
    BodyReader(QNetworkReply& reply, const PageSession::BodyLimit& bodyLimit, std::chrono::milliseconds idleTimeout,
        std::chrono::milliseconds remaining)
        : m_reply(reply), m_bodyLimit(bodyLimit)
    {
        connect(&reply, &QNetworkReply::metaDataChanged, this, &BodyReader::readHead);
        connect(&reply, &QNetworkReply::readyRead, this, &BodyReader::readBody);
        m_idle.setSingleShot(true);
        m_idle.setInterval(idleTimeout);
        connect(&m_idle, &QTimer::timeout, this, [this] { fail(RequestError::timedOut()); });
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { fail(RequestError::timedOut()); });
        m_idle.start();
        m_deadline.start(std::max(remaining, std::chrono::milliseconds(0)));
    }

    // Takes what is left once the reply has finished.
    void finish()
    {
        if (!m_failure)
            readBody();
    }

    QByteArray& body() { return m_body; }
    const std::optional<RequestError>& failure() const { return m_failure; }

private:
    void readHead()
    {
        if (m_failure)
            return;
        m_idle.start();
        if (m_limit)
            return;
        m_limit = m_bodyLimit(mediaTypeOf(m_reply));
        bool known = false;
        const qint64 declared = m_reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > *m_limit)
            fail(RequestError::bodyTooLarge(*m_limit));
    }

    void readBody()
    {
        if (m_failure)
            return;
        readHead();
        const qint64 available = m_reply.bytesAvailable();
        // A reply that ended without a body may be closed already: nothing to read.
        if (available <= 0)
            return;
        if (m_body.size() + available > *m_limit) {
            fail(RequestError::bodyTooLarge(*m_limit));
            return;
        }
        // Straight into the body: a large answer is copied once on the GUI
        // thread, not once into a chunk and again onto the body.
        const qsizetype at = m_body.size();
        m_body.resize(at + available);
        m_body.resize(at + std::max<qint64>(m_reply.read(m_body.data() + at, available), 0));
    }

    void fail(RequestError error)
    {
        if (m_failure)
            return;
        m_failure = std::move(error);
        m_body.clear();
        m_idle.stop();
        m_deadline.stop();
        QMetaObject::invokeMethod(&m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    QNetworkReply& m_reply;
    const PageSession::BodyLimit& m_bodyLimit;
    std::optional<qint64> m_limit;
    QByteArray m_body;
    std::optional<RequestError> m_failure;
    QTimer m_idle;
    QTimer m_deadline;
};

// The next address of a redirect answer, checked: none when the answer
// names none (it is then the answer); throws for one that cannot be opened.
// User information is dropped: a server's redirect must not choose the
// credentials sent on, and "http://a.test:1@b.test/" would stay the page's
// address, reading as a page of a.test.
std::optional<URL> redirectTarget(const QByteArray& location, const URL& current)
{
    const QString text = QString::fromUtf8(location.trimmed());
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<URL> reference = URL::parse(text);
    if (!reference)
        throw RequestError::redirectRefused(text);
    // The port stays as written: an explicit default port is another origin.
    URL target = reference->resolved(current).withoutFragment();
    const QString scheme = target.scheme.value_or(QString()).toLower();
    if ((scheme != u"http" && scheme != u"https") || !lowercasedHost(target))
        throw RequestError::redirectRefused(text);
    target.scheme = scheme;
    target.user.reset();
    target.password.reset();
    return target;
}

QString programCacheFolder()
{
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(caches).filePath(QStringLiteral("Verrin"));
}

}  // namespace

struct PageSession::Exchange {
    HTTPAnswer answer;
    QByteArray location;
};

PageSession::PageSession(Options options) : m_options(std::move(options))
{
    assertGUIThread();
    m_manager = std::make_unique<QNetworkAccessManager>();
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setCookieJar(nullptr);
    if (m_options.proxy)
        m_manager->setProxy(*m_options.proxy);
    if (m_options.cacheFolder) {
        auto cache = std::make_unique<PageCache>(*m_options.cacheFolder);
        m_cache = cache.get();
        m_manager->setCache(cache.release());
    }
}

PageSession::~PageSession() = default;

PageSession& PageSession::pageSession()
{
    static PageSession session([] {
        Options options;
        options.cacheFolder = pageCacheFolder();
        return options;
    }());
    return session;
}

PageSession& PageSession::tokenSession()
{
    static PageSession session(Options{});
    return session;
}

QString PageSession::pageCacheFolder()
{
    return QDir(programCacheFolder()).filePath(QStringLiteral("Pages"));
}

QNetworkRequest PageSession::prepared(
    QNetworkRequest request, CachePolicy cachePolicy, const QNetworkCacheMetaData& stored) const
{
    request.setRawHeader("User-Agent", userAgent);
    if (m_options.sslConfiguration)
        request.setSslConfiguration(*m_options.sslConfiguration);
    // Redirects, time-outs and credentials are this session's business.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QNetworkRequest::CacheLoadControl load = QNetworkRequest::PreferNetwork;
    if (cachePolicy == CachePolicy::cacheOnly)
        load = QNetworkRequest::AlwaysCache;
    if (cachePolicy == CachePolicy::revalidate && m_cache) {
        load = QNetworkRequest::AlwaysNetwork;
        for (const auto& [name, value] : stored.rawHeaders()) {
            if (name.compare("ETag", Qt::CaseInsensitive) == 0)
                request.setRawHeader("If-None-Match", value);
            if (name.compare("Last-Modified", Qt::CaseInsensitive) == 0)
                request.setRawHeader("If-Modified-Since", value);
        }
    }
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, load);
    return request;
}

QCoro::Task<HTTPAnswer> PageSession::fetch(QNetworkRequest request, CachePolicy cachePolicy,
    const RedirectPolicy& policy, BodyLimit bodyLimit, std::stop_token stop)
{
    assertGUIThread();
    const auto deadline = std::chrono::steady_clock::now() + m_options.requestTimeout;
    co_return co_await follow(std::move(request), policy, [&](const QNetworkRequest& hop) {
        return exchange(hop, cachePolicy, bodyLimit, deadline, stop);
    });
}

QCoro::Task<HTTPAnswer> PageSession::head(QNetworkRequest request, const RedirectPolicy& policy, std::stop_token stop)
{
    assertGUIThread();
    const auto deadline = std::chrono::steady_clock::now() + m_options.requestTimeout;
    // A HEAD answer names the length of a body it does not send.
    const BodyLimit anyLength = [](const QByteArray&) { return std::numeric_limits<qint64>::max(); };
    const std::optional<Upload> asked = Upload{"HEAD", {}};
    co_return co_await follow(std::move(request), policy, [&](const QNetworkRequest& hop) {
        return transfer(hop, CachePolicy::protocol, QNetworkCacheMetaData(), anyLength, deadline, stop, asked);
    });
}

QCoro::Task<HTTPAnswer> PageSession::follow(QNetworkRequest request, const RedirectPolicy& policy, Step step)
{
    const std::optional<URL> first = urlFromQUrl(request.url());
    Q_ASSERT(first);
    URL current = *first;
    for (int redirects = 0;; ++redirects) {
        Exchange exchange = co_await step(request);
        exchange.answer.response.url = current;
        exchange.answer.redirectsFollowed = redirects;
        if (!isRedirect(exchange.answer.response.status))
            co_return std::move(exchange.answer);
        const std::optional<URL> target = redirectTarget(exchange.location, current);
        if (!target)
            co_return std::move(exchange.answer);
        if (redirects == maxRedirects)
            throw RequestError::tooManyRedirects(maxRedirects);
        QNetworkRequest proposed = request;
        proposed.setUrl(toQUrl(*target));
        std::optional<QNetworkRequest> next = policy.redirect(*first, *target, std::move(proposed));
        if (!next)
            co_return std::move(exchange.answer);
        request = std::move(*next);
        current = *target;
    }
}

QCoro::Task<HTTPAnswer> PageSession::post(
    QNetworkRequest request, QByteArray body, BodyLimit bodyLimit, std::stop_token stop)
{
    Upload sent{"POST", std::move(body)};
    co_return co_await upload(std::move(request), std::move(sent), std::move(bodyLimit), std::move(stop));
}

QCoro::Task<HTTPAnswer> PageSession::put(
    QNetworkRequest request, QByteArray body, BodyLimit bodyLimit, std::stop_token stop)
{
    Upload sent{"PUT", std::move(body)};
    co_return co_await upload(std::move(request), std::move(sent), std::move(bodyLimit), std::move(stop));
}

QCoro::Task<HTTPAnswer> PageSession::upload(
    QNetworkRequest request, Upload upload, BodyLimit bodyLimit, std::stop_token stop)
{
    assertGUIThread();
    const auto deadline = std::chrono::steady_clock::now() + m_options.requestTimeout;
    const std::optional<URL> address = urlFromQUrl(request.url());
    Q_ASSERT(address);
    const std::optional<Upload> sent = std::move(upload);
    Exchange exchange = co_await transfer(
        request, CachePolicy::protocol, QNetworkCacheMetaData(), bodyLimit, deadline, stop, sent);
    exchange.answer.response.url = *address;
    co_return std::move(exchange.answer);
}

QCoro::Task<PageSession::Exchange> PageSession::exchange(const QNetworkRequest& request, CachePolicy cachePolicy,
    const BodyLimit& bodyLimit, std::chrono::steady_clock::time_point deadline, const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw RequestError::cancelled();
    // The cache's own rules decide here, not Qt's: Qt counts an answer as
    // fresh until the second after it expired (so "max-age=0" would be used
    // once more) and hands over any stored answer when asked for the cache
    // alone, also one that must be asked for again.
    const QNetworkCacheMetaData stored = m_cache ? m_cache->storedMetaData(request.url()) : QNetworkCacheMetaData();
    const bool fresh = PageCache::isFresh(stored, QDateTime::currentDateTimeUtc());
    if (cachePolicy == CachePolicy::cacheOnly && !fresh)
        throw RequestError::notCached();
    if (cachePolicy == CachePolicy::protocol && fresh) {
        std::optional<Exchange> cached;
        try {
            cached = co_await transfer(request, CachePolicy::cacheOnly, stored, bodyLimit, deadline, stop);
        } catch (const RequestError& error) {
            if (error.kind() != RequestError::Kind::notCached)
                throw;
        }
        if (cached)
            co_return std::move(*cached);
    }
    if (cachePolicy == CachePolicy::protocol && stored.isValid())
        cachePolicy = CachePolicy::revalidate;
    Exchange exchange = co_await transfer(request, cachePolicy, stored, bodyLimit, deadline, stop);
    co_return exchange;
}

QCoro::Task<PageSession::Exchange> PageSession::transfer(const QNetworkRequest& request, CachePolicy cachePolicy,
    const QNetworkCacheMetaData& stored, const BodyLimit& bodyLimit, std::chrono::steady_clock::time_point deadline,
    const std::stop_token& stop, const std::optional<Upload>& upload)
{
    if (stop.stop_requested())
        throw RequestError::cancelled();
    QNetworkRequest sent = prepared(request, cachePolicy, stored);
    if (upload) {
        // A stored HEAD answer, without its body, would stand for the page's.
        sent.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        sent.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    }
    const bool revalidates = cachePolicy == CachePolicy::revalidate && m_cache;
    std::optional<PageCache::Hidden> hidden;
    if (revalidates)
        hidden.emplace(*m_cache, sent.url());
    const Reply reply(!upload                    ? m_manager->get(sent)
            : upload->method == QByteArrayView("HEAD") ? m_manager->head(sent)
                                                       : m_manager->sendCustomRequest(sent, upload->method, upload->body));
    const auto remaining
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    BodyReader reader(*reply, bodyLimit, m_options.idleTimeout, remaining);
    {
        // Declared after the reply, so that it is gone before the reply is.
        const std::stop_callback onStop(stop,
            [target = reply.get()] { QMetaObject::invokeMethod(target, &QNetworkReply::abort, Qt::QueuedConnection); });
        if (!reply->isFinished())
            co_await reply.get();
    }
    reader.finish();
    if (stop.stop_requested() || reader.failure()) {
        // The whole answer may have arrived, and been cached, before the
        // abort took effect; an answer stored before this request stays.
        if (m_cache && m_cache->storedMetaData(sent.url()) != stored)
            m_cache->remove(sent.url());
        if (stop.stop_requested())
            throw RequestError::cancelled();
        throw *reader.failure();
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Qt refuses some stored answers after giving their status: the body
    // then never comes.
    const bool fromCache = reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
    if (cachePolicy == CachePolicy::cacheOnly && (!status.isValid() || !fromCache))
        throw RequestError::notCached();
    if (!status.isValid() || (error != QNetworkReply::NoError && !isStatusError(error)))
        throw RequestError::network(error, reply->errorString());

    Exchange exchange;
    HTTPAnswer& answer = exchange.answer;
    answer.response.status = status.toInt();
    answer.response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    answer.response.headers = reply->rawHeaderPairs();
    answer.body = std::move(reader.body());
    for (const QByteArray& name : sent.rawHeaderList())
        answer.requestHeaders.append({name, sent.rawHeader(name)});
    answer.fromCache = fromCache;
    exchange.location = reply->rawHeader("Location");
    if (revalidates && answer.response.status == notModifiedStatus)
        answerFromCache(exchange, sent.url());
    co_return exchange;
}

void PageSession::answerFromCache(Exchange& exchange, const QUrl& url) const
{
    const QNetworkCacheMetaData confirmed
        = m_cache->confirm(url, exchange.answer.response.headers, QDateTime::currentDateTimeUtc());
    const std::unique_ptr<QIODevice> body(m_cache->storedData(url));
    if (!confirmed.isValid() || !body)
        return;
    HTTPAnswer& answer = exchange.answer;
    const QNetworkCacheMetaData::AttributesMap attributes = confirmed.attributes();
    answer.response.status = attributes.value(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.response.reasonPhrase = attributes.value(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    answer.response.headers = confirmed.rawHeaders();
    answer.body = body->readAll();
    answer.fromCache = true;
    exchange.location.clear();
    for (const auto& [name, value] : answer.response.headers) {
        if (name.compare("Location", Qt::CaseInsensitive) == 0)
            exchange.location = value;
    }
}

}  // namespace verrin
