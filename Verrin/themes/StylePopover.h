#pragma once

// The style editor beside the page: a small window of its own at the point
// where the page's menu was opened, on its right where the screen has room,
// that closes when the user goes on working in another window (the colour
// dialog it opens aside) or presses Escape. Each request makes a new one;
// closing it deletes it.

#include "Verrin/themes/StyleEditor.h"

#include <QPointer>
#include <QWidget>

namespace verrin {

class StylePopover : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize size{380, 480};

    // Shows the editor of `element` in the theme `themeID`, next to `point`
    // of `anchor`.
    static StylePopover* show(ThemeSheet::Element element, const QString& themeID, ThemeLibrary& library,
        QWidget* anchor, const QPoint& point);

    StyleEditor& editor() const { return *m_editor; }

private:
    StylePopover(ThemeSheet::Element element, const QString& themeID, ThemeLibrary& library, QWidget* anchor);
    void focusMoved(QWindow* window);

    StyleEditor* m_editor;
    // Focus leaving counts only once the popover had it: the menu that
    // opened it gives the focus back to the page window as it closes.
    bool m_hadFocus = false;
};

}  // namespace verrin
