#pragma once

// The icons of the toolbar, the status bar and the menus: taken from the
// desktop's icon theme by their freedesktop names where the theme has the
// name, else our own SVG picture (a Qt resource) drawn in the bar's colour.

#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QString>

namespace verrin {

enum class Icon {
    outline,
    back,
    forward,
    home,
    reload,
    stop,
    share,
    edit,
    newPage,
    publish,
    bookmark,
    bookmarked,
    signIn,
    readOnly,
    editable,
    editDenied,
    link,
    warning,
    marked,
    forgetMark,
    languages,
    developerTools,
    follow,
    // The path bar's steps and the contents list; a dragged page's kind.
    globe,
    document,
    folder,
    drive,
    checkmark,
};

// The colour a control draws its icon and text in.
enum class Tint { standard, secondary, accent, orange, red, green, yellow };

// The freedesktop icon name ("go-previous").
QString iconName(Icon icon);

// The resource path of our own picture (":/icons/go-previous.svg").
QString ownIconPath(Icon icon);
// Our own picture of `icon`, drawn in `color` at any size.
QIcon ownIcon(Icon icon, const QColor& color);

// The theme's icon where the theme has the name, else ours in the
// application palette's button text colour.
QIcon themedIcon(Icon icon);
// The same for a control drawn in `palette`: where the theme lacks the name,
// or its icon would not stand out from the button (dark glyphs in a dark
// palette, a yellow star on a pale bar), ours in the palette's button text
// colour.
QIcon themedIcon(Icon icon, const QPalette& palette);
// Every picture of `icon` drawn in `color` alone.
QIcon tintedIcon(const QIcon& icon, const QColor& color);

// The least contrast an icon keeps with the bar it is drawn on (the usual
// 3:1 for what must be seen to be used).
constexpr double minimumIconContrast = 3;
// The contrast with `background` of what `drawn` shows on it: that of its
// strong part (the pixel at four fifths of those that differ from the
// background, ranked by contrast), so the edges blended into the background
// count for little. 1 where nothing is drawn.
double iconContrast(const QImage& drawn, const QColor& background);

}  // namespace verrin
