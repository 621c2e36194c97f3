/*
 * Copies a file aside under a free, time-stamped name and tells the caller whether the original
 * may be replaced.
 */
#include "base/DamagedFile.h"

#include <QFile>
#include <QFileInfo>

namespace verrin {

QString damagedCopyPath(const QString& path, const QDateTime& time)
{
    const QString base = path + u".broken-"_qs + time.toUTC().toString(u"yyyy-MM-ddTHH-mm-ss'Z'");
    QString name = base;
    // Counting starts at 2, so a second copy within the same second ends in "-2".
    for (int number = 2; QFileInfo::exists(name); ++number)
        name = base + u'-' + QString::number(number);
    return name;
}

bool copyDamagedFile(const QString& path, const QDateTime& time, QString* copy)
{
    const QString target = damagedCopyPath(path, time);
    // QFile::copy does not overwrite, so an earlier copy survives.
    if (QFile::copy(path, target)) {
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        if (copy)
            *copy = target;
        return true;
    }
    if (copy)
        copy->clear();
    return !QFileInfo::exists(path);
}

}  // namespace verrin
