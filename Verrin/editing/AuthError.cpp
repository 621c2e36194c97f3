/*
 * Turns the kind and detail of a failed sign-in into a translated sentence for the user, leaving
 * the status to callers that decide by it.
 */
#include "Verrin/editing/AuthError.h"

#include <QCoreApplication>

namespace verrin {

namespace {

// Looks the sentence up under the fixed context "AuthError"; without a translation, Qt returns the
// source text.
QString text(const char* source)
{
    return QCoreApplication::translate("AuthError", source);
}

}  // namespace

AuthError::AuthError(Kind kind, QString detail, int status)
    : m_kind(kind), m_detail(std::move(detail)), m_status(status)
{
}

// The detail is filled in after the lookup, so a translation has to keep its "%1".
QString AuthError::localizedDescription() const
{
    // With no default case, compilers can warn when a new kind has no sentence here.
    switch (m_kind) {
    case Kind::badCallback: return text("Invalid authorization response: %1").arg(m_detail);
    // For a refused token request, the detail is the start of the server's answer body.
    case Kind::tokenEndpoint: return text("Token exchange refused: %1").arg(m_detail);
    case Kind::badTokenAnswer: return text("The sign-in server's token answer could not be read.");
    case Kind::noOAuth: return text("This site offers no OAuth sign-in.");
    case Kind::insecureAddress:
        return text("Sign-in stopped: the site names a sign-in address that is not secure (%1).").arg(m_detail);
    case Kind::wrongIssuer:
        return text("Sign-in stopped: the sign-in server's description names another server (%1).").arg(m_detail);
    case Kind::wrongResource:
        return text("Sign-in stopped: the site's sign-in description is for another site (%1).").arg(m_detail);
    case Kind::foreignMetadata:
        return text("Sign-in stopped: the page names sign-in information on another site (%1).").arg(m_detail);
    case Kind::unreachable: return text("The site's sign-in servers did not answer. Try again later.");
    case Kind::registration: return text("The sign-in server did not register Verrin: %1").arg(m_detail);
    case Kind::noBrowser: return text("No web browser could open the sign-in page.");
    case Kind::noRandomness: return text("This computer gave no secure random numbers for the sign-in.");
    case Kind::cancelled: return text("The sign-in was cancelled.");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

}  // namespace verrin
