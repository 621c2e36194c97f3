#pragma once

// Which desktop application opens an address, and handing addresses to it.
// The desktop's choice comes from xdg-settings and xdg-mime (run with an
// argument list, never through a shell) and its name from the application's
// .desktop file in the XDG data folders.

#include "base/URL.h"

#include <QString>

#include <optional>

namespace verrin {

// The .desktop file name ("org.example.Browser.desktop") of the application
// the desktop uses for `address`: web addresses by their scheme's handler, a
// local file by its content type; none when the desktop names none.
std::optional<QString> defaultApplicationID(const URL& address);

// The user's own folder of .desktop files: $XDG_DATA_HOME/applications.
QString userApplicationsFolder();

// The Name= of the .desktop file `desktopID`, looked up in
// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS/applications.
std::optional<QString> desktopEntryName(const QString& desktopID);

// The display name of the application that opens `address`.
std::optional<QString> defaultApplicationName(const URL& address);

// The default web browser's display name, asked once and kept.
std::optional<QString> defaultBrowserName();

// Whether the desktop names an application that opens `address`.
bool hasAppToOpen(const URL& address);

// Hands `address` to the application the desktop uses for it; false when
// there is none or opening failed. Needs the GUI application.
bool openElsewhere(const URL& address);

}  // namespace verrin
