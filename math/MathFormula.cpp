#include "math/MathFormula.h"

#include "math/Parser.h"

#include <QCoreApplication>

namespace verrin {

const char* MathError::what() const noexcept
{
    switch (kind) {
    case Kind::tooLong:
        return "the formula is too long";
    case Kind::tooDeep:
        return "the formula is nested too deeply";
    case Kind::tooBig:
        return "the formula is too big";
    case Kind::noFont:
        return "no math font is available";
    }
    return "the formula cannot be typeset";
}

const char* MathError::kindName() const noexcept
{
    switch (kind) {
    case Kind::tooLong:
        return "tooLong";
    case Kind::tooDeep:
        return "tooDeep";
    case Kind::tooBig:
        return "tooBig";
    case Kind::noFont:
        return "noFont";
    }
    return "unknown";
}

QString MathError::localizedDescription() const
{
    return QCoreApplication::translate("MathError", what());
}

ParsedFormula parseFormula(const QString& latex, MathMacros& macros)
{
    math::Parser parser(latex, macros);
    math::NodeList nodes = parser.parse();
    return {std::move(nodes), parser.tag()};
}

std::vector<MathFormula> layoutFormula(const QString&, bool, MathMacros&, double)
{
    // FIXME: the typesetter and its math font are not built yet; until they
    // are, every formula takes the path of a formula that cannot be typeset.
    throw MathError(MathError::Kind::noFont);
}

}  // namespace verrin
