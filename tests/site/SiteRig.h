#pragma once

// Sites for the tables-of-contents tests: loopback servers reached under
// test host names ("http://a.test", "https://a.test", "http://b.test")
// through a proxy, one page session over them, and a clock the test moves.

#include "Verrin/loading/fetching/PageSession.h"
#include "Verrin/loading/sitesettings/SessionSiteFetcher.h"
#include "Verrin/site/SiteTOCs.h"
#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificate.h"

#include <QByteArray>
#include <QList>

#include <memory>

namespace verrin::test {

// An OPML document whose body holds `outlines` (outline elements as text).
QByteArray opml(const QByteArray& outlines, const QByteArray& title = {});
// An answer of OPML text.
Answer opmlAnswer(QByteArray body, int status = 200);

struct SiteRig {
    TestCertificate certificate;
    LoopbackServer plainA;
    LoopbackServer secureA{{}, certificate};
    LoopbackServer plainB;
    LoopbackProxy proxy;
    std::unique_ptr<PageSession> session;
    std::unique_ptr<SessionSiteFetcher> fetcher;
    SiteTOCs::Instant now{std::chrono::hours(1)};
    std::unique_ptr<SiteTOCs> tocs;

    SiteRig();
    // Releases what finished reads left for later deletion (the futures
    // that still share a read site), so that a large site is freed here
    // and not inside the next test's measured event loop.
    ~SiteRig();
    SiteTOCs::Clock clock()
    {
        return [this] { return now; };
    }
    // The whole read of the site whose root file is at `root`, within `bounds`.
    std::optional<SiteTOCs::Site> readSite(const char* root, SiteTOCs::SiteBounds bounds = {});
    std::optional<TOCPlace> readTOCs(const QList<URL>& addresses);
    // The paths asked of `server`, in order.
    static QList<QByteArray> paths(const LoopbackServer& server);
};

// The entries' addresses of a collection, as text.
QStringList entryURLs(const TOCCollection& collection);

}  // namespace verrin::test
