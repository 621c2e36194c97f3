/*
 * Chooses who carries out a menu command and gathers the state that decides whether it may run.
 * Windows and targets are kept as pairs of guarded pointers, and the last active registered window
 * stands in when the active one has no target. context() joins that target's state with the
 * settings and the values given through the setters, and perform() checks a command against a
 * fresh context before passing it on. Focus changes, settings, the setters and the active target's
 * signal end in changed(), so that listeners can read the context again.
 */
#include "Verrin/app/commands/CommandRouter.h"

#include "base/Settings.h"

#include <QApplication>
#include <QWindow>
#include <QWidget>

#include <algorithm>

namespace verrin {
namespace {

// Window commands that still make sense with no browser window in front.
bool isApplicationCommand(Command command)
{
    switch (command) {
    case Command::newTab:
    case Command::reopenClosedTab:
    case Command::openFile:
    case Command::quit:
    case Command::showPreviousTab:
    case Command::showNextTab:
    case Command::showTabBar:
    case Command::importBookmarks:
    case Command::showBookmarksFile:
        return true;
    default:
        return false;
    }
}

}  // namespace

CommandRouter::CommandRouter(Settings& settings, std::function<void(Command)> appCommands, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_appCommands(std::move(appCommands))
{
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &CommandRouter::windowActivated);
    connect(&m_settings, &Settings::changed, this, &CommandRouter::changed);
}

void CommandRouter::add(QWidget* window, CommandTarget* target)
{
    m_entries.push_back({window, target});
    // Signals of background targets are dropped, since context() does not read them; when such a
    // window comes to the front, windowActivated() reports the change.
    connect(target, &CommandTarget::commandStateChanged, this, [this, target] {
        if (target == activeTarget())
            Q_EMIT changed();
    });
    const auto forget = [this] {
        std::erase_if(m_entries, [](const Entry& entry) { return !entry.window || !entry.target; });
        Q_EMIT changed();
    };
    // Queued, so that the QPointers have let go of the object by then.
    connect(window, &QObject::destroyed, this, forget, Qt::QueuedConnection);
    connect(target, &QObject::destroyed, this, forget, Qt::QueuedConnection);
    // The window may already be active when it is registered, and then no focus change would
    // follow to record it in m_lastActive.
    windowActivated();
}

CommandTarget* CommandRouter::targetOf(const QWidget* window) const
{
    if (!window)
        return nullptr;
    // The target is tested too, because an entry with a dead half stays in the list until the
    // queued clean-up runs.
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
        [window](const Entry& entry) { return entry.window == window && entry.target; });
    return found == m_entries.end() ? nullptr : found->target.data();
}

CommandTarget* CommandRouter::activeTarget() const
{
    if (CommandTarget* target = targetOf(QApplication::activeWindow()))
        return target;
    return targetOf(m_lastActive);
}

void CommandRouter::windowActivated()
{
    // A null active window or one without a target leaves m_lastActive alone, which is what lets
    // activeTarget() fall back to the last browser window.
    if (QWidget* active = QApplication::activeWindow(); targetOf(active))
        m_lastActive = active;
    Q_EMIT changed();
}

CommandContext CommandRouter::context() const
{
    const CommandTarget* target = activeTarget();
    AppState app = readAppState(m_settings, m_hasFavorites, m_mark);
    app.hasClosedTabs = m_hasClosedTabs;
    app.canCheckForUpdates = m_canCheckForUpdates;
    app.hasAudioEpisode = m_hasAudioEpisode;
    return {target ? std::optional(target->commandState()) : std::nullopt, std::move(app)};
}

void CommandRouter::perform(Command command)
{
    // The state is read anew, as the action that sent the command may have been enabled under an
    // earlier context.
    const CommandContext current = context();
    if (!commandEnabled(command, current) || !commandVisible(command, current))
        return;
    // The order matters: settings and program commands never reach a target, even when there is
    // one. newTab goes to the target if there is one and otherwise to m_appCommands; without a
    // target, a command that isApplicationCommand() does not list is dropped.
    if (isSettingsCommand(command)) {
        applySettingsCommand(command, current.app, m_settings);
    } else if (isProgramCommand(command)) {
        if (m_appCommands)
            m_appCommands(command);
    } else if (CommandTarget* target = activeTarget()) {
        target->perform(command);
    } else if (isApplicationCommand(command) && m_appCommands) {
        m_appCommands(command);
    }
}

void CommandRouter::openAddress(const URL& address)
{
    if (CommandTarget* target = activeTarget())
        target->openAddress(address);
}

void CommandRouter::setHasFavorites(bool hasFavorites)
{
    if (hasFavorites == m_hasFavorites)
        return;
    m_hasFavorites = hasFavorites;
    Q_EMIT changed();
}

void CommandRouter::setHasClosedTabs(bool hasClosedTabs)
{
    if (hasClosedTabs == m_hasClosedTabs)
        return;
    m_hasClosedTabs = hasClosedTabs;
    Q_EMIT changed();
}

void CommandRouter::setCanCheckForUpdates(bool canCheck)
{
    if (canCheck == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = canCheck;
    Q_EMIT changed();
}

void CommandRouter::setHasAudioEpisode(bool hasEpisode)
{
    if (hasEpisode == m_hasAudioEpisode)
        return;
    m_hasAudioEpisode = hasEpisode;
    Q_EMIT changed();
}

void CommandRouter::setMark(std::optional<MarkedPage> mark)
{
    if (mark == m_mark)
        return;
    m_mark = std::move(mark);
    Q_EMIT changed();
}

}  // namespace verrin
