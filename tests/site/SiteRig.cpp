/*
 * Builds the OPML text and answers that the site tests serve, and connects a rig's servers to the
 * code under test. Requests go from the cache through the fetcher, the session and the proxy to a
 * loopback server, so the constructor builds these from the proxy's mappings upwards. The read
 * helpers unwrap the optional that runTask adds, so an empty result is the read's own.
 */
#include "tests/site/SiteRig.h"

#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"

#include <QCoreApplication>

namespace verrin::test {

// Both arguments are inserted unescaped and must already be valid XML text.
QByteArray opml(const QByteArray& outlines, const QByteArray& title)
{
    QByteArray head = title.isEmpty() ? QByteArray() : "<head><title>" + title + "</title></head>";
    return "<?xml version=\"1.0\"?>\n<opml version=\"2.0\">" + head + "<body>" + outlines + "</body></opml>\n";
}

Answer opmlAnswer(QByteArray body, int status)
{
    Answer answer = textAnswer(std::move(body), "text/x-opml");
    answer.status = status;
    return answer;
}

SiteRig::SiteRig()
{
    proxy.map(u"a.test"_qs, plainA);
    proxy.map(u"a.test"_qs, secureA);
    proxy.map(u"b.test"_qs, plainB);
    PageSession::Options options;
    options.proxy = proxy.networkProxy();
    options.sslConfiguration = certificate.trustingConfiguration();
    session = std::make_unique<PageSession>(options);
    fetcher = std::make_unique<SessionSiteFetcher>(*session);
    // The clock reads the rig's `now` at each call, so tests can move time after this.
    tocs = std::make_unique<SiteTOCs>(*fetcher, clock());
}

SiteRig::~SiteRig()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::optional<SiteTOCs::Site> SiteRig::readSite(const char* root, SiteTOCs::SiteBounds bounds)
{
    return *runTask(SiteTOCs::readSite(*fetcher, address(root), clock(), bounds));
}

std::optional<TOCPlace> SiteRig::readTOCs(const QList<URL>& addresses)
{
    return *runTask(tocs->readTOCs(addresses));
}

QList<QByteArray> SiteRig::paths(const LoopbackServer& server)
{
    QList<QByteArray> asked;
    for (const HttpRequest& request : server.requests())
        asked.append(request.path());
    return asked;
}

QStringList entryURLs(const TOCCollection& collection)
{
    QStringList urls;
    for (const TOCCollection::Entry& entry : collection.entries())
        urls.append(entry.url.toString());
    return urls;
}

}  // namespace verrin::test
