#pragma once

// Files and folders that only their owner may open: what the program keeps
// of the user's browsing (the history with the text of every page visited,
// signed-in pages among them) is no other user's business, whatever the
// umask.

#include <QString>

namespace verrin {

// Makes the folder at `path` with every missing folder above it, each new
// one private to the user (0700), and sets `path` itself to 0700 when it was
// there already, unless it is a folder users share (sticky, as /tmp is):
// narrowing that would lock every other user out of it. Folders above `path`
// that exist are left as they are. False when `path` is no folder afterwards.
bool makePrivateFolder(const QString& path);

// What makePrivateFile() does when nothing is at the path.
enum class MissingFile { create, leave };

// Gives the file at `path` the permissions 0600, creating it empty when it
// is missing and `missing` says so. False when the file could not be made
// or its permissions not set; true for a missing file that is left missing.
bool makePrivateFile(const QString& path, MissingFile missing);

}  // namespace verrin
