/*
 * Turns charstring bytes into contours of on-curve and off-curve points. The loop in run pushes
 * numbers on m_stack, and each drawing operator reads them from the bottom, adds relative steps to
 * the pen m_x, m_y and appends absolute points to m_contour, which closeContour moves to
 * m_contours. Nested runs for subroutines share the stack, pen, hint count and end flag, so a
 * subroutine can use operands its caller left. startGlyph has to come between two glyphs, since
 * run itself resets nothing.
 */
#include "fonts/CharstringState.h"

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

// Subroutine numbers are stored minus a bias that depends on the Index size.
int subroutineBias(std::size_t count)
{
    // One-byte operands reach from -107 to 107, so with this bias the first 215 subroutines are
    // callable in one byte: index 0 is stored as -107, index 214 as 107.
    if (count < 1240)
        return 107;
    if (count < 33900)
        return 1131;
    return 32768;
}

struct Vec {
    double x, y;
};

constexpr double cube(int k)
{
    return double(k) * k * k;
}

// ceil(cbrt(e)) within 1...maxPiecesPerCubic, the most for an e that is not
// finite. Comparing e with the cubes finds the same count as the cube root
// without calling it; an e within rounding of a cube takes the root itself,
// so that the count stays the root's to the last bit.
int piecesFor(double e)
{
    constexpr int most = CharstringState::maxPiecesPerCubic;
    if (!std::isfinite(e))
        return most;
    int n = 1;
    // For e = 9 the count passes 1 and 2, as 9 is over 1 and 8, and stops at 3, as 9 is not over
    // 27.
    while (n < most && e > cube(n))
        ++n;
    constexpr double nearness = 1e-9;
    // The loop leaves e between cube(n - 1) and cube(n), so only these two can be in doubt. An e
    // far above the largest cube is near neither and keeps the maximum.
    const bool nearACube = std::abs(e - cube(n)) <= nearness * cube(n)
        || (n > 1 && std::abs(e - cube(n - 1)) <= nearness * cube(n - 1));
    return nearACube ? int(std::clamp(std::ceil(std::cbrt(e)), 1.0, double(most))) : n;
}

}  // namespace

// The vector is kept by address, so it must outlive the runs of this glyph. Clearing also puts
// m_contours back into a known state after takeContours moved it away, and drops operands left by
// a glyph that failed midway. Without the reset of m_ended the next run would stop before its
// first byte.
void CharstringState::startGlyph(const std::vector<FontBytes>& localSubrs)
{
    m_localSubrs = &localSubrs;
    m_stack.clear();
    m_x = 0;
    m_y = 0;
    m_hints = 0;
    m_contours.clear();
    m_contour.clear();
    m_ended = false;
    m_points = 0;
    m_charged = 0;
}

void CharstringState::closeContour()
{
    // The step from the last point back to the first is implied, so a repeated start would add an
    // edge of no length. The size is tested again below because removal can leave one point, as
    // after a move and a line by 0, 0.
    if (m_contour.size() >= 2 && m_contour.back() == m_contour.front())
        m_contour.pop_back();
    // The open contour is a buffer kept from contour to contour; each closed
    // one is copied out at its size, in one allocation.
    if (m_contour.size() >= 2)
        m_contours.emplace_back(m_contour.begin(), m_contour.end());
    m_contour.clear();
}

void CharstringState::moveBy(double dx, double dy)
{
    closeContour();
    m_x += dx;
    m_y += dy;
    m_contour.push_back({m_x, m_y, true});
    m_points += 1;
}

// Serves a line or curve that comes before any move: the contour then starts at the current pen
// position.
void CharstringState::openIfNeeded()
{
    if (m_contour.empty())
        m_contour.push_back({m_x, m_y, true});
}

void CharstringState::lineBy(double dx, double dy)
{
    openIfNeeded();
    m_x += dx;
    m_y += dy;
    m_contour.push_back({m_x, m_y, true});
    m_points += 1;
}

