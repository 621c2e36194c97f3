/*
 * Turns a click or a menu choice into one go(steps) signal: each menu action captures its distance
 * when setEntries() builds it, so the third title emits go(3).
 */
#include "Verrin/app/HistoryButton.h"

#include <QMenu>

namespace verrin {

HistoryButton::HistoryButton(const QIcon& icon, const QString& help, QWidget* parent)
    : QToolButton(parent)
{
    setIcon(icon);
    setToolTip(help);
    setAccessibleName(help);
    setAutoRaise(true);
    setPopupMode(QToolButton::DelayedPopup);
    setMenu(new QMenu(this));
    connect(this, &QToolButton::clicked, this, [this] { Q_EMIT go(1); });
    setEntries({});
}

void HistoryButton::setEntries(const QStringList& titles)
{
    if (titles == m_titles && menu()->actions().size() == std::min(titles.size(), maxMenuEntries))
        return;
    m_titles = titles;
    menu()->clear();
    // The cut is by count from the nearest page: 25 titles give 20 actions, the last of which
    // emits go(20).
    for (qsizetype index = 0; index < std::min(titles.size(), maxMenuEntries); ++index) {
        const int steps = int(index) + 1;
        menu()->addAction(titles[index], this, [this, steps] { Q_EMIT go(steps); });
    }
    setEnabled(!titles.isEmpty());
}

}  // namespace verrin
