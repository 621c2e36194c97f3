/*
 * Keeps track of the browser windows and tabs, decides where a new tab goes, and saves and
 * restores the session. The functions that open a tab first set m_tabHost, m_tabHostStaysInFront
 * and, for a reopened tab, m_tabPlace; openBrowser() then has adopt() choose the window and
 * position from them and registerBrowser() list the tab and open queued addresses. State changes
 * restart a timer that ends in saveSession(). m_windowOrder holds the windows front-most first; a
 * closing one is filtered out through m_closingWindows. Once m_quitting is set, nothing more is
 * saved.
 */
#include "Verrin/app/application/WindowRegistry.h"

#include "Verrin/app/application/IncomingAddresses.h"
#include "Verrin/app/bookmarks/BookmarkFileCommands.h"
#include "Verrin/app/editor/SourceWindow.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/app/window/FileOrFolderDialog.h"
#include "Verrin/browser/LinkMark.h"
#include "Verrin/browser/PageFetch.h"
#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/media/AudioPlayer.h"

#include <QApplication>

#include <algorithm>

namespace verrin {
namespace {

// Returns a list of its own, so callers can delete or close windows while m_windowOrder and m_tabs
// change under them.
template<typename T>
QList<T*> alive(const QList<QPointer<T>>& pointers)
{
    QList<T*> objects;
    for (const QPointer<T>& pointer : pointers)
        if (pointer)
            objects.append(pointer.data());
    return objects;
}

}  // namespace

WindowRegistry::WindowRegistry(std::optional<SessionFile> session, BrowserServices services, QObject* parent)
    : QObject(parent)
    , m_sessionFile(std::move(session))
    , m_services(BrowserServices::completed(std::move(services)))
    , m_router(*m_services.settings, [this](Command command) { applicationCommand(command); })
{
    if (!m_services.bookmarks)
        m_services.bookmarks = &BookmarkStore::shared();
    // The address field completes from the same tree the bars show.
    if (!m_services.completion.bookmarks)
        m_services.completion.bookmarks = m_services.bookmarks;
    // This and the two lambdas below are connected and then called once, so the router also learns
    // the state from before the registry existed.
    const auto noteFavorites = [this] { m_router.setHasFavorites(!m_services.bookmarks->favorites().empty()); };
    connect(m_services.bookmarks, &BookmarkStore::itemsChanged, this, noteFavorites);
    noteFavorites();
    const auto noteMark = [this] {
        const std::optional<LinkMark::Target>& target = LinkMark::shared().target();
        m_router.setMark(target ? std::optional(MarkedPage{target->linkAddress(), target->title}) : std::nullopt);
    };
    connect(&LinkMark::shared(), &LinkMark::targetChanged, this, noteMark);
    noteMark();
    // Every window's path bar shows the shared player already.
    const auto noteEpisode = [this] { m_router.setHasAudioEpisode(AudioPlayer::shared().episode().has_value()); };
    connect(&AudioPlayer::shared(), &AudioPlayer::episodeChanged, this, noteEpisode);
    noteEpisode();
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(sessionSaveDelayMilliseconds);
    connect(&m_saveTimer, &QTimer::timeout, this, &WindowRegistry::saveSession);
    connect(&SourceWindow::list(), &SourceWindowList::changed, this, &WindowRegistry::stateChanged);
}

WindowRegistry::~WindowRegistry()
{
    // Windows refer to the registry; none outlives it.
    m_quitting = true;
    for (BrowserWindow* window : alive(m_windowOrder))
        delete window;
}

// adopt() comes first: registerBrowser() may open queued addresses, which sets m_tabHost anew, and
// tabs() counts only tabs that are in a window.
BrowserTab* WindowRegistry::openBrowser(std::optional<TabRequest> request)
{
    auto* tab = new BrowserTab(std::move(request), *this, m_services);
    adopt(tab);
    registerBrowser(tab);
    return tab;
}

void WindowRegistry::openIncoming(const QStringList& texts)
{
    queue(incomingAddresses(texts));
    openInTab();
}

void WindowRegistry::queue(const std::vector<URL>& addresses)
{
    m_pendingOpens.insert(m_pendingOpens.end(), addresses.begin(), addresses.end());
}

// Opens the queued addresses once a first tab has been registered. Say three are queued and no tab
// is open: the first gets a new window, whose registerBrowser() calls back with that tab as
// target, and the other two are then opened with it as host.
void WindowRegistry::openInTab(BrowserTab* target)
{
    if (!m_hasRegistered || m_pendingOpens.empty())
        return;
    if (m_waitingSince && m_waitingSince->msecsTo(QDateTime::currentDateTimeUtc()) < windowWaitMilliseconds)
        return;
    BrowserTab* host = target ? target : frontmostTab();
    if (!host) {
        m_tabHost.clear();
        m_tabHostStaysInFront = false;
        // Set before openBrowser(), as registerBrowser() takes it as the sign to use the new tab
        // as target.
        m_waitingSince = QDateTime::currentDateTimeUtc();
        // Taken off the queue before the tab opens, or the nested openInTab() would open it a
        // second time.
        const URL first = m_pendingOpens.front();
        m_pendingOpens.erase(m_pendingOpens.begin());
        QTimer::singleShot(windowRetryMilliseconds, this, [this] { openInTab(); });
        openBrowser(TabRequest{QUuid::createUuid(), first});
        return;
    }
    std::vector<URL> addresses;
    // Emptied before anything opens: each openBrowser() below ends in another openInTab(), which
    // must not find the same addresses again.
    std::swap(addresses, m_pendingOpens);
    auto next = addresses.begin();
    if (host->isBlankHome()) {
        host->open(*next++);
        if (BrowserWindow* window = host->browserWindow()) {
            window->setCurrentTab(host);
            window->raise();
            window->activateWindow();
        }
    }
    for (; next != addresses.end(); ++next) {
        if (!isBrowsableAddress(*next))
            continue;
        m_tabHost = host->browserWindow() ? host : nullptr;
        m_tabHostStaysInFront = false;
        openBrowser(TabRequest{QUuid::createUuid(), *next});
    }
}

// A host outside any window counts as none, and the tab then gets a window of its own. With
// staysInFront the new tab opens behind the host.
void WindowRegistry::openInNewTab(BrowserTab* host, const URL& address, bool staysInFront)
{
    m_tabHost = host && host->browserWindow() ? host : nullptr;
    m_tabHostStaysInFront = staysInFront;
    openBrowser(TabRequest{QUuid::createUuid(), address});
}

void WindowRegistry::openInNewWindow(const URL& address)
{
    m_tabHost.clear();
    m_tabHostStaysInFront = false;
    openBrowser(TabRequest{QUuid::createUuid(), address});
}

void WindowRegistry::newTab(BrowserTab* host)
{
    m_tabHost = host;
    m_tabHostStaysInFront = false;
    openBrowser(TabRequest{});
}

void WindowRegistry::moveToNewWindow(BrowserTab* tab)
{
    BrowserWindow* window = newWindow();
    window->addTab(tab);
    window->setCurrentTab(tab);
    window->show();
    window->activateWindow();
}

// The tab must still be in its window, since its index there is what reopenClosedTab() goes back
// to. The home page is not remembered.
void WindowRegistry::tabClosed(BrowserTab* tab)
{
    BrowserWindow* window = tab->browserWindow();
    if (tab->url() != aboutHomeURL())
        m_closedTabs.remember(tab->url(), window, window ? window->indexOf(tab) : 0);
    m_router.setHasClosedTabs(!m_closedTabs.isEmpty());
    if (m_activeTab == tab)
        setActiveTab(nullptr);
    stateChanged();
}

// closed->window is tested by itself, as a null there would equal the null of a host without a
// window. adopt() uses the place once; with none set, the tab goes beside the host.
void WindowRegistry::reopenClosedTab(BrowserTab* host)
{
    const std::optional<ClosedTabs::Tab> closed = m_closedTabs.takeLast();
    m_router.setHasClosedTabs(!m_closedTabs.isEmpty());
    if (!closed)
        return;
    // Back in the window it was closed in, where it stood, when that is the host's.
    if (host && closed->window && closed->window == host->browserWindow())
        m_tabPlace = closed->index;
    openInNewTab(host, closed->url, false);
}

// Looks through the windows front to back for a current tab, then takes the first shown tab whose
// window is not closing; null when there is none.
BrowserTab* WindowRegistry::frontmostTab() const
{
    for (BrowserWindow* window : alive(m_windowOrder))
        if (!isClosing(window) && window->currentTab())
            return window->currentTab();
    for (BrowserTab* tab : tabs())
        if (!isClosing(tab->browserWindow()))
            return tab;
    return nullptr;
}

BrowserTab* WindowRegistry::activeTab() const
{
    return m_activeTab;
}

QList<BrowserWindow*> WindowRegistry::windows() const
{
    QList<BrowserWindow*> open;
    for (BrowserWindow* window : alive(m_windowOrder))
        if (!isClosing(window))
            open.append(window);
    return open;
}

QList<BrowserTab*> WindowRegistry::tabs() const
{
    // A closed tab may wait a moment for its deletion, out of every window.
    QList<BrowserTab*> shown;
    for (BrowserTab* tab : alive(m_tabs))
        if (tab->browserWindow())
            shown.append(tab);
    return shown;
}

// Stops at the first tab with unpublished changes, brings it to the front and returns false. The
// callback given to the question runs quit() again, which searches from the beginning, so several
// such tabs are dealt with one at a time.
bool WindowRegistry::confirmQuit()
{
    for (BrowserTab* tab : tabs()) {
        if (!tab->hasUnpublishedChanges())
            continue;
        if (BrowserWindow* window = tab->browserWindow()) {
            window->setCurrentTab(tab);
            window->raise();
            window->activateWindow();
        }
        tab->askToLeave([registry = QPointer(this)] {
            if (registry)
                registry->quit();
        });
        return false;
    }
    return true;
}

void WindowRegistry::quit()
{
    if (!confirmQuit())
        return;
    // The order matters: saveSession() writes nothing once m_quitting is set, and without the flag
    // the closing windows would have the session saved again with fewer windows.
    saveSession();
    m_quitting = true;
    for (BrowserWindow* window : alive(m_windowOrder))
        window->close();
    QApplication::quit();
}

Session WindowRegistry::session() const
{
    Session session;
    for (BrowserWindow* window : windows()) {
        SavedWindow saved;
        for (BrowserTab* tab : window->tabs())
            saved.tabs.push_back(tab->savedState());
        saved.selectedTab = std::max(0, window->indexOf(window->currentTab()));
        saved.geometry = window->geometry();
        if (!saved.tabs.empty())
            session.windows.push_back(std::move(saved));
    }
    for (const SourceWindow* window : SourceWindow::openWindows())
        session.sourceWindows.push_back({window->request(), window->geometry()});
    return session;
}

void WindowRegistry::restoreSaved()
{
    if (m_sessionFile)
        restore(m_sessionFile->read());
}

void WindowRegistry::restore(const Session& session)
{
    // The front-most window is shown last, so that it ends up in front.
    for (auto saved = session.windows.rbegin(); saved != session.windows.rend(); ++saved) {
        // newWindow() prepends, so for saved windows A, B, C the order grows from C to B, C to A,
        // B, C, as it was saved.
        BrowserWindow* window = newWindow();
        if (!saved->geometry.isEmpty())
            window->setGeometry(saved->geometry);
        QList<BrowserTab*> tabs;
        for (const SavedTab& savedTab : saved->tabs) {
            auto* tab = new BrowserTab(savedTab.request, *this, m_services);
            tab->restore(savedTab);
            window->addTab(tab);
            tabs.append(tab);
        }
        window->setCurrentTab(tabs.value(saved->selectedTab));
        window->show();
        // Registered only when the window is complete and shown, since the first registration may
        // already add tabs for queued addresses.
        for (BrowserTab* tab : tabs)
            registerBrowser(tab);
    }
    for (const SavedSourceWindow& saved : session.sourceWindows) {
        SourceWindow* window = SourceWindow::open(saved.request);
        if (!saved.geometry.isEmpty())
            window->setGeometry(saved.geometry);
    }
}

void WindowRegistry::checkLocalFiles()
{
    for (BrowserTab* tab : tabs())
        tab->model().checkLocalFile();
}

void WindowRegistry::saveSession()
{
    m_saveTimer.stop();
    if (m_sessionFile && !m_quitting)
        (void)m_sessionFile->write(session());
}

// Listing and connecting happen once per tab even if it is registered again. If openInTab() was
// waiting for a window, it gets this tab as its target; otherwise it picks the front-most one.
void WindowRegistry::registerBrowser(BrowserTab* tab)
{
    if (!m_tabs.contains(tab))
        m_tabs.append(tab);
    m_hasRegistered = true;
    const bool wasWaiting = m_waitingSince.has_value();
    m_waitingSince.reset();
    connect(tab, &BrowserTab::stateChanged, this, &WindowRegistry::stateChanged, Qt::UniqueConnection);
    stateChanged();
    openInTab(wasWaiting ? tab : nullptr);
}

void WindowRegistry::windowActivated(BrowserWindow* window)
{
    m_windowOrder.removeAll(window);
    m_windowOrder.prepend(window);
    setActiveTab(window->currentTab());
    stateChanged();
}

void WindowRegistry::windowClosing(BrowserWindow* window)
{
    // The last window of a run stays in the session: closing it ends the
    // program, and the next start shows it again.
    if (windows() == QList<BrowserWindow*>{window}) {
        // Saved while windows() still includes this one, before it joins m_closingWindows.
        // m_quitting then keeps the tabClosed() calls below from starting another save without it.
        saveSession();
        m_quitting = true;
    }
    m_closingWindows.append(window);
    for (BrowserTab* tab : window->tabs())
        tabClosed(tab);
}

// Starting a running timer begins its delay anew, so a burst of changes ends in one write after
// the last of them.
void WindowRegistry::stateChanged()
{
    if (m_sessionFile && !m_quitting)
        m_saveTimer.start();
}

void WindowRegistry::adopt(BrowserTab* tab)
{
    // Taken at once, so that the place serves this tab only, even when it ends up in a new window.
    const std::optional<int> place = std::exchange(m_tabPlace, std::nullopt);
    BrowserWindow* hostWindow = m_tabHost ? m_tabHost->browserWindow() : nullptr;
    if (!hostWindow || !hostWindow->isVisible() || isClosing(hostWindow)) {
        moveToNewWindow(tab);
        return;
    }
    BrowserTab* host = m_tabHost;
    const bool staysInFront = std::exchange(m_tabHostStaysInFront, false);
    m_tabHost.clear();
    if (place) {
        hostWindow->insertTab(*place, tab);
    } else {
        tab->opener = host;
        // Goes behind the tabs already opened from the same host: with the host at 2 and its tabs
        // at 3 and 4, the new one gets 5. A tab with another opener ends the run.
        int index = hostWindow->indexOf(host) + 1;
        while (index < hostWindow->count() && hostWindow->tabAt(index)->opener == host)
            ++index;
        hostWindow->insertTab(index, tab);
    }
    hostWindow->setCurrentTab(staysInFront ? host : tab);
}

// No host is passed on, so new and reopened tabs get a window of their own; commands not listed
// here are ignored.
void WindowRegistry::applicationCommand(Command command)
{
    switch (command) {
    case Command::newTab: newTab(nullptr); break;
    case Command::reopenClosedTab: reopenClosedTab(nullptr); break;
    case Command::openFile:
        if (const std::optional<URL> chosen = chooseFileOrFolder(nullptr))
            openInNewWindow(*chosen);
        break;
    case Command::quit: quit(); break;
    case Command::importBookmarks: importBookmarks(nullptr, *m_services.bookmarks, nullptr); break;
    case Command::showBookmarksFile: showBookmarksFile(*m_services.bookmarks); break;
    case Command::settings: Q_EMIT settingsRequested(); break;
    case Command::checkForUpdates: Q_EMIT checkForUpdatesRequested(); break;
    default: break;
    }
}

BrowserWindow* WindowRegistry::newWindow()
{
    auto* window = new BrowserWindow(*this);
    window->resize(defaultWindowSize);
    m_windowOrder.prepend(window);
    return window;
}

void WindowRegistry::setActiveTab(BrowserTab* tab)
{
    if (m_activeTab == tab)
        return;
    m_activeTab = tab;
    Q_EMIT activeTabChanged(tab);
}

// The window must not be null: an entry whose window has been deleted holds null and would match.
bool WindowRegistry::isClosing(const BrowserWindow* window) const
{
    return std::ranges::any_of(m_closingWindows, [&](const QPointer<BrowserWindow>& closing) { return closing == window; });
}

}  // namespace verrin
