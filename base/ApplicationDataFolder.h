#pragma once

// The folder that holds the program's own state files (history, bookmarks,
// drafts, themes, ...) and the one that holds its settings. Each is fixed on
// first use for the life of the process. Nothing here creates them: every
// store makes the folder it writes into.

#include <QString>

namespace verrin {

// The generic data folder followed by "Verrin", or the test folder (below).
QString appDataFolder();

// The generic configuration folder followed by "Verrin", or "Config" in the
// test folder.
QString appConfigFolder();

// Makes both folders lie in "Verrin-tests-<process id>" in the temporary
// folder, so that tests never touch the user's data. Call it before either
// folder is first asked for (the test programs' main does).
void useTestFolders();

// The test folder when useTestFolders() was called, otherwise empty.
QString testFolder();

}  // namespace verrin
