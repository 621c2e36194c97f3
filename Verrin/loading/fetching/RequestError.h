#pragma once

// Why a request got no answer: the transport failed, a bound was passed, or
// the caller gave up. The load flow decides which of these end a load.

#include "base/URL.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <exception>

namespace verrin {

class RequestError : public std::exception {
public:
    enum class Kind {
        // No connection, a refused or cut-off transfer, a TLS failure.
        network,
        // The server went quiet for too long, or the whole exchange took too long.
        timedOut,
        // Offline, and nothing for the address in the cache.
        notCached,
        // The caller's stop token asked for it.
        cancelled,
        tooManyRedirects,
        // A redirect to something other than an "http" or "https" address.
        redirectRefused,
        // The body grew past the bound for its kind of answer.
        bodyTooLarge,
    };

    static RequestError network(QNetworkReply::NetworkError code, QString detail);
    static RequestError timedOut();
    static RequestError notCached();
    static RequestError cancelled();
    static RequestError tooManyRedirects(int limit);
    static RequestError redirectRefused(QString target);
    static RequestError bodyTooLarge(qint64 limit);

    Kind kind() const { return m_kind; }
    // For `network`.
    QNetworkReply::NetworkError networkError() const { return m_networkError; }
    // For `tooManyRedirects` and `bodyTooLarge`: the bound that was passed.
    qint64 limit() const { return m_limit; }

    QString localizedDescription() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    RequestError(Kind kind, QNetworkReply::NetworkError code, QString detail, qint64 limit);

    Kind m_kind;
    QNetworkReply::NetworkError m_networkError = QNetworkReply::NoError;
    // Qt's text for a network failure, or the refused redirect target.
    QString m_detail;
    qint64 m_limit = 0;
    QByteArray m_what;
};

}  // namespace verrin
