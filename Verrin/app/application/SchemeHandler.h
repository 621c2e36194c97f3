#pragma once

// The desktop hands "verrin:" addresses (the sign-in's callback among them)
// to the program through its .desktop file, which declares
// x-scheme-handler/verrin. The program installs that file for the user when
// the desktop knows none, writes it again for the running binary when the
// one it installed starts another (moved, removed, or an earlier build),
// and registers it as the scheme's handler when no application is. A file
// of that name that the user wrote or changed is left as it is.

#include <QByteArray>
#include <QString>

namespace verrin {

// The program's .desktop file, starting `executable` with the address.
QByteArray desktopEntry(const QString& executable);

// What ensureSchemeHandler did.
struct SchemeHandlerSetup {
    bool installed = false;
    // The program's own file started another binary and now starts this one.
    bool updated = false;
    bool registered = false;
};

// Runs xdg-mime with an argument list; blocks for a moment, so the program
// calls it off the GUI thread.
SchemeHandlerSetup ensureSchemeHandler(const QString& executable);

}  // namespace verrin
