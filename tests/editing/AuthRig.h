#pragma once

// A sign-in manager wired to a loopback OAuth site: its own network session,
// settings and keyring stand-in in a temporary folder, and a scripted web
// browser that hands the authorization answer straight back to it.

#include "Verrin/editing/AuthManager.h"
#include "Verrin/loading/fetching/PageSession.h"
#include "base/Settings.h"
#include "tests/editing/ScriptedBrowser.h"
#include "tests/support/OAuthServer.h"
#include "tests/support/TempFolder.h"

#include <memory>

namespace verrin::test {

struct AuthRig {
    TempFolder folder;
    OAuthServer site;
    PageSession session{PageSession::Options{}};
    Settings settings{folder.file(u"settings.json"_qs)};
    MemoryCredentialStore store;
    ScriptedBrowser browser;
    QDateTime clock = QDateTime::currentDateTimeUtc();
    std::unique_ptr<AuthManager> manager;

    AuthRig() { browser.deliver = [this](const URL& callback) { manager->takeCallback(callback); }; }

    QString credentialsFile() const { return folder.file(u"credentials.json"_qs); }
    // Makes the manager, which reads the store (and the older file) once.
    AuthManager& make()
    {
        manager = std::make_unique<AuthManager>(
            store, credentialsFile(), session, settings, browser, [this] { return clock; });
        return *manager;
    }
    QString origin() const { return site.origin(); }
};

// A credential for the rig's site, as a sign-in there would leave it.
Credential siteCredential(const OAuthServer& site, QString access, std::optional<QString> refresh);

}  // namespace verrin::test
