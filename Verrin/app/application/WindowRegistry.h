#pragma once

// Every browser window and tab of the program, known weakly: the addresses
// waiting to be opened, which tab a new tab joins, the order in which
// windows were last active, the active tab, the closed-tab list, the quit
// guard, and saving and restoring the windows of a run.
//
// Each browser tab stands for one of the system's windows in a tab group:
// a tab joins the window of its host tab when one is waiting, and otherwise
// opens in a window of its own. Closed windows and tabs are never kept alive
// here.

#include "Verrin/app/application/ClosedTabs.h"
#include "Verrin/app/application/SessionFile.h"
#include "Verrin/app/application/TabRequest.h"
#include "Verrin/app/commands/CommandRouter.h"
#include "Verrin/browser/BrowserServices.h"

#include "base/URL.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

namespace verrin {

class BrowserTab;
class BrowserWindow;

class WindowRegistry : public QObject {
    Q_OBJECT
public:
    // A window that was asked for and has not taken the waiting addresses
    // by then is given up on; the next address opens another window.
    static constexpr int windowWaitMilliseconds = 5000;
    static constexpr int windowRetryMilliseconds = 5500;
    // Changes are written to the session file this long after the last one.
    static constexpr int sessionSaveDelayMilliseconds = 1000;
    // The size of a new browser window.
    static constexpr QSize defaultWindowSize{1100, 820};

    // `session` is where the windows of a run are kept (none keeps nothing);
    // `services` serve the tabs' browser models.
    explicit WindowRegistry(std::optional<SessionFile> session = std::nullopt,
        BrowserServices services = BrowserServices::standard(), QObject* parent = nullptr);
    ~WindowRegistry() override;

    // Opens a browser tab for `request` (none: the program's first window),
    // in the window of the waiting host tab, else in a new window.
    BrowserTab* openBrowser(std::optional<TabRequest> request);

    // Addresses handed to the program: queued, then opened (see openInTab).
    void openIncoming(const QStringList& texts);
    void queue(const std::vector<URL>& addresses);
    // Opens the waiting addresses: the first in `target` (else the front-most
    // tab) when it still shows its untouched start page, the rest as new
    // tabs of its window ("http", "https" and "file" only). Without any tab,
    // a window is opened for the first address and takes the rest once it
    // is there.
    void openInTab(BrowserTab* target = nullptr);

    // Opens `address` in a new tab of `host`'s window; with `staysInFront`
    // the host stays the selected tab.
    void openInNewTab(BrowserTab* host, const URL& address, bool staysInFront);
    // Opens `address` in a window of its own.
    void openInNewWindow(const URL& address);
    // Shows `tab`, taken out of its window, in a window of its own.
    void moveToNewWindow(BrowserTab* tab);
    // A new tab with the home page, after `host` (none: in a new window).
    void newTab(BrowserTab* host);

    // Remembers the address of a tab that closes.
    void tabClosed(BrowserTab* tab);
    // Reopens the most recently closed tab as a tab of `host`'s window: where
    // it stood when it was closed in that window, else after `host`.
    void reopenClosedTab(BrowserTab* host);
    const ClosedTabs& closedTabs() const { return m_closedTabs; }

    // The tab of the window that was active last and is not closing; else
    // the first registered tab whose window is not closing.
    BrowserTab* frontmostTab() const;
    // The tab of the window that became active last; none once it closed.
    BrowserTab* activeTab() const;
    // Windows, the most recently active first.
    QList<BrowserWindow*> windows() const;
    // The tabs of the windows, closed ones aside.
    QList<BrowserTab*> tabs() const;

    // Whether the program may quit now. When a tab holds unpublished
    // changes, its window comes to the front, the tab asks whether to
    // publish and the quit is tried again after the answer.
    bool confirmQuit();
    // Quits when confirmQuit() allows it, keeping the windows for the next start.
    void quit();

    // Shows the windows of the session file, if any.
    void restoreSaved();
    // Every tab's local page looks at its file again (when the application
    // became active: the file may have changed meanwhile).
    void checkLocalFiles();

    // The windows as they would be restored; and restoring them.
    Session session() const;
    void restore(const Session& session);
    // Writes the session file now.
    void saveSession();

    // Sends the menu commands to the active window; every browser window
    // registers with it.
    CommandRouter& commandRouter() { return m_router; }

    // The settings of the tabs' models.
    Settings& settings() const { return *m_services.settings; }
    // The bookmark tree of every window (the program's own unless the
    // services named another); the site icons, none without the service.
    BookmarkStore* bookmarks() const { return m_services.bookmarks; }
    Favicons* icons() const { return m_services.icons; }
    LaunchMarks& launchMarks() const { return *m_services.launch; }

    // Called by the windows and tabs.
    void registerBrowser(BrowserTab* tab);
    void windowActivated(BrowserWindow* window);
    void windowClosing(BrowserWindow* window);
    void stateChanged();
    bool isQuitting() const { return m_quitting; }

Q_SIGNALS:
    void activeTabChanged(BrowserTab* tab);
    // The program's own commands, for the application to carry out.
    void settingsRequested();
    void checkForUpdatesRequested();

private:
    // Places a new tab: at the place waiting for it, else after its host (and
    // the tabs opened from that host before it), when a host is waiting and
    // visible; else in a new window.
    void adopt(BrowserTab* tab);
    BrowserWindow* newWindow();
    void setActiveTab(BrowserTab* tab);
    // The commands that need no browser window.
    void applicationCommand(Command command);
    bool isClosing(const BrowserWindow* window) const;

    std::optional<SessionFile> m_sessionFile;
    BrowserServices m_services;
    QList<QPointer<BrowserTab>> m_tabs;
    // Most recently active first.
    QList<QPointer<BrowserWindow>> m_windowOrder;
    QList<QPointer<BrowserWindow>> m_closingWindows;
    std::vector<URL> m_pendingOpens;
    bool m_hasRegistered = false;
    std::optional<QDateTime> m_waitingSince;
    QPointer<BrowserTab> m_tabHost;
    bool m_tabHostStaysInFront = false;
    // Where in the host's window the next tab goes, for a tab reopened at its place.
    std::optional<int> m_tabPlace;
    QPointer<BrowserTab> m_activeTab;
    ClosedTabs m_closedTabs;
    CommandRouter m_router;
    QTimer m_saveTimer;
    bool m_quitting = false;
};

}  // namespace verrin
