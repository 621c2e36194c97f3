/*
 * Turns a page request into a network request, sends it through one of two sessions and has
 * classify read the answer. Whether the token really travels decides the session and the
 * Authorization header together, so an answer to a token never passes through the session for
 * requests without one.
 */
#include "Verrin/loading/fetching/PageLoader.h"

#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/RedirectGuard.h"

#include <QHostAddress>

#include <utility>

namespace verrin {

namespace {

bool isFeedMediaType(const QByteArray& mediaType)
{
    return mediaType == "application/rss+xml" || mediaType == "application/atom+xml"
        || mediaType == "application/rdf+xml";
}

bool isLoopbackHost(const URL& url)
{
    const std::optional<QString> host = lowercasedHost(url);
    if (!host)
        return false;
    if (*host == u"localhost")
        return true;
    // QHostAddress does not read the brackets of an IPv6 host, so "[::1]" is tested as "::1". A
    // name that is no address parses to a null address, which is not loopback.
    const bool bracketed = host->startsWith(u'[') && host->endsWith(u']');
    return QHostAddress(bracketed ? host->sliced(1, host->size() - 2) : *host).isLoopback();
}

}  // namespace

PageLoader::PageLoader(PageSession& session, PageSession& tokenSession)
    : m_session(&session), m_tokenSession(&tokenSession)
{
}

qint64 PageLoader::bodyLimit(const QByteArray& mediaType, bool fetchesSiteFeed)
{
    // A site feed request gets the 4 MiB bound whatever type the answer declares, even
    // "text/html".
    return fetchesSiteFeed || isFeedMediaType(mediaType) ? maxFeedBody : maxPageBody;
}

bool PageLoader::mayCarryToken(const URL& url)
{
    return url.scheme == u"https" || (url.scheme == u"http" && isLoopbackHost(url));
}

QCoro::Task<PageLoader::Answer> PageLoader::requestPage(PageRequest request, std::stop_token stop) const
{
    if (request.url.scheme != u"http" && request.url.scheme != u"https")
        throw LoadError::unsupportedScheme(request.url);

    // A token that may not travel to this address is left out, and the request still goes, through
    // the session without tokens.
    const bool sendsToken = request.token && mayCarryToken(request.url);
    PageSession& session = sendsToken ? *m_tokenSession : *m_session;
    QNetworkRequest networkRequest(toQUrl(request.url));
    networkRequest.setRawHeader("Accept", pageAccept);
    networkRequest.setRawHeader("Accept-Language", session.options().acceptLanguage);
    auto cachePolicy = PageSession::CachePolicy::protocol;
    if (sendsToken)
        networkRequest.setRawHeader("Authorization", "Bearer " + request.token->toUtf8());
    if (sendsToken || request.reload == PageRequest::Reload::yes)
        cachePolicy = PageSession::CachePolicy::revalidate;
    // Set last, so that offline wins over the revalidation that a token or a reload asks for.
    if (request.connectivity == PageRequest::Connectivity::offline)
        cachePolicy = PageSession::CachePolicy::cacheOnly;

    // Noted as a plain bool for the limit, apart from `request`, whose parts are moved into the
    // answer at the end.
    const bool fetchesSiteFeed = request.pageForPost.has_value();
    auto limit = [fetchesSiteFeed](const QByteArray& mediaType) { return bodyLimit(mediaType, fetchesSiteFeed); };
    HTTPAnswer answer
        = co_await session.fetch(std::move(networkRequest), cachePolicy, RedirectGuard::shared(), limit, stop);
    co_return Answer{std::move(answer), std::move(request.url), sendsToken, std::move(request.pageForPost)};
}

QCoro::Task<PageLoader::Fetched> PageLoader::fetch(PageRequest request, std::stop_token stop) const
{
    const Answer answer = co_await requestPage(std::move(request), std::move(stop));
    co_return classify(answer);
}

}  // namespace verrin
