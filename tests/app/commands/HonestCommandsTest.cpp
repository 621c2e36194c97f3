// Every command of the menu bar, on a window showing a loaded page: each
// one that is enabled does something one can see, or acts outside the
// program. An enabled command that changes nothing is a lie to the user.

#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/app/toolbar/BookmarkButton.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/toolbar/BrowserToolbar.h"
#include "Verrin/app/bookmarks/FavoriteButton.h"
#include "Verrin/app/bookmarks/FavoritesBarAccessory.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/app/window/DevToolsPanel.h"
#include "Verrin/app/window/TabShare.h"
#include "Verrin/sharing/ShareMenu.h"
#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/app/outline/OutlineSidebar.h"
#include "Verrin/app/outline/ReadingAids.h"
#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/history/BookmarkStore.h"

#include "tests/app/commands/MenuCommands.h"
#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace verrin {
namespace {

// Commands whose effect lies outside the program, or that wait for the
// user in a dialog of their own.
const std::set<Command> outsideTheProgram{
    Command::quit,               // ends the program
    Command::openFile,           // asks in the desktop's file dialog
    Command::importBookmarks,    // asks in the desktop's file dialog
    Command::showBookmarksFile,  // opens the desktop's file manager
};

// What a user can see of the program: windows, tabs and the tab bar, the current tab's
// address, load, lists and scrolling, its bookmark star and favorites bar,
// the zoom, the outline beside the page, the notice over it, the share
// menu, and where the keyboard focus is. Flags and settings that nothing
// shows yet do not count.
QString observed(WindowRegistry& registry, Settings& settings)
{
    QStringList seen;
    for (BrowserWindow* window : registry.windows()) {
        seen << QString::number(window->count()) << QString::number(window->indexOf(window->currentTab()))
             << QString::number(window->tabBar()->isVisible());
        const BrowserModel& model = window->currentTab()->model();
        seen << model.url().toString() << model.addressText() << QString::number(int(model.phase().kind))
             << QString::number(model.backStack().size()) << QString::number(model.forwardStack().size())
             << QString::number(model.navigations()) << QString::number(model.isLoadPending())
             << model.scrollAnchor().value_or(QString()) << model.notice().value_or(QString());
        const BrowserTab& tab = *window->currentTab();
        seen << tab.toolbar()->bookmarkButton()->toolTip() << QString::number(tab.favoritesBar()->isVisible())
             << QString::number(tab.favoritesBar()->bar()->shownButtons().size())
             << QString::number(tab.findChild<ReadingAids*>()->outline()->isVisible())
             << QString::number(tab.share()->menu()->isVisible())
             << QString::number(tab.devTools() && tab.devTools()->isVisible());
    }
    seen << settings.value(u"textZoom"_qs).toVariant().toString();
    const QWidget* focus = QApplication::focusWidget();
    seen << (focus ? QString::fromLatin1(focus->metaObject()->className()) : QString());
    return seen.join(u" | ");
}

// A window with two tabs; the first has a page behind it and shows a page
// with headings in a folder below the site's root, at zoom 1.1.
struct LoadedWindow {
    // A bookmark tree of its own, so that no command sees another's bookmarks.
    test::TempFolder folder;
    BookmarkStore bookmarks{folder.file(u"bookmarks.opml"_qs)};
    std::unique_ptr<WindowRegistry> registry;
    BrowserWindow* window = nullptr;
    BrowserTab* tab = nullptr;
    // The program's own commands the registry handed on (the settings
    // window is the application's to show).
    int programRequests = 0;

    explicit LoadedWindow(test::BrowserRig& rig)
    {
        rig.settings->setValue(u"textZoom"_qs, 1.1);
        // A home page on the loopback site: the built-in one's two-second
        // race would outlive the test.
        rig.settings->setValue(u"homePage"_qs, u"http://a.test/docs/"_qs);
        // On the rig's clock, which wakes what still sleeps when the rig
        // goes, so that a notice's clearing does not outlive the test.
        BrowserServices services = rig.services();
        services.bookmarks = &bookmarks;
        registry = std::make_unique<WindowRegistry>(std::nullopt, services);
        QObject::connect(registry.get(), &WindowRegistry::settingsRequested, [this] { ++programRequests; });
        tab = registry->openBrowser(TabRequest{QUuid::createUuid(), test::address(u"http://a.test/docs/first.md"_qs)});
        window = tab->browserWindow();
        EXPECT_TRUE(test::waitForLoad(tab->model()));
        tab->model().open(test::address(u"http://a.test/docs/page.md"_qs), std::nullopt, BrowserModel::Arrival::chosen);
        EXPECT_TRUE(test::waitForLoad(tab->model()));
        registry->openInNewTab(tab, test::address(u"http://a.test/docs/first.md"_qs), false);
        window->setCurrentTab(tab);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_TRUE(test::waitUntil([&] { return window->count() == 2 && !window->tabAt(1)->model().isLoadPending(); }));
    }
    QAction* action(Command command) const
    {
        return window->menuBar()->findChild<MenuBarCommands*>()->action(command);
    }
};

TEST(HonestCommands, EveryEnabledCommandDoesSomething)
{
    test::BrowserRig rig;
    rig.plainA.setRoutes({{"GET", "/docs/first.md", std::nullopt, test::textAnswer("# First"), {}},
        {"GET", "/docs/page.md", std::nullopt, test::textAnswer("# Page\n\n## One\n\nWords.\n\n## Two\n\nMore."),
            {}},
        {"GET", "/docs/", std::nullopt, test::textAnswer("# Docs"), {}}});
    QStringList performed;
    for (const Command command : test::commandsInMenus()) {
        if (outsideTheProgram.contains(command))
            continue;
        // Each command on a window of its own, as it was before any other.
        LoadedWindow loaded(rig);
        QAction* action = loaded.action(command);
        ASSERT_TRUE(action);
        SCOPED_TRACE(action->text().toStdString());
        if (!action->isEnabled() || !action->isVisible())
            continue;
        const auto seen = [&] {
            return observed(*loaded.registry, *rig.settings) + QString::number(loaded.programRequests);
        };
        const QString before = seen();
        action->trigger();
        QCoreApplication::processEvents();
        // Print… counts the page's pages on the page threads before its
        // dialog shows them.
        if (command == Command::print) {
            EXPECT_TRUE(test::waitUntil([&] { return seen() != before; }));
        }
        EXPECT_NE(seen(), before) << "enabled, and changed nothing";
        performed.append(action->text());
    }
    // Most of the menu bar works on such a page.
    EXPECT_GE(performed.size(), 10) << performed.join(u", ").toStdString();
}

}  // namespace
}  // namespace verrin
