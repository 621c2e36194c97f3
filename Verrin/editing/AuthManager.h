#pragma once

// The sign-in manager: the program's one store of OAuth credentials, one per
// origin key (see originKey()). It says which token to send, refreshes a
// token that is about to run out, signs an origin out, finds out whether a
// site offers sign-in (discovery) and signs the user in through the web
// browser (registration, authorization with PKCE, the code exchange).
//
// One instance on the GUI thread, alive until the program ends; its network
// waits never block the thread. Credentials live in the desktop's keyring
// (a CredentialStore); when no keyring answers, they live in memory for the
// run (keepsCredentials() is false). Tokens, codes and verifiers are never
// logged, shown or written anywhere but the keyring.

#include "Verrin/editing/AuthError.h"
#include "Verrin/editing/AuthorizationBrowser.h"
#include "Verrin/editing/Completion.h"
#include "Verrin/editing/Credential.h"
#include "Verrin/editing/CredentialStore.h"
#include "Verrin/editing/Discovery.h"
#include "Verrin/editing/OAuthEncoding.h"
#include "Verrin/editing/ServerMetadata.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace verrin {

class PageSession;
class Settings;
class PendingAuthorization;

using Discoveries = QMap<QString, Discovery>;

class AuthManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(verrin::Credentials credentials READ credentials NOTIFY credentialsChanged)
    Q_PROPERTY(verrin::Discoveries discovered READ discovered NOTIFY discoveredChanged)
    Q_PROPERTY(QStringList inflight READ inflight NOTIFY inflightChanged)
public:
    // A token this close to its expiry is refreshed before it is sent.
    static constexpr std::chrono::seconds expiryMargin{30};
    // Discovery, registration and token requests each get this long.
    static constexpr std::chrono::seconds requestTimeout{60};
    // Metadata, registration and token answers are small JSON documents; a
    // larger body is a server making us hold its data.
    static constexpr qint64 maxAnswerBytes = 64 * 1024;
    // An error answer is quoted up to this many bytes.
    static constexpr qsizetype quotedErrorBytes = 300;
    // A sign-in waits this long for the web browser's answer before it
    // counts as abandoned.
    static constexpr std::chrono::minutes authorizationTimeLimit{10};
    // An "expires_in" past ten years is read as ten years, so that a hostile
    // number cannot overflow the date.
    static constexpr double maxExpiresInSeconds = 10.0 * 365 * 24 * 3600;

    // Fixed values of the sign-in.
    static constexpr char redirectAddress[] = "verrin://oauth/callback";
    static constexpr char scope[] = "write";
    static constexpr char clientName[] = "Verrin";
    // The client identifier at a server without a registration endpoint.
    static constexpr char fallbackClientID[] = "verrin";
    static constexpr int verifierBytes = 32;
    static constexpr int stateBytes = 16;

    // The token state of an origin.
    struct Session {
        enum class Kind { token, signedOut, expiring };
        Kind kind = Kind::signedOut;
        // For `token`.
        QString accessToken;
        friend bool operator==(const Session&, const Session&) = default;
    };

    // A token endpoint's answer.
    struct TokenResponse {
        QString accessToken;
        std::optional<QString> refreshToken;
        std::optional<double> expiresIn;
        std::optional<QString> username;
        std::optional<QString> sub;

        // None when "access_token" is missing or a member has the wrong type.
        static std::optional<TokenResponse> decode(const QByteArray& body);
    };

    using Now = std::function<QDateTime()>;

    // Reads the stored credentials once, when they are first needed (a page
    // of a web address, a sign-in, the settings), taking over
    // `credentialsFile` (the older file of credentials) when the keyring
    // holds none: a start that shows a local page leaves the keyring and
    // its library alone. `session` carries every request (no cookies, no
    // cache); `settings` keeps the registered client identifiers; `browser`
    // shows authorization pages.
    AuthManager(CredentialStore& store, QString credentialsFile, PageSession& session, Settings& settings,
        AuthorizationBrowser& browser, Now now = {}, QObject* parent = nullptr);
    ~AuthManager() override;

    // "credentials.json" in the application data folder.
    static QString defaultCredentialsFile();
    // Whether `address` is the sign-in callback "verrin://oauth/callback...".
    static bool isCallback(const URL& address);

    const Credentials& credentials() const { return stored().credentials; }
    const Discoveries& discovered() const { return m_discovered; }
    QStringList inflight() const { return m_inflight.keys(); }
    qint64 sessionChanges() const { return m_sessionChanges; }
    // False when no keyring answered: sign-ins last for this run only.
    bool keepsCredentials() const { return stored().keeps; }

    std::optional<Credential> credential(const QString& originKey) const;
    Session tokenForOrigin(const QString& originKey) const;
    // The origin's access token, refreshed first when it is about to run
    // out or when `force` is set; none without a credential or when no
    // fresh token came. One refresh runs at a time per origin and its
    // callers share it. A refused refresh (an OAuth error answer) or a
    // credential without a refresh token signs the origin out; a refresh
    // that got no answer keeps the credential. Never throws.
    QCoro::Task<std::optional<QString>> validToken(QString originKey, bool force);
    void signOut(const QString& originKey);
    void storeCredential(const Credential& credential, const QString& originKey);
    // POSTs `fields` as a form to `endpoint`. Throws AuthError
    // (tokenEndpoint for any status but 200, badTokenAnswer, insecureAddress)
    // or RequestError.
    QCoro::Task<TokenResponse> tokenRequest(URL endpoint, FormFields fields);

    // Discovery, shared between concurrent callers of one origin and kept
    // for the run (an unreachable result is not kept). `resourceMetadata`
    // is the address a page's 401 answer named; it makes an origin where
    // nothing was found be asked again.
    QCoro::Task<Discovery> discover(QString originKey, std::optional<URL> resourceMetadata);
    QCoro::Task<std::optional<ServerMetadata>> serverMetadata(QString originKey, std::optional<URL> resourceMetadata);

    // Signs in to the origin through the web browser and stores the new
    // credential. Throws AuthError or RequestError; after a failure nothing
    // is stored and the earlier credential, if any, stays. A new sign-in
    // ends one still waiting for its answer (as cancelled).
    QCoro::Task<> signIn(QString originKey);
    // Hands a callback address to the sign-in waiting for it; true when one
    // took it. Each sign-in takes one callback, once.
    bool takeCallback(const URL& callback);

