/*
 * Keeps a window's tab bar and its stack of pages in step: position n in one is the same tab as
 * position n in the other, so inserting, taking and moving change both. The tab bar leads the
 * selection; its change signal switches the stack, and then the mini player, the command target
 * and the title follow through currentTab(), which reads the stack. Closing first looks for
 * unpublished changes and, if there are some, hands the tab a callback that tries the close again.
 */
#include "Verrin/app/window/BrowserWindow.h"

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/commands/CommandRouter.h"
#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/CurrentTabTarget.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/media/VideoPlayback.h"
#include "Verrin/mediaviews/MiniPlayer.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "base/Settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace verrin {
namespace {

// A window is never made smaller than this.
constexpr QSize minimumWindowSize{640, 420};

}  // namespace

// The mini player has to exist before the tab bar's signals are connected, because
// currentChanged() calls it without a check. WA_DeleteOnClose makes a completed close destroy the
// window, so the callbacks that wait for an answer hold it in a QPointer.
BrowserWindow::BrowserWindow(WindowRegistry& registry)
    : m_registry(registry)
    , m_tabBar(new QTabBar)
    , m_pages(new QStackedWidget)
    , m_commands(new CurrentTabTarget(*this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(minimumWindowSize);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabBar->setAutoHide(true);
    m_tabBar->setTabsClosable(true);
    m_tabBar->setMovable(true);
    m_tabBar->setExpanding(true);
    m_tabBar->setDocumentMode(true);
    m_tabBar->setElideMode(Qt::ElideRight);
    m_tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_tabBar);
    layout->addWidget(m_pages, 1);
    setCentralWidget(content);
    // Over the pages: the video docked from this window plays on in a corner.
    m_miniPlayer = new MiniPlayer(this, *content, [this](const URL& page) {
        if (BrowserTab* tab = currentTab())
            tab->model().open(page, std::nullopt, BrowserModel::Arrival::chosen);
    }, VideoPlayback::shared(), Settings::standard());
    // It keeps within the current page's viewport, clear of its scroll bar.
    m_miniPlayer->setArea([this]() -> QWidget* {
        const BrowserTab* tab = currentTab();
        return tab && tab->pageView() ? tab->pageView()->textView().viewport() : nullptr;
    });

    connect(m_tabBar, &QTabBar::currentChanged, this, &BrowserWindow::currentChanged);
    connect(m_tabBar, &QTabBar::tabMoved, this, &BrowserWindow::tabMoved);
    connect(m_tabBar, &QTabBar::tabCloseRequested, this, [this](int index) { closeTab(tabAt(index)); });
    connect(m_tabBar, &QTabBar::customContextMenuRequested, this, &BrowserWindow::showTabMenu);
    addActions();
    new MenuBarCommands(menuBar(), m_registry.commandRouter(), m_registry.bookmarks());
    m_registry.commandRouter().add(this, m_commands);
}

BrowserWindow::~BrowserWindow()
{
    // The tabs go after this body: the mini player must not ask a window
    // half taken apart for their viewports as their pages lay out.
    m_miniPlayer->setArea({});
}

void BrowserWindow::addActions()
{
    auto add = [this](const QString& text, const QKeySequence& keys, auto function) {
        auto* action = new QAction(text, this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, function);
        addAction(action);
    };
    // The other window commands come with the menu bar.
    add(tr("New Window"), QKeySequence::New, [this] { m_registry.newTab(nullptr); });
    add(tr("Close Tab"), QKeySequence::Close, [this] { closeTab(currentTab()); });
}

void BrowserWindow::showNeighbourTab(int step)
{
    // C++ keeps the sign of a remainder, hence the second addition: with 3 tabs, step -1 from tab
    // 0 gives -1 % 3 = -1, then (-1 + 3) % 3 = 2, the last tab. The lower bound of 1 avoids a
    // division by zero without tabs.
    const int tabs = std::max(1, count());
    m_tabBar->setCurrentIndex(((m_tabBar->currentIndex() + step) % tabs + tabs) % tabs);
}

