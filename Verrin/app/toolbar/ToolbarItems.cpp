/*
 * Computes what the toolbar, the page button, the access badge, and the history and follow menus
 * show, from values passed in and without keeping any state. toolbarItemState answers directly for
 * the four items shared by both modes, and sends the others to the editing or browsing set
 * depending on whether an editor is open. The rights in the state's access value steer the edit
 * items, the page button and the badge alike, so a new kind of access has to be considered in
 * each. Texts are translated here, so callers get them ready to show.
 */
#include "Verrin/app/toolbar/ToolbarItems.h"

#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/loading/addresses/AddressDisplay.h"

#include <QCoreApplication>

#include <algorithm>

namespace verrin {
namespace {

using Kind = BrowserState::Access::Kind;

// The texts are looked up in the context "ToolbarItems", so translations have to be filed under
// that name; without one the source text comes back.
QString text(const char* source)
{
    return QCoreApplication::translate("ToolbarItems", source);
}

// `source` has to contain %1, which is replaced by the command's shortcut.
QString withKey(const char* source, Command command)
{
    return text(source).arg(shortcutText(command));
}

// Items start out visible; toolbarItemState alone hides them.
ToolbarItemState item(QString title, Icon icon, bool enabled, QString help)
{
    return {true, enabled, std::move(title), icon, std::move(help)};
}

ToolbarItemState editingItem(ToolbarItem which, const BrowserState::Editor& editor)
{
    switch (which) {
    case ToolbarItem::editorMode:
        return item(text("Editor"), Icon::edit, true, text("Edit the page as it reads, or its Markdown"));
    case ToolbarItem::cancelEdit:
        return item(text("Cancel"), Icon::stop, true, {});
    default:
        // A new page can be published before any change, an existing one after a change, and
        // neither while a save is running.
        return item(text("Publish"), Icon::publish, !editor.isSaving && (editor.isNew || editor.isChanged),
            text("Send the page to the server (HTTP PUT)"));
    }
}

ToolbarItemState browsingItem(ToolbarItem which, const BrowserState& state)
{
    const bool granted = isGranted(state.access);
    switch (which) {
    case ToolbarItem::share:
        return item(text("Share"), Icon::share, commandBuilt(Command::share) && !state.url.hasScheme(u"about"), text("Share"));
    case ToolbarItem::edit:
        // Without granted rights the help says why the button is disabled instead of naming its
        // key.
        return item(text("Edit"), Icon::edit, granted && commandBuilt(Command::edit),
            granted ? withKey("Edit this page (%1)", Command::edit) : editAccessHelp(state.access));
    case ToolbarItem::newPage:
        return item(text("New"), Icon::newPage, granted && commandBuilt(Command::newPageOnSite),
            granted ? withKey("Create a new page on this site (%1)", Command::newPageOnSite)
                    : editAccessHelp(state.access));
    default:
        // Just the bookmark item gets here, as toolbarItemState handles the rest elsewhere. Both
        // forms are enabled under the same condition; isBookmarked picks the title, icon and help.
        if (state.isBookmarked)
            return item(text("Remove Bookmark"), Icon::bookmarked, state.hasBookmarks && !state.isAboutHome(),
                withKey("Remove from bookmarks (%1)", Command::toggleBookmark));
        return item(text("Add Bookmark"), Icon::bookmark, state.hasBookmarks && !state.isAboutHome(),
            withKey("Add to bookmarks (%1)", Command::toggleBookmark));
    }
}

bool isEditingItem(ToolbarItem item)
{
    return item == ToolbarItem::editorMode || item == ToolbarItem::cancelEdit || item == ToolbarItem::publish;
}

}  // namespace

ToolbarItemState toolbarItemState(ToolbarItem which, const BrowserState& state)
{
    switch (which) {
    case ToolbarItem::outline:
        // One heading is not enough for an outline. An open editor disables the button but leaves
        // it visible.
        return item(text("Outline"), Icon::outline,
            commandBuilt(Command::toggleOutline) && state.outlineCount >= 2 && !state.editor,
            withKey("The page's headings (%1)", Command::toggleOutline));
    case ToolbarItem::back:
        return item(text("Back"), Icon::back, !state.backStack.empty(),
            withKey("Previous page (%1) · hold for history", Command::back));
    case ToolbarItem::forward:
        return item(text("Forward"), Icon::forward, !state.forwardStack.empty(),
            withKey("Next page (%1) · hold for history", Command::forward));
    case ToolbarItem::home:
        return item(text("Home"), Icon::home, !state.isHome, withKey("Home (%1)", Command::home));
    default:
        break;
    }
    // True when the item belongs to the other mode: publish without an editor, or share with one.
    // It keeps its title, icon and help but is hidden; an editing item is then built from a
    // default Editor, as there is none to read.
    if (isEditingItem(which) != state.editor.has_value()) {
        ToolbarItemState hidden = state.editor ? browsingItem(which, state) : editingItem(which, {});
        hidden.visible = false;
        return hidden;
    }
    return state.editor ? editingItem(which, *state.editor) : browsingItem(which, state);
}

QKeySequence publishShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::Key_S);
}

