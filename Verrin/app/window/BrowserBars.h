#pragma once

// Keeps a browser window's toolbar and status bar showing its model and the
// shared settings, and carries out the clicks that the model or the
// settings answer: moving through the lists, home, sign-in, the new-page
// sheet, the outline, the zoom, the developer tools and the page's other
// languages. Clicks that need the window or a later service (share, edit,
// publish, cancel, sign out, the mark) are left to the window, which
// connects to the bars' signals itself.

#include "Verrin/app/commands/BrowserState.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace verrin {

class BrowserModel;
class BrowserToolbar;
class Settings;
class StatusBar;

class BrowserBars : public QObject {
    Q_OBJECT
public:
    BrowserBars(BrowserModel& model, BrowserToolbar& toolbar, StatusBar& statusBar, Settings& settings,
        QObject* parent = nullptr);

    // The page that selected words can be linked to, shared by all windows.
    void setMark(std::optional<MarkedPage> mark);

public Q_SLOTS:
    // Shows the model's and the settings' current state.
    void refresh();
    // Refreshes once the events of this turn of the event loop are handled.
    void scheduleRefresh();

private:
    void connectToolbar();
    void connectStatusBar();
    // The open editor's properties change the editing buttons too.
    void watchEditor();

    QPointer<BrowserModel> m_model;
    QPointer<BrowserToolbar> m_toolbar;
    QPointer<StatusBar> m_statusBar;
    Settings& m_settings;
    std::optional<MarkedPage> m_mark;
    bool m_refreshScheduled = false;
};

}  // namespace verrin
