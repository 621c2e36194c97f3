#include "base/ReadRegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verrin {

namespace {

bool isSmallRegularFile(const struct stat& status, qint64 maxBytes)
{
    return S_ISREG(status.st_mode) && status.st_size <= maxBytes;
}

}  // namespace

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened: opening is what a FIFO or a device
    // would wait on or act upon.
    struct stat status {};
    if (::stat(name.constData(), &status) != 0 || !isSmallRegularFile(status, maxBytes))
        return std::nullopt;
    // Without waiting, and looked at again once open, in case something
    // else took the path in between.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return std::nullopt;
    }
    if (::fstat(descriptor, &status) != 0 || !isSmallRegularFile(status, maxBytes))
        return std::nullopt;
    // A byte past its size tells of a file still being written: refused
    // rather than read in part, or without end.
    QByteArray bytes = file.read(status.st_size + 1);
    if (bytes.size() > status.st_size || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

}  // namespace verrin
