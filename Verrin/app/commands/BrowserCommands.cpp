/*
 * Works out the browser's menus, and the title, keys, enabled state and visibility of a command,
 * from the arguments alone, keeping no state between calls. To enable a command, commandEnabled
 * first settles those that depend on AppState, then asks needsTarget whether a window is required,
 * and only then lets targetEnabled read that window's state. Zoom, outline and favorites bar take
 * a round trip: applySettingsCommand stores a new value computed from the AppState it is given,
 * and readAppState turns the stored values into the AppState that the next titles and states are
 * computed from.
 */
#include "Verrin/app/commands/BrowserCommands.h"

#include "base/Settings.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace verrin {
namespace {

// Qt finds a translation by context and source text together, so changing either makes the source
// text itself appear until the translations follow.
QString commandText(const char* source)
{
    return QCoreApplication::translate("BrowserCommands", source);
}

// The three settings the commands change.
const QString zoomKey = QStringLiteral("textZoom");
// Read back as a boolean by readAppState; under another name, a choice stored earlier would be
// ignored and the outline would start hidden.
const QString outlineKey = QStringLiteral("outline.visible");
// Holds a word rather than a boolean, which leaves room for a third case: with neither "shown" nor
// "hidden" stored, the bar follows whether there are favorites.
const QString favoritesBarKey = QStringLiteral("favoritesBar");

// Words selected where the user may edit: what the three link items need.
bool canLinkWords(const BrowserState& target)
{
    // There is no editor test here, unlike for removeLink, because hasWordsSelected also counts
    // words selected in the editor, so linking works during an editing session too.
    return isGranted(target.access) && target.hasWordsSelected;
}

// Someone signed in without the right to edit has denied access with a user and can still sign
// out. Granted access without a user gives false, as there is nobody to sign out.
bool showsSignOut(const BrowserState::Access& access)
{
    using Kind = BrowserState::Access::Kind;
    return (access.kind == Kind::denied || access.kind == Kind::granted) && access.user;
}

bool versionsEnabled(const BrowserState& target)
{
    // Looks at the address kept in the loaded page, not at target.url. The test for a page has to
    // stay first, since the later ones read through it.
    return target.page && target.page->url.hasScheme(u"file") && target.page->status == 200 && !target.editor
        && !target.page->isCode;
}

// The conditions of the commands that need a target; the others are
// always enabled.
bool targetEnabled(Command command, const BrowserState& target, const AppState& app)
{
    // A command that needsTarget lists but that has no case here reaches the default and is
    // enabled for whatever target there is. Sign In and Sign Out rely on this, as commandVisible
    // decides whether they appear.
    switch (command) {
    case Command::newPageOnSite:
    case Command::edit:
        // An open editor rules both out, so a second session cannot be started from the menu over
        // one in progress.
        return isGranted(target.access) && !target.editor;
    case Command::share:
        // Excludes the whole about scheme, not just about:home.
        return !target.url.hasScheme(u"about");
    case Command::exportPDF:
    case Command::print:
        return target.showsOwnPage();
    case Command::viewSource:
        return target.showsOwnPage();
    case Command::toggleDevTools:
        return true;
    case Command::back:
        return !target.backStack.empty();
    case Command::forward:
        return !target.forwardStack.empty();
    case Command::nextInSequence:
        return target.canGoNextInTrail;
    case Command::previousInSequence:
        return target.canGoPreviousInTrail;
    case Command::stop:
        // While editing, Escape belongs to the editor's Cancel.
        return target.phase.kind == BrowserState::Phase::Kind::loading && !target.editor;
    case Command::enclosingPage:
        return target.hasEnclosingPage;
    case Command::linkToNewPage:
    case Command::linkToAddress:
        return canLinkWords(target);
    case Command::linkToMarked:
        // The mark belongs to AppState, so a page marked in one window can be linked to from
        // another.
        return canLinkWords(target) && app.mark;
    case Command::removeLink:
        // Reads the page view's selection, not the editor's, hence the test that no editor is
        // open.
        return isGranted(target.access) && !target.editor && target.pageSelectionInLink;
    case Command::markPage:
        // An error page cannot be marked: status 200 passes, 404 does not.
        return target.page && target.page->status < 400 && !target.isAboutHome();
    // showsOwnPage is true only when a page exists, so it must come before the access through
    // target.page.
    case Command::find:
    case Command::findNext:
    case Command::findPrevious:
        // An outline page shows as a grid of cards, which the page's finder does not search.
        return target.showsOwnPage() && !target.page->outlines;
    case Command::undo:
        return target.undoActionName.has_value();
    case Command::undoPublish:
        return target.canUndoPublish && !target.editor;
    case Command::redoPublish:
        return target.canRedoPublish && !target.editor;
    case Command::versions:
        return versionsEnabled(target);
    // Stays enabled for a page already bookmarked, because the same command removes the bookmark.
    // Adding to the favorites only adds, so it is disabled once the page is a favorite.
    case Command::toggleBookmark:
        return target.hasBookmarks;
    case Command::addToFavorites:
        return target.hasBookmarks && !target.isFavorite;
    default:
        return true;
    }
}

// A command left out of this list counts as independent of any window: home and openLocation, for
// example, stay enabled without a target. A new command whose condition reads BrowserState has to
// be listed here as well as in targetEnabled, or that condition is never asked.
bool needsTarget(Command command)
{
    switch (command) {
    case Command::newPageOnSite:
    case Command::share:
    case Command::exportPDF:
    case Command::print:
    case Command::viewSource:
    case Command::toggleDevTools:
    case Command::back:
    case Command::forward:
    case Command::nextInSequence:
    case Command::previousInSequence:
    case Command::stop:
    case Command::enclosingPage:
    case Command::edit:
    case Command::linkToNewPage:
    case Command::linkToMarked:
    case Command::linkToAddress:
    case Command::removeLink:
    case Command::markPage:
    case Command::find:
    case Command::findNext:
    case Command::findPrevious:
    case Command::undo:
    case Command::undoPublish:
    case Command::redoPublish:
    case Command::versions:
    case Command::signIn:
    case Command::signOut:
    case Command::toggleBookmark:
    case Command::addToFavorites:
        return true;
    default:
        return false;
    }
}

// Takes both wordings whole, so that each can be translated as one phrase. With the sequence title
// "Tour", the joined text becomes Next in “Tour”; without a target or a title, the plain text is
// used.
QString sequenceTitle(const char* joined, const char* plain, const CommandContext& context)
{
    if (context.target && context.target->sequenceTitle)
        return commandText(joined).arg(*context.target->sequenceTitle);
    return commandText(plain);
}

// Taking a QKeyCombination lets a bare key such as Qt::Key_F5 and a modifier joined to a key go
// through the same call.
QKeySequence keys(QKeyCombination combination)
{
    return QKeySequence(combination);
}

}  // namespace

