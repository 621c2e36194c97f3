#pragma once

// Earlier contents of local page files, which this system's file systems do
// not keep: before a save replaces a file, the program copies what the file
// held into a versions folder of its own, where the versions sheet lists
// them and a version can be put back.
//
// Layout, in the "Versions" folder of the application data folder (0700):
//
//     Versions/<key>/path          the file's path with links resolved, as bytes
//     Versions/<key>/000001.md     the oldest version kept, and so on upward
//
// where <key> is the SHA-256 of that resolved path in hexadecimal. Each
// version file (0600) holds the bytes the file held, with the modification
// time the file had; its number orders the versions. Per file at most 20
// versions and 64 MiB in all are kept (Limits), the oldest dropped
// first; a file larger than that gets no version.

#include "base/URL.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

namespace verrin {

// Another stored version of a local page file.
struct FileVersion {
    // Where its contents can be read.
    URL url;
    // When the file held these contents.
    std::optional<QDateTime> date;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

size_t qHash(const FileVersion& version, size_t seed = 0);

// What is kept per file: old contents are worth keeping, but not more of
// them than the user will look through, nor more space than a few large
// files take.
struct FileVersionLimits {
    int versions = 20;
    qint64 bytes = 64 * 1024 * 1024;
};

class FileVersionStore {
public:
    using Limits = FileVersionLimits;

    explicit FileVersionStore(QString folder, Limits limits = {});
    FileVersionStore(const FileVersionStore&) = delete;
    FileVersionStore& operator=(const FileVersionStore&) = delete;

    // "Versions" in the application data folder, made on first use.
    static FileVersionStore& standard();

    const QString& folder() const { return m_folder; }

    // Keeps what the file at `path` holds now as its newest version; gives
    // the version's address, or none when nothing was kept (no such file,
    // too large, unreadable, or the versions folder could not be written).
    std::optional<URL> keep(const QByteArray& path);
    // Removes a version that keep() gave.
    void drop(const URL& version);
    // The versions kept of the file at `address`, newest first.
    QList<FileVersion> versions(const URL& address) const;

private:
    // The versions folder of the file at `resolved`.
    QByteArray folderOf(const QByteArray& resolved) const;

    QString m_folder;
    Limits m_limits;
    mutable QMutex m_mutex;
};

// The versions that the program's store keeps of the file at `address`.
QList<FileVersion> fileVersions(const URL& address);

}  // namespace verrin
