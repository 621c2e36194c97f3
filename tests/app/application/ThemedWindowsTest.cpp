// Browser windows with the theme library: a page follows its theme's changes
// at once, a theme's own page is shown in that theme, a renamed theme file
// stays open under its new name, and the page's menu offers the style editor.

#include "Verrin/app/application/BrowserApplication.h"
#include "Verrin/app/application/LibraryThemes.h"
#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"
#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/settings/SettingsWindow.h"

#include "tests/browser/BrowserFakes.h"
#include "tests/support/AsyncTest.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace verrin {
namespace {

struct ThemedRig {
    test::BrowserRig browser;
    ThemeLibrary library{browser.folder.file(u"Themes"_qs), *browser.settings, ThemeLibrary::Deletion::remove};
    LibraryThemes themes{library};
    WindowRegistry registry;

    ThemedRig() : registry(std::nullopt, servicesWithThemes()) {}
    BrowserServices servicesWithThemes()
    {
        BrowserServices services = browser.services();
        services.clock = &Clock::steady();
        services.themes = &themes;
        return services;
    }
    BrowserTab* open(const URL& address)
    {
        BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), address});
        EXPECT_TRUE(test::waitForLoad(tab->model()));
        return tab;
    }
    static QString shownTheme(BrowserTab& tab) { return tab.pageView()->textView().pageTheme; }
};

TEST(ThemedWindows, APageFollowsItsThemesChanges)
{
    ThemedRig rig;
    rig.browser.plainA.setRoutes({{"GET", "/page.md", std::nullopt, test::textAnswer("# A page\n\nWords.\n"), {}}});
    BrowserTab* tab = rig.open(test::address(u"http://a.test/page.md"_qs));
    ASSERT_TRUE(test::waitUntil([&] { return ThemedRig::shownTheme(*tab) == u"standard"; }));
    EXPECT_TRUE(tab->pageView()->textView().onShowStyle);

    // The first change to the built-in theme makes the copy the chosen one.
    rig.library.setValue(u"color"_qs, ThemeSheet::Element::link, u"#ff0000"_qs, u"standard"_qs);
    EXPECT_TRUE(test::waitUntil([&] { return ThemedRig::shownTheme(*tab) == u"Standard 2.md"; }));

    // A change of the copy shows as well, through the renderer's theme key.
    const int renders = tab->pageView()->renderCount();
    rig.library.setValue(u"color"_qs, ThemeSheet::Element::link, u"#00ff00"_qs, u"Standard 2.md"_qs);
    EXPECT_TRUE(test::waitUntil([&] { return tab->pageView()->renderCount() > renders; }));
}

TEST(ThemedWindows, AThemesOwnPageIsShownInIt)
{
    ThemedRig rig;
    BrowserTab* tab = rig.open(test::address(u"about:themes/Green%20Phosphor"_qs));
    EXPECT_TRUE(test::waitUntil([&] { return ThemedRig::shownTheme(*tab) == u"phosphor"; }));
    BrowserTab* help = rig.open(test::address(u"about:themes/Writing%20Themes"_qs));
    EXPECT_TRUE(test::waitUntil([&] { return ThemedRig::shownTheme(*help) == u"standard"; }));
}

TEST(ThemedWindows, ARenamedThemeFileStaysOpen)
{
    ThemedRig rig;
    const QString id = rig.library.newTheme(u"---\ntitle: Dusk\n---\nPage\n- color: #223344\n"_qs, std::nullopt);
    const QString path = rig.library.entry(id)->filePath();
    BrowserTab* tab = rig.open(*urlFromQUrl(QUrl::fromLocalFile(path)));
    EXPECT_TRUE(test::waitUntil([&] { return ThemedRig::shownTheme(*tab) == u"Dusk.md"; }));

    // Retitled in another program: the library renames the file after it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("---\ntitle: Dawn\n---\nPage\n- color: #223344\n");
    file.close();
    const URL renamed = *urlFromQUrl(QUrl::fromLocalFile(rig.browser.folder.file(u"Themes/Dawn.md"_qs)));
    EXPECT_TRUE(test::waitUntil([&] { return tab->model().url() == renamed; }));
    EXPECT_TRUE(test::waitForLoad(tab->model()));
    EXPECT_TRUE(test::waitUntil([&] { return ThemedRig::shownTheme(*tab) == u"Dawn.md"; }));
}

// The settings window from the menu command, one per program; a theme
// duplicated there becomes the windows' theme, and its page opens in a tab.
TEST(ThemedWindows, TheSettingsWindowOpensFromItsCommandAndChangesTheTheme)
{
    test::BrowserRig browser;
    browser.plainA.setRoutes({{"GET", "/page.md", std::nullopt, test::textAnswer("# A page\n\nWords.\n"), {}}});
    ThemeLibrary library{browser.folder.file(u"Themes"_qs), *browser.settings, ThemeLibrary::Deletion::remove};
    LibraryThemes themes{library};
    BrowserServices services = browser.services();
    services.clock = &Clock::steady();
    services.themes = &themes;
    SingleInstance instance{QString()};
    BrowserApplication application(std::nullopt, instance, services);
    WindowRegistry& registry = application.registry();
    BrowserTab* tab = registry.openBrowser(TabRequest{QUuid::createUuid(), test::address(u"http://a.test/page.md"_qs)});
    ASSERT_TRUE(test::waitForLoad(tab->model()));

    registry.commandRouter().perform(Command::settings);
    SettingsWindow* settings = application.settingsWindow();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->tabs()->count(), 5);
    registry.commandRouter().perform(Command::settings);
    EXPECT_EQ(application.settingsWindow(), settings);
    EXPECT_FALSE(commandEnabled(Command::checkForUpdates, registry.commandRouter().context()));
    // The program's stores stand behind Clear History.
    EXPECT_TRUE(settings->findChild<QPushButton*>(u"clearHistory"_qs)->isEnabled());

    settings->tabs()->setCurrentIndex(1);
    settings->findChild<QPushButton*>(u"copyButton"_qs)->click();
    EXPECT_EQ(browser.settings->value(ThemeLibrary::chosenThemeKey).toString(), u"Standard 2.md");
    EXPECT_TRUE(test::waitUntil([&] { return ThemedRig::shownTheme(*tab) == u"Standard 2.md"; }));

    // The copy's page opens in a new tab of the browser window.
    ASSERT_TRUE(test::waitUntil([&] { return settings->findChild<QPushButton*>(u"pageButton"_qs) != nullptr; }));
    QTest::qWait(1);
    settings->findChild<QPushButton*>(u"pageButton"_qs)->click();
    ASSERT_EQ(tab->browserWindow()->count(), 2);
    BrowserTab* page = tab->browserWindow()->tabAt(1);
    EXPECT_EQ(page->model().url(), *urlFromQUrl(QUrl::fromLocalFile(library.entry(u"Standard 2.md"_qs)->filePath())));
    EXPECT_TRUE(test::waitForLoad(page->model()));
}

}  // namespace
}  // namespace verrin
