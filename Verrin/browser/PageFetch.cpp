/*
 * Loads a page in the background and parses and renders it before handing it over. start() records
 * the target, session and look and launches a coroutine that stores either a prepared page or an
 * exception and then signals; result() waits for that signal and passes the outcome on. In
 * between, the cache may be tried first, the address decides whether the page comes from built-in
 * text, a local file or the network, and rendering runs on a worker thread. A stop token is
 * checked between the stages, so a cancelled fetch ends as an error.
 */
#include "Verrin/browser/PageFetch.h"

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/fetching/LoadError.h"
#include "Verrin/loading/fetching/PageLoader.h"
#include "Verrin/loading/fetching/RequestError.h"
#include "Verrin/rendering/PageThreads.h"
#include "markdown/MarkdownParser.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace verrin {

bool isWebAddress(const URL& address)
{
    return address.hasScheme(u"http") || address.hasScheme(u"https");
}

const URL& aboutHomeURL()
{
    static const URL home = *URL::parse(u"about:home");
    return home;
}

namespace {

// The status that marks a request the server refused for want of sign-in.
constexpr int refusedStatus = 401;

// A file that cannot be opened gives an empty string, which homeLoadedPage() uses to detect a
// missing resource.
QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

LoadedPage builtInPage(const URL& url, const URL& requested, QString source)
{
    LoadedPage page;
    page.url = url;
    page.requestedURL = requested;
    page.contentType = u"text/markdown"_qs;
    page.status = 200;
    page.allow = {u"GET"_qs};
    // Counted before the source is moved away on the next line, and in UTF-8 bytes, not in UTF-16
    // units.
    page.byteCount = source.toUtf8().size();
    page.source = std::move(source);
    return page;
}

// Whether the load was refused for want of sign-in at the origin `key`.
bool isRefused(const LoadedPage& page, const QString& key)
{
    // The origin is compared as well: after a redirect to another origin, a 401 from there says
    // nothing about the sign-in at `key`.
    return page.status == refusedStatus && originKey(page.url) == key;
}

// The same test for a refusal that the loader reports as an exception, so callers need not care
// which form it takes.
bool isRefused(const LoadError& error, const QString& key)
{
    return error.kind() == LoadError::Kind::http && error.status() == refusedStatus
        && originKey(error.address()) == key;
}

// A load that may be refused: the page, or none when refused.
QCoro::Task<std::optional<LoadedPage>> unlessRefused(
    const PageLoader& loader, URL address, std::optional<QString> token, PageRequest::Reload reload,
    QString key, std::stop_token stop)
{
    // Only a refusal at `key` becomes none; other errors pass through to the caller. The loader is
    // held by reference and must outlive the suspension, while the other arguments are copied into
    // the coroutine.
    try {
        LoadedPage page = co_await loader.loadPage(address, token, reload, PageRequest::Connectivity::online, stop);
        if (isRefused(page, key))
            co_return std::nullopt;
        co_return page;
    } catch (const LoadError& error) {
        if (isRefused(error, key))
            co_return std::nullopt;
        throw;
    }
}

// The two contenders of the home page race share this: the first to
// settle it decides.
class HomeRace : public QObject {
    Q_OBJECT
public:
    bool isSettled() const { return m_settled; }
    // Moves the result out, so it is to be called once, after the race is settled.
    std::optional<LoadedPage> takeResult() { return std::move(m_result); }
    void settle(std::optional<LoadedPage> result)
    {
        if (m_settled)
            return;
        // The flag is set before the stop request and the signal, because both can run other code
        // at once; a settle() reached from there then returns without replacing the result.
        m_settled = true;
        m_result = std::move(result);
        m_stop.request_stop();
        Q_EMIT settled();
    }
    std::stop_token stopToken() const { return m_stop.get_token(); }

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
    std::optional<LoadedPage> m_result;
    std::stop_source m_stop;
};

// The shared pointer keeps the race alive for this coroutine even when the deadline has won and
// fetchHome() has already returned.
QCoro::Task<> remoteHome(std::shared_ptr<HomeRace> race, const PageLoader* loader, URL home,
    PageRequest::Reload reload, PageRequest::Connectivity connectivity)
{
    const std::optional<QString> noToken;
    const std::stop_token stop = race->stopToken();
    try {
        LoadedPage page = co_await loader->loadPage(home, noToken, reload, connectivity, stop);
        // An error page counts as a failure here, so it cannot win the race as the home page.
        if (page.status > LoadedPage::lastGoodStatus) {
            race->settle(std::nullopt);
            co_return;
        }
        // The page came from the web address but was asked for as "about:home", and is recorded
        // that way.
        page.requestedURL = aboutHomeURL();
        race->settle(std::move(page));
    } catch (...) {
        // A failure must settle the race too: without a limit nothing else would wake fetchHome(),
        // short of a cancellation.
        race->settle(std::nullopt);
    }
}

QCoro::Task<> homeDeadline(std::shared_ptr<HomeRace> race, Clock* clock, Clock::Duration limit)
{
    co_await clock->sleep(limit);
    // The sleep is not cut short when the page arrives first; this late call then finds the race
    // settled and does nothing.
    race->settle(std::nullopt);
}

// Reads a local page on a worker thread; its error is thrown here.
QCoro::Task<LoadedPage> readLocalPage(EditingService* editing, URL address)
{
    using Read = std::variant<LoadedPage, std::exception_ptr>;
    // The worker returns either the page or the caught exception as a value, so no exception has
    // to cross the thread boundary by itself. The address is captured by copy, the editing service
    // as a pointer that must stay valid until the read ends.
    const QFuture<Read> reading = QtConcurrent::run([editing, address]() -> Read {
        try {
            return editing->loadLocalPage(address);
        } catch (...) {
            return std::current_exception();
        }
    });
    Read read = co_await reading;
    if (auto* error = std::get_if<std::exception_ptr>(&read))
        std::rethrow_exception(*error);
    co_return std::get<LoadedPage>(std::move(read));
}

void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested())
        throw RequestError::cancelled();
}

}  // namespace

