#pragma once

// The toolbar's bookmark star: filled while the page is bookmarked; a click
// bookmarks the page or removes its bookmarks.

#include "Verrin/app/toolbar/ToolbarItems.h"

#include <QToolButton>

namespace verrin {

class BookmarkButton : public QToolButton {
    Q_OBJECT
public:
    explicit BookmarkButton(QWidget* parent = nullptr);

    void setItem(const ToolbarItemState& item);
};

}  // namespace verrin
