// Discovery: whether an origin offers OAuth sign-in, from its protected
// resource metadata (RFC 9728) and its authorization server's metadata
// (RFC 8414). Addresses the site names must be secure, a resource document
// must describe the page's own origin and a server document its own issuer;
// otherwise the sign-in is refused with the reason.

#include "Verrin/editing/AuthManager.h"

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/loading/fetching/RedirectPolicy.h"
#include "Verrin/loading/fetching/RequestError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace verrin {

namespace {

// Metadata requests follow redirects only to addresses a sign-in may use.
class SecureRedirects final : public RedirectPolicy {
public:
    // Runs at each hop a metadata request is redirected to, because discoverServer() checks just
    // the address it starts from.
    std::optional<QNetworkRequest> redirect(const URL&, const URL& target, QNetworkRequest proposed) const override
    {
        if (!isSecureSignInAddress(target))
            return std::nullopt;
        return proposed;
    }
};

const QString protectedResourcePath = u"/.well-known/oauth-protected-resource"_qs;
// Goes between the origin and the issuer's own path, whereas the resource path above is simply
// appended to an origin key.
const QString serverMetadataPath = u"/.well-known/oauth-authorization-server"_qs;

// The first server a protected-resource document lists, and the resource it
// says it describes.
struct ProtectedResource {
    // Kept as the text the site wrote, since discoverServer() later compares it with the issuer
    // that the server's own document names.
    QString authorizationServer;
    // None when the member is missing or not a string; discoverServer() refuses both as
    // wrongResource.
    std::optional<QString> resource;
};

std::optional<ProtectedResource> decodeProtectedResource(const QByteArray& body)
{
    // Malformed JSON yields a null document, which the object test below turns into none.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue servers = object.value(QLatin1StringView("authorization_servers"));
    // Only the first entry counts: a list that starts with a number is rejected even if a string
    // follows.
    if (!servers.isArray() || servers.toArray().isEmpty() || !servers.toArray().first().isString())
        return std::nullopt;
    ProtectedResource resource{servers.toArray().first().toString(), std::nullopt};
    const QJsonValue named = object.value(QLatin1StringView("resource"));
    // A missing or mistyped "resource" does not fail the decoding, so the caller can refuse the
    // sign-in instead of passing over the document.
    if (named.isString())
        resource.resource = named.toString();
    return resource;
}

// The metadata address of an issuer: its origin, the well-known path, then
// the issuer's own path unless it is empty or "/".
std::optional<URL> metadataAddress(const URL& issuer)
{
    // Without a scheme and a host there is no origin to build on; the caller then moves on to the
    // next issuer.
    if (!issuer.scheme || !issuer.host || issuer.host->isEmpty())
        return std::nullopt;
    URL address;
    address.scheme = issuer.scheme;
    address.host = issuer.host;
    address.port = issuer.port;
    address.path = serverMetadataPath + (issuer.path == u"/" ? QString() : issuer.path);
    return address;
}

}  // namespace

// The outcome of one metadata request. `ok` carries the body of a 200 answer, `absent` means there
// is no usable document at the address, and `transient` means that a later try may end
// differently, which keeps discoverServer() from concluding that the site has no sign-in.
struct AuthManager::Fetched {
    enum class Kind { ok, absent, transient };
    Kind kind = Kind::absent;
    QByteArray body;
};

