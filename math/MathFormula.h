#pragma once

// The typesetter's entry: a TeX formula becomes laid-out pieces, or fails with
// a MathError. Every failure is a reason to show the formula's source instead.

#include "math/MathMacros.h"

#include <QString>

#include <exception>
#include <vector>

namespace verrin {

// One laid-out piece of a formula; a long formula is split at wide spaces.
struct MathFormula {
    QString latex;            // the piece's source
    double width = 0;         // points
    double ascent = 0;        // points above the baseline
    double descent = 0;       // points below the baseline
    double spaceBefore = 0;   // points; 0 for the first piece
};

class MathError : public std::exception {
public:
    enum class Kind { tooLong, tooDeep, tooBig, noFont };
    explicit MathError(Kind kind) : kind(kind) {}
    const char* what() const noexcept override;
    QString localizedDescription() const;
    Kind kind;
};

// Lays out `latex` at `size` points, storing the definitions it meets in
// `macros`. Throws MathError.
std::vector<MathFormula> layoutFormula(const QString& latex, bool display, MathMacros& macros, double size);

}  // namespace verrin
