#pragma once

// The scratch record of one run of a chemistry machine: the parts of the
// formula or quantity read so far, which an output action turns into items.

#include "math/Names.h"

#include <optional>

namespace verrin::math::chemistry {

struct Buffer {
    std::optional<Name> a;    // amount in front of a formula
    std::optional<Name> b;    // left superscript
    std::optional<Name> p;    // left subscript
    std::optional<Name> o;    // the formula body
    std::optional<Name> q;    // right subscript; for a unit, the text after "/"
    std::optional<Name> d;    // right superscript; for a unit, the text before "/"
    std::optional<Name> r;    // arrow ("->", "<=>", ...)
    std::optional<Name> rdt;  // how the text above the arrow is read: "M" math, "T" text, else chemistry
    std::optional<Name> rd;   // text above the arrow
    std::optional<Name> rqt;  // how the text below the arrow is read
    std::optional<Name> rq;   // text below the arrow
    std::optional<Name> text;  // collected text
    std::optional<Name> rm;    // collected upright unit text
    std::optional<Name> dType;  // "kv" or "oxidation": how d is set
    std::optional<bool> sb;     // when true, the next formula begins with a skip
    int parenthesisLevel = 0;   // opened "(", "[" and "\{"
    bool beginsWithBond = false;  // a "-" at the start of a formula was read as a bond

    // Every optional field absent, no parentheses open, no leading bond.
    void clear() { *this = Buffer(); }
    // As after a formula's output: all cleared but the two counters.
    void clearFormula()
    {
        const int level = parenthesisLevel;
        const bool bond = beginsWithBond;
        clear();
        parenthesisLevel = level;
        beginsWithBond = bond;
    }
};

}  // namespace verrin::math::chemistry
