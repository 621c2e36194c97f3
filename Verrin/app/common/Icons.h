#pragma once

// The icons of the toolbar, the status bar and the menus: taken from the
// desktop's icon theme by their freedesktop names, with a picture of our own
// (a Qt resource) where the theme has none.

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

// The resource path of our own picture (":/icons/go-previous.png").
QString fallbackIconPath(Icon icon);

// The theme's icon, else ours.
QIcon themedIcon(Icon icon);
// The same for a control drawn in `palette`: where the icon's own colours
// would not stand out from the button (the usual dark glyphs in a dark
// palette, a yellow star on a pale bar), it is drawn in the palette's button
// text colour.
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