// Builds a new list on each call, with menu titles translated at that moment. Commands are listed
// whether or not they apply now, as commandVisible and commandEnabled answer that separately.
// BookmarkTreeItems and FocusedTextItems only mark a place and carry no items, so whoever builds
// the menu has to fill them in. A new Command appears in no menu until it is added here.
std::vector<Menu> browserMenus()
{
    using C = Command;
    // A divider has no data, so this one value is copied into each place that needs a line.
    const MenuDivider divider;
    return {
        {commandText("&File"),
            {C::newTab, C::reopenClosedTab, C::openFile, divider, C::newPageOnSite, divider, C::share, C::exportPDF,
                C::print, divider, C::quit}},
        {commandText("&Edit"),
            {C::undo, divider, FocusedTextItems{}, divider,
                Submenu{commandText("Find"), {C::find, C::findNext, C::findPrevious}}, divider, C::settings,
                C::checkForUpdates}},
        {commandText("&View"),
            {C::toggleFavoritesBar, C::toggleOutline, C::viewSource, C::toggleDevTools, divider, C::zoomIn, C::zoomOut,
                C::actualSize}},
        {commandText("&Navigation"),
            {C::back, C::forward, C::nextInSequence, C::previousInSequence, C::reload, C::stop, divider,
                C::openLocation, C::home, C::enclosingPage}},
        {commandText("&Page"),
            {C::edit, divider, C::linkToNewPage, C::linkToMarked, C::linkToAddress, C::removeLink, C::markPage, divider,
                C::undoPublish, C::redoPublish, C::versions, divider, C::signIn, C::signOut}},
        {commandText("&Bookmarks"),
            {C::toggleBookmark, C::addToFavorites, divider, BookmarkTreeItems{}, divider, C::importBookmarks,
                C::showBookmarksFile}},
        {commandText("&Window"), {C::showPreviousTab, C::showNextTab, C::showTabBar, divider, C::showAudioPlayer}},
    };
}

