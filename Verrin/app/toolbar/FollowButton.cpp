/*
 * Follows a single feed by a click and offers several in a menu. setFeeds switches between the two
 * by setting a menu or none: with InstantPopup a press opens the menu, and without one the button
 * clicks normally and emits the single feed.
 */
#include "Verrin/app/toolbar/FollowButton.h"

#include "Verrin/app/toolbar/ToolbarItems.h"
#include "Verrin/app/commands/MenuBarCommands.h"
#include "Verrin/app/common/Tints.h"

#include <QMenu>

namespace verrin {

FollowButton::FollowButton(QWidget* parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setText(tr("Follow"));
    setIcon(themedIcon(Icon::follow));
    applyTint(*this, Tint::orange);
    setPopupMode(QToolButton::InstantPopup);
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_feeds.size() == 1)
            Q_EMIT follow(m_feeds.first());
    });
}

void FollowButton::setFeeds(const QList<PageFeed>& feeds, const URL& pageURL, const std::optional<QString>& readerName)
{
    m_feeds = feeds;
    // The old menu is detached at once but deleted later, as the call may come from one of its own
    // actions.
    if (QMenu* old = menu()) {
        setMenu(nullptr);
        old->deleteLater();
    }
    if (feeds.size() == 1) {
        setToolTip(followHelp(feeds.first(), readerName));
        return;
    }
    setToolTip(tr("Follow this site"));
    auto* list = new QMenu(this);
    list->addSection(menuItemText(followMenuHeader(readerName)));
    for (const PageFeed& feed : feeds) {
        QString title = menuItemText(feed.displayName());
        if (const auto host = followItemHost(feed, pageURL))
            title += u'\t' + menuItemText(*host);
        // The feed is captured by value, because the menu outlives this loop.
        connect(list->addAction(title), &QAction::triggered, this, [this, feed] { Q_EMIT follow(feed); });
    }
    setMenu(list);
}

void FollowButton::setChecking(bool checking)
{
    setEnabled(!checking);
    setIcon(checking ? themedIcon(Icon::reload) : themedIcon(Icon::follow));
}

}  // namespace verrin