// A cubic becomes n quadratics, n growing with the cube root of the curve's
// third difference over the tolerance, which bounds the error of each piece.
void CharstringState::curveBy(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    openIfNeeded();
    const Vec p0{m_x, m_y};
    const Vec p1{p0.x + dx1, p0.y + dy1};
    const Vec p2{p1.x + dx2, p1.y + dy2};
    const Vec p3{p2.x + dx3, p2.y + dy3};
    // For points (0,0), (0,100), (100,100), (100,0) the third difference is 200 in x and 0 in y,
    // so d = 200. At a tolerance of 1 that gives e = 9.62 and three pieces. Evenly spaced points
    // on a line give 0 and one piece.
    const double d = std::max(std::abs(p0.x - 3 * p1.x + 3 * p2.x - p3.x), std::abs(p0.y - 3 * p1.y + 3 * p2.y - p3.y));
    const int n = piecesFor(d * 0.0481 / m_tolerance);

    auto at = [&](double t) {
        const double u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, w = t * t * t;
        return Vec{a * p0.x + b * p1.x + c * p2.x + w * p3.x, a * p0.y + b * p1.y + c * p2.y + w * p3.y};
    };
    auto derivative = [&](double t) {
        const double u = 1 - t;
        const double a = 3 * u * u, b = 6 * u * t, c = 3 * t * t;
        return Vec{a * (p1.x - p0.x) + b * (p2.x - p1.x) + c * (p3.x - p2.x),
                   a * (p1.y - p0.y) + b * (p2.y - p1.y) + c * (p3.y - p2.y)};
    };
    // Each piece starts where the last ended: its point and derivative there
    // are the last one's end values, computed once.
    Vec b0 = at(0), d0 = derivative(0);
    for (int i = 0; i < n; ++i) {
        const double t0 = double(i) / n, t1 = double(i + 1) / n, h = (t1 - t0) / 3;
        const Vec b1 = i + 1 == n ? p3 : at(t1);
        const Vec d1 = derivative(t1);
        // Over t0 to t1 the curve is itself a cubic, whose inner control points lie a third of the
        // interval along the derivatives at its ends.
        const Vec c1{b0.x + d0.x * h, b0.y + d0.y * h};
        const Vec c2{b1.x - d1.x * h, b1.y - d1.y * h};
        // Averages the two control points the ends suggest, (3 * c1 - b0) / 2 and (3 * c2 - b1) /
        // 2. They coincide when the piece is really a quadratic: 0, 2, 4, 6 gives (18 - 6) / 4 =
        // 3.
        m_contour.push_back({(3 * (c1.x + c2.x) - b0.x - b1.x) / 4, (3 * (c1.y + c2.y) - b0.y - b1.y) / 4, false});
        m_contour.push_back({b1.x, b1.y, true});
        b0 = b1;
        d0 = d1;
    }
    m_x = p3.x;
    m_y = p3.y;
    m_points += 2 * n;
}

void CharstringState::callSubroutine(const std::vector<FontBytes>& subrs, int depth, FontBudget& budget)
{
    if (m_stack.empty())
        throw FontFailure::malformed("subroutine call without a number");
    const double number = m_stack.back();
    m_stack.pop_back();
    // This test must precede the cast below, because converting a NaN or a value too large for the
    // integer type is undefined behaviour.
    if (!std::isfinite(number) || std::abs(number) >= 100000)
        throw FontFailure::malformed("subroutine number out of range");
    const std::int64_t index = std::int64_t(std::trunc(number)) + subroutineBias(subrs.size());
    if (index < 0 || index >= std::int64_t(subrs.size()))
        throw FontFailure::malformed("subroutine number outside the Index");
    // The number is already popped, so the subroutine finds only the operands meant for it, and
    // what it leaves on the stack is there for the caller.
    run(subrs[std::size_t(index)], depth + 1, budget);
}

// hlineto and vlineto: one line per operand, turning at each.
void CharstringState::alternatingLines(bool startVertical)
{
    bool vertical = startVertical;
    // With operands 10, 20, 30 and a horizontal start, the lines are (10, 0), (0, 20) and (30, 0).
    for (const double delta : m_stack) {
        if (vertical)
            lineBy(0, delta);
        else
            lineBy(delta, 0);
        vertical = !vertical;
    }
}

