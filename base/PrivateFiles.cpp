/*
 * Creates or narrows files and folders so that the owner alone has access. Both functions pass the
 * private mode to the call that creates, since the umask can take bits from a mode but not add
 * any.
 */
#include "base/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verrin {

namespace {

constexpr mode_t privateFolderMode = 0700;
constexpr mode_t privateFileMode = 0600;

}  // namespace

bool makePrivateFolder(const QString& path)
{
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    // Walks up to the nearest level that exists. Prepending puts the outermost folder first, as
    // mkdir needs the parent: with only "/a" there, "/a/b/c" gives "/a/b", then "/a/b/c".
    for (QString level = folder; !QFileInfo::exists(level) && !QDir(level).isRoot();
         level = QFileInfo(level).path())
        missing.prepend(level);
    if (missing.isEmpty()) {
        struct stat status {};
        if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return false;
        if (status.st_mode & S_ISVTX)
            return true;
        return ::chmod(QFile::encodeName(folder).constData(), privateFolderMode) == 0;
    }
    // Made with the private mode, so no other user can ever step in, not even
    // between the folder's creation and a later change of its mode.
    for (const QString& level : missing) {
        // A level that someone else made in the meantime is no failure; the check at the end still
        // finds out whether the path is a folder.
        if (::mkdir(QFile::encodeName(level).constData(), privateFolderMode) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(folder).isDir();
}

bool makePrivateFile(const QString& path, MissingFile missing)
{
    const QByteArray name = QFile::encodeName(path);
    if (::chmod(name.constData(), privateFileMode) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    if (missing == MissingFile::leave)
        return true;
    // O_EXCL fails if a file has appeared since the chmod above, and that file is then narrowed
    // instead.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateFileMode);
    if (fd < 0)
        return errno == EEXIST && ::chmod(name.constData(), privateFileMode) == 0;
    ::close(fd);
    return true;
}

}  // namespace verrin