std::shared_ptr<PageFetch> PageFetch::start(const URL& target, PageRequest::Reload reload, const BrowserServices& services)
{
    std::shared_ptr<PageFetch> fetch(new PageFetch);
    fetch->m_target = target;
    fetch->m_start = services.clock->now();
    // Addresses outside the web have no origin to sign in to and are treated as signed out.
    fetch->m_session = isWebAddress(target) ? services.signIn->session(originKey(target))
                                            : SignInService::Session(SignInService::SignedOut{});
    fetch->m_look = PageLook::current(*services.settings, *services.themes, target);
    // The cache is tried first only for a plain load without a sign-in. A reload asks for current
    // content, and local files and other built-in pages have no cached copy to look for.
    const bool cacheFirst = reload == PageRequest::Reload::no && (isWebAddress(target) || target == aboutHomeURL())
        && std::holds_alternative<SignInService::SignedOut>(fetch->m_session);
    // The coroutine starts running inside this call, so the target, session and look must be set
    // by now. Its task is not kept: the coroutine holds its own shared pointer to the fetch.
    run(fetch, cacheFirst, reload, services);
    return fetch;
}

// The services are taken by value because the caller's reference may be gone after the first
// suspension. The coroutines called from here take references to this copy, which lives until they
// are done.
QCoro::Task<> PageFetch::run(std::shared_ptr<PageFetch> fetch, bool cacheFirst, PageRequest::Reload reload,
    BrowserServices services)
{
    const std::stop_token stop = fetch->m_stop.get_token();
    try {
        fetch->m_result = co_await fetchPage(fetch->m_target, fetch->m_session, fetch->m_look, cacheFirst, reload,
            services, stop);
    } catch (...) {
        // Nobody awaits this coroutine, so an exception is stored for result() to throw again.
        fetch->m_error = std::current_exception();
    }
    // Set before the signal, so that a reader who asks later sees the flag and does not wait for a
    // signal that has already passed.
    fetch->m_finished = true;
    Q_EMIT fetch->finished();
}

QCoro::Task<FetchResult> PageFetch::result(std::shared_ptr<PageFetch> fetch)
{
    // A fetch that finished before the call will not signal again; waiting without this check
    // would hang.
    if (!fetch->m_finished)
        co_await qCoro(fetch.get(), &PageFetch::finished);
    if (fetch->m_error)
        std::rethrow_exception(fetch->m_error);
    // The load that started the fetch is its one reader: it takes the result.
    co_return std::move(*fetch->m_result);
}

