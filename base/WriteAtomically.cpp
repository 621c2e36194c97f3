#include "base/WriteAtomically.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verrin {
namespace {

using Kind = FileWriteError::Kind;

// A file descriptor that closes itself.
class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }
    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Closes now; false when the close reported an error (a delayed write failure).
    bool close()
    {
        if (m_fd < 0)
            return true;
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const QByteArray& data)
{
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

bool syncFolder(const QByteArray& folder)
{
    const FileHandle handle(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return handle.isOpen() && ::fsync(handle.fd()) == 0;
}

// Opens a fresh temporary sibling of `target` with permissions 0600: the
// target's name followed by ".tmp" (a stale one from an interrupted write is
// removed first), or, when that name is too long or cannot be freed, a unique
// short name in the same folder.
int openTemporary(const QByteArray& folder, const QByteArray& target, QByteArray& temporary)
{
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    if (name.size() + 4 <= NAME_MAX) {
        temporary = target + ".tmp";
        ::unlink(temporary.constData());
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || (errno != EEXIST && errno != EISDIR && errno != ENAMETOOLONG))
            return fd;
    }
    QByteArray pattern = folder + "/.tmp-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // 0600, created exclusively
    temporary = pattern;
    return fd;
}

}  // namespace

QString FileWriteError::localizedDescription() const
{
    const QString reason = QString::fromLocal8Bit(std::strerror(systemError));
    switch (kind) {
    case Kind::createFolder:
        return QCoreApplication::translate("FileWriteError", "The folder for “%1” could not be created: %2")
            .arg(path, reason);
    case Kind::createTemporary:
    case Kind::write:
    case Kind::sync:
    case Kind::rename:
    case Kind::permissions:
        break;
    }
    return QCoreApplication::translate("FileWriteError", "“%1” could not be saved: %2").arg(path, reason);
}

std::optional<FileWriteError> writeAtomically(
    const QByteArray& data, const QString& path, const std::optional<FileOwnership>& ownership)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString folderPath = QFileInfo(absolute).absolutePath();
    const auto failure = [&](Kind kind) { return FileWriteError{kind, errno, absolute}; };

    errno = 0;
    if (!QDir().mkpath(folderPath))
        return failure(Kind::createFolder);  // errno is that of the failed mkdir
    const QByteArray folder = QFile::encodeName(folderPath);
    const QByteArray target = QFile::encodeName(absolute);
    QByteArray temporary;
    FileHandle file(openTemporary(folder, target, temporary));
    if (!file.isOpen())
        return failure(Kind::createTemporary);

    const auto discard = [&](Kind kind) {
        const FileWriteError error = failure(kind);
        file.close();
        ::unlink(temporary.constData());
        return error;
    };
    if (!writeAll(file.fd(), data))
        return discard(Kind::write);
    if (ownership) {
        // Another owner is for the superuser to give; without it the file
        // stays this user's, which the permissions below still describe.
        if (ownership->owner || ownership->group) {
            const uid_t owner = ownership->owner ? uid_t(*ownership->owner) : uid_t(-1);
            const gid_t group = ownership->group ? gid_t(*ownership->group) : gid_t(-1);
            (void)::fchown(file.fd(), owner, group);
        }
        if (::fchmod(file.fd(), mode_t(ownership->permissions & 07777)) != 0)
            return discard(Kind::permissions);
    }
    if (::fsync(file.fd()) != 0 || !file.close() || !syncFolder(folder))
        return discard(Kind::sync);
    if (::rename(temporary.constData(), target.constData()) != 0)
        return discard(Kind::rename);
    if (!syncFolder(folder))
        return failure(Kind::sync);  // the new file is in place; only its durability is unsure
    return std::nullopt;
}

}  // namespace verrin
