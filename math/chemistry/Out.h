#pragma once

// The output items of the chemistry machines: what a run produces before it
// becomes TeX. Lists of items are values; nested lists belong to the item
// that holds them.

#include "math/Names.h"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace verrin::math::chemistry {

struct Out;
using OutList = std::vector<Out>;

struct Out {
    struct Tex {  // literal TeX
        Name text;
        bool operator==(const Tex&) const = default;
    };
    // A formula: amount, left superscript and subscript, body, right
    // subscript and superscript, and how the superscript is set.
    struct ChemFive {
        OutList a, b, p, o, q, d;
        std::optional<Name> dType;
        bool operator==(const ChemFive&) const = default;
    };
    struct Rm {
        Name text;
        bool operator==(const Rm&) const = default;
    };
    struct Text {
        Name text;
        bool operator==(const Text&) const = default;
    };
    struct RomanNumeral {
        Name text;
        bool operator==(const RomanNumeral&) const = default;
    };
    struct StateOfAggregation {
        OutList content;
        bool subscript = false;
        bool operator==(const StateOfAggregation&) const = default;
    };
    struct Bond {
        Name kind;
        bool operator==(const Bond&) const = default;
    };
    struct Frac {
        Name numerator, denominator;
        bool operator==(const Frac&) const = default;
    };
    struct PuFrac {
        OutList numerator, denominator;
        bool operator==(const PuFrac&) const = default;
    };
    struct TexMath {
        Name text;
        bool operator==(const TexMath&) const = default;
    };
    struct FracCe {
        OutList numerator, denominator;
        bool operator==(const FracCe&) const = default;
    };
    struct Overset {
        OutList over, base;
        bool operator==(const Overset&) const = default;
    };
    struct Underset {
        OutList under, base;
        bool operator==(const Underset&) const = default;
    };
    struct Underbrace {
        OutList base, label;
        bool operator==(const Underbrace&) const = default;
    };
    struct Color {
        Name color;
        OutList content;
        bool operator==(const Color&) const = default;
    };
    struct Color0 {  // a colour switch for the rest of the formula
        Name color;
        bool operator==(const Color0&) const = default;
    };
    struct Arrow {
        Name kind;
        OutList above, below;
        bool operator==(const Arrow&) const = default;
    };
    struct Operator {
        Name kind;
        bool operator==(const Operator&) const = default;
    };
    struct FirstLevelEscape {  // "&", "\\" or "\hline", passed through to the formula
        Name text;
        bool operator==(const FirstLevelEscape&) const = default;
    };
    struct Comma {
        Name text;
        Name kern;
        bool operator==(const Comma&) const = default;
    };
    struct Mark {
        Name name;
        bool operator==(const Mark&) const = default;
    };

    using Value = std::variant<Tex, ChemFive, Rm, Text, RomanNumeral, StateOfAggregation, Bond, Frac, PuFrac, TexMath,
                               FracCe, Overset, Underset, Underbrace, Color, Color0, Arrow, Operator, FirstLevelEscape,
                               Comma, Mark>;

    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, Out>)
    Out(T&& payload) : value(std::forward<T>(payload))
    {
    }

    Value value;
    bool operator==(const Out&) const = default;
};

}  // namespace verrin::math::chemistry
