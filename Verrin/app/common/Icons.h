#pragma once

// The icons of the toolbar, the status bar and the menus: taken from the
// desktop's icon theme by their freedesktop names, with a picture of our own
// (a Qt resource) where the theme has none.

#include <QIcon>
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
// The same for a control drawn in `palette`: in a dark palette, where the
// usual dark glyphs would vanish, the icon is drawn in the palette's button
// text colour.
QIcon themedIcon(Icon icon, const QPalette& palette);
// Every picture of `icon` drawn in `color` alone.
QIcon tintedIcon(const QIcon& icon, const QColor& color);

}  // namespace verrin
