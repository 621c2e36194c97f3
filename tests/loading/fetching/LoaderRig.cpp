/*
 * Builds the loopback servers, proxy and page sessions that the loading tests share, and runs
 * loads to their end so that a test can treat them as plain calls. Requests go from a session
 * through the proxy, which maps the test host names to the servers. Both sessions trust one
 * certificate, which must therefore name every secure host before the servers start with it.
 */
#include "tests/loading/fetching/LoaderRig.h"

#include "Verrin/loading/addresses/RawFileAddress.h"
#include "tests/support/Addresses.h"

namespace verrin::test {

namespace {

QString codeHostName()
{
    return codeHosts[0].host.toString();
}

QString rawFileHostName()
{
    return codeHosts[0].rawFileHost.toString();
}

// Both sessions get these options, so they differ only in the cache folder that the constructor
// adds for one of them.
PageSession::Options sessionOptions(const LoopbackProxy& proxy, const TestCertificate& certificate,
    std::chrono::milliseconds idleTimeout, std::chrono::milliseconds requestTimeout)
{
    PageSession::Options options;
    options.acceptLanguage = testLanguages;
    options.proxy = proxy.networkProxy();
    options.sslConfiguration = certificate.trustingConfiguration();
    options.idleTimeout = idleTimeout;
    options.requestTimeout = requestTimeout;
    return options;
}

}  // namespace

// Members are set up in the order of their declaration, not of this list: the certificate must
// come before the secure servers that take it. The folder is declared first and so outlives the
// sessions, one of which keeps its cache there.
Rig::Rig(std::chrono::milliseconds idleTimeout, std::chrono::milliseconds requestTimeout)
    : certificate(TestCertificate::defaultHostNames() << codeHostName() << rawFileHostName()),
      secureA({}, certificate),
      secureB({}, certificate),
      codeHost({}, certificate),
      rawFileHost({}, certificate)
{
    proxy.map(u"a.test"_qs, plainA);
    proxy.map(u"a.test"_qs, secureA);
    proxy.map(u"b.test"_qs, plainB);
    proxy.map(u"b.test"_qs, secureB);
    // The explicit port lets a.test also be reached on 443, whatever port the loopback server was
    // given.
    proxy.map(u"a.test"_qs, 443, secureA.port());
    proxy.map(codeHostName(), codeHost);
    proxy.map(rawFileHostName(), rawFileHost);
    PageSession::Options pageOptions = sessionOptions(proxy, certificate, idleTimeout, requestTimeout);
    pageOptions.cacheFolder = folder.file(u"Pages"_qs);
    pages = std::make_unique<PageSession>(pageOptions);
    // This session gets no cache folder, so the cache under Pages belongs to the page session
    // alone.
    tokens = std::make_unique<PageSession>(sessionOptions(proxy, certificate, idleTimeout, requestTimeout));
}

std::optional<PageLoader::Answer> Rig::load(PageRequest request, std::stop_token stop)
{
    return runTask(loader().requestPage(std::move(request), std::move(stop)));
}

std::optional<PageLoader::Answer> Rig::load(const QString& url)
{
    return load(PageRequest{.url = address(url)});
}

std::optional<LoadedPage> Rig::loadPage(
    const QString& url, std::optional<QString> token, PageRequest::Connectivity connectivity, std::stop_token stop)
{
    // Reload is fixed to no, so a second load from the same rig may be answered from the cache
    // that the first one filled.
    return runTask(
        loader().loadPage(address(url), std::move(token), PageRequest::Reload::no, connectivity, std::move(stop)));
}

}  // namespace verrin::test
