/*
 * Supplies the behaviour of a program without sign-in: default answers for services that offer
 * none, and one shared service that reports every origin as signed out.
 */
#include "Verrin/browser/SignInService.h"

#include <QCoreApplication>

namespace verrin {

namespace {

class NoSignIn final : public SignInService {
public:
    Session session(const QString&) const override { return SignedOut{}; }
    int sessionChanges() const override { return 0; }
    QCoro::Task<std::optional<QString>> validToken(QString, bool) override { co_return std::nullopt; }
    void signOut(const QString&) override {}
    std::optional<QString> userName(const QString&) const override { return std::nullopt; }
};

}  // namespace

QCoro::Task<bool> SignInService::offersSignIn(QString, std::optional<URL>)
{
    co_return false;
}

QCoro::Task<std::optional<SignInService::SignInFailure>> SignInService::signIn(QString)
{
    co_return SignInFailure{QCoreApplication::translate("SignInService", "This site offers no OAuth sign-in."), false};
}

SignInService& SignInService::signedOut()
{
    // Built at the first call, which C++ guards against racing threads; it has no fields, so
    // callers can't affect one another.
    static NoSignIn service;
    return service;
}

}  // namespace verrin
