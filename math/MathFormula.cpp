#include "math/MathFormula.h"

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

QString MathError::localizedDescription() const
{
    return QCoreApplication::translate("MathError", what());
}

std::vector<MathFormula> layoutFormula(const QString&, bool, MathMacros&, double)
{
    // FIXME: the typesetter and its math font are not built yet; until they
    // are, every formula takes the path of a formula that cannot be typeset.
    throw MathError(MathError::Kind::noFont);
}

}  // namespace verrin
