// verrin-font IN OUT.ttf: reads one font (WOFF, WOFF2, TrueType or OpenType
// CFF) as an embedded font is read, under the same limits, writes it again as
// a minimal TrueType font and prints what it read.

#include "fonts/EmbeddedFonts.h"
#include "fonts/FontFile.h"
#include "fonts/FontWriter.h"

#include "tools/ToolIO.h"

#include <QFile>

#include <cstdio>

using namespace verrin;
using tools::print;

namespace {

std::int64_t pointCount(const FontFile& font)
{
    std::int64_t points = 0;
    for (const FontFile::Outline& outline : font.glyphs)
        for (const FontFile::Contour& contour : outline)
            points += std::int64_t(contour.size());
    return points;
}

QString summary(const FontFile& font, const FontBudget& budget)
{
    QString text;
    text += QStringLiteral("glyphs: %1 (%2 points)\n").arg(font.glyphs.size()).arg(pointCount(font));
    text += QStringLiteral("characters: %1\n").arg(font.characters.size());
    text += QStringLiteral("kerning pairs: %1\n").arg(font.kerning.size());
    text += QStringLiteral("units per em: %1\n").arg(font.unitsPerEm);
    text += QStringLiteral("ascender, descender, line gap: %1, %2, %3\n")
                .arg(font.ascender)
                .arg(font.descender)
                .arg(font.lineGap);
    text += QStringLiteral("weight: %1%2\n").arg(font.weight).arg(font.italic ? QStringLiteral(", italic") : QString());
    text += QStringLiteral("work: %1 of %2\n").arg(budget.spent).arg(budget.limit);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: verrin-font IN OUT.ttf\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    // One byte over the limit, so that an over-large font is refused as such.
    const std::optional<QByteArray> bytes = tools::readFile("verrin-font", in, FontFile::maxInputBytes + 1);
    if (!bytes)
        return 1;
    FontBudget budget{0, EmbeddedFonts::fontBudget};
    try {
        const FontFile font = FontFile::read(*bytes, budget);
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly) || file.write(FontWriter::write(font, QStringLiteral("VerrinFont"))) < 0) {
            print(stderr, QStringLiteral("verrin-font: cannot write %1: %2\n").arg(out, file.errorString()));
            return 1;
        }
        print(stdout, summary(font, budget));
        return 0;
    } catch (const FontFailure& failure) {
        print(stderr, QStringLiteral("verrin-font: %1: %2\n").arg(in, failure.localizedDescription()));
        print(stderr, QStringLiteral("work: %1 of %2\n").arg(budget.spent).arg(budget.limit));
        return 1;
    }
}
