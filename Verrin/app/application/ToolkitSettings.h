#pragma once

// Qt keeps settings of its own (its file dialog's folders visited and
// view): they go in the program's configuration folder, private to the user
// (0700), in a file only the user may read (0600), as every other state file
// of the program, in place of a file for every reader beside the user's other
// configuration.

namespace verrin {

// Points Qt's user settings at the program's configuration folder and makes
// their file private before Qt first writes it. Call it at start, before any
// dialog is shown.
void keepToolkitSettingsPrivate();

}  // namespace verrin
