#pragma once

// A browser window: its menu bar, built from the command model, over a tab
// bar over the stacked tabs of the window. Its menu commands go to the
// current tab. The bar hides while the window holds a single tab, as a
// window without a tab group shows none, unless Show Tab Bar asks for it.
// Each tab has its own address bar and page (BrowserTab).
//
// Closing a tab or the window asks first when a tab holds unpublished
// changes (the close guard): that tab comes to the front and asks whether to
// publish, and the close is tried again after the answer.

#include <QList>
#include <QMainWindow>

#include <optional>

class QStackedWidget;
class QTabBar;

namespace verrin {

class BrowserTab;
class CurrentTabTarget;
class MiniPlayer;
class WindowRegistry;

class BrowserWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit BrowserWindow(WindowRegistry& registry);
    ~BrowserWindow() override;

    // Puts `tab` at `index` of the tab order (clamped) without selecting it.
    void insertTab(int index, BrowserTab* tab);
    void addTab(BrowserTab* tab) { insertTab(count(), tab); }
    // Takes `tab` out of the window without closing it.
    void takeTab(BrowserTab* tab);
    // Closes `tab` unless it holds unpublished changes; the last tab closes the window.
    void closeTab(BrowserTab* tab);
    // Moves `tab` into a window of its own.
    void moveTabToNewWindow(BrowserTab* tab);

    int count() const;
    int indexOf(const BrowserTab* tab) const;
    BrowserTab* tabAt(int index) const;
    QList<BrowserTab*> tabs() const;
    BrowserTab* currentTab() const;
    void setCurrentTab(BrowserTab* tab);

    // Whether the window shows a tab list: it holds two tabs or more.
    bool hasTabList() const { return count() > 1; }
    // Show Tab Bar: shows the tab bar when it is hidden, also for a single
    // tab, and hides it when it shows, until a new tab comes.
    void toggleTabBar();
    // Selects tab `number` (1 to 9; 9 is the last tab) when it exists.
    void selectTabNumber(int number);
    // Selects the tab `step` places after the current one, wrapping around.
    void showNeighbourTab(int step);

    QTabBar* tabBar() const { return m_tabBar; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void addActions();
    void showTabMenu(const QPoint& position);
    void currentChanged(int index);
    void tabMoved(int from, int to);
    void updateTitle();
    // The first tab that may not close without asking, made current.
    BrowserTab* guardedTab() const;

    WindowRegistry& m_registry;
    QTabBar* m_tabBar;
    // The user's choice of Show Tab Bar; none: shown while there are two tabs or more.
    std::optional<bool> m_showsTabBar;
    QStackedWidget* m_pages;
    CurrentTabTarget* m_commands;
    MiniPlayer* m_miniPlayer = nullptr;
};

}  // namespace verrin
