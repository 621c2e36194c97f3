#pragma once

// Small hand-overs to the desktop: the clipboard, the file manager and the
// folder of the user's themes.

#include "base/URL.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace verrin {

// Replaces the clipboard's contents with `address`, as an address and as
// its text.
void copyURLToClipboard(const URL& address);

// Asks the desktop's file manager (org.freedesktop.FileManager1 on the
// session bus) to show the file at `path` selected; when no file manager
// answers, `openFolder` is given the file's folder (by default the desktop
// opens it).
void showInFileManager(const QString& path, std::function<void(const QUrl&)> openFolder = {});

// The folder where the user's themes are kept. This desktop has no
// cloud-drive container of the program, so themes live in the data folder.
QString themesFolder();

}  // namespace verrin
