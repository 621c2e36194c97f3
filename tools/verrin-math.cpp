// verrin-math FORMULA...: parses TeX formulas as the formulas of one page, in
// order (so that a macro one defines reaches the ones after it), and prints
// each formula's tree in the text form of docs/math-tree.md, or its error with
// the position at which parsing stopped. Exits with 1 when a formula failed.

#include "math/MathFormula.h"
#include "math/NodeText.h"
#include "tools/ToolIO.h"

#include <cstdio>

using namespace verrin;

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: verrin-math FORMULA...\n");
        return 2;
    }
    MathMacros page;
    bool failed = false;
    for (int k = 1; k < argc; ++k) {
        if (k > 1)
            tools::print(stdout, QStringLiteral("\n"));
        try {
            tools::print(stdout, formulaText(parseFormula(QString::fromLocal8Bit(argv[k]), page)));
        } catch (const MathError& error) {
            tools::print(stdout, errorText(error));
            failed = true;
        }
    }
    return failed ? 1 : 0;
}
