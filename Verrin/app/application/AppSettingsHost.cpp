/*
 * Answers the settings window by asking the window registry for the frontmost tab anew on each
 * call, so no answer rests on a tab kept from before. The one thing held is the followed page
 * model, whose address changes are passed on as browserWindowsChanged(). Questions about other
 * applications go straight to the desktop helpers.
 */
#include "Verrin/app/application/AppSettingsHost.h"

#include "Verrin/app/application/WindowRegistry.h"
#include "Verrin/app/desktop/DefaultApplications.h"
#include "Verrin/app/desktop/DesktopActions.h"
#include "Verrin/app/window/BrowserTab.h"
#include "Verrin/app/window/BrowserWindow.h"
#include "Verrin/browser/BrowserModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace verrin {

AppSettingsHost::AppSettingsHost(WindowRegistry& registry, std::function<void()> startAgain)
    : m_registry(registry)
    , m_startAgain(startAgain ? std::move(startAgain) : startProgramAgain)
{
    connect(&m_registry, &WindowRegistry::activeTabChanged, this, &AppSettingsHost::followFrontmostTab);
    followFrontmostTab();
}

void AppSettingsHost::followFrontmostTab()
{
    BrowserTab* tab = m_registry.frontmostTab();
    BrowserModel* model = tab ? &tab->model() : nullptr;
    if (model != m_followed) {
        // Drops every connection from the old model to this object, or a background tab would keep
        // signalling. The pointer is null if that model has been destroyed, and its connections
        // went with it.
        if (m_followed)
            disconnect(m_followed, nullptr, this, nullptr);
        m_followed = model;
        if (model)
            connect(model, &BrowserModel::urlChanged, this, &SettingsHost::browserWindowsChanged);
    }
    // Sent even when the model is the same, since the registry reported a change of tab.
    Q_EMIT browserWindowsChanged();
}

void AppSettingsHost::openAddress(const URL& address)
{
    BrowserTab* front = m_registry.frontmostTab();
    // A built-in page ("about:themes/...") is no address for a new tab of
    // the waiting kind, so it opens in a tab of its own unless the front
    // window shows its untouched start page.
    if (front && !front->model().isBlankHome()) {
        m_registry.openInNewTab(front, address, false);
    } else {
        m_registry.queue({address});
        m_registry.openInTab();
    }
    // Asked again rather than reusing `front`, which is null when there was no tab and may no
    // longer be the frontmost one after the opening.
    if (BrowserTab* shown = m_registry.frontmostTab())
        if (BrowserWindow* window = shown->browserWindow()) {
            window->raise();
            window->activateWindow();
        }
}

bool AppSettingsHost::hasBrowserWindow() const
{
    return m_registry.frontmostTab() != nullptr;
}

std::optional<URL> AppSettingsHost::frontmostPage() const
{
    const BrowserTab* tab = m_registry.frontmostTab();
    return tab ? std::optional(tab->model().url()) : std::nullopt;
}

void AppSettingsHost::showInFileManager(const QString& path)
{
    // The qualified name picks the free function; unqualified, the call would find this method and
    // recurse without end.
    verrin::showInFileManager(path);
}

void AppSettingsHost::relaunch()
{
    // The new start is arranged first, while this process still runs; the default one is detached,
    // so it outlives the quit.
    m_startAgain();
    m_registry.quit();
}

void AppSettingsHost::startProgramAgain()
{
    // The program's path goes to the shell as $0, never into the command.
    QProcess::startDetached(u"/bin/sh"_qs,
        {u"-c"_qs, u"sleep 0.7; exec \"$0\""_qs, QCoreApplication::applicationFilePath()});
}

QStringList AppSettingsHost::feedReaderApps() const
{
    return feedReaderApplications();
}

bool AppSettingsHost::isAppInstalled(const QString& app) const
{
    return isApplicationInstalled(app);
}

std::optional<QString> AppSettingsHost::appName(const QString& app) const
{
    return desktopEntryName(app);
}

QIcon AppSettingsHost::appIcon(const QString& app) const
{
    const std::optional<QString> icon = desktopEntryIcon(app);
    if (!icon)
        return {};
    // An icon entry is either a file or a theme name: "/usr/share/pixmaps/a.png" is loaded from
    // that path, "a" is looked up in the icon theme.
    return QFileInfo(*icon).isAbsolute() ? QIcon(*icon) : QIcon::fromTheme(*icon);
}

}  // namespace verrin
