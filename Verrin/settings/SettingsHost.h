#pragma once

// What the settings window asks of the rest of the program: showing a page
// in a browser window, the page the frontmost window shows, the file
// manager, a new start, and the desktop's applications that handle feeds.
// The application implements it; tests fake it. GUI thread only.

#include "base/URL.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace verrin {

class SettingsHost : public QObject {
    Q_OBJECT
public:
    // Shows `address` in a browser window and brings that window in front
    // of the settings window.
    virtual void openAddress(const URL& address) = 0;
    // Whether a browser window is open, and the address its frontmost one
    // shows.
    virtual bool hasBrowserWindow() const = 0;
    virtual std::optional<URL> frontmostPage() const = 0;
    // Shows the file or folder at `path` in the desktop's file manager.
    virtual void showInFileManager(const QString& path) = 0;
    // Starts the program anew and quits this one, as far as its guards
    // (unpublished changes) let it.
    virtual void relaunch() = 0;

    // The applications that handle feeds, by their .desktop files, the
    // desktop's own choice first.
    virtual QStringList feedReaderApps() const = 0;
    virtual bool isAppInstalled(const QString& app) const = 0;
    virtual std::optional<QString> appName(const QString& app) const = 0;
    virtual QIcon appIcon(const QString& app) const = 0;

Q_SIGNALS:
    // A browser window opened, closed or came to the front, or its page changed.
    void browserWindowsChanged();
};

}  // namespace verrin
