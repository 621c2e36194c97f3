/*
 * Lets browser model tests control time and outside services and inspect what was asked of them.
 * Coroutines that sleep on the manual clock are parked in a list, and run on inside the call that
 * advances or destroys the clock. The fakes record each request and answer from fields the test
 * fills in beforehand. The rig wires them to loopback servers, and its services must be built
 * before a model can be made and started.
 */
#include "tests/browser/BrowserFakes.h"

#include "tests/support/Addresses.h"
#include "tests/support/AsyncTest.h"

#include <QEventLoop>
#include <QTimer>

namespace verrin::test {

struct ManualClock::Awaiter {
    ManualClock* clock;
    Instant deadline;
    // A deadline already reached, as with a zero duration, carries on without being queued.
    bool await_ready() const { return deadline <= clock->m_now; }
    void await_suspend(std::coroutine_handle<> handle) { clock->m_sleepers.push_back({deadline, handle}); }
    void await_resume() const {}
};

ManualClock::~ManualClock()
{
    while (!m_sleepers.empty()) {
        const std::coroutine_handle<> handle = m_sleepers.front().handle;
        // Removed before resuming, because the coroutine may sleep again and so change the vector.
        // Such a new sleeper is woken by this loop too.
        m_sleepers.erase(m_sleepers.begin());
        handle.resume();
    }
}

QCoro::Task<> ManualClock::sleep(Duration duration)
{
    co_await Awaiter{this, m_now + duration};
}

void ManualClock::advance(Duration duration)
{
    // Time jumps the whole way before anyone wakes. After advancing 10 s, a sleeper due at 3 s
    // that then sleeps 5 s more is due at 15 s, not 8 s, and stays queued.
    m_now += duration;
    for (;;) {
        // Searched afresh each round, since a resumed coroutine may add sleepers. Equal deadlines
        // wake in the order they were queued.
        auto due = std::min_element(m_sleepers.begin(), m_sleepers.end(),
            [](const Sleeper& a, const Sleeper& b) { return a.deadline < b.deadline; });
        if (due == m_sleepers.end() || due->deadline > m_now)
            return;
        const std::coroutine_handle<> handle = due->handle;
        m_sleepers.erase(due);
        handle.resume();
    }
}

QCoro::Task<ElsewhereAnswer> FakeDesktop::ask(ElsewhereQuestion question)
{
    questions.append(std::move(question));
    co_return answer;
}

QCoro::Task<std::optional<QString>> FakeSignIn::validToken(QString originKey, bool force)
{
    tokenRequests.append({originKey, force});
    if (refreshes.isEmpty())
        co_return std::nullopt;
    co_return refreshes.takeFirst();
}

void FakeSignIn::signOut(const QString& originKey)
{
    signedOutOrigins.append(originKey);
    sessions.remove(originKey);
    // Counts even when the origin had no session.
    ++changes;
}

QCoro::Task<std::optional<QString>> FakeEditing::writePage(QString, URL, PageWriter::Condition, URL)
{
    // Counted before the throw, so failed writes are included.
    ++publications;
    if (publishError)
        throw std::runtime_error(publishError->toStdString());
    co_return std::nullopt;
}

std::shared_ptr<EditorState> testEditor(
    const URL& address, const QString& loaded, const std::optional<QString>& typed, bool isNew)
{
    static TempFolder folder;
    // Shared by all test editors, so a setting changed through one is seen by the next.
    static Settings settings(folder.file(u"editor-settings.json"_qs));
    auto editor = std::make_shared<EditorState>(address, loaded, std::nullopt, isNew, settings);
    if (typed)
        editor->setText(*typed);
    return editor;
}

URL pageAt(const QString& path)
{
    return address(u"http://a.test"_qs + path);
}

BrowserRig::BrowserRig()
{
    proxy.map(u"a.test"_qs, plainA);
    proxy.map(u"a.test"_qs, secureA);
    proxy.map(u"b.test"_qs, plainB);
    proxy.map(u"home.test"_qs, home);
    PageSession::Options options;
    options.acceptLanguage = "en";
    options.proxy = proxy.networkProxy();
    options.sslConfiguration = certificate.trustingConfiguration();
    // Copied before the cache folder is set, so only the page session is given one.
    PageSession::Options pageOptions = options;
    pageOptions.cacheFolder = folder.file(u"Pages"_qs);
    pages = std::make_unique<PageSession>(pageOptions);
    tokens = std::make_unique<PageSession>(options);
    loader.emplace(*pages, *tokens);
    settings = std::make_unique<Settings>(folder.file(u"settings.json"_qs));
}

BrowserRig::~BrowserRig()
{
    // Cancelled transfers end on the loop's next turns.
    constexpr std::chrono::milliseconds settling{200};
    QEventLoop loop;
    QTimer::singleShot(settling, &loop, &QEventLoop::quit);
    loop.exec();
}

BrowserServices BrowserRig::services()
{
    BrowserServices services;
    services.loader = &*loader;
    services.clock = &clock;
    services.signIn = &signIn;
    services.editing = editingService ? editingService : &editing;
    services.audio = &audio;
    services.settings = settings.get();
    services.site = site;
    services.webHomeURL = address(u"http://home.test/homepage.md"_qs);
    return services;
}

std::unique_ptr<BrowserModel> BrowserRig::model(const QString& first)
{
    auto made = std::make_unique<BrowserModel>(address(first), BrowserModel::Defer::everything, services());
    // Loading is deferred until the host is in place.
    made->setHost(&host);
    made->start(std::nullopt);
    return made;
}

bool waitForLoad(BrowserModel& model)
{
    return waitUntil([&model] { return model.phase().kind != BrowserModel::Phase::Kind::loading && !model.isLoadPending(); });
}

}  // namespace verrin::test
