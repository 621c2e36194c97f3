/*
 * Copies a toolbar item's state onto a flat tool button, taking the icon in the colours of the
 * button's palette.
 */
#include "Verrin/app/toolbar/BookmarkButton.h"

namespace verrin {

BookmarkButton::BookmarkButton(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
}

void BookmarkButton::setItem(const ToolbarItemState& item)
{
    setText(item.title);
    setIcon(themedIcon(item.icon, palette()));
    setToolTip(item.help);
    setEnabled(item.enabled);
    setVisible(item.visible);
}

}  // namespace verrin
