#pragma once

// Moving a file to a new name without ever destroying a file that already
// has that name. On Linux file systems "dusk.md" and "Dusk.md" are two
// files, so a move that only changes case must not replace the other one.

#include <QString>

namespace verrin {

// Moves the file at `from` to `to`. Refused with EEXIST when something else
// exists at `to`; a target that is the very file (a case-only rename on a
// file system that ignores case) is renamed. Uses renameat2 with
// RENAME_NOREPLACE, and where the file system does not offer it a hard
// link followed by removing the old name. 0 on success, else the errno.
[[nodiscard]] int moveWithoutReplacing(const QString& from, const QString& to);

}  // namespace verrin
