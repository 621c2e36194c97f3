#pragma once

// The look of the favorites bar's entries: the bar's font and measures, the
// label of a favorite (an icon, the title and, for a folder, a chevron), the
// letter icon for sites without an icon of their own, and the icons of
// local files. The bar's layout counts on these widths.

#include "Verrin/history/Bookmark.h"

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPalette>
#include <QPixmap>
#include <QRect>

#include <optional>

class QPainter;

namespace verrin {

namespace favoritesBar {
constexpr int height = 28;
// At each end of the bar.
constexpr int inset = 8;
// Between neighbouring entries.
constexpr int spacing = 2;
// The rename field, and what the layout counts for it.
constexpr int renameFieldWidth = 172;
constexpr int renameSlotWidth = renameFieldWidth + spacing;
// Kept for the overflow menu when not every entry fits.
constexpr int overflowAllowance = 26;
// A longer title is cut with an ellipsis.
constexpr int maxTitleWidth = 160;
constexpr int iconSide = 16;
constexpr int labelSpacing = 4;
constexpr int chevronWidth = 9;
// The button's padding around its label.
constexpr int buttonInsetX = 6;
constexpr int buttonInsetY = 3;
}  // namespace favoritesBar

// The bar's font: the desktop's font at 12 pixels, made once.
const QFont& barFont();

// The width of `title` in the bar's font, rounded up, at most maxTitleWidth.
int titleWidth(const QString& title);

// The width of the bookmark's button: icon, spacing, title, for a folder
// spacing and chevron, and the button's padding.
int itemWidth(const Bookmark& bookmark);

// How many leading entries of widths `widths` (each with its spacing) the bar
// shows in `available` points: all when they fit, else the longest run that
// fits beside the overflow menu (possibly none).
qsizetype visibleFavoriteCount(const QList<int>& widths, int available);

// The letter a site without an icon shows: the first character of `name`
// after a leading "www.", upper-cased; empty for an empty name.
QString monogramLetter(const QString& name);

// The desktop's icon of a local file, kept for the next ask. The table holds
// at most maxFileIcons + 1 icons: when it is fuller, it is emptied first.
constexpr int maxFileIcons = 200;
QIcon fileIcon(const URL& address);
// How many file icons are kept (for tests).
int fileIconCount();

// Draws the label of `bookmark` in `area`: its icon (`siteIcon` for a web
// link that has one), its title and, for a folder, a chevron.
void paintFavoriteLabel(QPainter& painter, const QRect& area, const Bookmark& bookmark,
    const std::optional<QImage>& siteIcon, const QPalette& palette);

// The label alone, as the picture a dragged favorite shows.
QPixmap favoriteLabelPixmap(const Bookmark& bookmark, const std::optional<QImage>& siteIcon, const QPalette& palette,
    qreal devicePixelRatio);

}  // namespace verrin
