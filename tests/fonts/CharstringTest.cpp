// The Type 2 charstring interpreter: drawing operators, contours, cubic
// flattening, subroutines, hints and its limits.

#include "fonts/CharstringState.h"
#include "tests/fonts/CffBuilder.h"
#include "tests/fonts/FontBuilder.h"

#include <gtest/gtest.h>

using namespace verrin;
using namespace verrin::test;
using Point = FontFile::Point;

namespace {

// Runs small hand-assembled charstrings through CharstringState and compares the contours, the
// kind of failure or the amount charged. Most tests go through draw, which runs one glyph on a new
// state, closes the last contour and returns the outline; failure takes the same path and reports
// how it ended. The state is driven directly where a test needs to reuse it for a second glyph or
// to read its counters. Operators without a name here are given by number, such as 12 35 for flex.
enum Op {
    rmoveto = 21,
    hmoveto = 22,
    rlineto = 5,
    hlineto = 6,
    rrcurveto = 8,
    callsubr = 10,
    callgsubr = 29,
    returnOp = 11,
    endchar = 14,
    hstem = 1,
    vstem = 3,
    hintmask = 19,
};

struct Run {
    std::vector<FontBytes> globals, locals;
    double tolerance = 0.5;
    FontBudget budget{0, 1'000'000};

