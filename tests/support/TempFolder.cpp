/*
 * Writes and reads whole files for tests; failure shows only as an empty path or empty bytes,
 * which an empty file gives too.
 */
#include "tests/support/TempFolder.h"

#include <QFile>

namespace verrin::test {

QString TempFolder::write(const QString& name, const QByteArray& bytes) const
{
    const QString path = file(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace verrin::test
