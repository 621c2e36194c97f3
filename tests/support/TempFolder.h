#pragma once

// A temporary folder for one test, removed with everything in it at the end.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace verrin::test {

class TempFolder {
public:
    TempFolder() = default;
    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }
    // The path of `name` inside the folder.
    QString file(const QString& name) const { return m_folder.filePath(name); }
    // Writes `bytes` to `name` and returns its path.
    QString write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_folder;
};

// The bytes of the file at `path`; none when it cannot be read.
QByteArray fileContents(const QString& path);

}  // namespace verrin::test
