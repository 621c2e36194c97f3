#pragma once

// Output, file reading and the Qt platform shared by the command-line tools.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>
#include <optional>

namespace verrin::tools {

// A tool that draws needs Qt's fonts and painter, not a screen: unless told
// otherwise it takes the offscreen platform, so it runs without a display.
// Called before the tool makes its QGuiApplication.
inline void drawWithoutScreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Writes text to a C stream as UTF-8.
inline void print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// The bytes of a file (at most maxBytes when given), or none after saying on
// standard error, under the tool's name, why it cannot be read.
inline std::optional<QByteArray> readFile(const char* tool, const QString& path, qint64 maxBytes = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        print(stderr, QStringLiteral("%1: cannot read %2: %3\n")
                          .arg(QString::fromLocal8Bit(tool), path, file.errorString()));
        return std::nullopt;
    }
    return maxBytes < 0 ? file.readAll() : file.read(maxBytes);
}

}  // namespace verrin::tools
