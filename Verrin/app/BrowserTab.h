#pragma once

// One browser tab: its address bar and its page, for one first address.
//
// A tab is made from a TabRequest (or none for the first window of a start)
// and chooses its first address: the request's address, else the setting
// "StartURL", else the home page. A web address is loaded only when the tab
// first appears, after a restored state ("page", "history") may have replaced it.

#include "Verrin/app/SessionFile.h"
#include "Verrin/app/TabRequest.h"

#include "base/URL.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace verrin {

class AddressBar;
class BrowserWindow;
class WindowRegistry;

class BrowserTab : public QWidget {
    Q_OBJECT
public:
    BrowserTab(std::optional<TabRequest> request, WindowRegistry& registry, QWidget* parent = nullptr);
    ~BrowserTab() override;

    // The home page: the setting "homePage" when it is an "http", "https",
    // "file" or "about" address, else "about:home".
    static URL homeURL();

    const std::optional<TabRequest>& request() const { return m_request; }
    URL url() const;
    QString title() const;
    // No back or forward pages, no editor, and the home page shown.
    bool isBlankHome() const;
    bool hasUnpublishedChanges() const;

    // Opens `address` in this tab, as one chosen by the user.
    void open(const URL& address);
    // The state to take over when the tab first appears.
    void restore(const SavedTab& saved);
    // The first time only: restores the saved state and starts the first load.
    void appear();
    SavedTab savedState() const;

    // Asks whether to publish the unpublished changes, then runs `action`
    // unless the user cancels.
    void askToLeave(std::function<void()> action);
    void focusAddressField();

    BrowserWindow* browserWindow() const;
    AddressBar* addressBar() const { return m_addressBar; }

    // The tab this one was opened from, while it lives.
    QPointer<BrowserTab> opener;

Q_SIGNALS:
    void titleChanged();
    // The shown address or the back and forward lists changed.
    void stateChanged();

private:
    WindowRegistry& m_registry;
    std::optional<TabRequest> m_request;
    bool m_focusOnAppear = false;
    bool m_appeared = false;
    std::optional<SavedTab> m_saved;
    URL m_url;
    AddressBar* m_addressBar;
    QLabel* m_placeholder;
};

}  // namespace verrin