void BrowserWindow::toggleTabBar()
{
    // The new state is worked out before auto-hide goes off, because turning that off can itself
    // show the bar.
    m_showsTabBar = !m_tabBar->isVisible();
    m_tabBar->setAutoHide(false);
    m_tabBar->setVisible(*m_showsTabBar);
}

void BrowserWindow::insertTab(int index, BrowserTab* tab)
{
    index = std::clamp(index, 0, count());
    // A new tab shows the tab bar hidden by the user again.
    if (m_showsTabBar == false) {
        m_showsTabBar.reset();
        m_tabBar->setAutoHide(true);
    }
    // The page goes in first: adding the first tab makes it current at once.
    m_pages->insertWidget(index, tab);
    m_tabBar->insertTab(index, tab->title());
    m_tabBar->setTabToolTip(index, tab->title());
    // The position is looked up at each signal, since the tab may have been moved after the
    // connection was made.
    connect(tab, &BrowserTab::titleChanged, this, [this, tab] {
        const int at = indexOf(tab);
        if (at < 0)
            return;
        m_tabBar->setTabText(at, tab->title());
        m_tabBar->setTabToolTip(at, tab->title());
        if (tab == currentTab())
            updateTitle();
    });
    connect(tab, &BrowserTab::unpublishedChangesChanged, this, [this, tab] {
        if (tab == currentTab())
            updateTitle();
    });
    // In a window not shown yet, showEvent() makes the tab appear instead.
    if (isVisible())
        tab->appear();
    m_registry.stateChanged();
}

// The page leaves the stack before its entry leaves the tab bar, because removing the current
// entry emits currentChanged at once, with an index that must already fit the stack. Taking the
// current A out of A, B, C emits 0 for B; were A still in the stack, index 0 would show A. The
// stack stays the parent of a removed page, so the parent is cleared here and the caller takes
// over the tab.
void BrowserWindow::takeTab(BrowserTab* tab)
{
    const int index = indexOf(tab);
    if (index < 0)
        return;
    disconnect(tab, nullptr, this, nullptr);
    m_pages->removeWidget(tab);
    tab->setParent(nullptr);
    m_tabBar->removeTab(index);
    m_registry.stateChanged();
}

// Unpublished changes turn the close into a question whose answer calls this method again; a
// cancelled question leaves the tab open. A single tab closes the whole window through
// closeEvent(), with the tab still inside.
void BrowserWindow::closeTab(BrowserTab* tab)
{
    if (!tab)
        return;
    if (tab->hasUnpublishedChanges()) {
        setCurrentTab(tab);
        tab->askToLeave([window = QPointer(this), tab = QPointer(tab)] {
            if (window && tab)
                window->closeTab(tab);
        });
        return;
    }
    if (count() == 1) {
        close();
        return;
    }
    // The registry is told while the tab still has its place in the window. Deletion waits for the
    // event loop, since this call may come from the tab's own askToLeave() callback.
    m_registry.tabClosed(tab);
    takeTab(tab);
    tab->deleteLater();
}

void BrowserWindow::moveTabToNewWindow(BrowserTab* tab)
{
    if (count() < 2 || indexOf(tab) < 0)
        return;
    takeTab(tab);
    m_registry.moveToNewWindow(tab);
}

int BrowserWindow::count() const
{
    return m_pages->count();
}

int BrowserWindow::indexOf(const BrowserTab* tab) const
{
    return m_pages->indexOf(const_cast<BrowserTab*>(tab));
}

BrowserTab* BrowserWindow::tabAt(int index) const
{
    return qobject_cast<BrowserTab*>(m_pages->widget(index));
}

QList<BrowserTab*> BrowserWindow::tabs() const
{
    QList<BrowserTab*> tabs;
    for (int index = 0; index < count(); ++index)
        tabs.append(tabAt(index));
    return tabs;
}

BrowserTab* BrowserWindow::currentTab() const
{
    return qobject_cast<BrowserTab*>(m_pages->currentWidget());
}

void BrowserWindow::setCurrentTab(BrowserTab* tab)
{
    if (const int index = indexOf(tab); index >= 0)
        m_tabBar->setCurrentIndex(index);
}

