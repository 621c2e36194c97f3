#include "Verrin/app/toolbar/HistoryButton.h"

#include "Verrin/app/commands/MenuBarCommands.h"

#include <QMenu>

namespace verrin {

HistoryButton::HistoryButton(QWidget* parent)
    : QToolButton(parent)
{
    setPopupMode(QToolButton::DelayedPopup);
    setAutoRaise(true);
    setMenu(new QMenu(this));
    // The hold opens the list; no arrow announces it.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // The hold shows the menu; a plain click moves one step.
    connect(this, &QToolButton::clicked, this, [this] { Q_EMIT go(1); });
}

void HistoryButton::setItem(const ToolbarItemState& item)
{
    setText(item.title);
    setIcon(themedIcon(item.icon, palette()));
    setToolTip(item.help);
    setVisible(item.visible);
    m_itemEnabled = item.enabled;
    updateEnabled();
}

void HistoryButton::setSteps(const std::vector<HistoryMenuItem>& steps)
{
    QMenu* list = menu();
    list->clear();
    for (const HistoryMenuItem& step : steps) {
        // The address stands in the menu's right-hand column.
        QAction* action = list->addAction(menuItemText(step.title) + u'\t' + menuItemText(step.address));
        connect(action, &QAction::triggered, this, [this, count = step.steps] { Q_EMIT go(count); });
    }
    m_hasSteps = !steps.empty();
    updateEnabled();
}

void HistoryButton::updateEnabled()
{
    setEnabled(m_itemEnabled && m_hasSteps);
}

}  // namespace verrin
