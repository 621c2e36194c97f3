#pragma once

// The small requests that site files need (a settings file, a mirror's
// existence), behind an interface, so that the page session's requests can
// stand behind it and tests can answer from a loopback server.

#include "base/URL.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QPointer>

#include <chrono>
#include <optional>

namespace verrin {

struct SiteFetchRequest {
    URL url;
    QByteArray method = "GET";
    QByteArray accept;
    std::chrono::milliseconds deadline{5000};  // for the whole answer, body included
    qint64 maxBodySize = 0;                    // a longer body is abandoned
};

struct SiteFetchResult {
    enum class Outcome {
        answered,
        failed,    // a transport error, or the deadline passed
        tooLarge,  // the body passed maxBodySize
    };
    Outcome outcome = Outcome::failed;
    int status = 0;
    std::optional<URL> finalURL;  // after same-origin redirects
    QByteArray body;
};

class SiteFetcher {
public:
    virtual ~SiteFetcher() = default;
    virtual QCoro::Task<SiteFetchResult> fetch(SiteFetchRequest request) = 0;
};

// Requests through a network access manager: redirects only to the same
// origin, cookies neither sent nor stored, the usual HTTP cache rules.
class NetworkSiteFetcher : public SiteFetcher {
public:
    explicit NetworkSiteFetcher(QNetworkAccessManager& manager) : m_manager(&manager) {}
    QCoro::Task<SiteFetchResult> fetch(SiteFetchRequest request) override;

private:
    QPointer<QNetworkAccessManager> m_manager;
};

}  // namespace verrin
