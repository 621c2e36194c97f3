#pragma once

// The menu bar's commands: what each is called, its keys, when it is
// enabled, and the menus that hold them. Every window's menu bar is built
// from this one description; titles and enabled states are functions of the
// target window's state and the shared settings, worked out again whenever
// either changes.
//
// Keys follow the usual Linux browsers: Ctrl where other desktops use
// Command, Alt+Left and Alt+Right for back and forward, Ctrl+L for the
// address field, Escape to stop a load.

#include "Verrin/app/commands/BrowserState.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace verrin {

class Settings;

enum class Command {
    // File
    newTab,
    reopenClosedTab,
    openFile,
    newPageOnSite,
    share,
    exportPDF,
    print,
    quit,
    // Edit: the window's own undo action
    undo,
    // Edit, submenu Find
    find,
    findNext,
    findPrevious,
    // Edit: the program's own
    settings,
    checkForUpdates,
    // View
    toggleFavoritesBar,
    toggleOutline,
    viewSource,
    toggleDevTools,
    zoomIn,
    zoomOut,
    actualSize,
    // Navigation
    back,
    forward,
    nextInSequence,
    previousInSequence,
    reload,
    stop,
    openLocation,
    home,
    enclosingPage,
    // Page
    edit,
    linkToNewPage,
    linkToMarked,
    linkToAddress,
    removeLink,
    markPage,
    undoPublish,
    redoPublish,
    versions,
    signIn,
    signOut,
    // Bookmarks
    toggleBookmark,
    addToFavorites,
    importBookmarks,
    showBookmarksFile,
    // Window
    showPreviousTab,
    showNextTab,
    showAudioPlayer,
    showTabBar,
};

// What the commands are worked out from: the target window's state (none
// when no browser window is the target) and the shared settings.
struct CommandContext {
    std::optional<BrowserState> target;
    AppState app;
};

// The menu bar's layout: menus of commands, dividers and submenus.
struct MenuDivider {
    friend bool operator==(const MenuDivider&, const MenuDivider&) = default;
};
struct Submenu {
    QString title;
    std::vector<Command> commands;
};
// The whole bookmark tree, as items and submenus, built when the menu opens.
struct BookmarkTreeItems {
    friend bool operator==(const BookmarkTreeItems&, const BookmarkTreeItems&) = default;
};
// Cut, Copy, Paste and Select All, which act on the focused text of the
// window whose menu bar holds them, not on a target.
struct FocusedTextItems {
    friend bool operator==(const FocusedTextItems&, const FocusedTextItems&) = default;
};
using MenuEntry = std::variant<Command, MenuDivider, Submenu, BookmarkTreeItems, FocusedTextItems>;
struct Menu {
    QString title;
    std::vector<MenuEntry> entries;
};

// File, Edit, View, Navigation, Page, Bookmarks and Window, in that order.
std::vector<Menu> browserMenus();

QString commandTitle(Command command, const CommandContext& context);
// The first is the one menus show.
QList<QKeySequence> commandShortcuts(Command command);
// The first key of the command as this desktop writes it ("Ctrl+R"); empty
// for a command without keys.
QString shortcutText(Command command);
bool commandEnabled(Command command, const CommandContext& context);
// Whether the program carries the command out yet. One whose work comes with
// a later feature stays disabled everywhere it shows, never a silent no-op.
bool commandBuilt(Command command);
// The sign-in and sign-out items come and go by the target's access; the
// first two bookmark items are there only for a target away from the home page.
bool commandVisible(Command command, const CommandContext& context);

// The commands of the program as a whole (its settings, updates), which go
// to the application whatever window is in front.
bool isProgramCommand(Command command);

// The commands that change only the shared settings (zoom, outline,
// favorites bar); applySettingsCommand carries them out on `settings`.
bool isSettingsCommand(Command command);
void applySettingsCommand(Command command, const AppState& app, Settings& settings);

// The zoom bounds and the factor of one step in.
constexpr double minimumZoom = 0.6;
constexpr double maximumZoom = 2.5;
constexpr double zoomInFactor = 1.1;
constexpr double zoomOutFactor = 1 / zoomInFactor;

// `zoom` times `factor`, rounded to two decimals (halves away from zero),
// within minimumZoom and maximumZoom. A zoom that is not a finite number
// steps from 1.0.
double zoomStep(double zoom, double factor);

// The settings part of AppState from `settings`: "textZoom" (1.0 when it is
// missing or not a finite number), "favoritesBar", "outline.visible".
AppState readAppState(const Settings& settings, bool hasFavorites, std::optional<MarkedPage> mark);

}  // namespace verrin