QString commandTitle(Command command, const CommandContext& context)
{
    const auto& target = context.target;
    // Without a default label, compilers can warn when a new Command has no title.
    switch (command) {
    case Command::newTab: return commandText("New Tab");
    case Command::reopenClosedTab: return commandText("Reopen Closed Tab");
    case Command::openFile: return commandText("Open File…");
    case Command::newPageOnSite: return commandText("New Page on This Site…");
    case Command::share: return commandText("Share");
    case Command::exportPDF: return commandText("Export as PDF…");
    case Command::print: return commandText("Print…");
    case Command::quit: return commandText("Quit");
    // With the action name "Publish" this reads "Undo Publish"; without a target or an action it
    // is plain "Undo".
    case Command::undo:
        return target && target->undoActionName ? commandText("Undo %1").arg(*target->undoActionName) : commandText("Undo");
    case Command::find: return commandText("Find…");
    case Command::findNext: return commandText("Find Next");
    case Command::findPrevious: return commandText("Find Previous");
    case Command::settings: return commandText("Settings…");
    case Command::checkForUpdates: return commandText("Check for Updates…");
    // Names what choosing the item will do, the opposite of what is showing. applySettingsCommand
    // asks the same favoritesBarShown, which keeps title and effect in step even when the choice
    // is automatic.
    case Command::toggleFavoritesBar:
        return context.app.favoritesBarShown() ? commandText("Hide Favorites Bar") : commandText("Show Favorites Bar");
    case Command::toggleOutline: return context.app.showsOutline ? commandText("Hide Outline") : commandText("Show Outline");
    case Command::viewSource: return commandText("View Source");
    case Command::toggleDevTools:
        return target && target->showsDevTools ? commandText("Hide Developer Tools") : commandText("Show Developer Tools");
    case Command::zoomIn: return commandText("Zoom In");
    case Command::zoomOut: return commandText("Zoom Out");
    case Command::actualSize: return commandText("Actual Size");
    case Command::back: return commandText("Back");
    case Command::forward: return commandText("Forward");
    case Command::nextInSequence: return sequenceTitle("Next in “%1”", "Next in Original Page", context);
    case Command::previousInSequence:
        return sequenceTitle("Previous in “%1”", "Previous in Original Page", context);
    case Command::reload: return commandText("Reload");
    case Command::stop: return commandText("Stop");
    case Command::openLocation: return commandText("Open Location…");
    case Command::home: return commandText("Home");
    case Command::enclosingPage: return commandText("Enclosing Page");
    case Command::edit: return commandText("Edit");
    case Command::linkToNewPage: return commandText("Link to New Page");
    case Command::linkToMarked:
        return context.app.mark ? commandText("Link to “%1”").arg(context.app.mark->title) : commandText("Link to Marked Page");
    case Command::linkToAddress: return commandText("Link to Address…");
    case Command::removeLink: return commandText("Remove Link");
    // Follows the selection in the page view, so words selected only in the editor leave the title
    // at "Mark This Page".
    case Command::markPage:
        return target && target->pageSelectionHasWords ? commandText("Mark Selection") : commandText("Mark This Page");
    case Command::undoPublish: return commandText("Undo Publish…");
    case Command::redoPublish: return commandText("Redo Publish…");
    case Command::versions: return commandText("Versions…");
    case Command::signIn: return commandText("Sign In to Edit…");
    // Without a user this would read "Sign Out ()", but commandVisible hides the item in that
    // case.
    case Command::signOut:
        return commandText("Sign Out (%1)").arg(target && target->access.user ? *target->access.user : QString());
    case Command::toggleBookmark:
        return target && target->isBookmarked ? commandText("Remove This Page from Bookmarks") : commandText("Bookmark This Page");
    case Command::addToFavorites: return commandText("Add This Page to Favorites");
    case Command::importBookmarks: return commandText("Import OPML File…");
    case Command::showBookmarksFile: return commandText("Show bookmarks.opml in File Manager");
    case Command::showPreviousTab: return commandText("Show Previous Tab");
    case Command::showNextTab: return commandText("Show Next Tab");
    case Command::showTabBar: return commandText("Show Tab Bar");
    case Command::showAudioPlayer: return commandText("Show Audio Player");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// Order matters where a command has two keys, since shortcutText shows the first. A combination
// may appear only once in this table: Qt treats a key shared by two active shortcuts as ambiguous
// and triggers neither action.
QList<QKeySequence> commandShortcuts(Command command)
{
    using Qt::ALT, Qt::CTRL, Qt::SHIFT;
    switch (command) {
    case Command::newTab: return {keys(CTRL | Qt::Key_T)};
    case Command::reopenClosedTab: return {keys(CTRL | SHIFT | Qt::Key_T)};
    case Command::openFile: return {keys(CTRL | Qt::Key_O)};
    case Command::newPageOnSite: return {keys(CTRL | SHIFT | Qt::Key_N)};
    case Command::print: return {keys(CTRL | Qt::Key_P)};
    case Command::quit: return {keys(CTRL | Qt::Key_Q)};
    case Command::undo: return {keys(CTRL | Qt::Key_Z)};
    case Command::find: return {keys(CTRL | Qt::Key_F)};
    case Command::findNext: return {keys(CTRL | Qt::Key_G)};
    case Command::findPrevious: return {keys(CTRL | SHIFT | Qt::Key_G)};
    case Command::settings: return {keys(CTRL | Qt::Key_Comma)};
    case Command::toggleFavoritesBar: return {keys(CTRL | SHIFT | Qt::Key_B)};
    case Command::toggleOutline: return {keys(CTRL | ALT | Qt::Key_S)};
    case Command::viewSource: return {keys(CTRL | Qt::Key_U)};
    case Command::toggleDevTools: return {keys(CTRL | SHIFT | Qt::Key_I)};
    // Ctrl+= as well, for keyboards where "+" needs Shift.
    case Command::zoomIn: return {keys(CTRL | Qt::Key_Plus), keys(CTRL | Qt::Key_Equal)};
    case Command::zoomOut: return {keys(CTRL | Qt::Key_Minus)};
    case Command::actualSize: return {keys(CTRL | Qt::Key_0)};
    // Ctrl+[ and Ctrl+] as well, which other Linux browsers also take.
    case Command::back: return {keys(ALT | Qt::Key_Left), keys(CTRL | Qt::Key_BracketLeft)};
    case Command::forward: return {keys(ALT | Qt::Key_Right), keys(CTRL | Qt::Key_BracketRight)};
    case Command::nextInSequence: return {keys(ALT | Qt::Key_PageDown)};
    case Command::previousInSequence: return {keys(ALT | Qt::Key_PageUp)};
    case Command::reload: return {keys(CTRL | Qt::Key_R), keys(Qt::Key_F5)};
    case Command::stop: return {keys(Qt::Key_Escape)};
    case Command::openLocation: return {keys(CTRL | Qt::Key_L)};
    case Command::home: return {keys(ALT | Qt::Key_Home)};
    case Command::enclosingPage: return {keys(ALT | Qt::Key_Up)};
    case Command::edit: return {keys(CTRL | Qt::Key_E)};
    case Command::linkToNewPage: return {keys(CTRL | Qt::Key_K)};
    case Command::linkToMarked: return {keys(CTRL | ALT | Qt::Key_K)};
    case Command::linkToAddress: return {keys(CTRL | SHIFT | Qt::Key_K)};
    case Command::markPage: return {keys(CTRL | ALT | Qt::Key_M)};
    case Command::toggleBookmark: return {keys(CTRL | Qt::Key_D)};
    case Command::showPreviousTab: return {keys(CTRL | Qt::Key_PageUp)};
    case Command::showNextTab: return {keys(CTRL | Qt::Key_PageDown)};
    default: return {};
    }
}

QString shortcutText(Command command)
{
    const auto shortcuts = commandShortcuts(command);
    // The test for an empty list is needed because first() requires at least one element. Zoom In
    // shows its plus key, not the equals key listed second.
    return shortcuts.isEmpty() ? QString() : shortcuts.first().toString(QKeySequence::NativeText);
}

bool commandBuilt(Command)
{
    // Every command the menus name is carried out now; one whose work comes
    // with a later feature answers false here until it is built.
    return true;
}

// The order of the checks matters: commands with a condition on AppState are answered before
// needsTarget is asked, because it does not list them and would let them through as enabled.
bool commandEnabled(Command command, const CommandContext& context)
{
    if (!commandBuilt(command))
        return false;
    // Comparing exactly works because zoomStep rounds to hundredths: stepping out from 1.1 gives
    // 100 / 100, which is exactly 1.0.
    if (command == Command::actualSize)
        return context.app.zoom != 1.0;
    if (command == Command::reopenClosedTab)
        return context.app.hasClosedTabs;
    if (command == Command::checkForUpdates)
        return context.app.canCheckForUpdates;
    // Needs a window as well as an episode, and tests for both here since needsTarget does not
    // name this command.
    if (command == Command::showAudioPlayer)
        return context.app.hasAudioEpisode && context.target;
    if (!needsTarget(command))
        return true;
    // The target is tested first, so it is never dereferenced when there is none.
    return context.target && targetEnabled(command, *context.target, context.app);
}

// Separate from being enabled: a visible command may still be disabled. Sign In and Sign Out never
// show together, because the first needs signInAvailable and the second denied or granted. Without
// a target, both are hidden, and so are the two bookmark items.
bool commandVisible(Command command, const CommandContext& context)
{
    if (command == Command::signIn)
        return context.target && context.target->access.kind == BrowserState::Access::Kind::signInAvailable;
    if (command == Command::signOut)
        return context.target && showsSignOut(context.target->access);
    if (command == Command::toggleBookmark || command == Command::addToFavorites)
        return context.target && !context.target->isAboutHome();
    return true;
}

bool isProgramCommand(Command command)
{
    return command == Command::settings || command == Command::checkForUpdates;
}

// Has to name the same commands as the switch in applySettingsCommand. One listed only here would
// reach that switch's default and change nothing.
bool isSettingsCommand(Command command)
{
    switch (command) {
    case Command::toggleFavoritesBar:
    case Command::toggleOutline:
    case Command::zoomIn:
    case Command::zoomOut:
    case Command::actualSize:
        return true;
    default:
        return false;
    }
}

// Computes the new value from `app`, not from what `settings` holds, so `app` must be up to date.
// Two calls to zoom in with the same zoom of 1.0 both store 1.1.
void applySettingsCommand(Command command, const AppState& app, Settings& settings)
{
    switch (command) {
    // With no stored choice and some favorites, the bar counts as shown, so the first toggle
    // stores "hidden". From then on, adding or removing favorites no longer affects it.
    case Command::toggleFavoritesBar:
        // An explicit choice; the automatic value is never written back.
        settings.setValue(favoritesBarKey, app.favoritesBarShown() ? QStringLiteral("hidden") : QStringLiteral("shown"));
        break;
    case Command::toggleOutline: settings.setValue(outlineKey, !app.showsOutline); break;
    case Command::zoomIn: settings.setValue(zoomKey, zoomStep(app.zoom, zoomInFactor)); break;
    case Command::zoomOut: settings.setValue(zoomKey, zoomStep(app.zoom, zoomOutFactor)); break;
    case Command::actualSize: settings.setValue(zoomKey, 1.0); break;
    default: break;
    }
}

// Zooming in from 1.0 gives 1.1, 1.21, then 1.33, rounded from 1.331. Rounding also lets steps
// meet again: out from 1.0 gives 0.91, and back in gives 1.001, which rounds to 1.0.
double zoomStep(double zoom, double factor)
{
    const double from = std::isfinite(zoom) ? zoom : 1.0;
    // Clamping first keeps a huge stored value from overflowing the rounding.
    const double stepped = std::round(std::clamp(from * factor, 0.0, maximumZoom * 2) * 100) / 100;
    // The real bounds apply after rounding: 2.4 stepped in gives 2.64 and ends at 2.5, while 0.6
    // stepped out gives 0.55 and returns to 0.6. A stored 1e308 is cut to 5.0 above and also ends
    // at 2.5.
    return std::min(std::max(stepped, minimumZoom), maximumZoom);
}

// Leaves hasClosedTabs, canCheckForUpdates and hasAudioEpisode at false, as they do not come from
// the settings. The caller has to set them afterwards, or the commands that depend on them stay
// disabled.
AppState readAppState(const Settings& settings, bool hasFavorites, std::optional<MarkedPage> mark)
{
    AppState app;
    const QJsonValue zoom = settings.value(zoomKey);
    // Bounds are not applied here: a stored zoom of 3.0 is passed on as 3.0, and the next zoomStep
    // brings it into range.
    app.zoom = zoom.isDouble() && std::isfinite(zoom.toDouble()) ? zoom.toDouble() : 1.0;
    // A missing value or one that is not a string becomes an empty string, which counts as
    // automatic.
    app.favoritesBar = settings.value(favoritesBarKey).toString();
    // Only a stored boolean counts; the text "true" gives false.
    app.showsOutline = settings.value(outlineKey).toBool(false);
    app.hasFavorites = hasFavorites;
    app.mark = std::move(mark);
    return app;
}

}  // namespace verrin
