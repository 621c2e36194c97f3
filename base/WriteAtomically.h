#pragma once

// Replaces a small state file so that a reader sees either the old bytes or
// the new ones, never a mixture, and so that a crash leaves one of the two on
// disk: the bytes go to a private sibling file (permissions 0600), which is
// synced, renamed over the target, and the folder synced again.
//
// Two writes of the same path must not overlap; each store writes only its
// own file.

#include <QByteArray>
#include <QString>

#include <optional>

namespace verrin {

struct FileWriteError {
    enum class Kind {
        createFolder,  // the target's folder could not be made
        createTemporary,
        write,
        sync,
        rename,
        permissions,  // the new file could not be given the old one's permissions
    };
    Kind kind;
    int systemError;  // errno of the failed call
    QString path;     // the target

    QString localizedDescription() const;
};

// Who may read and write a file that takes the place of one of the user's:
// the permissions of the file it replaces, and its owner and group where the
// system lets this process give them.
struct FileOwnership {
    unsigned permissions = 0600;  // the mode's permission bits
    std::optional<unsigned> owner;
    std::optional<unsigned> group;
};

// Writes `data` to the file at `path`, creating missing folders. On failure
// the previous file at `path` is untouched and no temporary file remains.
// The new file is private to the user (0600) unless `ownership` says otherwise.
[[nodiscard]] std::optional<FileWriteError> writeAtomically(
    const QByteArray& data, const QString& path, const std::optional<FileOwnership>& ownership = std::nullopt);

}  // namespace verrin
