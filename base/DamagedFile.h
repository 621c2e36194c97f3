#pragma once

// Keeping a state file that could not be read: before a store first replaces
// such a file, it copies it aside, so that what the program could not read
// is never destroyed by the program itself.

#include <QDateTime>
#include <QString>

namespace verrin {

// The name of the copy: `path`, ".broken-" and the UTC time as
// "YYYY-MM-DDTHH-MM-SSZ" (no colons, which some file systems refuse), with
// "-2", "-3" and so on appended while that name is taken.
QString damagedCopyPath(const QString& path, const QDateTime& time);

// Copies the file at `path` to damagedCopyPath(path, time), private to the
// user (0600). False when the file is still there and could not be copied:
// the caller must not replace it then. `copy` gets the copy's path, or the
// empty text when the file has gone meanwhile (nothing is left to keep).
bool copyDamagedFile(const QString& path, const QDateTime& time, QString* copy = nullptr);

}  // namespace verrin