    std::optional<FontFailure::Kind> operator()(CharstringState& state, const QByteArray& charstring)
    {
        return failureOf([&] { state.run(FontBytes(charstring), 0, budget); });
    }
};

// The order is kept, because a subroutine is called by its position in the list.
std::vector<FontBytes> views(const std::vector<QByteArray>& entries)
{
    std::vector<FontBytes> result;
    for (const QByteArray& entry : entries)
        result.emplace_back(entry);
    return result;
}

FontFile::Outline draw(const QByteArray& charstring, const std::vector<QByteArray>& locals = {}, double tolerance = 0.5)
{
    const std::vector<FontBytes> globals, localViews = views(locals);
    CharstringState state(globals, localViews, tolerance);
    FontBudget budget{0, 1'000'000};
    state.run(FontBytes(charstring), 0, budget);
    // The contour still being drawn when the glyph ends has to be closed before contours() is
    // read; closing also drops an end point that repeats the start.
    state.closeContour();
    return state.contours();
}

// Gives std::nullopt when the charstring draws without a failure.
std::optional<FontFailure::Kind> failure(const QByteArray& charstring, const std::vector<QByteArray>& locals = {})
{
    return failureOf([&] { draw(charstring, locals); });
}

TEST(Charstring, ContoursCloseAndDropTheirRepeatedStart)
{
    EXPECT_EQ(draw(Charstring().nums({10, 20}).op(rmoveto).nums({100, 0, 0, 100, -100, 0, 0, -100}).op(rlineto).op(endchar)),
              (FontFile::Outline{{Point{10, 20}, Point{110, 20}, Point{110, 120}, Point{10, 120}}}));
    EXPECT_TRUE(draw(Charstring().nums({0, 0}).op(rmoveto).nums({50, 0, -50, 0}).op(rlineto).op(endchar)).size() == 1)
        << "a start, a line away and back: two points stay";
    EXPECT_TRUE(draw(Charstring().nums({5, 5}).op(rmoveto).nums({0, 0}).op(rlineto).op(endchar)).empty())
        << "a start and a line back to it disappear";
    // Moves are relative to the pen, so 7 after (5, 5) starts at (12, 5). hlineto alternates its
    // direction: 10 across, then 10 up.
    EXPECT_EQ(draw(Charstring().nums({5, 5}).op(rmoveto).nums({7}).op(hmoveto).nums({10, 10}).op(hlineto).op(endchar)),
              (FontFile::Outline{{Point{12, 5}, Point{22, 5}, Point{22, 15}}}))
        << "two moves in a row leave nothing of the first";
    EXPECT_EQ(draw(Charstring().nums({30, 0}).op(rlineto).nums({0, 30}).op(rlineto).op(endchar)),
              (FontFile::Outline{{Point{0, 0}, Point{30, 0}, Point{30, 30}}}))
        << "drawing without a move starts at the origin";
}

TEST(Charstring, LeadingWidthsAreIgnored)
{
    // rmoveto needs two operands and hmoveto one; an extra number in front of the first move is
    // the glyph's width. If 500 were taken as a coordinate, the contour would start elsewhere.
    EXPECT_EQ(draw(Charstring().nums({500, 10, 20}).op(rmoveto).nums({5, 0}).op(rlineto).nums({0, 5}).op(rlineto).op(endchar))[0][0],
              (Point{10, 20}));
    EXPECT_EQ(draw(Charstring().nums({500, 10}).op(hmoveto).nums({5, 0}).op(rlineto).nums({0, 5}).op(rlineto).op(endchar))[0][0],
              (Point{10, 0}));
}

std::size_t pieces(const QByteArray& charstring, double tolerance)
{
    const FontFile::Outline outline = draw(charstring, {}, tolerance);
    // After the start, each quadratic adds a control point and an end point, so n pieces make 2n +
    // 1 points: 33 points are 16 pieces. This holds only for a curve that doesn't end where it
    // starts, as that end point would be dropped.
    return outline.empty() ? 0 : (outline[0].size() - 1) / 2;
}

TEST(Charstring, CubicsBecomeEnoughQuadratics)
{
    // Evenly spaced control points on a line have a third difference of 0, so one piece is exact.
    const QByteArray straight = Charstring().nums({10, 0, 10, 0, 10, 0}).op(rrcurveto).op(endchar);
    // The control points are (0, 0), (0, 30000), (30000, 30000) and (30000, 0). At tolerance 0.5
    // the formula below asks for about 18 pieces, so the 16 seen here is the upper limit.
    const QByteArray bent = Charstring().nums({0, 30000, 30000, 0, 0, -30000}).op(rrcurveto).op(endchar);
    EXPECT_EQ(pieces(straight, 0.5), 1u);
    EXPECT_EQ(pieces(bent, 0.5), 16u);
    EXPECT_EQ(pieces(bent, 1e9), 1u);
    EXPECT_EQ(pieces(straight, 0), 16u) << "tolerance 0 gives the most pieces";
    // The bent cubic's third difference is 60000, so n pieces suffice down to
    // a tolerance of 60000 · 0.0481 / n³: just above it n do, just below one more.
    const double reach = 60000 * 0.0481;
    // For n = 2 the border is 2886 / 8 = 360.75: slightly above it two pieces are enough, slightly
    // below it three are needed. The loop ends at 15 because the lower check expects n + 1 pieces,
    // and 16 is the most there can be.
    for (int n = 1; n < 16; ++n) {
        EXPECT_EQ(pieces(bent, reach / (n * n * n) * 1.001), std::size_t(n)) << n;
        EXPECT_EQ(pieces(bent, reach / (n * n * n) * 0.999), std::size_t(n + 1)) << n;
    }
    EXPECT_EQ(pieces(bent, reach / (16 * 16 * 16) * 0.5), 16u) << "no more than 16 pieces";
    // One piece of a quarter circle's cubic from (0, 0) to (100, 100): its
    // control point (3 (P1 + P2) - P0 - P3) / 4.
    const FontFile::Outline quarter = draw(Charstring().nums({0, 55, 45, 45, 55, 0}).op(rrcurveto).op(endchar), {}, 1e9);
    ASSERT_EQ(quarter[0].size(), 3u);
    // P1 is (0, 55) and P2 is (45, 100), so x is (3 · 45 - 100) / 4 = 8.75 and y is (3 · 155 -
    // 100) / 4 = 91.25.
    EXPECT_EQ(quarter[0][1], (Point{8.75, 91.25, false}));
    EXPECT_EQ(quarter[0][2], (Point{100, 100, true}));
}

// Subroutine k of `depth` calls subroutine k + 1; the last one draws a line.
std::vector<QByteArray> chainOfSubrs(int depth)
{
    // The list has depth + 1 entries. With fewer than 1240 subroutines the bias is 107, so calling
    // number k + 1 takes the operand k + 1 - 107.
    std::vector<QByteArray> subrs;
    for (int k = 0; k < depth; ++k)
        subrs.push_back(Charstring().num(k + 1 - 107).op(callsubr).op(returnOp));
    subrs.push_back(Charstring().nums({0, 0}).op(rmoveto).nums({10, 0, 0, 10}).op(rlineto).op(returnOp));
    return subrs;
}

TEST(Charstring, SubroutinesNestTenDeep)
{
    const QByteArray glyph = Charstring().num(-107).op(callsubr).op(endchar);
    EXPECT_EQ(draw(glyph, chainOfSubrs(9)).size(), 1u) << "ten levels: the glyph's own call and nine more";
    // Eleven subroutines make eleven nested calls, one more than allowed.
    EXPECT_EQ(failure(glyph, chainOfSubrs(10)), malformed);
}

TEST(Charstring, SubroutineNumbersCarryTheirBias)
{
    // Only the subroutine at `drawing` leaves a contour, so an outline of size 1 proves that the
    // call reached that index.
    auto locals = [](std::size_t count, std::size_t drawing) {
        std::vector<QByteArray> subrs(count, Charstring().op(returnOp));
        subrs[drawing] = Charstring().nums({1, 2}).op(rmoveto).nums({3, 0, 0, 3}).op(rlineto).op(returnOp);
        return subrs;
    };
    EXPECT_EQ(draw(Charstring().num(-107).op(callsubr).op(endchar), locals(100, 0)).size(), 1u);
    // From 1240 subroutines on the bias is 1131, so operand 0 calls number 1131.
    EXPECT_EQ(draw(Charstring().num(0).op(callsubr).op(endchar), locals(1240, 1131)).size(), 1u);
    // One subroutine fewer brings the bias back to 107, and 1132 + 107 = 1239 is just past the
    // last index, 1238.
    EXPECT_EQ(failure(Charstring().num(1132).op(callsubr).op(endchar), locals(1239, 0)), malformed);
    EXPECT_EQ(failure(Charstring().op(callsubr).op(endchar), locals(10, 0)), malformed) << "no number";
    EXPECT_EQ(failure(Charstring().num(0).op(callgsubr).op(endchar)), malformed) << "no global subroutines";
}

TEST(Charstring, EndcharInsideASubroutineEndsTheGlyph)
{
    const std::vector<QByteArray> locals = {Charstring().nums({0, 0}).op(rmoveto).nums({10, 0, 0, 10}).op(rlineto).op(endchar)};
    // Without the end, the line after the call would join the contour.
    EXPECT_EQ(draw(Charstring().num(-107).op(callsubr).nums({50, 50}).op(rlineto).op(endchar), locals),
              (FontFile::Outline{{Point{0, 0}, Point{10, 0}, Point{10, 10}}}));
}

TEST(Charstring, HintMasksSkipOneBitPerStem)
{
    const QByteArray shape = Charstring().nums({0, 0}).op(rmoveto).nums({10, 0, 0, 10}).op(rlineto).op(endchar);
    // Two hstem pairs and one vstem pair: one mask byte (0x00, which as an
    // operator would be reserved).
    EXPECT_EQ(draw(Charstring().nums({0, 10, 20, 10}).op(hstem).nums({0, 10}).op(vstem).op(hintmask).raw({0}) + shape).size(), 1u);
    // Nine pairs given before the mask itself: two bytes.
    Charstring nine;
    // Eighteen numbers are nine stems, and nine bits need a second byte.
    for (int i = 0; i < 18; ++i)
        nine.num(i);
    EXPECT_EQ(draw(QByteArray(nine.op(hstem).op(hintmask).raw({0, 0})) + shape).size(), 1u);
    EXPECT_EQ(failure(Charstring().nums({0, 10}).op(hstem).op(hintmask)), malformed) << "a mask past the end";
}

TEST(Charstring, LimitsAndUnsupportedOperators)
{
    Charstring full, over;
    // The operand stack holds 48 numbers; the 49th fails as it is pushed, before any operator
    // could use it.
    for (int i = 0; i < 48; ++i)
        full.num(1);
    for (int i = 0; i < 49; ++i)
        over.num(1);
    EXPECT_EQ(failure(full.op(endchar)), std::nullopt);
    EXPECT_EQ(failure(over.op(endchar)), malformed);
    EXPECT_EQ(failure(Charstring().nums({1, 2}).op(12, 10).op(endchar)), unsupported) << "add";
    EXPECT_EQ(failure(Charstring().op(2)), unsupported);
    // 28 introduces a 16-bit number, so two bytes must follow it.
    EXPECT_EQ(failure(Charstring().raw({28, 1})), malformed) << "a number cut short";
    EXPECT_EQ(failure(Charstring().op(12)), malformed) << "an escape cut short";
    EXPECT_EQ(draw(Charstring().nums({5, 5}).op(rmoveto).nums({10, 0, 0, 10}).op(rlineto).nums({1, 2, 3, 4}).op(endchar)).size(), 1u)
        << "endchar's extra operands are ignored";
}

TEST(Charstring, FlexDrawsTwoCurves)
{
    // Six pairs for two curves and a flex depth, 13 operands in all. The pairs add up to (60, 0),
    // and the huge tolerance keeps each curve to one piece.
    const FontFile::Outline flex = draw(Charstring().nums({10, 0, 10, 5, 10, 5, 10, -5, 10, -5, 10, 0, 50}).op(12, 35).op(endchar),
                                        {}, 1e9);
    ASSERT_EQ(flex.size(), 1u);
    EXPECT_EQ(flex[0].back(), (Point{60, 0, true}));
    EXPECT_EQ(failure(Charstring().nums({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}).op(12, 35)), unsupported) << "flex with 11 operands";
    // hflex1 has no operand for its last vertical step. The given ones climb 3 + 4 + 5 = 12, and
    // the final curve comes back down by that much.
    const FontFile::Outline hflex1 = draw(Charstring().nums({10, 3, 10, 4, 10, 10, 10, 5, 10}).op(12, 36).op(endchar), {}, 1e9);
    EXPECT_EQ(hflex1[0].back(), (Point{60, 0, true})) << "hflex1 returns to its starting height";
}

TEST(Charstring, AReusedStateDrawsTheNextGlyphAsAFreshOne)
{
    // The first glyph leaves nine stems, a pen away from the origin, an ended
    // glyph and subroutines of its own behind.
    Charstring nine;
    for (int i = 0; i < 18; ++i)
        nine.num(i);
    const QByteArray first = QByteArray(nine.op(hstem).op(hintmask).raw({0, 0}))
        + Charstring().nums({40, 40}).op(rmoveto).nums({5, 0, 0, 5}).op(rlineto).op(endchar);
    const std::vector<QByteArray> firstLocals = {Charstring().op(returnOp)};
    // The second has one stem, so a mask of one byte, and starts drawing at the origin.
    const QByteArray second = Charstring().nums({0, 10}).op(hstem).op(hintmask).raw({0}).num(-107).op(callsubr)
        .nums({30, 0, 0, 30}).op(rlineto).op(endchar);
    const std::vector<QByteArray> secondLocals = {Charstring().nums({7, 0}).op(rlineto).op(returnOp)};

    const std::vector<FontBytes> globals, firstViews = views(firstLocals), secondViews = views(secondLocals);
    CharstringState state(globals, firstViews, 0.5);
    FontBudget budget{0, 1'000'000};
    state.run(FontBytes(first), 0, budget);
    state.closeContour();
    // The first glyph's contour is closed before this call, which clears the outline, pen and
    // stems and puts the second glyph's subroutines in place.
    state.startGlyph(secondViews);
    state.run(FontBytes(second), 0, budget);
    state.closeContour();
    EXPECT_EQ(state.contours(), draw(second, secondLocals));
    EXPECT_EQ(state.contours(), (FontFile::Outline{{Point{0, 0}, Point{7, 0}, Point{37, 0}, Point{37, 30}}}));
    // Only the ends of the three lines count; the implied start at the origin is in the contour
    // but not in this number.
    EXPECT_EQ(state.points(), 3);
}

TEST(Charstring, ChargesEveryStepAndThePointsMade)
{
    const std::vector<FontBytes> none;
    CharstringState state(none, none, 0.5);
    FontBudget budget{0, 1000};
    // Steps: 10, 20, rmoveto (1 point), 5, 0, rlineto (1 point), endchar.
    state.run(FontBytes(Charstring().nums({10, 20}).op(rmoveto).nums({5, 0}).op(rlineto).op(endchar)), 0, budget);
    // Numbers and operators cost one each, which makes 7, and each of the two points costs 4 more.
    EXPECT_EQ(budget.spent, 7 + 4 + 4);
    EXPECT_EQ(state.points(), 2);
    EXPECT_EQ(state.charged(), 2);
}

}  // namespace
