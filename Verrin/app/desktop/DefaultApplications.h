#pragma once

// Which desktop application opens an address, and handing addresses to it.
// The desktop's choice comes from xdg-settings and xdg-mime (run with an
// argument list, never through a shell) and its name from the application's
// .desktop file in the XDG data folders.

#include "base/URL.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace verrin {

// How long an answer from the desktop's tools is waited for: briefly where
// the GUI thread waits, so that a hung tool does not hold the window up, or
// patiently off it.
enum class ToolWait { brief, patient };

// The .desktop file name ("org.example.Browser.desktop") of the application
// the desktop uses for `address`: web addresses by their scheme's handler, a
// local file by its content type; none when the desktop names none.
std::optional<QString> defaultApplicationID(const URL& address, ToolWait wait = ToolWait::brief);

// The user's own folder of .desktop files: $XDG_DATA_HOME/applications.
QString userApplicationsFolder();

// The Name= of the .desktop file `desktopID`, looked up in
// $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS/applications.
std::optional<QString> desktopEntryName(const QString& desktopID);

// The Icon= of the .desktop file `desktopID`: a theme icon's name or a path.
std::optional<QString> desktopEntryIcon(const QString& desktopID);

// Whether the desktop has a .desktop file `desktopID`.
bool isApplicationInstalled(const QString& desktopID);

// The .desktop files whose MimeType= names any of `types`, each once, in
// the order of the application folders and then of their names.
QStringList applicationsHandling(const QStringList& types);

// The .desktop file the desktop uses for a MIME type
// ("x-scheme-handler/feed"); none when it names none.
std::optional<QString> defaultApplicationForType(const QString& type, ToolWait wait = ToolWait::brief);

// The display name of the application that opens `address`.
std::optional<QString> defaultApplicationName(const URL& address, ToolWait wait = ToolWait::brief);

// The default web browser's display name, asked once and kept. The first
// call starts asking the desktop on a worker thread, since xdg-settings runs
// a dozen other programs and can take a second or more; until the answer is
// in, none. Call it first on the GUI thread.
std::optional<QString> defaultBrowserName();

// Calls `whenKnown` on `context`'s thread once the default web browser's name
// is known, if it is not yet; starts asking the desktop as above.
void whenDefaultBrowserNameKnown(QObject* context, std::function<void()> whenKnown);

// Whether the desktop names an application that opens `address`.
bool hasAppToOpen(const URL& address);

// Hands `address` to the application the desktop uses for it; false when
// there is none or opening failed. Needs the GUI application.
bool openElsewhere(const URL& address);

// The desktop's feed readers: its choice for "feed:" links, then every
// application that declares a feed type, each once, this program left out.
QStringList feedReaderApplications();

// The program and arguments of an Exec= value (the Desktop Entry rules:
// arguments split at spaces, double quotes with their escapes) with
// `address` in place of the field code %u or %U; other field codes are
// dropped. None when the value is malformed or takes no address.
std::optional<QStringList> execArguments(const QString& exec, const QString& address);

// Starts the application of the .desktop file `desktopID` with `address`,
// from its Exec= line as an argument list, never through a shell; false
// when it has none that takes an address or did not start.
bool openWithApplication(const URL& address, const QString& desktopID);

}  // namespace verrin
