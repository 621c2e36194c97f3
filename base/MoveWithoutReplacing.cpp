/*
 * Moves a file by the first of three ways that applies: a plain rename, renameat2, or a hard link
 * and an unlink.
 */
#include "base/MoveWithoutReplacing.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verrin {
namespace {

// lstat compares a symbolic link as itself, not as the file it leads to. A missing name counts as
// different.
bool sameFile(const char* first, const char* second)
{
    struct stat a {};
    struct stat b {};
    return ::lstat(first, &a) == 0 && ::lstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (sameFile(source.constData(), target.constData()))
        return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
    // The kernel tests and moves in one step, so a file that appears at the target meanwhile is
    // not overwritten.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL: the file system does not offer the flag.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(source.constData(), target.constData()) != 0)
        return errno;  // EEXIST when the target exists; never replaced
    ::unlink(source.constData());
    return 0;
}

}  // namespace verrin