// Turns a RequestError into a kind, so discoverServer() can go on to its next address without
// handling exceptions.
QCoro::Task<AuthManager::Fetched> AuthManager::fetchJSON(URL address)
{
    // Static because the fetch takes it by reference across the suspension; it has no state, so
    // concurrent requests can share it.
    static const SecureRedirects redirects;
    QNetworkRequest request(toQUrl(address));
    request.setRawHeader("Accept", "application/json");
    const auto limit = [](const QByteArray&) { return maxAnswerBytes; };
    std::optional<HTTPAnswer> answer;
    bool transient = false;
    try {
        answer = co_await m_session.fetch(request, PageSession::CachePolicy::protocol, redirects, limit, {});
    } catch (const RequestError& error) {
        // A body over the limit is still an answer, and asking again would hardly change it, so it
        // ends as absent. Other request errors count as no answer.
        transient = error.kind() != RequestError::Kind::bodyTooLarge;
    }
    constexpr int firstServerError = 500;
    // A 503 is transient and may pass, while a 404 falls through to absent below.
    if (transient || (answer && answer->response.status >= firstServerError))
        co_return Fetched{Fetched::Kind::transient, {}};
    if (!answer || answer->response.status != 200)
        co_return Fetched{Fetched::Kind::absent, {}};
    co_return Fetched{Fetched::Kind::ok, std::move(answer->body)};
}

// Answers from m_discovered when it can, else joins the discovery already running for the origin,
// else starts one.
QCoro::Task<Discovery> AuthManager::discover(QString originKey, std::optional<URL> resourceMetadata)
{
    const auto known = m_discovered.constFind(originKey);
    // A cached result without sign-in is used only when the caller brings no metadata address; a
    // newly named address is worth another look. A cached offer is used either way.
    if (known != m_discovered.constEnd() && (known->offersSignIn() || !resourceMetadata)) {
        Discovery cached = *known;
        co_return cached;
    }
    std::shared_ptr<SharedResult<Discovery>> shared = m_inflight.value(originKey);
    if (!shared) {
        shared = std::make_shared<SharedResult<Discovery>>();
        // Has to come before runDiscovery(), which starts running at once and removes the entry
        // when it ends. Inserted afterwards, the entry of a discovery that ended without
        // suspending would stay for good.
        m_inflight.insert(originKey, shared);
        Q_EMIT inflightChanged();
        runDiscovery(QPointer<AuthManager>(this), originKey, resourceMetadata, shared);
    }
    // The local pointer keeps the result alive, although runDiscovery() has dropped the map's
    // entry by then.
    Discovery result = co_await awaitShared(shared);
    co_return result;
}

// Keeps only the metadata of discover(); a caller that has to tell a refusal from an unreachable
// server needs discover() itself.
QCoro::Task<std::optional<ServerMetadata>> AuthManager::serverMetadata(
    QString originKey, std::optional<URL> resourceMetadata)
{
    const Discovery result = co_await discover(originKey, resourceMetadata);
    co_return result.metadata;
}

// Static, with a QPointer, so that after the wait it can tell whether the manager still exists.
QCoro::Task<> AuthManager::runDiscovery(QPointer<AuthManager> self, QString originKey,
    std::optional<URL> resourceMetadata, std::shared_ptr<SharedResult<Discovery>> result)
{
    Discovery discovery = co_await self->discoverServer(originKey, resourceMetadata);
    if (self) {
        const auto known = self->m_discovered.constFind(originKey);
        const bool changed = known == self->m_discovered.constEnd() || *known != discovery;
        // An unreachable result leaves an earlier entry as it was, and an equal one emits no
        // signal.
        if (discovery.kind != Discovery::Kind::unreachable && changed) {
            self->m_discovered.insert(originKey, discovery);
            Q_EMIT self->discoveredChanged();
        }
        // Removed before the result is finished, so a caller that wakes and asks again does not
        // join a discovery that is already over.
        self->m_inflight.remove(originKey);
        Q_EMIT self->inflightChanged();
    }
    // Done even when the manager is gone, since callers may still be waiting on the shared result.
    result->finish(std::move(discovery));
}

