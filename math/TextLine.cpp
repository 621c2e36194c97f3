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

// The text fonts' bytes, read once and never changed.
const std::array<QByteArray, 4>& textFontData()
{
    static const std::array<QByteArray, 4> data{
        resource(":/fonts/STIXTwoText-Regular.otf"), resource(":/fonts/STIXTwoText-Bold.otf"),
        resource(":/fonts/STIXTwoText-Italic.otf"), resource(":/fonts/STIXTwoText-BoldItalic.otf")};
    return data;
}

// A font made for this one run: a QRawFont must not be shared between
// threads, nor outlive the thread's font caches, as a kept one would.
QRawFont makeFont(TextFont font, double size)
{
    switch (font) {
    case TextFont::roman:
    case TextFont::bold:
    case TextFont::italic:
    case TextFont::boldItalic:
        return QRawFont(textFontData()[int(font)], size);
    case TextFont::sans:
    case TextFont::mono: {
        QRawFont raw = QRawFont::fromFont(QFontDatabase::systemFont(
            font == TextFont::sans ? QFontDatabase::GeneralFont : QFontDatabase::FixedFont));
        raw.setPixelSize(size);
        return raw;
    }
    }
    return {};
}

}  // namespace

TextLine textLine(const QString& text, TextFont font, double size)
{
    // Monospaced runs are set a little smaller, to sit with the serif text.
    const QRawFont raw = makeFont(font, font == TextFont::mono ? 0.9 * size : size);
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
