/*
 * Performs one site request straight on a network access manager, watching its size and time while
 * the coroutine is suspended. Both watchers end the request by aborting the reply, which wakes the
 * coroutine; the code after the wait then tells the cases apart by the tooLarge flag, the status
 * and the reply's error.
 */
#include "Verrin/loading/SiteFetcher.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace verrin {

QCoro::Task<SiteFetchResult> NetworkSiteFetcher::fetch(SiteFetchRequest request)
{
    SiteFetchResult result;
    // The manager is held by a QPointer, which turns null when it is destroyed; the default result
    // already says failed.
    if (!m_manager)
        co_return result;
    QNetworkRequest networkRequest(toQUrl(request.url));
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    if (!request.accept.isEmpty())
        networkRequest.setRawHeader("Accept", request.accept);
    // A custom "HEAD" would wait for the body its Content-Length announces.
    std::unique_ptr<QNetworkReply> reply(request.method == "HEAD"
            ? m_manager->head(networkRequest)
            : m_manager->sendCustomRequest(networkRequest, request.method));

    bool tooLarge = false;
    const auto checkSize = [&] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        // The declared length can stop a long body before it arrives, and the byte count covers
        // answers that declare none. Nothing is read until the end, so bytesAvailable() counts the
        // body received so far. A limit of 0 turns the check off.
        if (request.maxBodySize > 0
            && (reply->bytesAvailable() > request.maxBodySize
                || (declared.isValid() && declared.toLongLong() > request.maxBodySize))) {
            // Set before abort(), which may emit finished() at once.
            tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), checkSize);
    QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(), checkSize);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&] { reply->abort(); });
    deadline.start(request.deadline);

    co_await qCoro(reply.get()).waitForFinished();
    deadline.stop();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested first, because an aborted reply may already carry a valid status.
    if (tooLarge) {
        result.outcome = SiteFetchResult::Outcome::tooLarge;
    } else if (status.isValid() && (reply->error() == QNetworkReply::NoError || status.toInt() >= 300)) {
        result.outcome = SiteFetchResult::Outcome::answered;
        result.status = status.toInt();
        result.finalURL = urlFromQUrl(reply->url());
        result.body = reply->readAll();
    }
    co_return result;
}

}  // namespace verrin