// vhcurveto and hvcurveto: curves of four operands, each starting along the
// axis where the previous one ended; the last may carry a fifth.
void CharstringState::alternatingCurves(bool startVertical)
{
    const std::vector<double>& s = m_stack;
    bool vertical = startVertical;
    for (std::size_t i = 0; s.size() - i >= 4; i += 4) {
        // Only the last curve can see exactly five operands left. With nine, the first curve sees
        // nine and gets 0, the second sees five and takes s[8] as its end step across the axis.
        const double e = s.size() - i == 5 ? s[i + 4] : 0;
        if (vertical)
            curveBy(0, s[i], s[i + 1], s[i + 2], s[i + 3], e);
        else
            curveBy(s[i], 0, s[i + 1], s[i + 2], e, s[i + 3]);
        vertical = !vertical;
    }
}

// Draws two curves from the bottom of the stack and ignores operands beyond those needed. The
// caller admits only codes 34 to 37, so the default branch is 37.
void CharstringState::flex(int code)
{
    const std::vector<double>& s = m_stack;
    const std::size_t needed = code == 34 ? 7 : code == 35 ? 12 : code == 36 ? 9 : 11;
    if (s.size() < needed)
        throw FontFailure::unsupported("flex with too few operands");
    switch (code) {
    case 34:  // hflex
        curveBy(s[0], 0, s[1], s[2], s[3], 0);
        curveBy(s[4], 0, s[5], -s[2], s[6], 0);
        break;
    case 35:  // flex
        curveBy(s[0], s[1], s[2], s[3], s[4], s[5]);
        curveBy(s[6], s[7], s[8], s[9], s[10], s[11]);
        break;
    case 36:  // hflex1
        curveBy(s[0], s[1], s[2], s[3], s[4], 0);
        // The last step undoes every vertical step before it, so the flex ends at the height where
        // it began.
        curveBy(s[5], 0, s[6], s[7], s[8], -(s[1] + s[3] + s[7]));
        break;
    default: {  // flex1
        const double dx = s[0] + s[2] + s[4] + s[6] + s[8];
        const double dy = s[1] + s[3] + s[5] + s[7] + s[9];
        curveBy(s[0], s[1], s[2], s[3], s[4], s[5]);
        // The longer direction of the first five steps decides which axis s[10] belongs to; the
        // other returns to its start. Sums of 100 and 5 end with the step (s[10], -5). A tie
        // counts as vertical.
        if (std::abs(dx) > std::abs(dy))
            curveBy(s[6], s[7], s[8], s[9], s[10], -dy);
        else
            curveBy(s[6], s[7], s[8], s[9], -dx, s[10]);
        break;
    }
    }
}