QCoro::Task<FetchResult> PageFetch::fetchPage(URL address, SignInService::Session session, PageLook look,
    bool cacheFirst, PageRequest::Reload reload, const BrowserServices& services, std::stop_token stop)
{
    if (cacheFirst) {
        try {
            const SignInService::Session signedOut = SignInService::SignedOut{};
            // Passes the signed-out session and asks for the offline copy only, so this attempt
            // ends without going to the network.
            PreparedPage cached = co_await fetchAndPrepare(address, signedOut, look,
                PageRequest::Reload::no, PageRequest::Connectivity::offline, WaitForHome::no, services, stop);
            co_return FetchResult{std::move(cached), true};
        } catch (...) {
            // A cache miss, a refused page and a cancellation alike: the
            // fetch proper follows, unless the fetch was cancelled.
        }
        // The handler above swallows a cancellation along with a cache miss; this check keeps a
        // cancelled fetch from going on to the network.
        throwIfStopped(stop);
    }
    PreparedPage fetched = co_await fetchAndPrepare(address, session, look, reload,
        PageRequest::Connectivity::online, WaitForHome::no, services, stop);
    // The flag tells the reader whether the page came from the cache attempt (true) or from the
    // fetch proper (false).
    co_return FetchResult{std::move(fetched), false};
}

QCoro::Task<PreparedPage> PageFetch::fetchAndPrepare(URL address, SignInService::Session session, PageLook look,
    PageRequest::Reload reload, PageRequest::Connectivity connectivity, WaitForHome waitForHome,
    const BrowserServices& services, std::stop_token stop)
{
    services.launch->mark(u"fetch start"_qs);
    const bool offline = connectivity == PageRequest::Connectivity::offline;
    LoadedPage page;
    const std::optional<URL> theme = builtInThemeURL(address);
    if (theme) {
        // A leading colon makes the decoded path a Qt resource path: "/a.md" is read from
        // ":/a.md".
        page = themePage(address, u":"_qs + QUrl::fromPercentEncoding(theme->path.toUtf8()));
    } else if (address.hasScheme(u"about")) {
        // A limit is set only for an online load that need not wait for the remote page. Without
        // one, a home page that fails to arrive is an error below; with one, the built-in page
        // takes its place.
        const std::optional<Clock::Duration> limit = offline || waitForHome == WaitForHome::yes
            ? std::nullopt
            : std::optional<Clock::Duration>(homeTimeLimit);
        std::optional<LoadedPage> home = co_await fetchHome(reload, connectivity, limit, services, stop);
        if (!home && !limit)
            throw RequestError::notCached();
        page = home ? std::move(*home) : homeLoadedPage(address);
    } else if (address.hasScheme(u"file")) {
        page = co_await readLocalPage(services.editing, address);
    } else if (offline) {
    const std::optional<QString> noToken;
        page = co_await services.loader->loadPage(
            address, noToken, PageRequest::Reload::no, PageRequest::Connectivity::offline, stop);
    } else {
        page = co_await fetchWeb(address, session, reload, services, stop);
    }
    // Checked before the page is handed to a worker, so a cancelled load does not cost a parse and
    // a render.
    throwIfStopped(stop);
    // A cached error page is no page to show offline.
    constexpr int firstErrorStatus = 400;
    if (offline && page.status >= firstErrorStatus)
        throw RequestError::notCached();
    services.launch->mark(u"page fetched"_qs);

    // Page, look and launch marks are captured by value, as the worker must not depend on this
    // coroutine's variables.
    QFuture<PreparedPage> preparation = QtConcurrent::run(&pageThreads(), [page, look, marks = services.launch] {
        // moveToThread() can only push an object away from the thread it belongs to, so it is
        // called in the worker and not after the result has come back.
        PreparedPage prepared = prerender(page, look, *marks);
        // The rendered text is handed to the GUI thread, which lays it out.
        prepared.prerendered->output.text->moveToThread(QCoreApplication::instance()->thread());
        return prepared;
    });
    PreparedPage prepared = co_await preparation;
    co_return prepared;
}

