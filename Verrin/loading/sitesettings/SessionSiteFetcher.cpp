/*
 * Carries out site-file requests on a page session and reduces each answer or RequestError to a
 * SiteFetchResult. A timer and a stop source, both living in the coroutine's frame, bound the
 * whole exchange. The cache query starts no request and reads stored metadata only.
 */
#include "Verrin/loading/sitesettings/SessionSiteFetcher.h"

#include "Verrin/loading/fetching/PageCache.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "Verrin/loading/sitesettings/SameSiteRedirects.h"

#include <QTimer>

namespace verrin {

QCoro::Task<SiteFetchResult> SessionSiteFetcher::fetch(SiteFetchRequest request)
{
    QNetworkRequest networkRequest(toQUrl(request.url));
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!request.accept.isEmpty())
        networkRequest.setRawHeader("Accept", request.accept);
    const qint64 maxBodySize = request.maxBodySize;
    // A limit of zero or less means no limit. HEAD requests below take no limit at all.
    const PageSession::BodyLimit limit = [maxBodySize](const QByteArray&) {
        return maxBodySize > 0 ? maxBodySize : std::numeric_limits<qint64>::max();
    };
    // Declared before the timer, whose handler refers to it, so that it is destroyed after the
    // timer.
    std::stop_source stop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &deadline, [&stop] { stop.request_stop(); });
    deadline.start(request.deadline);

    SiteFetchResult result;
    try {
        HTTPAnswer answer;
        if (request.method == "HEAD")
            answer = co_await m_session.head(networkRequest, SameSiteRedirects::shared(), stop.get_token());
        else
            answer = co_await m_session.fetch(networkRequest, PageSession::CachePolicy::protocol,
                SameSiteRedirects::shared(), limit, stop.get_token());
        result.outcome = SiteFetchResult::Outcome::answered;
        result.status = answer.response.status;
        result.finalURL = answer.response.url;
        result.body = answer.body;
    } catch (const RequestError& error) {
        // Both error cases leave status 0, no final URL and an empty body, so callers must look at
        // the outcome first.
        result.outcome = error.kind() == RequestError::Kind::bodyTooLarge ? SiteFetchResult::Outcome::tooLarge
                                                                           : SiteFetchResult::Outcome::failed;
    }
    co_return result;
}

bool SessionSiteFetcher::hasCachedSuccess(const URL& url) const
{
    PageCache* cache = m_session.cache();
    if (!cache)
        return false;
    constexpr int okStatus = 200;
    const QNetworkCacheMetaData stored = cache->storedMetaData(toQUrl(url));
    // Expiry is not consulted, so a stale entry counts too; a missing status attribute reads as 0
    // and does not.
    return stored.isValid() && stored.attributes().value(QNetworkRequest::HttpStatusCodeAttribute).toInt() == okStatus;
}

}  // namespace verrin
