/*
 * Checks how path data becomes segments and vertices, and how a path is then walked by distance,
 * prepared for stroking and converted for painting. Most tests parse a short text and compare it
 * either as an outline of end points or by looking at single control points. Faulty data is not
 * refused as a whole: what came before the fault is kept. The limits on commands and points are
 * read from the classes' own constants.
 */
#include "svg/PathData.h"
#include "svg/PathWalker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace verrin::svg;
using Op = Path::Op;

namespace {

// The path as ops and end points, "M0,0 L10,0 Z".
QString outline(const Path& path)
{
    QStringList parts;
    for (const Path::Segment& segment : path.elements()) {
        // Indexed by the value of the op, so the letters must keep the order of Path::Op, and a
        // new op needs a letter here.
        static const char letters[] = {'M', 'L', 'Q', 'C', 'Z'};
        QString part(QChar::fromLatin1(letters[int(segment.op)]));
        // A close has no end point to print. Control points are left out for the other ops too, so
        // tests of those read the segments themselves.
        if (segment.op != Op::close)
            part += QStringLiteral("%1,%2").arg(segment.end().x()).arg(segment.end().y());
        parts.push_back(part);
    }
    return parts.join(u' ');
}

QString outline(const char16_t* data)
{
    return outline(PathData::parse(data));
}

// Arcs are stored as cubics, so this gives the number of pieces an arc was split into.
int curves(const Path& path)
{
    int count = 0;
    for (const Path::Segment& segment : path.elements())
        count += segment.op == Op::cubic;
    return count;
}

}  // namespace

