// verrin-math FORMULA...: parses TeX formulas as the formulas of one page, in
// order (so that a macro one defines reaches the ones after it), and prints
// each formula's tree in the text form of docs/math-tree.md, or its error with
// the position at which parsing stopped. Exits with 1 when a formula failed.
//
// verrin-math FORMULA --png OUT [--size PX]: draws one display formula, at
// PX pixels (32 unless given), black on white, into the PNG file OUT.
//
// verrin-math --spoken LANG FORMULA...: prints each formula of one page
// described in words, one a line, in French for a language code that begins
// with "fr", else in English.
//
// verrin-math --help: says how it is used.

#include "math/MathFormula.h"
#include "math/NodeText.h"
#include "math/SpokenText.h"
#include "tools/ToolIO.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace verrin;

namespace {

constexpr const char* usage =
    "usage: verrin-math FORMULA...            print each formula's tree\n"
    "       verrin-math FORMULA --png OUT [--size PX]\n"
    "                                         draw one display formula into a PNG file\n"
    "       verrin-math --spoken LANG FORMULA...  say each formula in words (French for fr*, else English)\n";

QString formulaText(const ParsedFormula& formula)
{
    QString text;
    for (const math::Node& node : formula.nodes)
        text += math::nodeText(node) + u'\n';
    if (formula.tag)
        text += QStringLiteral("tag \"%1\"\n").arg(*formula.tag);
    return text;
}

QString errorText(const MathError& error)
{
    QString text = QStringLiteral("error ") + QString::fromLatin1(error.kindName());
    if (error.position >= 0)
        text += QStringLiteral(" at ") + QString::number(error.position);
    return text + u'\n';
}

// The pieces of a display formula side by side, with a margin of a quarter
// of the size around them.
QImage drawnFormula(const std::vector<MathFormula>& pieces, double size)
{
    const double margin = size / 4;
    double width = 0;
    double ascent = 0;
    double descent = 0;
    for (const MathFormula& piece : pieces) {
        width += piece.spaceBefore + piece.width;
        ascent = std::max(ascent, piece.ascent);
        descent = std::max(descent, piece.descent);
    }
    QImage image(int(std::ceil(width + 2 * margin)), int(std::ceil(ascent + descent + 2 * margin)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    double x = margin;
    for (const MathFormula& piece : pieces) {
        x += piece.spaceBefore;
        drawFormula(painter, piece, QPointF(x, margin + ascent), Qt::black);
        x += piece.width;
    }
    return image;
}

int drawToFile(int argc, char** argv)
{
    const QString latex = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    double size = 32;
    if (argc == 6) {
        bool number = false;
        size = QString::fromLocal8Bit(argv[5]).toDouble(&number);
        if (!number || std::strcmp(argv[4], "--size") != 0) {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    MathMacros page;
    try {
        const QImage image = drawnFormula(layoutFormula(latex, true, page, size), size);
        if (!image.save(out, "PNG")) {
            tools::print(stderr, QStringLiteral("verrin-math: cannot write %1\n").arg(out));
            return 1;
        }
    } catch (const MathError& error) {
        tools::print(stderr, QStringLiteral("verrin-math: ") + errorText(error));
        return 1;
    }
    return 0;
}

// Prints what `describe` makes of each formula from argv[first] on, parsed as
// the formulas of one page, or its error, with `separator` between them;
// answers whether all parsed.
template <class Describe>
bool printFormulas(int first, int argc, char** argv, const QString& separator, Describe describe)
{
    MathMacros page;
    bool parsed = true;
    for (int k = first; k < argc; ++k) {
        if (k > first)
            tools::print(stdout, separator);
        try {
            tools::print(stdout, describe(parseFormula(QString::fromLocal8Bit(argv[k]), page)));
        } catch (const MathError& error) {
            tools::print(stdout, errorText(error));
            parsed = false;
        }
    }
    return parsed;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || (std::strcmp(argv[1], "--spoken") == 0 && argc < 4)) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if ((argc == 4 || argc == 6) && std::strcmp(argv[2], "--png") == 0) {
        tools::drawWithoutScreen();
        QGuiApplication application(argc, argv);
        return drawToFile(argc, argv);
    }
    if (std::strcmp(argv[1], "--spoken") == 0) {
        const QString language = QString::fromLocal8Bit(argv[2]);
        const auto spoken = [&](const ParsedFormula& formula) {
            return math::spokenText(formula.nodes, language) + u'\n';
        };
        return printFormulas(3, argc, argv, QString(), spoken) ? 0 : 1;
    }
    return printFormulas(1, argc, argv, QStringLiteral("\n"), formulaText) ? 0 : 1;
}
