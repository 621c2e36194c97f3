#pragma once

// The address bar's follow button: follows the site's feed in the user's
// feed reader. One feed is followed by a click; several are offered in a
// menu. While the model checks a feed, the button is disabled and shows
// a busy sign in place of its symbol.

#include "Verrin/loading/feeds/PageFeed.h"
#include "base/URL.h"

#include <QList>
#include <QToolButton>

#include <optional>

namespace verrin {

class FollowButton : public QToolButton {
    Q_OBJECT
public:
    explicit FollowButton(QWidget* parent = nullptr);

    // `feeds`: the page's feeds, at least one; `pageURL`: the shown page,
    // whose host the menu leaves out; `readerName`: the saved reader's name.
    void setFeeds(const QList<PageFeed>& feeds, const URL& pageURL, const std::optional<QString>& readerName);
    void setChecking(bool checking);

Q_SIGNALS:
    void follow(const PageFeed& feed);

private:
    QList<PageFeed> m_feeds;
};

}  // namespace verrin