// Tries at most three requests: with the session's token, with a renewed token, and without any. A
// page that is not refused ends the sequence at once, and errors other than a refusal leave it as
// exceptions.
QCoro::Task<LoadedPage> PageFetch::fetchWeb(URL address, SignInService::Session session, PageRequest::Reload reload,
    const BrowserServices& services, std::stop_token stop)
{
    const PageLoader& loader = *services.loader;
    const QString key = originKey(address);
    std::optional<QString> token;
    // A token at hand is used as it is; an expiring session first asks for a valid one, which may
    // give none. The load then starts out anonymous.
    if (const auto* given = std::get_if<SignInService::Token>(&session))
        token = given->accessToken;
    else if (std::holds_alternative<SignInService::Expiring>(session))
        token = co_await services.signIn->validToken(key, false);
    throwIfStopped(stop);

    // No variable here is declared in a condition: GCC 12 mishandles the
    // lifetime of such variables across a suspension.
    std::optional<LoadedPage> page = co_await unlessRefused(loader, address, token, reload, key, stop);
    if (page)
        co_return std::move(*page);
    if (token) {
        // The token may have been revoked early: one fresh token, one retry.
        const std::optional<QString> fresh = co_await services.signIn->validToken(key, true);
        throwIfStopped(stop);
        // If no fresh token is to be had, the retry is skipped and the sign-out below follows
        // directly.
        if (fresh)
            page = co_await unlessRefused(loader, address, fresh, PageRequest::Reload::yes, key, stop);
        if (page)
            co_return std::move(*page);
        // Reached only when a token was in use and neither it nor a fresh one brought a page, so
        // the session for this origin is ended.
        services.signIn->signOut(key);
    }
    // The last word: whatever the anonymous request gives.
    const std::optional<QString> noToken;
    // Not wrapped in unlessRefused(): a 401 now reaches the caller as the page or the error it is.
    // Reload is forced, as this address has just answered with a refusal.
    LoadedPage anonymous = co_await loader.loadPage(
        address, noToken, PageRequest::Reload::yes, PageRequest::Connectivity::online, stop);
    co_return anonymous;
}

QCoro::Task<std::optional<LoadedPage>> PageFetch::fetchHome(PageRequest::Reload reload,
    PageRequest::Connectivity connectivity, std::optional<Clock::Duration> limit, const BrowserServices& services,
    std::stop_token stop)
{
    const auto race = std::make_shared<HomeRace>();
    // Declared before the load starts. If the stop was already requested, the callback runs right
    // here and settles the race with none.
    const std::stop_callback forwardStop(stop, [race] { race->settle(std::nullopt); });
    remoteHome(race, services.loader, services.webHomeURL, reload, connectivity);
    // The load may have settled the race before it first suspended, in which case no deadline is
    // needed.
    if (limit && !race->isSettled())
        homeDeadline(race, services.clock, *limit);
    // The settled() signal may already have been sent by now, and waiting for it then would not
    // end.
    if (!race->isSettled())
        co_await qCoro(race.get(), &HomeRace::settled);
    co_return race->takeResult();
}

// Runs on a worker thread, so it works on its own copy of the page and touches no window state.
PreparedPage PageFetch::prerender(LoadedPage page, const PageLook& look, LaunchMarks& marks)
{
    const auto parseStart = std::chrono::steady_clock::now();
    MarkdownDocument document = MarkdownParser::parse(page.source, MarkdownParser::Macros::expand);
    const Clock::Duration parseTime = std::chrono::steady_clock::now() - parseStart;
    marks.mark(u"page parsed"_qs);
    // Copied because the page is moved into the result at the end, while the renderer and the
    // prerendered output still need its address.
    const URL base = page.url;
    // The first screen now; the whole page follows on another thread.
    DocumentRenderer::Parts parts = DocumentRenderer::renderInParts(document.blocks, document.frontMatter, base,
        look.theme, look.zoom, QCoreApplication::instance()->thread());
    // The document is copied here, since the original is moved out in the return below.
    auto prerendered = std::make_shared<Prerendered>(
        Prerendered{{document, base, look.zoom, look.theme}, std::move(parts.first), std::move(parts.whole)});
    marks.mark(u"page rendered"_qs);
    return {std::move(page), std::move(document), parseTime, std::move(prerendered)};
}

LoadedPage PageFetch::homeLoadedPage(const URL& requested)
{
    // An empty or unreadable resource is replaced by a bare title, so that the home page has
    // something to show without a network.
    QString source = readResource(u":/Home.md"_qs);
    if (source.isEmpty())
        source = u"# Verrin"_qs;
    return builtInPage(aboutHomeURL(), requested, std::move(source));
}

LoadedPage PageFetch::themePage(const URL& address, const QString& resource)
{
    return builtInPage(address, address, readResource(resource));
}

}  // namespace verrin

#include "PageFetch.moc"
