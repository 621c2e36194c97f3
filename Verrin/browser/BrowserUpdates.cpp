// Live updates of the page a window shows: watching it on its site's update
// socket, and reading it again when the site announces a new version.

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/PageLook.h"
#include "Verrin/loading/addresses/Origin.h"

namespace verrin {

namespace {

// Pages that answered with an error are not watched.
constexpr int lastWatchedStatus = 399;

}  // namespace

QCoro::Task<> BrowserModel::watchPage(QPointer<BrowserModel> model, LoadedPage page, QList<URL> roots, std::stop_token stop)
{
    SiteUpdates* updates = model->m_services.updates;
    SiteService* site = model->m_services.site;
    // A signed-in user's pages are read with a token, which an update
    // socket never carries: they are not watched.
    const bool signedOut
        = std::holds_alternative<SignInService::SignedOut>(model->m_services.signIn->session(originKey(page.url)));
    std::optional<URL> socket;
    if (updates && !roots.isEmpty() && page.status <= lastWatchedStatus && !page.wasAuthenticated && signedOut)
        socket = co_await site->updateSocketURL(std::move(roots));
    if (!model || stop.stop_requested() || !model->m_page || model->m_page->url != page.url)
        co_return;
    if (!socket) {
        model->m_pageWatch.reset();
        co_return;
    }
    QList<URL> addresses{page.url};
    if (page.contentLocation)
        addresses.append(*page.contentLocation);
    // The new watch comes first, so that a socket both share stays open.
    model->m_pageWatch = updates->watch(addresses, *socket, [model, page] {
        if (model)
            model->pageUpdated(page);
    });
}

void BrowserModel::pageUpdated(const LoadedPage& page)
{
    // An update that cannot be read now is dropped, not kept for later.
    if (!m_page || m_page->url != page.url || m_editor || m_phase.kind != Phase::Kind::loaded)
        return;
    m_updatePending = page.url;
    if (m_isReadingUpdate)
        return;
    m_isReadingUpdate = true;
    readUpdates(QPointer<BrowserModel>(this));
}

QCoro::Task<> BrowserModel::readUpdates(QPointer<BrowserModel> model)
{
    Clock* clock = model->m_services.clock;
    std::optional<Instant> lastRead;
    while (true) {
        if (lastRead) {
            const Duration wait = *lastRead + updateSpacing - clock->now();
            if (wait > Duration::zero())
                co_await clock->sleep(wait);
        }
        if (!model)
            co_return;
        const bool readable = model->m_updatePending && model->m_page && model->m_page->url == *model->m_updatePending
            && !model->m_editor && model->m_phase.kind == Phase::Kind::loaded;
        if (!readable)
            break;
        model->m_updatePending.reset();
        lastRead = clock->now();
        const PageLook look = PageLook::current(*model->m_services.settings, *model->m_services.themes, model->m_url);
        const LoadedPage shown = *model->m_page;
        const URL address = model->m_url;
        const SignInService::Session signedOut = SignInService::SignedOut{};
        co_await model->applyUpdate(shown, address, signedOut, look);
    }
    model->m_updatePending.reset();
    model->m_isReadingUpdate = false;
}

}  // namespace verrin
