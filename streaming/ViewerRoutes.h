#pragma once

// The viewer's HTTP routes: the page, its manifest and icon, a snapshot of
// the streamed window, input by POST, and the state object. Matched on the
// exact method and path; routes that take the access token answer 403
// without it, and anything else is 404 "not found". The page forbids every
// other page to frame it.

#include "streaming/StreamServer.h"

#include <QString>

#include <optional>

namespace verrin {

class ViewerHost;

class ViewerRoutes {
public:
    ViewerRoutes(QString token, ViewerHost& host);

    StreamServer::Response answer(const HTTPRequest& request);

private:
    StreamServer::Response icon();
    StreamServer::Response state() const;

    QString m_token;
    ViewerHost& m_host;
    // Made on the first request, failure included, and kept.
    std::optional<QByteArray> m_iconPNG;
};

// The web manifest: members in a fixed order, no white space but one line
// feed and space after "display"; its start address names the token when
// the request carried it (`token`).
QByteArray webManifest(const QString& appName, const std::optional<QString>& token);

// The icon drawn to fill 512 by 512 pixels (transparent without one), as
// PNG; empty when it cannot be made.
QByteArray iconPNG(const QIcon& icon);

}  // namespace verrin
