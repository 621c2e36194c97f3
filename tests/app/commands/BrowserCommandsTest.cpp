/*
 * Checks the rules that turn the state of a window and of the program into menu items: which
 * commands are present, enabled, how they are titled and on which keys. The table tests start from
 * `readablePage`, change a CommandContext through small helpers, and ask commandEnabled,
 * commandVisible or commandTitle. A context has an optional `target` for the window and an `app`
 * part for what does not belong to one window; an empty target means that no window is open. The
 * last test adds the way through the settings: readAppState makes the `app` part,
 * applySettingsCommand writes, and a new reading shows the effect.
 */
#include "Verrin/app/commands/BrowserCommands.h"
#include "base/Settings.h"
#include "tests/app/commands/MenuCommands.h"
#include "tests/support/Addresses.h"
#include "tests/support/TempFolder.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace verrin {
namespace {

using Kind = BrowserState::Access::Kind;

using verrin::test::address;

// Sets only the address and the status. The rest keeps its defaults, and the tests count on these
// for an ordinary page: no code, no outlines, no web page title.
LoadedPage pageAt(const char* text, int status = 200)
{
    LoadedPage page;
    page.url = address(text);
    page.status = status;
    return page;
}

// A window showing a web page that the user may read but not edit.
BrowserState readablePage()
{
    BrowserState state;
    // The window's address and the page's own are separate fields. `localFile` changes both, while
    // the about:home cases change only this one and leave the page as it is. Access is left at its
    // default, which gives no right to edit.
    state.url = address("https://example.org/notes/page.md");
    state.page = pageAt("https://example.org/notes/page.md");
    state.phase = BrowserState::Phase::loaded();
    return state;
}

// Counts through the enumeration, so it relies on values without gaps from 0 and on showTabBar
// being the last. A command added after showTabBar would be missing here and from every test that
// uses this list.
std::vector<Command> allCommands()
{
    std::vector<Command> commands;
    for (int value = 0; value <= int(Command::showTabBar); ++value)
        commands.push_back(Command(value));
    return commands;
}

TEST(BrowserCommands, EveryCommandIsInTheMenusOnce)
{
    auto inMenus = test::commandsInMenus();
    // The menus have their own order, so they are sorted into that of the enumeration. After that
    // a command that is missing and one that appears twice both break the equality.
    std::sort(inMenus.begin(), inMenus.end());
    EXPECT_EQ(inMenus, allCommands());
}

// Two commands on one key would make Qt run neither.
TEST(BrowserCommands, NoTwoCommandsShareAKey)
{
    QSet<QString> seen;
    for (Command command : allCommands()) {
        for (const QKeySequence& key : commandShortcuts(command)) {
            // The portable form is not translated, so equal keys give equal text in any language.
            const QString text = key.toString(QKeySequence::PortableText);
            EXPECT_FALSE(seen.contains(text)) << text.toStdString();
            seen.insert(text);
        }
    }
}

TEST(BrowserCommands, KeysOfTheLinuxBrowsers)
{
    // Only the first key of each command is compared; a command may have more. `value(0)` gives an
    // empty sequence for a command without keys, so such a row fails instead of reading past the
    // end of the list.
    const std::vector<std::pair<Command, QString>> cases = {
        {Command::back, QStringLiteral("Alt+Left")},
        {Command::forward, QStringLiteral("Alt+Right")},
        {Command::openLocation, QStringLiteral("Ctrl+L")},
        {Command::stop, QStringLiteral("Esc")},
        {Command::reload, QStringLiteral("Ctrl+R")},
        {Command::newTab, QStringLiteral("Ctrl+T")},
        {Command::openFile, QStringLiteral("Ctrl+O")},
        {Command::zoomIn, QStringLiteral("Ctrl++")},
        {Command::zoomOut, QStringLiteral("Ctrl+-")},
        {Command::actualSize, QStringLiteral("Ctrl+0")},
    };
    for (const auto& [command, key] : cases)
        EXPECT_EQ(commandShortcuts(command).value(0).toString(QKeySequence::PortableText), key) << key.toStdString();
}

// One row of the table below: `setUp` changes a context that starts from `readablePage`, and
// `enabled` is the answer expected of a command whose work is built.
struct EnabledCase {
    const char* name;
    Command command;
    std::function<void(CommandContext&)> setUp;
    bool enabled;
};

// The right to edit without a user name, which is enough for the editing commands.
void grant(CommandContext& context)
{
    context.target->access = {Kind::granted, std::nullopt};
}

// Grants the right as well, since linking needs both. The row without rights sets the selection
// flag by itself for that reason.
void selectWords(CommandContext& context)
{
    grant(context);
    context.target->hasWordsSelected = true;
}

// An editor with nothing in it: its presence alone means that the page is being edited.
void openEditor(CommandContext& context)
{
    context.target->editor = BrowserState::Editor{};
}

// Must not be followed by a helper that changes the target, as there is none left to change.
void noTarget(CommandContext& context)
{
    context.target.reset();
}

// Replaces the page as a whole, so anything set on it earlier is lost; rows that need a special
// page call this first.
void localFile(CommandContext& context)
{
    context.target->url = address("file:///home/me/notes.md");
    context.target->page = pageAt("file:///home/me/notes.md");
}

TEST(BrowserCommands, EnabledStates)
{
    // Neighbouring rows often differ in one thing only, so that a failure points to the condition
    // that broke. Reload, home and open location stay enabled without a window, while commands
    // that need something to act on, such as print, do not.
    const std::vector<EnabledCase> cases = {
        {"reload without a window", Command::reload, noTarget, true},
        {"open location without a window", Command::openLocation, noTarget, true},
        {"home without a window", Command::home, noTarget, true},
        {"print without a window", Command::print, noTarget, false},
        {"reopen with no tab closed", Command::reopenClosedTab, noTarget, false},
        {"reopen with a tab closed", Command::reopenClosedTab, [](CommandContext& c) { c.app.hasClosedTabs = true; },
            true},
        {"developer tools without a window", Command::toggleDevTools, noTarget, false},
        {"back with an empty list", Command::back, [](CommandContext&) {}, false},
        {"back with a page behind",
            Command::back, [](CommandContext& c) { c.target->backStack.push_back({address("https://a.test/"), {}, 0, {}}); },
            true},
        {"forward with an empty list", Command::forward, [](CommandContext&) {}, false},
        {"stop while loading", Command::stop,
            [](CommandContext& c) { c.target->phase = BrowserState::Phase::loading(); }, true},
        {"stop once loaded", Command::stop, [](CommandContext&) {}, false},
        {"stop while loading and editing", Command::stop,
            [](CommandContext& c) {
                // Loading alone enables Stop, as an earlier row shows, so it is the open editor
                // that disables it here.
                c.target->phase = BrowserState::Phase::loading();
                openEditor(c);
            },
            false},
        // Printing and View Source work on a page of our own.
        {"print a page", Command::print, [](CommandContext&) {}, true},
        {"export a page", Command::exportPDF, [](CommandContext&) {}, true},
        {"print before any page", Command::print, [](CommandContext& c) { c.target->page.reset(); }, false},
        {"export before any page", Command::exportPDF, [](CommandContext& c) { c.target->page.reset(); }, false},
        {"print on a web page card", Command::exportPDF,
            [](CommandContext& c) { c.target->page->webPageTitle = QStringLiteral("Card"); }, false},
        {"view source on a page", Command::viewSource, [](CommandContext&) {}, true},
        {"view source on a card", Command::viewSource,
            [](CommandContext& c) { c.target->page->webPageTitle = QStringLiteral("Card"); }, false},
        {"find on a page", Command::find, [](CommandContext&) {}, true},
        {"find on an outline page", Command::find,
            [](CommandContext& c) { c.target->page->outlines = std::vector<OPML::Outline>{}; }, false},
        {"find next on an outline page", Command::findNext,
            [](CommandContext& c) { c.target->page->outlines = std::vector<OPML::Outline>{}; }, false},
        {"view source before any page", Command::viewSource, [](CommandContext& c) { c.target->page.reset(); },
            false},
        {"edit without rights", Command::edit, [](CommandContext&) {}, false},
        {"edit with rights", Command::edit, grant, true},
        {"edit with rights while editing", Command::edit,
            [](CommandContext& c) {
                // The right is given, so only the open editor can be the reason for the answer.
                grant(c);
                openEditor(c);
            },
            false},
        {"new page while editing", Command::newPageOnSite,
            [](CommandContext& c) {
                grant(c);
                openEditor(c);
            },
            false},
        {"link to new page with words selected", Command::linkToNewPage, selectWords, true},
        {"link to address without rights", Command::linkToAddress,
            [](CommandContext& c) { c.target->hasWordsSelected = true; }, false},
        {"link words while editing", Command::linkToNewPage,
            [](CommandContext& c) {
                // Unlike Edit and New Page, linking the selected words stays possible in an open
                // editor.
                selectWords(c);
                openEditor(c);
            },
            true},
        {"link to marked with nothing marked", Command::linkToMarked, selectWords, false},
        {"link to marked with a mark", Command::linkToMarked,
            [](CommandContext& c) {
                // The row before has the same selection and right but no mark, and is disabled:
                // the mark is the third thing needed.
                selectWords(c);
                c.app.mark = MarkedPage{address("https://b.test/"), QStringLiteral("B")};
            },
            true},
        {"remove link in a link", Command::removeLink,
            [](CommandContext& c) {
                grant(c);
                c.target->pageSelectionInLink = true;
            },
            true},
        {"remove link while editing", Command::removeLink,
            [](CommandContext& c) {
                // The same state as in the row before, with an editor added; that alone turns the
                // answer round.
                grant(c);
                c.target->pageSelectionInLink = true;
                openEditor(c);
            },
            false},
        {"mark a page without rights", Command::markPage, [](CommandContext&) {}, true},
        {"mark an error page", Command::markPage, [](CommandContext& c) { c.target->page->status = 404; }, false},
        {"mark about:home", Command::markPage,
            [](CommandContext& c) { c.target->url = address("about:home"); }, false},
        {"undo publish while editing", Command::undoPublish,
            [](CommandContext& c) {
                // There is a publish to undo, and the open editor still disables the command.
                c.target->canUndoPublish = true;
                openEditor(c);
            },
            false},
        {"undo with nothing to undo", Command::undo, [](CommandContext&) {}, false},
        {"undo with the window's action", Command::undo,
            [](CommandContext& c) { c.target->undoActionName = QStringLiteral("Publish"); }, true},
        {"undo without a window", Command::undo, noTarget, false},
        {"versions of a web page", Command::versions, [](CommandContext&) {}, false},
        {"versions of a local file", Command::versions, localFile, true},
        {"versions of a local code file", Command::versions,
            [](CommandContext& c) {
                // This row and the next two start from the local file that has versions and change
                // one thing each: the page is code, it is being edited, or its status is 404.
                localFile(c);
                c.target->page->isCode = true;
            },
            false},
        {"versions of a local file being edited", Command::versions,
            [](CommandContext& c) {
                localFile(c);
                openEditor(c);
            },
            false},
        {"versions of a missing local file", Command::versions,
            [](CommandContext& c) {
                localFile(c);
                c.target->page->status = 404;
            },
            false},
        {"enclosing page of a site's root", Command::enclosingPage, [](CommandContext&) {}, false},
        {"actual size at 1.0", Command::actualSize, [](CommandContext&) {}, false},
        {"actual size at 0.91", Command::actualSize, [](CommandContext& c) { c.app.zoom = 0.91; }, true},
        {"share on an about: page", Command::share,
            [](CommandContext& c) { c.target->url = address("about:home"); }, false},
        {"share a web page", Command::share, [](CommandContext&) {}, true},
    };
    for (const EnabledCase& test : cases) {
        // A new context for each row, so no change leaks into the next.
        CommandContext context{readablePage(), {}};
        test.setUp(context);
        // A command whose work is not built yet stays disabled whatever its state.
        EXPECT_EQ(commandEnabled(test.command, context), test.enabled && commandBuilt(test.command)) << test.name;
    }
}

// One context is carried through the whole test and gathers changes, so a step added in the middle
// also affects the titles checked after it.
TEST(BrowserCommands, TitlesFollowTheState)
{
    CommandContext context{readablePage(), {}};
    EXPECT_EQ(commandTitle(Command::nextInSequence, context), QStringLiteral("Next in Original Page"));
    // An empty context, with no window, gives the same general title as a window without a
    // sequence.
    EXPECT_EQ(commandTitle(Command::previousInSequence, {}), QStringLiteral("Previous in Original Page"));
    context.target->sequenceTitle = QStringLiteral("Field Notes");
    EXPECT_EQ(commandTitle(Command::nextInSequence, context), QStringLiteral("Next in “Field Notes”"));
    EXPECT_EQ(commandTitle(Command::previousInSequence, context), QStringLiteral("Previous in “Field Notes”"));

    EXPECT_EQ(commandTitle(Command::linkToMarked, context), QStringLiteral("Link to Marked Page"));
    context.app.mark = MarkedPage{address("https://b.test/"), QStringLiteral("Birds")};
    EXPECT_EQ(commandTitle(Command::linkToMarked, context), QStringLiteral("Link to “Birds”"));

    EXPECT_EQ(commandTitle(Command::markPage, context), QStringLiteral("Mark This Page"));
    // The title speaks of a selection once it holds words; the flag is the page's own and not the
    // `hasWordsSelected` that the linking commands use.
    context.target->pageSelectionHasWords = true;
    EXPECT_EQ(commandTitle(Command::markPage, context), QStringLiteral("Mark Selection"));

    EXPECT_EQ(commandTitle(Command::toggleDevTools, context), QStringLiteral("Show Developer Tools"));
    context.target->showsDevTools = true;
    EXPECT_EQ(commandTitle(Command::toggleDevTools, context), QStringLiteral("Hide Developer Tools"));

    EXPECT_EQ(commandTitle(Command::undo, context), QStringLiteral("Undo"));
    context.target->undoActionName = QStringLiteral("Publish");
    EXPECT_EQ(commandTitle(Command::undo, context), QStringLiteral("Undo Publish"));

    EXPECT_EQ(commandTitle(Command::toggleOutline, context), QStringLiteral("Show Outline"));
    context.app.showsOutline = true;
    EXPECT_EQ(commandTitle(Command::toggleOutline, context), QStringLiteral("Hide Outline"));
}

TEST(BrowserCommands, SignInSectionByAccess)
{
    // An empty `signOutTitle` means that Sign Out is not in the menu at all.
    struct Case {
        BrowserState::Access access;
        bool signIn;
        std::optional<QString> signOutTitle;
    };
    // Sign Out follows the user name, not the right: ada can sign out even where access is denied,
    // while granted access without a name leaves nobody to sign out. Sign In appears for one kind
    // only and stays away while access is still being checked.
    const std::vector<Case> cases = {
        {{Kind::granted, QStringLiteral("ada")}, false, QStringLiteral("Sign Out (ada)")},
        {{Kind::denied, QStringLiteral("ada")}, false, QStringLiteral("Sign Out (ada)")},
        {{Kind::granted, std::nullopt}, false, std::nullopt},
        {{Kind::denied, std::nullopt}, false, std::nullopt},
        {{Kind::signInAvailable, std::nullopt}, true, std::nullopt},
        {{Kind::checking, std::nullopt}, false, std::nullopt},
        {{Kind::none, std::nullopt}, false, std::nullopt},
    };
    for (const Case& test : cases) {
        CommandContext context{readablePage(), {}};
        context.target->access = test.access;
        EXPECT_EQ(commandVisible(Command::signIn, context), test.signIn);
        EXPECT_EQ(commandVisible(Command::signOut, context), test.signOutTitle.has_value());
        // Only a visible Sign Out has a title worth comparing, and the optional may be read only
        // when it has a value.
        if (test.signOutTitle) {
            EXPECT_EQ(commandTitle(Command::signOut, context), *test.signOutTitle);
        }
    }
    // Without a window there is no site to sign in to or out of.
    EXPECT_FALSE(commandVisible(Command::signIn, {}));
    EXPECT_FALSE(commandVisible(Command::signOut, {}));
}

TEST(BrowserCommands, BookmarkItemsByPage)
{
    // `present` is whether both page commands are in the menu. It is separate from `addEnabled`:
    // on the home page the item for adding a favorite is absent although its state is enabled.
    struct Case {
        const char* name;
        std::function<void(CommandContext&)> setUp;
        bool present;
        QString toggleTitle;
        bool addEnabled;
    };
    // Tells the commands that the window has a bookmark tree. The row without a window cannot use
    // it, since it writes to the target.
    const auto withTree = [](CommandContext& c) { c.target->hasBookmarks = true; };
    const std::vector<Case> cases = {
        {"a page", withTree, true, QStringLiteral("Bookmark This Page"), true},
        {"a bookmarked page",
            [&](CommandContext& c) {
                withTree(c);
                c.target->isBookmarked = true;
            },
            true, QStringLiteral("Remove This Page from Bookmarks"), true},
        // A page only among the favorites is not bookmarked.
        {"a favorite",
            [&](CommandContext& c) {
                // Being a favorite changes only the command for favorites, which is disabled so
                // that the page is not added twice; the other still offers to bookmark the page.
                withTree(c);
                c.target->isFavorite = true;
            },
            true, QStringLiteral("Bookmark This Page"), false},
        {"the home page",
            [&](CommandContext& c) {
                withTree(c);
                c.target->url = address("about:home");
            },
            false, QStringLiteral("Bookmark This Page"), true},
        {"no window", noTarget, false, QStringLiteral("Bookmark This Page"), false},
    };
    for (const Case& test : cases) {
        CommandContext context{readablePage(), {}};
        test.setUp(context);
        EXPECT_EQ(commandVisible(Command::toggleBookmark, context), test.present) << test.name;
        EXPECT_EQ(commandVisible(Command::addToFavorites, context), test.present) << test.name;
        EXPECT_EQ(commandTitle(Command::toggleBookmark, context), test.toggleTitle) << test.name;
        EXPECT_EQ(commandEnabled(Command::addToFavorites, context), test.addEnabled) << test.name;
        // Importing and showing the file need no window.
        EXPECT_TRUE(commandEnabled(Command::importBookmarks, context)) << test.name;
        EXPECT_TRUE(commandVisible(Command::showBookmarksFile, context)) << test.name;
    }
    EXPECT_EQ(commandShortcuts(Command::toggleBookmark).value(0).toString(QKeySequence::PortableText), u"Ctrl+D"_qs);
    EXPECT_EQ(commandTitle(Command::toggleFavoritesBar, {}), QStringLiteral("Show Favorites Bar"));
    EXPECT_TRUE(commandEnabled(Command::toggleFavoritesBar, {}));
}

TEST(BrowserCommands, ZoomSequences)
{
    struct Case {
        const char* name;
        double start;
        double factor;
        std::vector<double> steps;
    };
    // Each step multiplies, rounds to two decimals and then keeps to 0.6 up to 2.5: 1.33 gives
    // 1.463 and so 1.46, and 2.37 would give 2.607 but stops at 2.5. The limits apply to the
    // result, not to the start: out from 9.0 gives 2.5 first and 2.27 only after that. A start
    // that is not a number or is infinite counts as 1.0, while 1e300 is an ordinary number and
    // ends at 2.5.
    const std::vector<Case> cases = {
        {"in from 1.0", 1.0, zoomInFactor, {1.1, 1.21, 1.33, 1.46, 1.61, 1.77, 1.95, 2.15, 2.37, 2.5, 2.5}},
        {"out from 1.0", 1.0, zoomOutFactor, {0.91, 0.83, 0.75, 0.68, 0.62, 0.6, 0.6}},
        {"out from beyond the range", 9.0, zoomOutFactor, {2.5, 2.27}},
        {"in from below the range", 0.1, zoomInFactor, {0.6, 0.66}},
        {"in from a stored value that is no number", std::numeric_limits<double>::quiet_NaN(), zoomInFactor,
            {1.1}},
        {"in from infinity", std::numeric_limits<double>::infinity(), zoomInFactor, {1.1}},
        {"out from a huge value", 1e300, zoomOutFactor, {2.5}},
    };
    for (const Case& test : cases) {
        double zoom = test.start;
        for (double expected : test.steps) {
            // The rounded result is the start of the next step, as it is for a user who presses
            // the key again.
            zoom = zoomStep(zoom, test.factor);
            EXPECT_DOUBLE_EQ(zoom, expected) << test.name;
        }
    }
    // Compared without tolerance: in and out again must end at exactly 1.0, the value at which
    // Actual Size is disabled.
    EXPECT_EQ(zoomStep(zoomStep(1.0, zoomInFactor), zoomOutFactor), 1.0);
}

TEST(BrowserCommands, SettingsCommands)
{
    // Declared before the settings, so the folder is still there when they are destroyed.
    test::TempFolder folder;
    Settings settings(folder.file(QStringLiteral("settings.json")));
    // Reads the settings anew at each call. A context made earlier keeps the values it was made
    // with, so the checks after a change call this again.
    auto app = [&](bool hasFavorites = false) { return readAppState(settings, hasFavorites, std::nullopt); };

    CommandContext context{std::nullopt, app()};
    EXPECT_EQ(commandTitle(Command::toggleFavoritesBar, context), QStringLiteral("Show Favorites Bar"));
    applySettingsCommand(Command::toggleFavoritesBar, context.app, settings);
    EXPECT_EQ(settings.value(QStringLiteral("favoritesBar")).toString(), QStringLiteral("shown"));
    EXPECT_EQ(commandTitle(Command::toggleFavoritesBar, {std::nullopt, app()}), QStringLiteral("Hide Favorites Bar"));
    // With the key gone the bar follows the favorites again, so a reading with favorites offers to
    // hide it although nothing is stored.
    settings.remove(QStringLiteral("favoritesBar"));
    EXPECT_EQ(commandTitle(Command::toggleFavoritesBar, {std::nullopt, app(true)}), QStringLiteral("Hide Favorites Bar"));

    applySettingsCommand(Command::toggleOutline, app(), settings);
    EXPECT_TRUE(app().showsOutline);
    // Takes a new reading, so the second toggle starts from what the first one wrote and turns the
    // outline off.
    applySettingsCommand(Command::toggleOutline, app(), settings);
    EXPECT_FALSE(app().showsOutline);

    // Two steps from the default of 1.0, through the stored value: 1.1 and then 1.21.
    applySettingsCommand(Command::zoomIn, app(), settings);
    applySettingsCommand(Command::zoomIn, app(), settings);
    EXPECT_DOUBLE_EQ(app().zoom, 1.21);
    applySettingsCommand(Command::actualSize, app(), settings);
    EXPECT_EQ(app().zoom, 1.0);

    // A stored text where a number belongs is read as 1.0.
    settings.setValue(QStringLiteral("textZoom"), QStringLiteral("large"));
    EXPECT_EQ(app().zoom, 1.0);
}

}  // namespace
}  // namespace verrin
