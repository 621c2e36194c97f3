#pragma once

// What is shown for a page that answers with HTML: the Markdown version the
// page declares, the site's "llms.txt" when the address is the site's root,
// the page's post (or the whole feed) from the site feed it declares, and
// failing all of them a web page card that offers to open the page elsewhere.
// Every page made here names the address that was asked for and carries the
// HTML page's icons and feeds.

#include "Verrin/loading/fetching/PageLoad.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/pages/LoadedPage.h"

#include <QCoro/QCoroTask>

namespace verrin {

// What an HTML answer says about the page, read before the fallbacks ask for
// anything: the address that answered (the requested one when the answer
// names none), the feeds the page offers, its icons, and the Markdown version
// and site feed it declares (each an "http" or "https" address).
struct HTMLAnswerDiscovery {
    URL address;
    QList<PageFeed> feeds;
    IconLinks icons;
    std::optional<URL> markdownAlternate;
    std::optional<URL> siteFeed;
};

HTMLAnswerDiscovery discoverHTMLAnswer(const PageLoader::HTMLAnswer& answer, const PageLoad& load);

// The page for `answer`, the HTML answer to `load`, after at most three more
// requests, one after another. A step whose request fails, answers with HTML
// or with an error status gives way to the next. Throws RequestError only
// when the load is cancelled, or when it is offline and the declared feed is
// not in the cache.
QCoro::Task<LoadedPage> pageForHTMLAnswer(const PageLoader& loader, const PageLoad& load, PageLoader::HTMLAnswer answer);

// The web page card for `answer`, the HTML answer to `load`: a heading with
// the page's title (or its host) and a link to the page. Its htmlPage keeps
// the fragment that was asked for; it counts as authenticated when the load
// was given a token. Its icons and feeds are left empty.
LoadedPage webPageCard(const PageLoader::HTMLAnswer& answer, const PageLoad& load);

}  // namespace verrin