// Works in two stages: resource documents may name a server, then server documents are tried in
// order. A document that is absent or unreadable moves the search on, but one that contradicts its
// place ends it with a refusal.
QCoro::Task<Discovery> AuthManager::discoverServer(QString originKey, std::optional<URL> resourceMetadata)
{
    bool unanswered = false;
    // The protected resource's document: the one the page named, then the
    // origin's own.
    QList<URL> candidates;
    if (resourceMetadata) {
        // The qualified name reaches the free function, which the parameter of the same name
        // hides.
        if (verrin::originKey(*resourceMetadata) != originKey)
            co_return Discovery::refused(AuthError(AuthError::Kind::foreignMetadata, resourceMetadata->toString()));
        if (!isSecureSignInAddress(*resourceMetadata))
            co_return Discovery::refused(AuthError(AuthError::Kind::insecureAddress, resourceMetadata->toString()));
        candidates.append(*resourceMetadata);
    }
    // Addresses made from an origin that is not secure are not asked: such
    // an origin could never be sent a token.
    const std::optional<URL> wellKnown = URL::parse(originKey + protectedResourcePath);
    // A page may name the well-known address itself; it is then asked only once.
    if (wellKnown && isSecureSignInAddress(*wellKnown) && !candidates.contains(*wellKnown))
        candidates.append(*wellKnown);

    std::optional<QString> listedServer;
    for (const URL& candidate : candidates) {
        const Fetched fetched = co_await fetchJSON(candidate);
        // Stays set once a request went unanswered, and matters only if no later document settles
        // the question.
        unanswered = unanswered || fetched.kind == Fetched::Kind::transient;
        const std::optional<ProtectedResource> resource
            = fetched.kind == Fetched::Kind::ok ? decodeProtectedResource(fetched.body) : std::nullopt;
        if (!resource)
            continue;
        if (!resource->resource || !sameIdentifier(*resource->resource, originKey))
            co_return Discovery::refused(AuthError(AuthError::Kind::wrongResource, resource->resource.value_or(QString())));
        listedServer = resource->authorizationServer;
        // The first document that describes this origin wins; later candidates are not asked.
        break;
    }

    // The listed server, then the origin itself as its own server.
    QStringList issuers;
    if (listedServer)
        issuers.append(*listedServer);
    // Also tried after a listed server whose metadata is absent or unreadable.
    issuers.append(originKey);
    for (qsizetype index = 0; index < issuers.size(); ++index) {
        // Without a listed server, index 0 is the origin itself, so the index alone does not tell.
        const bool named = listedServer && index == 0;
        const std::optional<URL> issuer = URL::parse(issuers[index]);
        const std::optional<URL> address = issuer ? metadataAddress(*issuer) : std::nullopt;
        if (!address)
            continue;
        // An insecure server that the site chose is a refusal. An insecure origin is merely
        // skipped, so a plain http site can end with nothing found instead of an error.
        if (!isSecureSignInAddress(*address)) {
            if (named)
                co_return Discovery::refused(AuthError(AuthError::Kind::insecureAddress, issuers[index]));
            continue;
        }
        const Fetched fetched = co_await fetchJSON(*address);
        unanswered = unanswered || fetched.kind == Fetched::Kind::transient;
        const std::optional<ServerMetadata> metadata
            = fetched.kind == Fetched::Kind::ok ? ServerMetadata::decode(fetched.body) : std::nullopt;
        if (!metadata)
            continue;
        // Compared with the issuer as listed, not with the metadata address built from it. A
        // missing issuer is refused as well.
        if (!metadata->issuer || !sameIdentifier(*metadata->issuer, issuers[index]))
            co_return Discovery::refused(AuthError(AuthError::Kind::wrongIssuer, metadata->issuer.value_or(QString())));
        // The two required endpoints are wrapped so that one loop also covers the optional
        // registration endpoint; one insecure address refuses the whole server.
        for (const std::optional<URL>& endpoint :
            {std::optional<URL>(metadata->authorizationEndpoint), std::optional<URL>(metadata->tokenEndpoint),
                metadata->registrationEndpoint}) {
            if (endpoint && !isSecureSignInAddress(*endpoint))
                co_return Discovery::refused(AuthError(AuthError::Kind::insecureAddress, endpoint->toString()));
        }
        co_return Discovery::found(*metadata);
    }
    // "Nothing" is cached by runDiscovery() and "unreachable" is not, so a brief outage does not
    // mark the origin for the whole run.
    co_return unanswered ? Discovery::unreachable() : Discovery::nothing();
}

}  // namespace verrin
