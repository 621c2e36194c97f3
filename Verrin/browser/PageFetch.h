#pragma once

// One page fetch in flight: everything a window needs to show an address,
// made ahead of time (the loaded page, its document, the parse time and a
// rendering). A fetch starts at once, for a navigation or already for a
// press on a link, and reads no window state: its inputs are copied in.
//
// Network requests run on the GUI thread's event loop through the page
// loader; parsing and rendering run on a worker thread. Cancelling a fetch
// ends its requests; a fetch whose preparation already started still
// finishes it, and the consumer checks for its own cancellation.

#include "Verrin/browser/BrowserServices.h"
#include "Verrin/browser/PageLook.h"
#include "Verrin/rendering/Prerendered.h"
#include "Verrin/loading/fetching/PageRequest.h"

#include <QObject>

#include <exception>
#include <memory>
#include <stop_token>

namespace verrin {

struct PreparedPage {
    LoadedPage page;
    MarkdownDocument document;
    // Of the parse alone.
    Clock::Duration parseTime{};
    std::shared_ptr<const Prerendered> prerendered;
};

struct FetchResult {
    PreparedPage prepared;
    // The page came from the page cache alone and is to be fetched again
    // once it is shown.
    bool revalidate = false;
};

class PageFetch : public QObject {
    Q_OBJECT
public:
    // The remote home page may take this long before the built-in one is shown.
    static constexpr std::chrono::seconds homeTimeLimit{2};

    enum class WaitForHome { no, yes };

    // Starts fetching `target`, with the sign-in state of its origin and the
    // look the settings give now. A page that is not a reload, needs no
    // token and is on the web (or is "about:home") is first asked of the
    // page cache alone.
    static std::shared_ptr<PageFetch> start(const URL& target, PageRequest::Reload reload, const BrowserServices& services);

    const URL& target() const { return m_target; }
    const SignInService::Session& session() const { return m_session; }
    const PageLook& look() const { return m_look; }
    Clock::Instant startTime() const { return m_start; }
    bool isFinished() const { return m_finished; }

    void cancel() { m_stop.request_stop(); }

    // The fetch's result once it has finished, taken by its one reader;
    // throws its error.
    static QCoro::Task<FetchResult> result(std::shared_ptr<PageFetch> fetch);

    // The whole body of a fetch: the cache-first attempt when `cacheFirst`,
    // whose failures are dropped, then the fetch proper.
    static QCoro::Task<FetchResult> fetchPage(URL address, SignInService::Session session, PageLook look,
        bool cacheFirst, PageRequest::Reload reload, const BrowserServices& services, std::stop_token stop);
    // The page of `address` by its kind (a built-in theme page, the home
    // page, a local file, a web page), parsed and rendered.
    static QCoro::Task<PreparedPage> fetchAndPrepare(URL address, SignInService::Session session, PageLook look,
        PageRequest::Reload reload, PageRequest::Connectivity connectivity, WaitForHome waitForHome,
        const BrowserServices& services, std::stop_token stop);
    // The maker's home page raced against `limit`: none when it fails, has
    // an error status, or is too late.
    static QCoro::Task<std::optional<LoadedPage>> fetchHome(PageRequest::Reload reload,
        PageRequest::Connectivity connectivity, std::optional<Clock::Duration> limit, const BrowserServices& services,
        std::stop_token stop);
    // Parses `page` with its page macros and renders its first screen with
    // `look`, with the page's address as base, marking both steps; the
    // whole page's rendering for the GUI thread follows in the rendering's
    // `whole`. Synchronous; safe on any thread.
    static PreparedPage prerender(LoadedPage page, const PageLook& look, LaunchMarks& marks);

    // The built-in home page, for a request of `requested`.
    static LoadedPage homeLoadedPage(const URL& requested);
    // The built-in theme page `resource` (a Qt resource path) at `address`.
    static LoadedPage themePage(const URL& address, const QString& resource);

Q_SIGNALS:
    void finished();

private:
    PageFetch() = default;
    static QCoro::Task<> run(std::shared_ptr<PageFetch> fetch, bool cacheFirst, PageRequest::Reload reload,
        BrowserServices services);
    static QCoro::Task<LoadedPage> fetchWeb(URL address, SignInService::Session session, PageRequest::Reload reload,
        const BrowserServices& services, std::stop_token stop);

    URL m_target;
    SignInService::Session m_session;
    PageLook m_look;
    Clock::Instant m_start;
    std::stop_source m_stop;
    bool m_finished = false;
    std::optional<FetchResult> m_result;
    std::exception_ptr m_error;
};

// Whether the address's scheme is "http" or "https".
bool isWebAddress(const URL& address);
// "about:home".
const URL& aboutHomeURL();

}  // namespace verrin
