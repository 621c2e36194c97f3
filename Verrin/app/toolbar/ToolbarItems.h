#pragma once

// What the browser window's toolbar items and the controls around its page
// show: titles, icons, help texts, and when they are shown and enabled, as
// functions of the window's state. The widgets only draw these values.

#include "Verrin/app/commands/BrowserState.h"
#include "Verrin/app/common/Icons.h"
#include "Verrin/loading/feeds/PageFeed.h"

#include <QKeySequence>
#include <QString>

#include <optional>
#include <vector>

namespace verrin {

enum class ToolbarItem {
    outline,
    back,
    forward,
    home,
    // Shown while no editor is open.
    share,
    edit,
    newPage,
    bookmark,
    // Shown while an editor is open.
    editorMode,
    cancelEdit,
    publish,
};

struct ToolbarItemState {
    bool visible = true;
    bool enabled = true;
    QString title;
    Icon icon = Icon::outline;
    QString help;
    friend bool operator==(const ToolbarItemState&, const ToolbarItemState&) = default;
};

ToolbarItemState toolbarItemState(ToolbarItem item, const BrowserState& state);

// Keys of toolbar buttons that have no menu item.
QKeySequence publishShortcut();
QKeySequence cancelEditShortcut();

// Why the edit and new-page buttons are disabled; empty while editing is
// granted.
QString editAccessHelp(const BrowserState::Access& access);

// The large button under the page, when one applies.
enum class PageButton { none, signInToView, createThisPage };
PageButton pageButton(const BrowserState& state);
QString pageButtonTitle(PageButton button);

// The back or forward button's menu: the steps nearest first, at most
// maxHistoryMenuItems of them.
constexpr int maxHistoryMenuItems = 20;  // a longer menu no longer fits a screen
struct HistoryMenuItem {
    QString title;
    // The address without "https://" or "http://".
    QString address;
    // How far choosing the item moves (1 for the nearest).
    int steps = 1;
    friend bool operator==(const HistoryMenuItem&, const HistoryMenuItem&) = default;
};
// `stack` as the model keeps it, nearest last.
std::vector<HistoryMenuItem> historyMenuItems(const QList<BrowserState::HistoryEntry>& stack);

// `address` as text without a leading "https://" or "http://".
QString shortAddress(const URL& address);

// The access badge: one control per state of the page's edit rights.
struct AccessBadgeContent {
    enum class Control { progress, label, signInButton, menu };
    Control control = Control::label;
    QString title;
    Icon icon = Icon::readOnly;
    Tint tint = Tint::standard;
    QString help;
    // The menu's one item; none for a menu without items.
    std::optional<QString> signOutItem;
    friend bool operator==(const AccessBadgeContent&, const AccessBadgeContent&) = default;
};
// `origin`: the site's name in the texts; `forReading`: the page needs a
// sign-in to be read at all.
AccessBadgeContent accessBadgeContent(const BrowserState::Access& access, const QString& origin, bool forReading);
// The badge's origin for the shown page: its lower-cased host in display
// form, empty for an address without a host.
QString badgeOrigin(const URL& url);
// The page answered 401: sign-in is needed to read it.
bool badgeForReading(const BrowserState& state);

// The follow button's texts. `readerName`: the saved feed reader's name,
// when it has one.
QString followHelp(const PageFeed& feed, const std::optional<QString>& readerName);
QString followMenuHeader(const std::optional<QString>& readerName);
// The host line under a feed of the several-feeds menu: the feed's host
// when it differs from the page's, else none.
std::optional<QString> followItemHost(const PageFeed& feed, const URL& pageURL);

}  // namespace verrin
