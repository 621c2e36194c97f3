#pragma once

// Why a sign-in failed, in words the user reads. Refusals of what a site's
// sign-in documents say (an address that is not secure, a server naming
// another issuer or resource) end the sign-in before anything is sent to the
// addresses they name.

#include <QString>

#include <exception>

namespace verrin {

class AuthError : public std::exception {
public:
    enum class Kind {
        // The authorization answer carried an error, or no state and code.
        badCallback,
        // The token endpoint refused; `status` holds its status (0 for an
        // answer that was not HTTP).
        tokenEndpoint,
        // The token endpoint's answer was no token answer.
        badTokenAnswer,
        noOAuth,
        // A sign-in address named by the site is neither https nor loopback.
        insecureAddress,
        // An authorization server's metadata names another issuer.
        wrongIssuer,
        // A protected resource's metadata names another resource.
        wrongResource,
        // The page named sign-in metadata on another origin.
        foreignMetadata,
        // The sign-in servers did not answer (no connection, 5xx); nothing
        // is concluded from it.
        unreachable,
        // Client registration failed or was refused.
        registration,
        // No web browser took the authorization address.
        noBrowser,
        // The system gave no secure random bytes.
        noRandomness,
        // The user gave up, another sign-in replaced this one, or no answer
        // came back from the web browser in time.
        cancelled,
    };

    AuthError(Kind kind, QString detail = {}, int status = 0);

    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }
    int status() const { return m_status; }
    QString localizedDescription() const;
    const char* what() const noexcept override { return "sign-in failed"; }

private:
    Kind m_kind;
    QString m_detail;
    int m_status = 0;
};

}  // namespace verrin
