#include "math/TextLine.h"

#include <QFile>
#include <QFontDatabase>
#include <QRawFont>

#include <array>

namespace verrin::math {

namespace {

QByteArray resource(const char* name)
{
    QFile file(QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text fonts' bytes, read once; each thread makes its own QRawFont of
// them, since a QRawFont must not be shared between threads.
const std::array<QByteArray, 4>& textFontData()
{
    static const std::array<QByteArray, 4> data{
        resource(":/fonts/STIXTwoText-Regular.otf"), resource(":/fonts/STIXTwoText-Bold.otf"),
        resource(":/fonts/STIXTwoText-Italic.otf"), resource(":/fonts/STIXTwoText-BoldItalic.otf")};
    return data;
}

QRawFont makeFont(TextFont font)
{
    switch (font) {
    case TextFont::roman:
    case TextFont::bold:
    case TextFont::italic:
    case TextFont::boldItalic:
        return QRawFont(textFontData()[int(font)], 12);
    case TextFont::sans:
        return QRawFont::fromFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    case TextFont::mono:
        return QRawFont::fromFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    return {};
}

QRawFont& rawFont(TextFont font)
{
    thread_local std::array<std::optional<QRawFont>, 6> fonts;
    std::optional<QRawFont>& slot = fonts[int(font)];
    if (!slot)
        slot = makeFont(font);
    return *slot;
}

}  // namespace

TextLine textLine(const QString& text, TextFont font, double size)
{
    QRawFont& raw = rawFont(font);
    // Monospaced runs are set a little smaller, to sit with the serif text.
    raw.setPixelSize(font == TextFont::mono ? 0.9 * size : size);
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    TextLine line;
    QList<QPointF> positions;
    QRectF inked;
    double x = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        positions.append(QPointF(x, 0));
        const QRectF bounds = raw.boundingRect(glyphs[i]);
        if (!bounds.isEmpty())
            inked |= bounds.translated(x, 0);
        x += advances[i].x();
    }
    line.width = x;
    if (!inked.isNull())
        line.image = QRectF(inked.left(), -inked.bottom(), inked.width(), inked.height());
    line.glyphs.setRawFont(raw);
    line.glyphs.setGlyphIndexes(glyphs);
    line.glyphs.setPositions(positions);
    return line;
}

}  // namespace verrin::math
