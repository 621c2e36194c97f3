#pragma once

// The Type 2 charstring interpreter: runs one glyph's charstring of a CFF
// font, with its subroutines, and draws it as quadratic contours. Hints only
// count stems so that hint masks can be skipped; widths are ignored.

#include "fonts/FontBudget.h"
#include "fonts/FontBytes.h"
#include "fonts/FontFile.h"

#include <vector>

namespace verrin {

class CharstringState {
public:
    // Operands beyond this fail the glyph: the Type 2 stack limit.
    static constexpr int maxStack = 48;
    // Subroutine calls nest at most this deep: a charstring calling itself
    // would otherwise recurse until the stack overflows.
    static constexpr int maxDepth = 10;
    // A cubic becomes at most this many quadratic pieces.
    static constexpr int maxPiecesPerCubic = 16;

    CharstringState(const std::vector<FontBytes>& globalSubrs, const std::vector<FontBytes>& localSubrs,
                    double tolerance)
        : m_globalSubrs(globalSubrs), m_localSubrs(&localSubrs), m_tolerance(tolerance)
    {
        m_stack.reserve(maxStack + 1);
    }

    // Starts the next glyph, drawn with `localSubrs`, as a new state would, but
    // keeps the buffers of the last one: a font's glyphs run through one state.
    void startGlyph(const std::vector<FontBytes>& localSubrs);

    // Runs `charstring` at `depth` (0 for a glyph's own); throws FontFailure.
    void run(const FontBytes& charstring, int depth, FontBudget& budget);
    // Closes the open contour: one of at most one point is dropped, and a last
    // point equal to the first is removed.
    void closeContour();

    const FontFile::Outline& contours() const { return m_contours; }
    FontFile::Outline takeContours() { return std::move(m_contours); }
    std::int64_t points() const { return m_points; }
    std::int64_t charged() const { return m_charged; }

private:
    void push(double value) { m_stack.push_back(value); }
    void moveBy(double dx, double dy);
    void lineBy(double dx, double dy);
    void curveBy(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3);
    void openIfNeeded();
    void callSubroutine(const std::vector<FontBytes>& subrs, int depth, FontBudget& budget);
    void flex(int code);
    void alternatingLines(bool startVertical);
    void alternatingCurves(bool startVertical);

    const std::vector<FontBytes>& m_globalSubrs;
    const std::vector<FontBytes>* m_localSubrs;
    double m_tolerance;
    std::vector<double> m_stack;
    double m_x = 0;
    double m_y = 0;
    std::int64_t m_hints = 0;
    FontFile::Outline m_contours;
    FontFile::Contour m_contour;
    bool m_ended = false;
    std::int64_t m_points = 0;
    std::int64_t m_charged = 0;
};

}  // namespace verrin
