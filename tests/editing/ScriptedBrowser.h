#pragma once

// A stand-in for the desktop's web browser: it asks for the authorization
// address, as a browser would, and hands the redirect it gets (the
// "verrin://oauth/callback" address) to `deliver` on the next turn of the
// event loop.

#include "Verrin/editing/AuthorizationBrowser.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QSslConfiguration>

#include <functional>
#include <optional>

namespace verrin::test {

class ScriptedBrowser final : public AuthorizationBrowser {
public:
    explicit ScriptedBrowser(std::function<void(const URL&)> deliver = {},
        std::optional<QSslConfiguration> ssl = std::nullopt);

    bool open(const URL& address) override;

    std::function<void(const URL&)> deliver;
    // What an opened page does with its answer is fixed when it opens.
    // Changes the callback before it is delivered (a forged state).
    std::function<URL(URL)> rewrite;
    // How many times the callback is delivered.
    int deliveries = 1;
    // False: the browser refuses to open anything.
    bool opens = true;
    QList<URL> opened;

private:
    QNetworkAccessManager m_manager;
    std::optional<QSslConfiguration> m_ssl;
};

}  // namespace verrin::test
