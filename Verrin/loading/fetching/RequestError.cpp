/*
 * Builds the errors that a request can end with and words them for the user. Each factory pairs a
 * kind with a Qt network code and, where the message needs one, a detail text or a limit. The
 * constructor renders that message once for what(), while localizedDescription() translates afresh
 * on each call.
 */
#include "Verrin/loading/fetching/RequestError.h"

#include <QCoreApplication>

#include <utility>

namespace verrin {

namespace {

QString requestErrorText(const char* text)
{
    // Qt returns the source text itself when no translation is found under this context.
    return QCoreApplication::translate("RequestError", text);
}

constexpr qint64 bytesPerMiB = 1024 * 1024;

}  // namespace

RequestError::RequestError(Kind kind, QNetworkReply::NetworkError code, QString detail, qint64 limit)
    : m_kind(kind), m_networkError(code), m_detail(std::move(detail)), m_limit(limit)
{
    // what() is noexcept and hands out a raw pointer, so its bytes are kept in the object. The
    // message reads the kind, detail and limit, which must be set first.
    m_what = localizedDescription().toUtf8();
}

RequestError RequestError::network(QNetworkReply::NetworkError code, QString detail)
{
    return RequestError(Kind::network, code, std::move(detail), 0);
}

RequestError RequestError::timedOut()
{
    return RequestError(Kind::timedOut, QNetworkReply::TimeoutError, {}, 0);
}

RequestError RequestError::notCached()
{
    return RequestError(Kind::notCached, QNetworkReply::ContentNotFoundError, {}, 0);
}

RequestError RequestError::cancelled()
{
    return RequestError(Kind::cancelled, QNetworkReply::OperationCanceledError, {}, 0);
}

RequestError RequestError::tooManyRedirects(int limit)
{
    return RequestError(Kind::tooManyRedirects, QNetworkReply::TooManyRedirectsError, {}, limit);
}

RequestError RequestError::redirectRefused(QString target)
{
    return RequestError(Kind::redirectRefused, QNetworkReply::InsecureRedirectError, std::move(target), 0);
}

RequestError RequestError::bodyTooLarge(qint64 limit)
{
    return RequestError(Kind::bodyTooLarge, QNetworkReply::UnknownContentError, {}, limit);
}

QString RequestError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::network:
        return requestErrorText("The page could not be loaded: %1").arg(m_detail);
    case Kind::timedOut:
        return requestErrorText("The server took too long to answer.");
    case Kind::notCached:
        return requestErrorText("This page is not available offline.");
    case Kind::cancelled:
        return requestErrorText("The load was cancelled.");
    case Kind::tooManyRedirects:
        return requestErrorText("The server redirected the page more than %1 times.").arg(m_limit);
    case Kind::redirectRefused:
        return requestErrorText("The server redirected the page to an address that cannot be opened: %1").arg(m_detail);
    case Kind::bodyTooLarge:
        // Whole-number division: 5242880 bytes shows as 5, and a limit below 1048576 would show as
        // 0.
        return requestErrorText("The answer is larger than %1 MiB, the most that is read for it.").arg(m_limit / bytesPerMiB);
    }
    // A new kind needs its own case above, since reaching this point is undefined behaviour.
    Q_UNREACHABLE();
}

}  // namespace verrin