TEST(PathData, CarriesOutEveryCommand)
{
    struct Case {
        const char16_t* data;
        const char* outline;
    };
    // Pairs after a move are lines, relative ones after m: (10, 10) + (20, 20) = (30, 30). A
    // drawing command without a move starts at (0, 0), but Z alone gives nothing. An incomplete
    // pair, a number after Z or an unknown letter ends the reading. A sign or a second decimal
    // point starts a new number, so .5.5.5.5 is four of them.
    const Case cases[] = {
        {u"M 10 10 20 20 30 30", "M10,10 L20,20 L30,30"},
        {u"m 10 10 20 20 10 0", "M10,10 L30,30 L40,30"},
        {u"L 10 10", "M0,0 L10,10"},
        {u"M 0 0 L 10", "M0,0"},
        {u"10 10", ""},
        {u"M 0 0 Z 5 5", "M0,0 Z"},
        {u"M 0 0 L 5 5 X 9 9", "M0,0 L5,5"},
        {u"M1,2H5V7h-1v-2", "M1,2 L5,2 L5,7 L4,7 L4,5"},
        {u"M0 0C1 1 2 2 3 3S5 5 6 6", "M0,0 C3,3 C6,6"},
        {u"M0 0c1 1 2 2 3 3s2 2 3 3", "M0,0 C3,3 C6,6"},
        {u"M0 0Q1 1 2 0T4 0t2 0", "M0,0 Q2,0 Q4,0 Q6,0"},
        {u"M0-1-2-3", "M0,-1 L-2,-3"},
        {u"M.5.5.5.5", "M0.5,0.5 L0.5,0.5"},
        {u"M0 0 L1 1 Z L 2 2", "M0,0 L1,1 Z L2,2"},
        {u"Z", ""},
        {u"M 0 0 z m 1 1 z", "M0,0 Z M1,1 Z"},
        {u"M 0,0 L 1e1,1E-1", "M0,0 L10,0.1"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(outline(test.data), QString::fromLatin1(test.outline)) << QString::fromUtf16(test.data).toStdString();
}

TEST(PathData, ReflectsControlPoints)
{
    const Path quads = PathData::parse(u"M0 0 Q10 10 20 0 T40 0");
    // The control point (10, 10) is mirrored about the current point (20, 0): 2 * 20 - 10 = 30 and
    // 0 - 10 = -10.
    EXPECT_EQ(quads.elements()[2].points[0], QPointF(30, -10));
    const Path afterLine = PathData::parse(u"M0 0 L10 0 T20 0");
    // After a line there is nothing to mirror, so the control point is the current point.
    EXPECT_EQ(afterLine.elements()[2].points[0], QPointF(10, 0));
    const Path tChain = PathData::parse(u"M0 0 Q10 10 20 0 T40 0 T60 0");
    // The second T mirrors the implied control point (30, -10) about (40, 0).
    EXPECT_EQ(tChain.elements()[3].points[0], QPointF(50, 10));
    const Path cubics = PathData::parse(u"M0 0 C0 10 10 10 10 0 S20 -10 20 0");
    EXPECT_EQ(cubics.elements()[2].points[0], QPointF(10, -10));
    const Path sAfterQ = PathData::parse(u"M0 0 Q5 5 10 0 S20 5 20 0");
    // S mirrors only a cubic's control point, not that of a quadratic curve.
    EXPECT_EQ(sAfterQ.elements()[2].points[0], QPointF(10, 0));
}

TEST(PathData, DrawsArcs)
{
    // Flags need no separators: 1, 1, then the end point (50, 50).
    const Path packed = PathData::parse(u"M0 0 a 10 10 0 1150 50");
    EXPECT_EQ(packed.elements().back().end(), QPointF(50, 50));
    // A zero radius draws a line, an arc back to its own start draws nothing, and an arc that
    // lacks its end point is dropped.
    EXPECT_EQ(outline(u"M0 0 A 0 10 0 0 1 10 10"), u"M0,0 L10,10");
    EXPECT_EQ(outline(u"M5 5 A 10 10 0 0 1 5 5"), u"M5,5");
    EXPECT_EQ(outline(u"M0 0 A 10 10 0 0 1"), u"M0,0");
    // Radii too small for the end points grow: a half circle of radius 10.
    const Path grown = PathData::parse(u"M0 0 A 1 1 0 0 1 20 0");
    EXPECT_EQ(curves(grown), 2);
    // The first of the two quarters ends at the top of the circle, (10, -10).
    EXPECT_NEAR(grown.elements()[1].end().y(), -10, 1e-9);
    EXPECT_EQ(grown.elements().back().end(), QPointF(20, 0));
    // A quarter of a circle per piece.
    const double r = 10;
    // Draws an arc about the origin from (r, 0). The radii in the text are fixed at 10, so r must
    // stay 10 too. The caller sets the large flag, which has to be true above 180 degrees.
    const auto sweep = [&](double degrees, bool large) {
        const double a = degrees * std::numbers::pi / 180;
        return PathData::parse(QStringLiteral("M%1 0 A 10 10 0 %2 1 %3 %4").arg(r).arg(large ? 1 : 0).arg(r * std::cos(a)).arg(r * std::sin(a)));
    };
    // 100 / 90 rounds up to 2 pieces and 300 / 90 to 4.
    EXPECT_EQ(curves(sweep(100, false)), 2);
    EXPECT_EQ(curves(sweep(300, true)), 4);
    // A radius this small counts as zero, so a line is drawn.
    EXPECT_EQ(outline(u"M0 0 A 1e-10 1 0 0 1 10 0"), u"M0,0 L10,0");
}

TEST(PathData, RecordsVertices)
{
    // The leftover vertex shows that parsing replaces the list instead of adding to it.
    std::vector<PathData::Vertex> vertices{{QPointF(99, 99), std::nullopt, std::nullopt}};
    PathData::parse(u"M 0 0 L 10 0 L 10 10 Z", &vertices);
    // A vertex holds its point, then the incoming and outgoing directions, which keep their
    // length. Closing adds a vertex at the start and joins both ends: the first vertex gets the
    // closing line's (0, 0) - (10, 10), and the last gets the first line's direction.
    const std::vector<PathData::Vertex> expected{
        {QPointF(0, 0), QPointF(-10, -10), QPointF(10, 0)},
        {QPointF(10, 0), QPointF(10, 0), QPointF(0, 10)},
        {QPointF(10, 10), QPointF(0, 10), QPointF(-10, -10)},
        {QPointF(0, 0), QPointF(-10, -10), QPointF(10, 0)},
    };
    EXPECT_EQ(vertices, expected);

    PathData::parse(u"L 5 0 Q 5 5 10 5 C 10 5 10 5 20 5", &vertices);
    ASSERT_EQ(vertices.size(), 4u);
    // The data has no move, so the first vertex is the implied start at (0, 0).
    EXPECT_EQ(vertices[0].outgoing, QPointF(5, 0));
    // A curve leaves towards its control point, (5, 5) - (5, 0), and arrives from it, (10, 5) -
    // (5, 5).
    EXPECT_EQ(vertices[1].outgoing, QPointF(0, 5));
    EXPECT_EQ(vertices[2].incoming, QPointF(5, 0));
    // The cubic's first candidates are zero; the chord serves.
    EXPECT_EQ(vertices[2].outgoing, QPointF(10, 0));
    EXPECT_EQ(vertices[3].incoming, QPointF(10, 0));
    // An open path has nothing after its last vertex, so the direction is empty rather than zero.
    EXPECT_EQ(vertices[3].outgoing, std::nullopt);

    PathData::parse(u"M0 0 A 10 10 0 0 1 20 0 A 10 10 0 0 1 20 0", &vertices);
    ASSERT_EQ(vertices.size(), 3u);  // one vertex per arc, even one not drawn
    // A half circle ends at right angles to its chord.
    EXPECT_NEAR(vertices[1].incoming->x(), 0, 1e-9);
    EXPECT_GT(std::abs(vertices[1].incoming->y()), 1);
    EXPECT_EQ(vertices[2].incoming, std::nullopt);
}

TEST(PathData, CapsItsCommands)
{
    // The move counts as a command, so the result has one line fewer than the limit. The surplus
    // is cut off without losing the rest.
    const QString data = u"M0 0"_qs + QStringLiteral(" L1 1").repeated(PathData::maxCommands + 10);
    EXPECT_EQ(PathData::parse(data).elements().size(), size_t(PathData::maxCommands));
}

TEST(PathData, MakesZeroLengthSubpathsStrokable)
{
    EXPECT_EQ(outline(PathData::strokable(PathData::parse(u"M 5 5 Z"))), u"M5,5 L5.001,5");
    EXPECT_EQ(outline(PathData::strokable(PathData::parse(u"M 5 5 L 5 5"))), u"M5,5 L5.001,5");
    EXPECT_EQ(outline(PathData::strokable(PathData::parse(u"M 0 0 L 1 0 M 5 5 L 5 5"))), u"M0,0 L1,0 M5,5 L5.001,5");
    // The trailing move has no segment at all and is left alone.
    const Path drawn = PathData::parse(u"M 0 0 L 1 0 M 3 3");
    EXPECT_EQ(PathData::strokable(drawn), drawn);
}

TEST(PathWalker, FindsPointsAlongThePath)
{
    const PathWalker single(PathData::parse(u"M 3 4"));
    EXPECT_EQ(single.points().size(), 1u);
    EXPECT_EQ(single.length(), 0);
    // A lone point has no piece to take an angle from, so even distance 0 gives nothing.
    EXPECT_FALSE(single.point(0));

    const PathWalker line(PathData::parse(u"M 0 0 L 0 0 L 10 0"));
    EXPECT_EQ(line.point(0)->point, QPointF(0, 0));
    EXPECT_EQ(line.point(0)->angle, 0);  // the zero-length start is skipped
    // Both ends of the path belong to it, and anything beyond them gives an empty result.
    EXPECT_EQ(line.point(10)->point, QPointF(10, 0));
    EXPECT_FALSE(line.point(10.0001));
    EXPECT_FALSE(line.point(-1));
    EXPECT_EQ(line.point(2.5)->point, QPointF(2.5, 0));

    const PathWalker two(PathData::parse(u"M 0 0 L 10 0 M 20 20 L 20 30"));
    // The jump between subpaths adds no length. Distance 10 is both the end of the first line and
    // the start of the second, and the later one wins.
    EXPECT_EQ(two.length(), 20);
    const auto between = two.point(10);
    EXPECT_EQ(between->point, QPointF(20, 20));
    EXPECT_NEAR(between->angle, std::numbers::pi / 2, 1e-12);

    const PathWalker closed(PathData::parse(u"M 0 0 H 10 V 10 Z"));
    // The closing line from (10, 10) back to (0, 0) counts as well.
    EXPECT_NEAR(closed.length(), 20 + std::sqrt(200.0), 1e-9);
    const PathWalker curve(PathData::parse(u"M0 0 Q 5 10 10 0"));
    // A curve is cut into curveSteps lines, and the start point is one more.
    EXPECT_EQ(curve.points().size(), size_t(1 + PathWalker::curveSteps));
}

TEST(PathWalker, KeepsABoundedNumberOfPoints)
{
    // The path has one point more than the walker keeps. The length still covers all of it, but
    // the last piece has lost its end, so a distance within it finds nothing.
    Path path;
    path.moveTo({0, 0});
    for (int i = 1; i <= PathWalker::maxPoints; ++i)
        path.lineTo({double(i), 0});
    const PathWalker walker(path);
    EXPECT_EQ(walker.points().size(), size_t(PathWalker::maxPoints));
    EXPECT_EQ(walker.length(), PathWalker::maxPoints);
    EXPECT_FALSE(walker.point(PathWalker::maxPoints - 0.5));
}

TEST(Path, ConvertsForDrawing)
{
    const QPainterPath painted = PathData::parse(u"M0 0 L10 0 L10 10 Z L 5 20").toPainterPath(Qt::OddEvenFill);
    EXPECT_EQ(painted.fillRule(), Qt::OddEvenFill);
    // The segment after the close starts at the closed subpath's start.
    EXPECT_EQ(painted.elementAt(painted.elementCount() - 2).type, QPainterPath::MoveToElement);
    EXPECT_EQ(QPointF(painted.elementAt(painted.elementCount() - 2)), QPointF(0, 0));
    EXPECT_EQ(painted.currentPosition(), QPointF(5, 20));
}
