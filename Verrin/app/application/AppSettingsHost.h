#pragma once

// The settings window's view of the program: pages opened in the browser
// windows, the frontmost window's page, the file manager, a new start of the
// program, and the desktop's feed readers from their .desktop files.

#include "Verrin/settings/SettingsHost.h"

#include <QPointer>

#include <functional>

namespace verrin {

class BrowserModel;
class BrowserTab;
class WindowRegistry;

class AppSettingsHost : public SettingsHost {
    Q_OBJECT
public:
    // `startAgain` starts the program anew (by default through a short
    // shell command that waits for this one to end).
    explicit AppSettingsHost(WindowRegistry& registry, std::function<void()> startAgain = {});

    void openAddress(const URL& address) override;
    bool hasBrowserWindow() const override;
    std::optional<URL> frontmostPage() const override;
    void showInFileManager(const QString& path) override;
    void relaunch() override;
    QStringList feedReaderApps() const override;
    bool isAppInstalled(const QString& app) const override;
    std::optional<QString> appName(const QString& app) const override;
    QIcon appIcon(const QString& app) const override;

    // Starts the program again once this one has ended: a shell waits 0.7 s
    // and runs the program's own file.
    static void startProgramAgain();

private:
    void followFrontmostTab();

    WindowRegistry& m_registry;
    std::function<void()> m_startAgain;
    QPointer<BrowserModel> m_followed;
};

}  // namespace verrin
