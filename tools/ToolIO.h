#pragma once

// Output, file reading and the Qt platform shared by the command-line tools.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringView>

#include <algorithm>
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

// Characters converted to UTF-8 at a time: the text of a long page's dump
// would otherwise take up to three bytes more for each of its characters,
// all at once.
inline constexpr qsizetype printPiece = 1 << 16;

// Writes text to a C stream as UTF-8.
inline void print(FILE* stream, QStringView text)
{
    while (!text.isEmpty()) {
        qsizetype size = std::min(text.size(), printPiece);
        // A surrogate pair stays in one piece.
        if (size < text.size() && text[size - 1].isHighSurrogate())
            ++size;
        const QByteArray bytes = text.first(size).toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
        text = text.sliced(size);
    }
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