QKeySequence cancelEditShortcut()
{
    return QKeySequence(Qt::Key_Escape);
}

QString editAccessHelp(const BrowserState::Access& access)
{
    switch (access.kind) {
    case Kind::denied: return text("Your account may not edit this page.");
    case Kind::granted: return {};
    case Kind::checking: return text("Checking your rights…");
    case Kind::none: return text("This site is read only.");
    case Kind::signInAvailable: return text("Sign in to edit this site.");
    }
    return {};
}

PageButton pageButton(const BrowserState& state)
{
    if (!state.page)
        return PageButton::none;
    // Both buttons need the status and the rights to fit: a 401 gives no button once the account
    // is denied, and a 404 none while the rights are still being checked.
    if (state.page->status == 401 && state.access.kind == Kind::signInAvailable)
        return PageButton::signInToView;
    if (state.page->status == 404 && isGranted(state.access))
        return PageButton::createThisPage;
    return PageButton::none;
}

QString pageButtonTitle(PageButton button)
{
    switch (button) {
    case PageButton::signInToView: return text("Sign In to View");
    case PageButton::createThisPage: return text("Create This Page");
    case PageButton::none: break;
    }
    return {};
}

std::vector<HistoryMenuItem> historyMenuItems(const QList<BrowserState::HistoryEntry>& stack)
{
    std::vector<HistoryMenuItem> items;
    const int count = std::min<int>(int(stack.size()), maxHistoryMenuItems);
    for (int steps = 1; steps <= count; ++steps) {
        // The nearest step is last in the stack, so counting runs from the end: of 3 entries, step
        // 1 is index 2 and step 3 is index 0. Of 25 entries the 5 farthest are left out.
        const auto& step = stack[stack.size() - steps];
        items.push_back({step.title, shortAddress(step.url), steps});
    }
    return items;
}

QString shortAddress(const URL& address)
{
    QString text = displayURL(address);
    // Returns at the first match, so one prefix at most is removed; other schemes stay in the
    // text. The local `text` hides the translating function of the same name here.
    for (const auto prefix : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (text.startsWith(prefix, Qt::CaseInsensitive))
            return text.mid(prefix.size());
    }
    return text;
}

AccessBadgeContent accessBadgeContent(const BrowserState::Access& access, const QString& origin, bool forReading)
{
    using Control = AccessBadgeContent::Control;
    // `forReading` matters just where a sign-in is available. A denied account can always sign
    // out, while a granted one gets that item when its user is known, since access may be granted
    // without one.
    switch (access.kind) {
    case Kind::checking:
        return {Control::progress, {}, Icon::readOnly, Tint::standard, text("Looking for an editing API…"), {}};
    case Kind::none:
        return {Control::label, text("Read Only"), Icon::readOnly, Tint::secondary,
            text("%1 offers no editing (no OAuth discovery, no PUT allowed).").arg(origin), {}};
    case Kind::signInAvailable:
        return {Control::signInButton, forReading ? text("Sign In to View") : text("Sign In to Edit"), Icon::signIn,
            Tint::orange,
            forReading ? text("This page on %1 is private. Sign in to read it.").arg(origin)
                       : text("%1 accepts edits through OAuth. Sign in to get write access.").arg(origin),
            {}};
    case Kind::denied:
        return {Control::menu, text("%1 · read only").arg(access.user ? *access.user : text("Signed in")),
            Icon::editDenied, Tint::red, text("You are signed in to %1 but may not edit this page.").arg(origin),
            text("Sign Out of %1").arg(origin)};
    case Kind::granted:
        return {Control::menu,
            access.user ? text("Editable · %1").arg(*access.user) : text("Editable"), Icon::editable,
            Tint::green, text("You may edit this page."),
            access.user ? std::optional(text("Sign Out of %1").arg(origin)) : std::nullopt};
    }
    return {};
}

QString badgeOrigin(const URL& url)
{
    return url.host ? displayAddress(url.host->toLower()) : QString();
}

bool badgeForReading(const BrowserState& state)
{
    return state.page && state.page->status == 401;
}

QString followHelp(const PageFeed& feed, const std::optional<QString>& readerName)
{
    // Both values go into a single arg call, which fills the markers in one pass. With two chained
    // calls a feed named "Top %2" would have the reader's name put into its own title.
    if (readerName)
        return text("Follow “%1” in %2").arg(feed.displayName(), *readerName);
    return text("Follow “%1”").arg(feed.displayName());
}

QString followMenuHeader(const std::optional<QString>& readerName)
{
    return readerName ? text("Follow in %1").arg(*readerName) : text("Follow");
}

std::optional<QString> followItemHost(const PageFeed& feed, const URL& pageURL)
{
    // Hosts are compared in their encoded form, ignoring letter case.
    if (!feed.url.host || (pageURL.host && feed.url.host->compare(*pageURL.host, Qt::CaseInsensitive) == 0))
        return std::nullopt;
    return displayAddress(*feed.url.host);
}

}  // namespace verrin
