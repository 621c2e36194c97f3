#pragma once

// The back or forward button: a click moves one step; pressing and holding
// opens a menu of the nearest steps, and choosing one moves that far.

#include "Verrin/app/toolbar/ToolbarItems.h"

#include <QToolButton>

#include <vector>

namespace verrin {

class HistoryButton : public QToolButton {
    Q_OBJECT
public:
    explicit HistoryButton(QWidget* parent = nullptr);

    // The title, icon, help and enabled state of the item.
    void setItem(const ToolbarItemState& item);
    // The steps of the menu, nearest first; without any the button is
    // disabled and has no menu.
    void setSteps(const std::vector<HistoryMenuItem>& steps);

Q_SIGNALS:
    // Move `steps` steps (1 for the nearest).
    void go(int steps);

private:
    void updateEnabled();

    bool m_itemEnabled = true;
    bool m_hasSteps = false;
};

}  // namespace verrin
