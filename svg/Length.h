#pragma once

// A CSS length as SVG attributes and properties write it: a number with a
// unit, or a calc() expression of user units, percentages and em.

#include <QStringView>

#include <optional>

namespace verrin::svg {

struct Length {
    enum class Unit { user, percent, em, ex };

    double value = 0;  // absolute units (px, pt, pc, mm, cm, in) already in user units
    Unit unit = Unit::user;
    double percent = 0;  // a further percentage of the reference (calc() only)
    double em = 0;       // a further multiple of the font size (calc() only)

    static Length user(double value) { return {value, Unit::user, 0, 0}; }

    // None for a missing or empty text, a number without digits, a unit
    // outside the table (viewport units included) or a failed calc().
    static std::optional<Length> parse(std::optional<QStringView> text);

    // In user units: the reference is what a percentage is of, the font
    // size what an em is; an ex is half an em.
    double resolved(double reference, double fontSize) const;

    bool operator==(const Length& other) const = default;
};

// One coordinate of a position on an axis that starts at `start` and spans
// `size`: no word or "center" is the middle, "left" and "top" the start,
// "right" and "bottom" the end (on either axis), a length is measured from the
// start (a percentage of `size`, an em of `fontSize`); any other word gives
// `otherwise`.
double positionCoordinate(std::optional<QStringView> word, double start, double size, double fontSize, double otherwise);

// The intermediate value of calc(): a bare number may multiply or divide a
// length but not be added to one.
struct CalcValue {
    double user = 0;
    double percent = 0;
    double em = 0;
    bool isNumber = false;
};

// calc() texts longer than this (UTF-8 bytes) give nothing.
constexpr qsizetype maxCalcBytes = 1024;
// Parentheses nest at most this deep in calc(): the evaluator recurses per level.
constexpr int maxCalcDepth = 16;

// The value of a text that begins with "calc(", or none.
std::optional<CalcValue> parseCalc(QStringView text);

}  // namespace verrin::svg
