#pragma once

// The favorites bar in its place under a tab's toolbar, shown or hidden by
// the setting "favoritesBar" ("shown" keeps it, "hidden" hides it, any other
// value shows it exactly while the favorites folder has entries), and drawn
// in the page's bar colour when the page has one (opaque, with its content
// in the bar's scheme), like the toolbar above it.

#include "Verrin/app/bookmarks/FavoritesBar.h"
#include "Verrin/rendering/Theme.h"

#include <QWidget>

#include <optional>

namespace verrin {

class FavoritesBarAccessory : public QWidget {
    Q_OBJECT
public:
    FavoritesBarAccessory(BrowserModel& model, BookmarkStore& bookmarks, Favicons* icons, Settings& settings,
        FavoritesBar::OpenInNewTab openInNewTab, QWidget* parent = nullptr);

    FavoritesBar* bar() const { return m_bar; }

    // Whether the setting and the favorites show the bar.
    bool shouldShow() const;
    // The page's bar colour, or none for the window's own; the same colour
    // again repaints nothing.
    void setBarColor(const std::optional<Theme::Bar>& bar);
    const std::optional<Theme::Bar>& barColor() const { return m_barColor; }

private:
    void showOrHide();

    BookmarkStore& m_bookmarks;
    Settings& m_settings;
    FavoritesBar* m_bar;
    std::optional<Theme::Bar> m_barColor;
    bool m_colored = false;
};

}  // namespace verrin
