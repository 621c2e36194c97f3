/*
 * Wraps the system's file calls for paths held as bytes. Failures come back in two ways:
 * readLocalFile() and folderEntries() throw a LocalFileError carrying errno, while the status,
 * path and file-start functions return an empty optional. Both file readers share readUpTo(), with
 * a Descriptor closing the file on every way out. Names become text through displayName() and
 * addresses through fileAddress(), which localPath() reverses.
 */
#include "Verrin/editing/LocalFiles.h"

#include "Verrin/loading/pages/PageSources.h"
#include "base/UnicodeText.h"
#include "base/WriteAtomically.h"

#include <QCoreApplication>
#include <QLocale>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verrin {

namespace {

QString localFilesText(const char* text)
{
    return QCoreApplication::translate("LocalFiles", text);
}

QString reason(int systemError)
{
    return QString::fromLocal8Bit(std::strerror(systemError));
}

QString megabytes(qint64 bytes)
{
    // Units of 1024 × 1024 bytes with one decimal in the user's locale: 67,108,864 gives 64.0, or
    // 64,0 where a comma is used.
    return QLocale().toString(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

// A descriptor that closes itself.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    // A copy would close the same descriptor twice, perhaps after its number had been given to
    // another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        // A failed open() leaves -1 here, which must not be closed.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Reads up to `maxBytes` from `fd`; false with errno set on a failed read.
bool readUpTo(int fd, qint64 maxBytes, QByteArray& into)
{
    constexpr qint64 chunk = 64 * 1024;
    for (;;) {
        // For a bound of 100,000 bytes, full reads ask for 65,536 and then 34,464, after which no
        // room is left.
        const qint64 room = std::min(chunk, maxBytes - into.size());
        if (room <= 0)
            return true;
        const qsizetype start = into.size();
        into.resize(start + room);
        const ssize_t got = ::read(fd, into.data() + start, size_t(room));
        // A signal interrupted the read before it got anything: the added room is taken back and
        // the read tried again.
        if (got < 0 && errno == EINTR) {
            into.resize(start);
            continue;
        }
        // Reads may be short, so the buffer shrinks to what arrived, and the loop goes on until
        // the bound or a read of 0 bytes.
        into.resize(start + std::max<ssize_t>(got, 0));
        if (got < 0)
            return false;
        if (got == 0)
            return true;
    }
}

}  // namespace

// m_what is made from m_description, not from the moved parameter, and so relies on m_description
// being declared first. It is a member because what() returns a pointer into it.
LocalFileError::LocalFileError(Kind kind, int systemError, QString description)
    : m_kind(kind), m_systemError(systemError), m_description(std::move(description)), m_what(m_description.toUtf8())
{
}

LocalFileError LocalFileError::read(const QByteArray& path, int systemError)
{
    // Passing both texts to one arg() call replaces them together, so a "%2" within a file name is
    // left alone.
    return {Kind::read, systemError, localFilesText("“%1” could not be read: %2").arg(displayName(path), reason(systemError))};
}

LocalFileError LocalFileError::tooLarge(const QByteArray& path, qint64 limit)
{
    return {Kind::tooLarge, 0,
        localFilesText("“%1” is too large to open here (more than %2 MB).").arg(displayName(lastSegment(path)), megabytes(limit))};
}

LocalFileError LocalFileError::readOnly(const QByteArray& path)
{
    // No system call failed here; EACCES is filled in to match the meaning.
    return {Kind::readOnly, EACCES,
        localFilesText("You may not change “%1”: the file is read-only for you.").arg(displayName(lastSegment(path)))};
}

LocalFileError LocalFileError::write(const FileWriteError& error)
{
    return {Kind::write, error.systemError, error.localizedDescription()};
}

LocalFileError LocalFileError::brokenLink(const QByteArray& path)
{
    return {Kind::brokenLink, ENOENT,
        localFilesText("“%1” is a link to a file that does not exist.").arg(displayName(lastSegment(path)))};
}

QByteArray localPath(const URL& address)
{
    return QByteArray::fromPercentEncoding(address.path.toUtf8());
}

URL fileAddress(const QByteArray& path, bool isFolder)
{
    QString encoded;
    // Empty segments are skipped: "/a//b/" becomes "/a/b", or "/a/b/" with `isFolder`. The root
    // has no other segments and gets its "/" below.
    for (const QByteArray& segment : path.split('/')) {
        if (!segment.isEmpty())
            encoded += u'/' + percentEncodedSegment(segment);
    }
    if (encoded.isEmpty() || isFolder)
        encoded += u'/';
    URL address;
    address.scheme = u"file"_qs;
    address.host = QString();
    address.path = encoded;
    return address;
}

QString displayName(QByteArrayView bytes)
{
    return shownName(decodeUTF8(std::string_view(bytes.data(), size_t(bytes.size()))));
}

std::optional<FileStatus> fileStatus(const QByteArray& path, int* error)
{
    struct stat status {};
    // stat() follows links, so a link that leads nowhere gives none, with ENOENT.
    if (::stat(path.constData(), &status) != 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    FileStatus file;
    // Pipes, sockets and devices leave both flags false.
    file.isFolder = S_ISDIR(status.st_mode);
    file.isFile = S_ISREG(status.st_mode);
    file.size = qint64(status.st_size);
    // 3 seconds and 5 nanoseconds become 3,000,000,005; 64 bits hold such values until the year
    // 2262.
    file.modified = qint64(status.st_mtim.tv_sec) * 1'000'000'000 + qint64(status.st_mtim.tv_nsec);
    file.inode = quint64(status.st_ino);
    file.device = quint64(status.st_dev);
    // Keeps the permission, set-id and sticky bits and drops the file type.
    file.permissions = unsigned(status.st_mode & 07777);
    file.owner = unsigned(status.st_uid);
    file.group = unsigned(status.st_gid);
    return file;
}

bool isWritable(const QByteArray& path)
{
    // False as well for a path that does not exist.
    return ::access(path.constData(), W_OK) == 0;
}

QByteArray readLocalFile(const QByteArray& path, qint64 maxBytes)
{
    // Without blocking on a pipe or device that bears a file's name.
    const Descriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // errno is taken before the Descriptor's destructor runs, as its close() could change it.
    if (file.fd() < 0)
        throw LocalFileError::read(path, errno);
    QByteArray bytes;
    // One byte past the bound tells a file at the bound from a larger one.
    if (!readUpTo(file.fd(), maxBytes + 1, bytes))
        throw LocalFileError::read(path, errno);
    if (bytes.size() > maxBytes)
        throw LocalFileError::tooLarge(path, maxBytes);
    return bytes;
}

std::optional<QByteArray> readFileStart(const QByteArray& path, qint64 maxBytes)
{
    const Descriptor file(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    QByteArray bytes;
    // A longer file is simply cut at the bound, unlike in readLocalFile().
    if (file.fd() < 0 || !readUpTo(file.fd(), maxBytes, bytes))
        return std::nullopt;
    return bytes;
}

QList<QByteArray> folderEntries(const QByteArray& path, qsizetype maxEntries, qsizetype* more)
{
    DIR* folder = ::opendir(path.constData());
    if (!folder)
        throw LocalFileError::read(path, errno);
    QList<QByteArray> names;
    qsizetype leftOut = 0;
    // readdir() returns null both at the end and on failure; errno, cleared beforehand, tells them
    // apart.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArrayView name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // Names past the limit are still walked through, so that they can be counted.
        if (names.size() < maxEntries)
            names.append(name.toByteArray());
        else
            ++leftOut;
    }
    // Saved before closedir() can overwrite it; the throw waits until the folder is closed, so no
    // handle leaks.
    const int error = errno;
    ::closedir(folder);
    if (error != 0)
        throw LocalFileError::read(path, error);
    if (more)
        *more = leftOut;
    return names;
}

std::optional<QByteArray> resolvedPath(const QByteArray& path)
{
    // Given a null buffer, realpath() allocates the result, which must be freed with free().
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    QByteArray result(resolved);
    std::free(resolved);
    return result;
}

QByteArray lastSegment(const QByteArray& path)
{
    QByteArrayView trimmed(path);
    // "/a/b//" gives "b". The root keeps its one slash and so gives an empty name, and a path
    // without a slash is returned whole.
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    return trimmed.sliced(trimmed.lastIndexOf('/') + 1).toByteArray();
}

}  // namespace verrin
