/*
 * Adapts the sign-in manager to the interface the browser model expects, translating its states,
 * credentials and exceptions into plain values. The manager holds all sign-in state; the only
 * thing kept here is whether the keyring notice has been given.
 */
#include "Verrin/app/application/AuthSignIn.h"

#include "Verrin/loading/fetching/RequestError.h"

#include <QCoreApplication>

namespace verrin {

SignInService::Session AuthSignIn::session(const QString& originKey) const
{
    const AuthManager::Session state = m_manager.tokenForOrigin(originKey);
    switch (state.kind) {
    case AuthManager::Session::Kind::token: return Token{state.accessToken};
    case AuthManager::Session::Kind::expiring: return Expiring{};
    case AuthManager::Session::Kind::signedOut: break;
    }
    return SignedOut{};
}

// The coroutines take their arguments by value because a reference could dangle once the caller
// moves on during a suspension.
QCoro::Task<std::optional<QString>> AuthSignIn::validToken(QString originKey, bool force)
{
    std::optional<QString> token = co_await m_manager.validToken(originKey, force);
    co_return token;
}

std::optional<QString> AuthSignIn::userName(const QString& originKey) const
{
    const std::optional<Credential> credential = m_manager.credential(originKey);
    // None covers two cases: no credential for the origin, or a credential that names no user.
    return credential ? credential->user : std::nullopt;
}

QCoro::Task<bool> AuthSignIn::offersSignIn(QString originKey, std::optional<URL> resourceMetadata)
{
    const Discovery discovery = co_await m_manager.discover(originKey, resourceMetadata);
    co_return discovery.offersSignIn();
}

QCoro::Task<std::optional<SignInService::SignInFailure>> AuthSignIn::signIn(QString originKey)
{
    // None at the end means success. Only AuthError and RequestError become failures; other
    // exceptions pass through to the awaiting caller.
    std::optional<SignInFailure> failure;
    try {
        co_await m_manager.signIn(originKey);
    } catch (const AuthError& error) {
        // The flag marks a cancelled sign-in, so that the caller can tell it from a real error.
        failure = SignInFailure{error.localizedDescription(), error.kind() == AuthError::Kind::cancelled};
    } catch (const RequestError& error) {
        failure = SignInFailure{error.localizedDescription(), false};
    }
    co_return failure;
}

std::optional<QString> AuthSignIn::takeKeepingNotice()
{
    if (m_manager.keepsCredentials() || m_toldNotKept)
        return std::nullopt;
    // Set only when the notice is handed out, so calls made while credentials are kept do not use
    // it up.
    m_toldNotKept = true;
    return QCoreApplication::translate("AuthSignIn",
        "No keyring answers on this computer: your sign-ins last until Verrin quits.");
}

}  // namespace verrin