void BrowserWindow::selectTabNumber(int number)
{
    // With 4 tabs, 9 gives index 3, while 6 gives 5, which is out of range and does nothing.
    const int index = number == 9 ? count() - 1 : number - 1;
    if (index >= 0 && index < count()) {
        m_tabBar->setCurrentIndex(index);
        raise();
        activateWindow();
    }
}

void BrowserWindow::closeEvent(QCloseEvent* event)
{
    if (!m_registry.isQuitting()) {
        if (BrowserTab* tab = guardedTab()) {
            setCurrentTab(tab);
            // This close is refused and a new one starts after the answer, so a second tab with
            // changes gets its own question in turn.
            tab->askToLeave([window = QPointer(this)] {
                if (window)
                    window->close();
            });
            event->ignore();
            return;
        }
        m_registry.windowClosing(this);
    }
    event->accept();
}

void BrowserWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_registry.windowActivated(this);
}

void BrowserWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    for (BrowserTab* tab : tabs())
        tab->appear();
}

void BrowserWindow::showTabMenu(const QPoint& position)
{
    BrowserTab* tab = tabAt(m_tabBar->tabAt(position));
    if (!tab)
        return;
    QMenu menu;
    menu.addAction(tr("New Tab"), this, [this, tab] { m_registry.newTab(tab); });
    menu.addSeparator();
    QAction* move = menu.addAction(tr("Move Tab to New Window"), this, [this, tab] { moveTabToNewWindow(tab); });
    move->setEnabled(count() > 1);
    menu.addAction(tr("Close Tab"), this, [this, tab] { closeTab(tab); });
    QAction* closeOthers = menu.addAction(tr("Close Other Tabs"), this, [this, tab] {
        // tabs() returns a list of its own, so closing tabs inside the loop does not disturb the
        // iteration.
        for (BrowserTab* other : tabs())
            if (other != tab)
                closeTab(other);
    });
    closeOthers->setEnabled(count() > 1);
    menu.addSeparator();
    QAction* reopen = menu.addAction(tr("Reopen Closed Tab"), this, [this, tab] { m_registry.reopenClosedTab(tab); });
    reopen->setEnabled(!m_registry.closedTabs().isEmpty());
    menu.exec(m_tabBar->mapToGlobal(position));
}

void BrowserWindow::currentChanged(int index)
{
    // The stack switches first, because currentTab() reads it and the calls below rely on the new
    // tab.
    m_pages->setCurrentIndex(index);
    m_miniPlayer->areaChanged();
    m_commands->currentTabChanged();
    updateTitle();
    if (isActiveWindow())
        m_registry.windowActivated(this);
    else
        m_registry.stateChanged();
}

void BrowserWindow::tabMoved(int from, int to)
{
    // The tab bar has already moved its entry; the stack repeats the move. From 0 to 2, pages A,
    // B, C become B, C after the removal and B, C, A after the insertion. Removing the shown page
    // makes the stack show another, so it is selected again.
    QWidget* page = m_pages->widget(from);
    const bool wasCurrent = page == m_pages->currentWidget();
    m_pages->removeWidget(page);
    m_pages->insertWidget(to, page);
    if (wasCurrent)
        m_pages->setCurrentWidget(page);
    m_registry.stateChanged();
}

void BrowserWindow::updateTitle()
{
    const BrowserTab* tab = currentTab();
    // The edited mark shows while the tab's editor holds unpublished text:
    // Qt puts it in place of "[*]", and a "[*]" of the page's own title
    // stays as it is.
    const bool edited = tab && tab->model().hasUnpublishedChanges();
    const QString title = tab ? tab->title().replace(u"[*]"_qs, u"[*][*]"_qs) : QString();
    setWindowTitle(edited ? title + u"[*]"_qs : title);
    setWindowModified(edited);
}

BrowserTab* BrowserWindow::guardedTab() const
{
    // Goes by tab order and selects nothing itself; closeEvent() brings the result to the front.
    for (BrowserTab* tab : tabs())
        if (tab->hasUnpublishedChanges())
            return tab;
    return nullptr;
}

}  // namespace verrin
