/*
 * Turns one HTTP exchange into a plain value. fetch() awaits the reply and copies its results into
 * a Fetched, so the reply can be freed when the coroutine ends; a network failure is returned in
 * the error field.
 */
#pragma once

// A plain QNetworkAccessManager client for the fixture tests.

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace verrin::test {

struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays 0 when no HTTP answer arrived, since the missing attribute converts to 0.
    int status = 0;
    QByteArray reason;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // The value of the answer's header `name`, empty when absent.
    QByteArray header(QByteArrayView name) const
    {
        // When a field is repeated, the first one wins.
        for (const auto& [fieldName, value] : headers) {
            if (fieldName.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// A manager that leaves redirects to the test.
inline std::unique_ptr<QNetworkAccessManager> makeManager()
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return manager;
}

// The request, verb and body are taken by value so that they last across the await; the manager
// must outlive the task.
inline QCoro::Task<Fetched> fetch(QNetworkAccessManager& manager, QNetworkRequest request,
    QByteArray verb = "GET", QByteArray body = {})
{
    // The body is sent only with verbs other than GET and HEAD.
    const std::unique_ptr<QNetworkReply> reply(verb == "GET" ? manager.get(request)
            : verb == "HEAD"                                 ? manager.head(request)
                                                             : manager.sendCustomRequest(request, verb, body));
    co_await reply.get();
    co_return Fetched{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(), reply->readAll(),
        reply->rawHeaderPairs()};
}

}  // namespace verrin::test