Q_SIGNALS:
    void credentialsChanged();
    void discoveredChanged();
    void inflightChanged();
    // An origin was signed out; pictures loaded with its token are to go.
    void signedOut(const QString& originKey);

private:
    struct Fetched;
    // The credentials as read from the store, and what it holds.
    struct Stored {
        Credentials credentials;
        // What the keyring holds, by origin key, as last read or written.
        QMap<QString, QByteArray> saved;
        bool keeps = true;
    };

    // The credentials, read from the store on the first call.
    Stored& stored() const;
    void load(Stored& stored) const;
    void takeOver(Stored& stored) const;
    void saveCredentials(Stored& stored) const;
    void setCredential(const QString& originKey, std::optional<Credential> credential);
    QDateTime now() const;
    void newSignInState(const QString& originKey);

    static QCoro::Task<> refresh(QPointer<AuthManager> self, QString originKey, Credential stored,
        std::shared_ptr<SharedResult<std::optional<QString>>> result);
    static QCoro::Task<> runDiscovery(QPointer<AuthManager> self, QString originKey,
        std::optional<URL> resourceMetadata, std::shared_ptr<SharedResult<Discovery>> result);
    QCoro::Task<Discovery> discoverServer(QString originKey, std::optional<URL> resourceMetadata);
    QCoro::Task<Fetched> fetchJSON(URL address);
    QCoro::Task<QString> registerClient(ServerMetadata metadata);
    QCoro::Task<URL> awaitCallback(std::shared_ptr<PendingAuthorization> pending);
    QCoro::Task<> exchangeCode(QString originKey, ServerMetadata metadata, QString clientID, QString verifier,
        QString state, URL callback);

    CredentialStore& m_store;
    QString m_credentialsFile;
    PageSession& m_session;
    Settings& m_settings;
    AuthorizationBrowser& m_browser;
    Now m_now;

    mutable std::optional<Stored> m_stored;
    qint64 m_sessionChanges = 0;
    // Goes up at every sign-in and sign-out of an origin: a refresh that
    // began before stores nothing.
    QHash<QString, quint64> m_generations;
    QHash<QString, std::shared_ptr<SharedResult<std::optional<QString>>>> m_refreshes;
    Discoveries m_discovered;
    QMap<QString, std::shared_ptr<SharedResult<Discovery>>> m_inflight;
    std::shared_ptr<PendingAuthorization> m_pending;
};

}  // namespace verrin
