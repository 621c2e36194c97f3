#pragma once

// A network session for page requests: one network access manager on the GUI
// thread with its cache (or none), the program's User-Agent, time-outs, and
// redirects followed by the program under a RedirectPolicy. Bodies are read
// as they stream in and bounded on the way.
//
// Two sessions serve the whole process: the page session, with the page
// cache, and the token session, without any cache, for requests that carry
// a bearer token (their answers are never stored). Both are made on first use
// on the GUI thread and live until the program ends. Tests make their own.

#include "Verrin/loading/fetching/AcceptLanguage.h"
#include "Verrin/loading/fetching/HTTPAnswer.h"

#include <QCoro/QCoroTask>
#include <QNetworkCacheMetaData>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QNetworkAccessManager;

namespace verrin {

class PageCache;
class RedirectPolicy;

// Sent with every request of both sessions.
inline constexpr char userAgent[] = "Verrin/0.1 (Markdown; +CommonMark)";

class PageSession {
public:
    // A server that sends nothing for this long is given up on.
    static constexpr std::chrono::milliseconds defaultIdleTimeout = std::chrono::seconds(20);
    // The longest one request may take, redirects and body included, so that a
    // server trickling bytes cannot hold a load for ever.
    static constexpr std::chrono::milliseconds defaultRequestTimeout = std::chrono::seconds(60);
    // Redirect chains longer than this are loops or traps.
    static constexpr int maxRedirects = 10;

    struct Options {
        // The page cache's folder; none for a session without a cache.
        std::optional<QString> cacheFolder{};
        std::chrono::milliseconds idleTimeout = defaultIdleTimeout;
        std::chrono::milliseconds requestTimeout = defaultRequestTimeout;
        // The "Accept-Language" value that page requests state.
        QByteArray acceptLanguage = verrin::acceptLanguage();
        // For tests: a loopback proxy and a test certificate authority.
        std::optional<QNetworkProxy> proxy{};
        std::optional<QSslConfiguration> sslConfiguration{};
    };

    enum class CachePolicy {
        // The protocol's caching rules: a fresh stored answer as it is, a
        // stale one revalidated, else the network.
        protocol,
        // Ask the server again, sending the cached answer's validators; a
        // "304 Not Modified" is answered from the cache.
        revalidate,
        // Only a cached answer that may be used without asking the server
        // (PageCache::isFresh); RequestError::notCached without one.
        cacheOnly,
    };

    // The largest body to read for an answer of this media type (lower
    // case, without parameters).
    using BodyLimit = std::function<qint64(const QByteArray& mediaType)>;

    explicit PageSession(Options options);
    ~PageSession();
    PageSession(const PageSession&) = delete;
    PageSession& operator=(const PageSession&) = delete;

    static PageSession& pageSession();
    static PageSession& tokenSession();
    // "Pages" in the program's folder of the user's caches folder.
    static QString pageCacheFolder();

    const Options& options() const { return m_options; }
    // None for a session without a cache.
    PageCache* cache() const { return m_cache; }

    // Sends `request` (a GET of an "http" or "https" address) and follows its
    // redirects under `policy`. Throws RequestError; a stop request ends it
    // with RequestError::cancelled, the transfer aborted and nothing cached.
    QCoro::Task<HTTPAnswer> fetch(QNetworkRequest request, CachePolicy cachePolicy, const RedirectPolicy& policy,
        BodyLimit bodyLimit, std::stop_token stop);

    // Sends `request` as a HEAD and follows its redirects under `policy`,
    // never from or into the cache. Throws RequestError.
    QCoro::Task<HTTPAnswer> head(QNetworkRequest request, const RedirectPolicy& policy, std::stop_token stop);

    // Sends `request` as a POST of `body` and returns its answer as it comes,
    // a redirect included: a form or its secrets never follow a redirect.
    // Never from or into the cache. Throws RequestError.
    QCoro::Task<HTTPAnswer> post(QNetworkRequest request, QByteArray body, BodyLimit bodyLimit, std::stop_token stop);

    // Sends `request` as a PUT of `body`, like post(): a redirect is the
    // answer, never followed, so that a page written is never carried to
    // another address.
    QCoro::Task<HTTPAnswer> put(QNetworkRequest request, QByteArray body, BodyLimit bodyLimit, std::stop_token stop);

private:
    struct Exchange;
    // A request other than a GET: a HEAD, or a method that carries a body.
    struct Upload {
        QByteArray method;
        QByteArray body;
    };
    // One exchange of a request that a redirect may move on.
    using Step = std::function<QCoro::Task<Exchange>(const QNetworkRequest& request)>;

    // Runs `step` for the request and for each redirect `policy` lets it follow.
    QCoro::Task<HTTPAnswer> follow(QNetworkRequest request, const RedirectPolicy& policy, Step step);

    QCoro::Task<HTTPAnswer> upload(QNetworkRequest request, Upload upload, BodyLimit bodyLimit, std::stop_token stop);

    QCoro::Task<Exchange> exchange(const QNetworkRequest& request, CachePolicy cachePolicy,
        const BodyLimit& bodyLimit, std::chrono::steady_clock::time_point deadline, const std::stop_token& stop);
    // One request, with the answer stored for its address before it.
    // With `upload`, its method and body, never from or into the cache;
    // otherwise a GET.
    QCoro::Task<Exchange> transfer(const QNetworkRequest& request, CachePolicy cachePolicy,
        const QNetworkCacheMetaData& stored, const BodyLimit& bodyLimit,
        std::chrono::steady_clock::time_point deadline, const std::stop_token& stop,
        const std::optional<Upload>& upload = std::nullopt);
    QNetworkRequest prepared(QNetworkRequest request, CachePolicy cachePolicy, const QNetworkCacheMetaData& stored) const;
    // A 304 to a revalidation becomes the stored answer it confirmed.
    void answerFromCache(Exchange& exchange, const QUrl& url) const;

    Options m_options;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    // Owned by the manager.
    PageCache* m_cache = nullptr;
};

}  // namespace verrin
