/*
 * Keeps the OAuth credentials in memory, mirrors them to the keyring and hands out access tokens,
 * refreshing those close to expiry. The first call of stored() fills m_stored from the keyring or
 * the older file, and later reads and changes go through it. validToken() runs one refresh() at a
 * time per origin, and its callers wait on a shared result in m_refreshes. The refresh posts
 * through tokenRequest() and ends in storeCredential(), signOut() or no change. signOut() raises
 * the origin's generation, by which a refresh that began earlier sees that its answer no longer
 * counts.
 */
#include "Verrin/editing/AuthManager.h"

#include "Verrin/editing/JSONFields.h"

#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "base/ApplicationDataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cmath>

namespace verrin {

namespace {

// Token endpoints answer refusals (invalid_grant, invalid_client) with a
// client error; a server error or no answer says nothing about the grant.
bool isRefusal(const AuthError& error)
{
    // Decides whether refresh() signs the origin out: a 400 does, while a 503 or a status of 0
    // keeps the credential.
    return error.kind() == AuthError::Kind::tokenEndpoint && error.status() >= 400 && error.status() < 500;
}

}  // namespace

std::optional<AuthManager::TokenResponse> AuthManager::TokenResponse::decode(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue access = object.value(QLatin1StringView("access_token"));
    if (!access.isString())
        return std::nullopt;
    TokenResponse response;
    response.accessToken = access.toString();
    if (!readOptionalText(object, QLatin1StringView("refresh_token"), response.refreshToken)
        || !readOptionalText(object, QLatin1StringView("username"), response.username)
        || !readOptionalText(object, QLatin1StringView("sub"), response.sub))
        return std::nullopt;
    const QJsonValue expires = object.value(QLatin1StringView("expires_in"));
    // Missing and null both leave expiresIn empty; the token then gets no expiry date and is not
    // refreshed for its age.
    if (!expires.isUndefined() && !expires.isNull()) {
        if (!expires.isDouble() || !std::isfinite(expires.toDouble()))
            return std::nullopt;
        // The upper bound is 315360000 seconds. A value of -5 becomes 0, so the token counts as
        // expiring at once.
        response.expiresIn = std::clamp(expires.toDouble(), 0.0, maxExpiresInSeconds);
    }
    return response;
}

AuthManager::AuthManager(CredentialStore& store, QString credentialsFile, PageSession& session, Settings& settings,
    AuthorizationBrowser& browser, Now now, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_credentialsFile(std::move(credentialsFile))
    , m_session(session)
    , m_settings(settings)
    , m_browser(browser)
    , m_now(std::move(now))
{
    // The maps and counters have no lock, so the manager belongs to the application's thread, and
    // the application object has to exist first.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
}

AuthManager::~AuthManager() = default;

QString AuthManager::defaultCredentialsFile()
{
    return QDir(appDataFolder()).filePath(QStringLiteral("credentials.json"));
}

QDateTime AuthManager::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

// Const because reading is what triggers the load; m_stored is mutable for that.
AuthManager::Stored& AuthManager::stored() const
{
    if (!m_stored) {
        m_stored.emplace();
        load(*m_stored);
    }
    return *m_stored;
}

void AuthManager::load(Stored& stored) const
{
    const std::optional<QMap<QString, QByteArray>> read = m_store.readAll();
    // None means that no keyring answered, unlike an empty map, which is a working keyring that
    // holds nothing.
    if (!read) {
        // A bare session: the older file still serves this run, and stays.
        stored.keeps = false;
        QFile file(m_credentialsFile);
        if (file.open(QIODevice::ReadOnly))
            stored.credentials = decodeCredentialFile(file.readAll());
        return;
    }
    stored.saved = *read;
    for (auto item = read->begin(); item != read->end(); ++item) {
        // An entry that cannot be decoded is left out, without costing the others.
        if (const std::optional<Credential> credential = Credential::decode(item.value()))
            stored.credentials.insert(item.key(), *credential);
    }
    // The older file is used only when the keyring gave no credential, so it cannot replace newer
    // ones.
    if (stored.credentials.isEmpty() && QFile::exists(m_credentialsFile))
        takeOver(stored);
}

void AuthManager::takeOver(Stored& stored) const
{
    QFile file(m_credentialsFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const Credentials old = decodeCredentialFile(file.readAll());
    file.close();
    // Set before the save, so the credentials serve this run even if the keyring refuses them.
    stored.credentials = old;
    saveCredentials(stored);
    // The file goes only once the keyring gives every credential back.
    const std::optional<QMap<QString, QByteArray>> readBack = m_store.readAll();
    if (!readBack)
        return;
    for (auto entry = old.begin(); entry != old.end(); ++entry) {
        // One entry that comes back different is enough to keep the file, which may be its only
        // copy.
        if (Credential::decode(readBack->value(entry.key())) != entry.value())
            return;
    }
    QFile::remove(m_credentialsFile);
}

// Brings the keyring in line with memory by writing and removing only what differs from `saved`.
void AuthManager::saveCredentials(Stored& stored) const
{
    if (!stored.keeps)
        return;
    // A failure ends the save; what the keyring holds stays known, so the
    // next save tries again what is still different.
    for (auto entry = stored.credentials.begin(); entry != stored.credentials.end(); ++entry) {
        const QByteArray secret = entry.value().encoded();
        if (stored.saved.value(entry.key()) == secret)
            continue;
        if (!m_store.write(entry.key(), secret))
            return;
        // Noted only after the write succeeded; noted earlier, a failed write would not be tried
        // again.
        stored.saved.insert(entry.key(), secret);
    }
    // A copy of the keys, because the loop removes entries from the map they come from.
    const QStringList savedKeys = stored.saved.keys();
    for (const QString& key : savedKeys) {
        if (stored.credentials.contains(key))
            continue;
        if (!m_store.remove(key))
            return;
        stored.saved.remove(key);
    }
}

// Changes memory only; the callers follow it with saveCredentials().
void AuthManager::setCredential(const QString& originKey, std::optional<Credential> credential)
{
    const std::optional<Credential> old = this->credential(originKey);
    if (credential)
        stored().credentials.insert(originKey, *credential);
    else
        stored().credentials.remove(originKey);
    if (old != credential)
        Q_EMIT credentialsChanged();
}

// Returns a copy, which a coroutine can hold across a wait while the map changes.
std::optional<Credential> AuthManager::credential(const QString& originKey) const
{
    const Credentials& credentials = stored().credentials;
    const auto found = credentials.constFind(originKey);
    if (found == credentials.constEnd())
        return std::nullopt;
    return *found;
}

AuthManager::Session AuthManager::tokenForOrigin(const QString& originKey) const
{
    const std::optional<Credential> stored = credential(originKey);
    if (!stored)
        return {Session::Kind::signedOut, {}};
    // With the margin of 30 seconds, a token that ends in 20 seconds is expiring and one that ends
    // in exactly 30 is not. Without an expiry date it counts as valid.
    if (stored->expiresAt && *stored->expiresAt < now().addSecs(expiryMargin.count()))
        return {Session::Kind::expiring, {}};
    return {Session::Kind::token, stored->accessToken};
}

void AuthManager::newSignInState(const QString& originKey)
{
    ++m_sessionChanges;
    ++m_generations[originKey];
}

void AuthManager::signOut(const QString& originKey)
{
    // Comes first, so that a refresh still waiting for its answer cannot bring the credential
    // back.
    newSignInState(originKey);
    setCredential(originKey, std::nullopt);
    saveCredentials(stored());
    Q_EMIT signedOut(originKey);
}

// Leaves the generation alone, since refresh() stores its new token here for the same sign-in.
void AuthManager::storeCredential(const Credential& credential, const QString& originKey)
{
    setCredential(originKey, credential);
    saveCredentials(stored());
}

QCoro::Task<std::optional<QString>> AuthManager::validToken(QString originKey, bool force)
{
    const std::optional<Credential> stored = credential(originKey);
    if (!stored)
        co_return std::nullopt;
    // A missing credential was ruled out above, so anything but expiring means that the token can
    // be used.
    if (!force && tokenForOrigin(originKey).kind != Session::Kind::expiring)
        co_return stored->accessToken;
    if (!stored->refreshToken) {
        signOut(originKey);
        co_return std::nullopt;
    }
    std::shared_ptr<SharedResult<std::optional<QString>>> shared = m_refreshes.value(originKey);
    if (!shared) {
        shared = std::make_shared<SharedResult<std::optional<QString>>>();
        // Entered before refresh() starts, which may end without suspending, as when the endpoint
        // is insecure, and then removes the entry itself.
        m_refreshes.insert(originKey, shared);
        refresh(QPointer<AuthManager>(this), originKey, *stored, shared);
    }
    std::optional<QString> token = co_await awaitShared(shared);
    co_return token;
}

QCoro::Task<> AuthManager::refresh(QPointer<AuthManager> self, QString originKey, Credential stored,
    std::shared_ptr<SharedResult<std::optional<QString>>> result)
{
    // Read before the first wait, to be compared once the answer is in.
    const quint64 generation = self->m_generations.value(originKey);
    const FormFields fields{
        {u"grant_type"_qs, u"refresh_token"_qs},
        {u"refresh_token"_qs, *stored.refreshToken},
        {u"client_id"_qs, stored.clientID},
    };
    std::optional<TokenResponse> answer;
    bool refused = false;
    try {
        answer = co_await self->tokenRequest(stored.tokenEndpoint, fields);
    } catch (const AuthError& error) {
        refused = isRefusal(error);
    } catch (...) {
        // No answer, or one that said nothing about the grant: the
        // credential stays for the next try.
    }
    // Callers may still be waiting, so the result is finished even without a manager.
    if (!self) {
        result->finish(std::nullopt);
        co_return;
    }
    // Removed on success and failure alike, or later calls would join a refresh that is over.
    self->m_refreshes.remove(originKey);
    // A sign-out or a new sign-in while the request ran owns the origin now.
    const bool current = self->m_generations.value(originKey) == generation;
    std::optional<QString> token;
    // If neither branch applies, the credential stays as it is and the callers get no token.
    if (current && refused) {
        self->signOut(originKey);
    } else if (current && answer) {
        stored.accessToken = answer->accessToken;
        // A server may leave the refresh token out of its answer, and the old one then stays in
        // use.
        if (answer->refreshToken)
            stored.refreshToken = answer->refreshToken;
        // 3600.5 seconds become 3600500 milliseconds. Without a lifetime the old date is cleared,
        // as it would make the new token look expired.
        stored.expiresAt = answer->expiresIn
            ? std::optional<QDateTime>(self->now().addMSecs(qint64(std::llround(*answer->expiresIn * 1000))))
            : std::nullopt;
        self->storeCredential(stored, originKey);
        token = stored.accessToken;
    }
    // Last, so that woken callers find the new credential already stored.
    result->finish(token);
}

QCoro::Task<AuthManager::TokenResponse> AuthManager::tokenRequest(URL endpoint, FormFields fields)
{
    // Checked on every call, before the fields, which can hold a refresh token, leave the program.
    if (!isSecureSignInAddress(endpoint))
        throw AuthError(AuthError::Kind::insecureAddress, endpoint.toString());
    QNetworkRequest request(toQUrl(endpoint));
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setRawHeader("Accept", "application/json");
    const auto limit = [](const QByteArray&) { return maxAnswerBytes; };
    const HTTPAnswer answer = co_await m_session.post(request, formEncoded(fields).toUtf8(), limit, {});
    if (answer.response.status != 200) {
        // The length is capped by the body's size because first() must not be asked for more bytes
        // than there are. The status goes along for isRefusal().
        throw AuthError(AuthError::Kind::tokenEndpoint,
            QString::fromUtf8(answer.body.first(std::min(answer.body.size(), quotedErrorBytes))),
            answer.response.status);
    }
    std::optional<TokenResponse> response = TokenResponse::decode(answer.body);
    if (!response)
        throw AuthError(AuthError::Kind::badTokenAnswer);
    co_return std::move(*response);
}

}  // namespace verrin
