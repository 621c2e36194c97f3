#pragma once

// The browser model's sign-in service, carried out by the sign-in manager:
// tokens for page fetches, the sign-in state of a site, discovery for the
// access badge, signing in and out.

#include "Verrin/browser/SignInService.h"
#include "Verrin/editing/AuthManager.h"

namespace verrin {

class AuthSignIn final : public SignInService {
public:
    explicit AuthSignIn(AuthManager& manager) : m_manager(manager) {}

    Session session(const QString& originKey) const override;
    int sessionChanges() const override { return int(m_manager.sessionChanges()); }
    QCoro::Task<std::optional<QString>> validToken(QString originKey, bool force) override;
    void signOut(const QString& originKey) override { m_manager.signOut(originKey); }
    std::optional<QString> userName(const QString& originKey) const override;
    QCoro::Task<bool> offersSignIn(QString originKey, std::optional<URL> resourceMetadata) override;
    QCoro::Task<std::optional<SignInFailure>> signIn(QString originKey) override;
    std::optional<QString> takeKeepingNotice() override;

private:
    AuthManager& m_manager;
    bool m_toldNotKept = false;
};

}  // namespace verrin
