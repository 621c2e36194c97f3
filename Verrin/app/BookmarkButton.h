#pragma once

// The toolbar's bookmark star. FIXME: bookmarks are not stored yet, so the
// star is shown and stays disabled.

#include "Verrin/app/ToolbarItems.h"

#include <QToolButton>

namespace verrin {

class BookmarkButton : public QToolButton {
    Q_OBJECT
public:
    explicit BookmarkButton(QWidget* parent = nullptr);

    void setItem(const ToolbarItemState& item);
};

}  // namespace verrin