void CharstringState::run(const FontBytes& charstring, int depth, FontBudget& budget)
{
    if (depth > maxDepth)
        throw FontFailure::malformed("subroutines nested too deep");
    std::int64_t at = 0;
    auto next = [&] { return charstring.byte(at++); };
    while (at < charstring.count() && !m_ended) {
        // Each step costs one unit plus four for every point drawn since the last charge. A curve
        // of three pieces adds six points, so the next step pays 25. m_charged is shared by nested
        // runs, so no point is paid for twice.
        budget.charge(4 * (m_points - m_charged) + 1);
        m_charged = m_points;
        const int b = next();
        std::vector<double>& s = m_stack;
        const std::size_t n = s.size();
        if (b >= 32 && b <= 246) {
            push(b - 139);
        } else if (b >= 247 && b <= 250) {
            push((b - 247) * 256 + next() + 108);
        } else if (b >= 251 && b <= 254) {
            push(-(b - 251) * 256 - next() - 108);
        } else if (b == 28) {
            // Read in its own statement because C++ does not fix the order in which the operands
            // of | are evaluated.
            const int high = next();
            push(std::int16_t(high << 8 | next()));
        } else if (b == 255) {
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i)
                value = value << 8 | next();
            // A signed number with 16 fraction bits: the bytes 00 01 80 00 give 98304 / 65536 =
            // 1.5.
            push(std::int32_t(value) / 65536.0);
        } else {
            switch (b) {
            case 1:
            case 3:
            case 18:
            case 23:  // stem hints
                // Each stem takes two operands. The division drops an odd one, the width: five
                // operands are two stems.
                m_hints += std::int64_t(n / 2);
                s.clear();
                break;
            case 19:
            case 20: {  // hintmask, cntrmask: one bit per stem
                // Operands still on the stack here are stems given without an operator of their
                // own and must be counted before the mask is measured. Nine stems need (9 + 7) / 8
                // = 2 bytes.
                m_hints += std::int64_t(n / 2);
                const std::int64_t maskBytes = (m_hints + 7) / 8;
                if (maskBytes > charstring.count() - at)
                    throw FontFailure::malformed("hint mask past the end of the charstring");
                at += maskBytes;
                s.clear();
                break;
            }
            case 21:
                // Operands are taken from the top, since a width may lie below them.
                if (n >= 2)
                    moveBy(s[n - 2], s[n - 1]);
                else
                    moveBy(0, 0);
                s.clear();
                break;
            case 22:
                moveBy(n ? s[n - 1] : 0, 0);
                s.clear();
                break;
            case 4:
                moveBy(0, n ? s[n - 1] : 0);
                s.clear();
                break;
            case 5:
                for (std::size_t i = 0; i + 2 <= n; i += 2)
                    lineBy(s[i], s[i + 1]);
                s.clear();
                break;
            case 6:
            case 7:
                alternatingLines(b == 7);
                s.clear();
                break;
            case 8:
                for (std::size_t i = 0; i + 6 <= n; i += 6)
                    curveBy(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
                s.clear();
                break;
            case 24:  // rcurveline
                if (n >= 8) {
                    std::size_t i = 0;
                    // Stops while two operands remain for the line: 14 operands make curves at 0
                    // and 6, then a line from 12 and 13.
                    do {
                        curveBy(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
                        i += 6;
                    } while (n - i >= 8);
                    if (n - i >= 2)
                        lineBy(s[i], s[i + 1]);
                } else if (n >= 2) {
                    lineBy(s[0], s[1]);
                }
                s.clear();
                break;
            case 25:  // rlinecurve
                if (n >= 8) {
                    std::size_t i = 0;
                    // Keeps six operands back for the curve: ten make two lines, then a curve from
                    // s[4] on.
                    do {
                        lineBy(s[i], s[i + 1]);
                        i += 2;
                    } while (n - i >= 8);
                    if (n - i >= 6)
                        curveBy(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
                } else if (n >= 6) {
                    curveBy(s[0], s[1], s[2], s[3], s[4], s[5]);
                }
                s.clear();
                break;
            case 26:
            case 27: {  // vvcurveto, hhcurveto
                std::size_t i = 0;
                double first = 0;
                // One operand over a multiple of four is the first curve's starting step across
                // the main axis; later curves start with 0 there.
                if (n % 4 == 1)
                    first = s[i++];
                for (; n - i >= 4; i += 4) {
                    if (b == 26)
                        curveBy(first, s[i], s[i + 1], s[i + 2], 0, s[i + 3]);
                    else
                        curveBy(s[i], first, s[i + 1], s[i + 2], s[i + 3], 0);
                    first = 0;
                }
                s.clear();
                break;
            }
            case 30:
            case 31:
                alternatingCurves(b == 30);
                s.clear();
                break;
            case 10:
                callSubroutine(*m_localSubrs, depth, budget);
                break;
            case 29:
                callSubroutine(m_globalSubrs, depth, budget);
                break;
            case 11:
                return;
            case 14:
                closeContour();
                // Ends the loops of all enclosing runs too, as each tests the flag before its next
                // byte.
                m_ended = true;
                s.clear();
                break;
            case 12: {
                const int code = next();
                if (code < 34 || code > 37)
                    throw FontFailure::unsupported("charstring escape operator");
                flex(code);
                s.clear();
                break;
            }
            default:
                throw FontFailure::unsupported("reserved charstring operator");
            }
        }
        // A step pushes at most one number, so the stack never grows past maxStack + 1, the
        // capacity reserved by the constructor.
        if (m_stack.size() > std::size_t(maxStack))
            throw FontFailure::malformed("charstring operand stack overflow");
    }
}

}  // namespace verrin
