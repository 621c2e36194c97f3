#pragma once

// What the browser model asks of the sign-in manager: the sign-in state of a
// site's origin, a valid access token, signing out, and a counter of sign-in
// changes. The sign-in service of the editing subsystem implements it; until
// then the program runs with `signedOut()`, the behaviour of a user who has
// signed in nowhere.

#include "base/URL.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <variant>

namespace verrin {

class SignInService {
public:
    struct SignedOut {
        friend bool operator==(const SignedOut&, const SignedOut&) = default;
    };
    struct Token {
        QString accessToken;
        friend bool operator==(const Token&, const Token&) = default;
    };
    // A credential that expires within 30 seconds.
    struct Expiring {
        friend bool operator==(const Expiring&, const Expiring&) = default;
    };
    using Session = std::variant<SignedOut, Token, Expiring>;

    virtual ~SignInService() = default;

    // The state of the origin under `originKey` (see originKey()).
    virtual Session session(const QString& originKey) const = 0;
    // Raised whenever a credential is added or removed.
    virtual int sessionChanges() const = 0;
    // A token for the origin, refreshed when it is about to expire or when
    // `force` is set; none without a credential or when the refresh fails,
    // which signs the origin out. Never throws.
    virtual QCoro::Task<std::optional<QString>> validToken(QString originKey, bool force) = 0;
    virtual void signOut(const QString& originKey) = 0;
    // The signed-in user's name at the origin, if any.
    virtual std::optional<QString> userName(const QString& originKey) const = 0;

    // Whether the origin offers sign-in; `resourceMetadata` is the address
    // a page's 401 answer named. Never throws.
    virtual QCoro::Task<bool> offersSignIn(QString originKey, std::optional<URL> resourceMetadata);
    struct SignInFailure {
        QString message;
        // The user gave up: nothing is to be shown.
        bool cancelled = false;
    };
    // Signs in to the origin; the failure, or none on success.
    virtual QCoro::Task<std::optional<SignInFailure>> signIn(QString originKey);
    // Once per run, when sign-ins are not kept after the program ends: the
    // text that tells the user so.
    virtual std::optional<QString> takeKeepingNotice() { return std::nullopt; }

    // Signed in nowhere: no tokens, no changes.
    static SignInService& signedOut();
};

}  // namespace verrin
