#pragma once

// The file system as local pages see it. Paths are the bytes the system
// names files by, never text: a file whose name is not UTF-8 is still read,
// listed and linked to as itself. Text made from a name is for showing only.

#include "base/URL.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace verrin {

struct FileWriteError;

// Why a local file could not be read or saved.
class LocalFileError : public std::exception {
public:
    enum class Kind {
        // A file or folder could not be read (the system's reason is given).
        read,
        // A file is larger than the program reads.
        tooLarge,
        // The file may be read but not written by the user.
        readOnly,
        // The new contents could not be written; the old file is untouched.
        write,
        // A symbolic link that leads to nothing.
        brokenLink,
    };

    static LocalFileError read(const QByteArray& path, int systemError);
    static LocalFileError tooLarge(const QByteArray& path, qint64 limit);
    static LocalFileError readOnly(const QByteArray& path);
    static LocalFileError write(const FileWriteError& error);
    static LocalFileError brokenLink(const QByteArray& path);

    Kind kind() const { return m_kind; }
    // errno of the failed call, for `read` and `write`.
    int systemError() const { return m_systemError; }
    QString localizedDescription() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    LocalFileError(Kind kind, int systemError, QString description);

    Kind m_kind;
    int m_systemError = 0;
    QString m_description;
    QByteArray m_what;
};

// What the system says of a file, following symbolic links.
struct FileStatus {
    bool isFolder = false;
    bool isFile = false;
    qint64 size = 0;
    // Nanoseconds since 1970, as the file system keeps them.
    qint64 modified = 0;
    quint64 inode = 0;
    quint64 device = 0;
    unsigned permissions = 0;
    unsigned owner = 0;
    unsigned group = 0;
};

// The path of a "file:" address: its path percent-decoded, as bytes.
QByteArray localPath(const URL& address);

// The "file:" address of `path` (absolute), each of its segments
// percent-encoded; with `isFolder`, ending in "/".
URL fileAddress(const QByteArray& path, bool isFolder = false);

// A path or name as text to show: UTF-8, each invalid byte and every control
// character (line breaks among them) shown as U+FFFD, so that a name never
// adds lines or markup of its own wherever it is shown.
QString displayName(QByteArrayView bytes);

// The file's status, or none with `error` set to errno.
std::optional<FileStatus> fileStatus(const QByteArray& path, int* error = nullptr);

// Whether the user may write the file (or create entries in the folder).
bool isWritable(const QByteArray& path);

// The whole file. Throws LocalFileError (`read`, or `tooLarge` past `maxBytes`).
QByteArray readLocalFile(const QByteArray& path, qint64 maxBytes);

// At most the first `maxBytes` of the file; none when it cannot be read.
std::optional<QByteArray> readFileStart(const QByteArray& path, qint64 maxBytes);

// The names in the folder, "." and ".." left out, at most `maxEntries` of
// them (`more` gets how many were left out). Throws LocalFileError::read.
QList<QByteArray> folderEntries(const QByteArray& path, qsizetype maxEntries, qsizetype* more = nullptr);

// The path with every symbolic link resolved and "." and ".." removed;
// none when some part of it does not exist.
std::optional<QByteArray> resolvedPath(const QByteArray& path);

// The last segment of a path (after any trailing "/").
QByteArray lastSegment(const QByteArray& path);

}  // namespace verrin
