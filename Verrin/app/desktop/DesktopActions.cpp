/*
 * Puts links on the clipboard, shows files in the file manager and names the themes folder.
 * Showing a file asks the file manager over D-Bus without waiting, and opens the enclosing folder
 * instead when the bus or the call fails.
 */
#include "Verrin/app/desktop/DesktopActions.h"

#include "Verrin/pageview/PageDrag.h"
#include "base/ApplicationDataFolder.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

namespace verrin {
namespace {

// A file manager that has not answered by then is taken to be absent.
constexpr int fileManagerTimeoutMilliseconds = 3000;

void openWithDesktop(const QUrl& folder)
{
    QDesktopServices::openUrl(folder);
}

}  // namespace

void copyURLToClipboard(const URL& address)
{
    // The clipboard takes ownership of the data, so the smart pointer must let go of it.
    QGuiApplication::clipboard()->setMimeData(linkMimeData(address).release());
}

void showInFileManager(const QString& path, std::function<void(const QUrl&)> openFolder)
{
    if (!openFolder)
        openFolder = openWithDesktop;
    const QFileInfo file(path);
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_qs,
        u"/org/freedesktop/FileManager1"_qs, u"org.freedesktop.FileManager1"_qs, u"ShowItems"_qs);
    // The second argument is the startup ID, left empty.
    message << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString()} << QString();
    auto* watcher
        = new QDBusPendingCallWatcher(bus.asyncCall(message, fileManagerTimeoutMilliseconds), QGuiApplication::instance());
    // The answer comes after this function has returned, so the folder and the callback are
    // captured by copy. A timeout counts as an error and also opens the folder.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder, openFolder] {
        if (watcher->isError())
            openFolder(folder);
        watcher->deleteLater();
    });
}

QString themesFolder()
{
    return appDataFolder() + u"/Themes"_qs;
}

}  // namespace verrin
