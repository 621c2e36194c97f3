#pragma once

// Where the menu commands go. Each browser window registers the target that
// carries out its commands; a command goes to the target of the active
// window, else to the target of the browser window that was active last
// (while the settings or a source window is in front), else nowhere. The
// commands that change only shared settings are carried out here, and the
// window commands that need no browser window (new tab, open file, quit,
// ...) go to the application's handler when there is no target.

#include "Verrin/app/commands/BrowserCommands.h"
#include "Verrin/app/commands/CommandTarget.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace verrin {

class Settings;

class CommandRouter : public QObject {
    Q_OBJECT
public:
    // `appCommands` carries out, when there is no target, the commands that
    // need none (new tab, open file, quit, the tab commands), and always the
    // program's own (settings, updates).
    CommandRouter(Settings& settings, std::function<void(Command)> appCommands, QObject* parent = nullptr);

    // Registers `target` for the top-level window `window`; both are
    // forgotten when either is destroyed.
    void add(QWidget* window, CommandTarget* target);

    // The target of the active window, else of the window that was active
    // last; none when neither is registered or alive.
    CommandTarget* activeTarget() const;

    CommandContext context() const;
    void perform(Command command);
    // Opens `address` in the active target, when there is one.
    void openAddress(const URL& address);

    // The shared values that are not settings.
    void setHasFavorites(bool hasFavorites);
    void setMark(std::optional<MarkedPage> mark);
    void setHasClosedTabs(bool hasClosedTabs);
    void setCanCheckForUpdates(bool canCheck);
    void setHasAudioEpisode(bool hasEpisode);

Q_SIGNALS:
    // The context may have changed: another window became active, the
    // target's state changed, or a setting the commands read.
    void changed();

private:
    struct Entry {
        QPointer<QWidget> window;
        QPointer<CommandTarget> target;
    };
    CommandTarget* targetOf(const QWidget* window) const;
    void windowActivated();

    Settings& m_settings;
    std::function<void(Command)> m_appCommands;
    std::vector<Entry> m_entries;
    QPointer<QWidget> m_lastActive;
    bool m_hasFavorites = false;
    std::optional<MarkedPage> m_mark;
    bool m_hasClosedTabs = false;
    bool m_canCheckForUpdates = false;
    bool m_hasAudioEpisode = false;
};

}  // namespace verrin
