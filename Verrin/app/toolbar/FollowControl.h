#pragma once

// A tab's follow button kept to its model: shown while the page offers
// feeds, busy while a guessed feed is confirmed, and following with the
// saved reader. With no reader saved, the readers the model offers are
// listed in a menu at the button; the one chosen is saved.

#include "Verrin/app/desktop/DesktopFollow.h"
#include "Verrin/loading/feeds/PageFeed.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <optional>

namespace verrin {

class BrowserModel;
class FollowButton;
class Settings;
struct FeedReader;

class FollowControl : public QObject {
    Q_OBJECT
public:
    FollowControl(BrowserModel& model, Settings& settings, QWidget* parent);

    FollowButton* button() const { return m_button; }
    FollowDesktop& desktop() { return m_desktop; }
    // The menu of readers the model offers, while it is open.
    QMenu* readerMenu() const { return m_menu; }

private:
    void refresh();
    void follow(const PageFeed& feed);
    void offerReaders();
    std::optional<FeedReader> savedReader() const;

    BrowserModel& m_model;
    Settings& m_settings;
    DesktopFollow m_desktop;
    FollowButton* m_button;
    // The readers offered, while the menu is open.
    QPointer<QMenu> m_menu;
};

}  // namespace verrin
