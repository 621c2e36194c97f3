#pragma once

// The small requests that site files need (a settings file, a mirror's
// existence, a table of contents), behind an interface, so that the page
// session's requests stand behind it and tests can count and shape them.

#include "base/URL.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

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
    // "GET" or "HEAD"; redirects only to the same origin, cookies neither
    // sent nor stored.
    virtual QCoro::Task<SiteFetchResult> fetch(SiteFetchRequest request) = 0;
    // Whether a cache holds an answer with status 200 for `url`, fresh or not.
    virtual bool hasCachedSuccess(const URL&) const { return false; }
};

}  // namespace verrin
