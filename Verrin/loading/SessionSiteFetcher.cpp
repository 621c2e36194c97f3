/*
 * Sends "GET" requests through the page session and hands other methods to m_others. For a "GET",
 * it translates the request's body limit and deadline into the session's limit callback and stop
 * token, then turns the answer or a RequestError into a SiteFetchResult. Other exceptions pass on
 * to the awaiting caller.
 */
#include "Verrin/loading/SessionSiteFetcher.h"

#include "Verrin/loading/RequestError.h"
#include "Verrin/loading/SameSiteRedirects.h"

#include <QTimer>

namespace verrin {

QCoro::Task<SiteFetchResult> SessionSiteFetcher::fetch(SiteFetchRequest request)
{
    if (request.method != "GET")
        co_return co_await m_others.fetch(std::move(request));
    QNetworkRequest networkRequest(toQUrl(request.url));
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!request.accept.isEmpty())
        networkRequest.setRawHeader("Accept", request.accept);
    const qint64 maxBodySize = request.maxBodySize;
    const PageSession::BodyLimit limit = [maxBodySize](const QByteArray&) {
        // Zero means no limit, so it becomes the largest qint64; a limit of 1000 stays 1000.
        return maxBodySize > 0 ? maxBodySize : std::numeric_limits<qint64>::max();
    };
    std::stop_source stop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // Capturing stop by reference works because both live in the coroutine frame and the timer,
    // declared later, is destroyed first.
    QObject::connect(&deadline, &QTimer::timeout, &deadline, [&stop] { stop.request_stop(); });
    deadline.start(request.deadline);

    SiteFetchResult result;
    try {
        const HTTPAnswer answer = co_await m_session.fetch(networkRequest, PageSession::CachePolicy::protocol,
            SameSiteRedirects::shared(), limit, stop.get_token());
        result.outcome = SiteFetchResult::Outcome::answered;
        result.status = answer.response.status;
        result.finalURL = answer.response.url;
        result.body = answer.body;
    } catch (const RequestError& error) {
        // A RequestError of another kind is reported as failed, with status 0 and no final URL.
        result.outcome = error.kind() == RequestError::Kind::bodyTooLarge ? SiteFetchResult::Outcome::tooLarge
                                                                           : SiteFetchResult::Outcome::failed;
    }
    co_return result;
}

}  // namespace verrin
