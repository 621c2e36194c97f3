#pragma once

// Loopback servers for a.test and b.test (plain and secure) and for the code
// host and its raw-file host (secure), reached through a proxy by page
// sessions that trust the test certificate; the page session keeps its cache
// in a temporary folder. Shared by the tests of requests and of whole loads.

#include "Verrin/loading/fetching/PageLoader.h"
#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestCertificate.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace verrin::test {

inline constexpr char testLanguages[] = "de-CH, de;q=0.9, en;q=0.8";

struct Rig {
    TempFolder folder;
    TestCertificate certificate;
    LoopbackServer plainA;
    LoopbackServer secureA;
    LoopbackServer plainB;
    LoopbackServer secureB;
    // The first code host and its raw-file host.
    LoopbackServer codeHost;
    LoopbackServer rawFileHost;
    LoopbackProxy proxy;
    std::unique_ptr<PageSession> pages;
    std::unique_ptr<PageSession> tokens;

    explicit Rig(std::chrono::milliseconds idleTimeout = PageSession::defaultIdleTimeout,
        std::chrono::milliseconds requestTimeout = PageSession::defaultRequestTimeout);

    PageLoader loader() const { return PageLoader(*pages, *tokens); }

    std::optional<PageLoader::Answer> load(PageRequest request, std::stop_token stop = {});
    std::optional<PageLoader::Answer> load(const QString& url);

    // The whole load of `url`, as the browser makes it.
    std::optional<LoadedPage> loadPage(const QString& url, std::optional<QString> token = std::nullopt,
        PageRequest::Connectivity connectivity = PageRequest::Connectivity::online, std::stop_token stop = {});
};

// The error of type Error that `work` throws; none when it throws none.
template<typename Error>
std::optional<Error> failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace verrin::test
