// The sign-in itself: client registration (RFC 7591, a public client), the
// authorization code flow with PKCE (RFC 7636, S256) and a resource
// indicator (RFC 8707) in the desktop's web browser, the check of the
// answer's issuer (RFC 9207), and the code exchange.

#include "Verrin/editing/AuthManager.h"

#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "base/RandomText.h"
#include "base/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cmath>

namespace verrin {

// A sign-in waiting for the web browser's answer: it takes the first
// callback, or ends as cancelled when replaced or out of time.
class PendingAuthorization {
public:
    // The value holds two layers: no value means not settled yet, a settled none means cancelled
    // or out of time, and a settled address is the browser's answer.
    SharedResult<std::optional<URL>> result;
    QTimer timer;

    void settle(std::optional<URL> callback)
    {
        // The callback, the timeout and a newer sign-in can each get here. The first one wins; a
        // second would overwrite the value and signal the waiting coroutine again.
        if (result.completion.isDone())
            return;
        timer.stop();
        result.finish(std::move(callback));
    }
};

namespace {

// The registration endpoint's address follows this prefix, so each endpoint has its own stored
// client ID.
const QString clientKeyPrefix = u"oauth.client."_qs;

QByteArray registrationBody()
{
    const QJsonObject body{
        {u"client_name"_qs, QString::fromLatin1(AuthManager::clientName)},
        {u"redirect_uris"_qs, QJsonArray{QString::fromLatin1(AuthManager::redirectAddress)}},
        {u"grant_types"_qs, QJsonArray{u"authorization_code"_qs, u"refresh_token"_qs}},
        {u"response_types"_qs, QJsonArray{u"code"_qs}},
        {u"token_endpoint_auth_method"_qs, u"none"_qs},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// None when the body is not a JSON object, or when client_id is missing, empty or not a text.
std::optional<QString> registeredClientID(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue id = document.isObject() ? document.object().value(QLatin1StringView("client_id")) : QJsonValue();
    if (!id.isString() || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

// Throws instead of returning an empty text, so a sign-in cannot go on with a guessable verifier
// or state.
QString randomText(int bytes)
{
    std::optional<QString> text = randomURLSafeText(bytes);
    if (!text)
        throw AuthError(AuthError::Kind::noRandomness);
    return *text;
}

}  // namespace

bool AuthManager::isCallback(const URL& address)
{
    return address.scheme && address.scheme->compare(u"verrin", Qt::CaseInsensitive) == 0 && address.host
        && address.host->compare(u"oauth", Qt::CaseInsensitive) == 0 && address.path == u"/callback";
}

// Takes the first client ID it finds: the fixed fallback when the server has no registration
// endpoint, then the one stored for that endpoint, then a newly registered one. A stored ID is
// used without asking the server again.
QCoro::Task<QString> AuthManager::registerClient(ServerMetadata metadata)
{
    if (!metadata.registrationEndpoint)
        co_return QString::fromLatin1(fallbackClientID);
    const QString key = clientKeyPrefix + metadata.registrationEndpoint->toString();
    const QJsonValue stored = m_settings.value(key);
    if (stored.isString() && !stored.toString().isEmpty())
        co_return stored.toString();

    QNetworkRequest request(toQUrl(*metadata.registrationEndpoint));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    const auto limit = [](const QByteArray&) { return maxAnswerBytes; };
    std::optional<HTTPAnswer> answer;
    std::optional<QString> failure;
    // Only a RequestError becomes a registration failure here; other exceptions pass through to
    // the caller.
    try {
        answer = co_await m_session.post(request, registrationBody(), limit, {});
    } catch (const RequestError& error) {
        failure = error.localizedDescription();
    }
    if (failure)
        throw AuthError(AuthError::Kind::registration, *failure);
    // Only a successful answer registers: an error body that happens to
    // carry a client_id is still a refusal.
    const int status = answer->response.status;
    const std::optional<QString> clientID
        = status >= 200 && status < 300 ? registeredClientID(answer->body) : std::nullopt;
    if (!clientID) {
        // The minimum keeps first() within the body, which may be shorter than the limit. With an
        // empty body the trim below leaves just "HTTP 500", without a trailing space.
        const QByteArray quoted = answer->body.first(std::min(answer->body.size(), quotedErrorBytes));
        throw AuthError(AuthError::Kind::registration,
            QStringLiteral("HTTP %1 %2").arg(status).arg(QString::fromUtf8(quoted)).trimmed());
    }
    // Stored only after success, so a refused registration is tried anew at the next sign-in.
    m_settings.setValue(key, *clientID);
    co_return *clientID;
}

// False when the address is no callback or no sign-in is waiting. The state is not compared here:
// a callback with a wrong one still ends the wait, and exchangeCode() then rejects it.
bool AuthManager::takeCallback(const URL& callback)
{
    if (!isCallback(callback) || !m_pending)
        return false;
    // The member is emptied before settling, because settling signals the waiting coroutine, which
    // may run on at once. The local pointer keeps the object alive meanwhile, and a second
    // callback finds nothing waiting.
    const std::shared_ptr<PendingAuthorization> pending = std::move(m_pending);
    m_pending.reset();
    pending->settle(callback);
    return true;
}

QCoro::Task<URL> AuthManager::awaitCallback(std::shared_ptr<PendingAuthorization> pending)
{
    // This pointer refers to the result but shares ownership of the whole pending object, so its
    // timer and result live until the wait is over.
    const std::optional<URL> callback = co_await awaitShared(
        std::shared_ptr<SharedResult<std::optional<URL>>>(pending, &pending->result));
    if (!callback)
        throw AuthError(AuthError::Kind::cancelled);
    co_return *callback;
}

// Runs discovery, client registration, the browser step and the code exchange in that order, and
// throws an AuthError at the first of its checks that fails. The origin key is taken by value
// because the coroutine outlives the call that started it.
QCoro::Task<> AuthManager::signIn(QString originKey)
{
    const Discovery discovery = co_await discover(originKey, std::nullopt);
    if (discovery.kind == Discovery::Kind::nothing)
        throw AuthError(AuthError::Kind::noOAuth);
    if (discovery.kind == Discovery::Kind::unreachable)
        throw AuthError(AuthError::Kind::unreachable);
    if (discovery.kind == Discovery::Kind::refused)
        throw *discovery.refusal;
    // Only the found kind is left here, and Discovery::found() always fills in the metadata.
    const ServerMetadata metadata = *discovery.metadata;
    const QString clientID = co_await registerClient(metadata);

    // Both are made afresh for each sign-in. The browser gets only the challenge derived from the
    // verifier; the verifier itself stays here until the code exchange, where it shows that the
    // same client is asking.
    const QString verifier = randomText(verifierBytes);
    const QString state = randomText(stateBytes);
    const URL authorization = addingQueryItems(metadata.authorizationEndpoint,
        {
            {u"response_type"_qs, u"code"_qs},
            {u"client_id"_qs, clientID},
            {u"redirect_uri"_qs, QString::fromLatin1(redirectAddress)},
            {u"code_challenge"_qs, codeChallenge(verifier)},
            {u"code_challenge_method"_qs, u"S256"_qs},
            {u"state"_qs, state},
            {u"scope"_qs, QString::fromLatin1(scope)},
            {u"resource"_qs, originKey},
        });

    // One sign-in waits at a time: an earlier one ends as cancelled before its place is taken.
    if (m_pending)
        m_pending->settle(std::nullopt);
    auto pending = std::make_shared<PendingAuthorization>();
    pending->timer.setSingleShot(true);
    pending->timer.setInterval(authorizationTimeLimit);
    // The lambda holds a plain pointer because a shared one would make the object own itself
    // through its timer. The timer is a member, so the connection ends with the object.
    QObject::connect(&pending->timer, &QTimer::timeout, &pending->timer,
        [raw = pending.get()] { raw->settle(std::nullopt); });
    pending->timer.start();
    // Set before the browser opens, so that even a very quick callback finds the sign-in waiting.
    m_pending = pending;
    if (!m_browser.open(authorization)) {
        // Clears the member only if it is still this sign-in's, so that a newer one is not
        // dropped.
        if (m_pending == pending)
            m_pending.reset();
        throw AuthError(AuthError::Kind::noBrowser);
    }
    const URL callback = co_await awaitCallback(pending);
    co_await exchangeCode(originKey, metadata, clientID, verifier, state, callback);
}

// Checks the callback in order (issuer, error, state and code), then trades the code for tokens
// and stores them. Each failed check throws before the code is sent anywhere.
QCoro::Task<> AuthManager::exchangeCode(QString originKey, ServerMetadata metadata, QString clientID,
    QString verifier, QString state, URL callback)
{
    // The answer names the server that gave it (RFC 9207), so that a server
    // of another site cannot pass its answer off as this one's: a name is
    // checked whenever it comes, and a server that says it sends one must.
    if (const std::optional<QString> issuer = queryValue(callback, u"iss"_qs)) {
        if (issuer != metadata.issuer)
            throw AuthError(AuthError::Kind::badCallback, u"unexpected iss "_qs + *issuer);
    } else if (metadata.namesIssuerInResponses) {
        throw AuthError(AuthError::Kind::badCallback, u"missing iss"_qs);
    }
    // Comes before the check for a code, since an error answer carries none and would otherwise be
    // reported as missing it. The server's description is preferred to its bare error code.
    if (const std::optional<QString> error = queryValue(callback, u"error"_qs)) {
        throw AuthError(AuthError::Kind::badCallback, queryValue(callback, u"error_description"_qs).value_or(*error));
    }
    const std::optional<QString> returnedState = queryValue(callback, u"state"_qs);
    const std::optional<QString> code = queryValue(callback, u"code"_qs);
    // The state must equal the one signIn() sent, which ties this answer to this sign-in and not
    // to another one.
    if (!returnedState || *returnedState != state || !code)
        throw AuthError(AuthError::Kind::badCallback, u"missing state/code"_qs);

    // The redirect address, client ID and resource repeat those of the authorization request; the
    // server compares them with what the code was issued for.
    const FormFields fields{
        {u"grant_type"_qs, u"authorization_code"_qs},
        {u"code"_qs, *code},
        {u"redirect_uri"_qs, QString::fromLatin1(redirectAddress)},
        {u"client_id"_qs, clientID},
        {u"code_verifier"_qs, verifier},
        {u"resource"_qs, originKey},
    };
    const TokenResponse tokens = co_await tokenRequest(metadata.tokenEndpoint, fields);

    Credential credential;
    credential.accessToken = tokens.accessToken;
    credential.refreshToken = tokens.refreshToken;
    // The lifetime is in seconds and may have a fraction: 3600 gives 3600000 ms, 1.5 gives 1500
    // ms. Without one, expiresAt stays none and the token counts as never running out.
    if (tokens.expiresIn)
        credential.expiresAt = now().addMSecs(qint64(std::llround(*tokens.expiresIn * 1000)));
    // Falls back to the subject identifier when no username came; with neither, the user stays
    // none.
    credential.user = tokens.username ? tokens.username : tokens.sub;
    credential.clientID = clientID;
    credential.tokenEndpoint = metadata.tokenEndpoint;
    newSignInState(originKey);
    storeCredential(credential, originKey);
}

}  // namespace verrin
