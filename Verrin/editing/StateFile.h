#pragma once

// A small state file holding one JSON object, as the program's stores keep
// them: read once, written whole and atomically. Whatever in it could not be
// read (the whole file, or an entry the store dropped) is kept: the file is
// copied aside ("<name>.broken-<UTC time>") before it is first replaced.

#include "base/WriteAtomically.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace verrin {

class StateFile {
public:
    using Now = std::function<QDateTime()>;

    // `now` dates the copy of a damaged file.
    StateFile(QString path, Now now);

    const QString& path() const { return m_path; }
    // The object in the file: empty when the file is missing, empty or not
    // a JSON object (which counts as damaged unless it is empty).
    QJsonObject read();
    // The store could not read something in the file.
    void markDamaged() { m_damaged = true; }
    // Writes `object`, after keeping a damaged file aside; nothing is written
    // when the copy fails.
    void write(const QJsonObject& object);

    // The failure of the last write, if it failed.
    const std::optional<FileWriteError>& writeError() const { return m_writeError; }
    // Where a damaged file was copied (empty when none was).
    const QString& damagedCopy() const { return m_damagedCopy; }

private:
    QString m_path;
    Now m_now;
    bool m_damaged = false;
    QString m_damagedCopy;
    std::optional<FileWriteError> m_writeError;
};

}  // namespace verrin
