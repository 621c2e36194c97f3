#include "SVGTestSupport.h"

#include "svg/SVGImage.h"
#include "svg/SVGTreeText.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>

using namespace verrin::svg;
using verrin::SVGImage;
using verrin::svg::test::picture;

namespace {

SVGImage fixture(const char* name)
{
    QFile file(QStringLiteral(VERRIN_SVG_ANIMATED "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return SVGImage::read(file.readAll(), SVGImage::EmbeddedFonts::ignored);
}

// The lines of the frame's tree that carry sampled values, each after the
// element line it belongs to.
QStringList sampledLines(const SVGImage& image)
{
    const QStringList lines = treeText(image).split(u'\n');
    QStringList kept;
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (lines[i].trimmed().startsWith(u'~'))
            kept << lines[i - 1].trimmed().section(u' ', 0, 1) + u' ' + lines[i].trimmed();
    return kept;
}

QRgb pixel(const SVGImage& image, int x, int y)
{
    const std::optional<QImage> drawn = image.render(1);
    EXPECT_TRUE(drawn);
    return drawn ? drawn->pixel(x, y) : 0;
}

}  // namespace

TEST(AnimationFrame, LeavesPicturesUnchangedWhenNothingIsSampled)
{
    const SVGImage still = picture(u"<svg><rect x='1'/></svg>"_qs);
    EXPECT_FALSE(still.isAnimated());
    EXPECT_TRUE(still.frame(1).root().isSameNode(still.root()));
    const SVGImage refused = picture(u"<svg><rect><animate attributeName='x' from='1'/><set to='1'/></rect></svg>"_qs);
    EXPECT_FALSE(refused.isAnimated());
    const SVGImage later = picture(u"<svg><rect><set attributeName='x' to='9' begin='5s'/></rect></svg>"_qs);
    EXPECT_TRUE(later.isAnimated());
    for (const double t : {1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(later.frame(t).root().isSameNode(later.root())) << t;
    EXPECT_FALSE(later.frame(5).root().isSameNode(later.root()));
}

TEST(AnimationFrame, CopiesOnlyTheAnimatedBranches)
{
    const SVGImage image = picture(
        u"<svg><g id='g'><rect id='r' x='1'><animate attributeName='x' values='0;10' dur='2s'/></rect>"
        u"<circle id='c'/></g><g id='other'><rect id='r2'/></g><rect id='r' class='second'/></svg>"_qs);
    const SVGImage frame = image.frame(1);
    const Element& g = frame.root().children()[0];
    const Element& rect = g.children()[0];
    EXPECT_EQ(rect.attribute(u"x"), u"5");
    EXPECT_EQ(rect.attributes().value(u"x"), u"1");
    EXPECT_TRUE(g.animated().isEmpty());
    EXPECT_TRUE(frame.root().animated().isEmpty());
    EXPECT_FALSE(g.isSameNode(image.root().children()[0]));
    EXPECT_TRUE(g.children()[1].isSameNode(image.root().children()[0].children()[1]));
    EXPECT_TRUE(frame.root().children()[1].isSameNode(image.root().children()[1]));
    // The elements by id lead to the animated copies.
    EXPECT_TRUE(frame.elements().value(u"r"_qs).isSameNode(rect));
    EXPECT_TRUE(frame.elements().value(u"g"_qs).isSameNode(g));
    EXPECT_EQ(frame.duration(), 2);
}

TEST(AnimationFrame, KeepsAnEarlierElementsIdEntry)
{
    const SVGImage image = picture(
        u"<svg><rect id='r' x='1'/><rect id='r' x='2'><set attributeName='x' to='9'/></rect></svg>"_qs);
    const SVGImage frame = image.frame(0);
    EXPECT_EQ(frame.root().children()[1].attribute(u"x"), u"9");
    EXPECT_EQ(frame.elements().value(u"r"_qs).attribute(u"x"), u"1");
}

TEST(AnimationFrame, ShowsEachFixtureAtChosenTimes)
{
    const struct {
        const char* file;
        double t;
        QStringList lines;
    } cases[] = {
        {"moves.svg", 0, {u"<rect #3 ~ x=\"0\""_qs, u"<circle #6 ~ transform=\"translate(0 0) rotate(0)\""_qs,
                          u"<rect #9 ~ transform=\"rotate(0)\""_qs}},
        {"moves.svg", 1, {u"<rect #3 ~ x=\"85\""_qs, u"<circle #6 ~ transform=\"translate(53.3333 0) rotate(0)\""_qs,
                          u"<rect #9 ~ transform=\"rotate(240)\""_qs}},
        {"moves.svg", 2.5, {u"<rect #3 ~ fill=\"rgb(128,0,128)\" x=\"170\""_qs,
                            u"<circle #6 ~ transform=\"translate(133.333 0) rotate(0)\""_qs,
                            u"<rect #9 ~ transform=\"rotate(240)\""_qs}},
        {"moves.svg", 4, {u"<rect #3 ~ fill=\"rgb(255,0,0)\" x=\"170\""_qs}},
        {"css.svg", 0, {u"<rect #4 ~ style opacity=\"1\""_qs, u"<rect #5 ~ style fill=\"rgb(0,0,255)\""_qs}},
        {"css.svg", 1, {u"<rect #4 ~ style opacity=\"0.8\""_qs, u"<rect #5 ~ style fill=\"rgb(0,170,85)\""_qs}},
        {"css.svg", 3, {u"<rect #4 ~ style opacity=\"0.4\""_qs, u"<rect #5 ~ style fill=\"rgb(255,0,0)\""_qs}},
        {"css.svg", 10, {u"<rect #4 ~ style opacity=\"1\""_qs, u"<rect #5 ~ style fill=\"rgb(255,0,0)\""_qs}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(sampledLines(fixture(test.file).frame(test.t)), test.lines) << test.file << " at " << test.t;
    EXPECT_TRUE(treeText(fixture("css.svg")).contains(u"\nanimations: 0 SMIL, 2 CSS, duration 4.5\n"_qs));
}

TEST(AnimationFrame, DrawsTheSampledValues)
{
    const SVGImage image = fixture("moves.svg");
    // The box slides from x 0 to 170 over two seconds, then turns red.
    EXPECT_EQ(pixel(image.frame(0), 15, 25), qRgb(0, 0, 255));
    EXPECT_EQ(pixel(image.frame(0), 100, 25), qRgb(255, 255, 255));
    EXPECT_EQ(pixel(image.frame(1), 100, 25), qRgb(0, 0, 255));
    EXPECT_EQ(pixel(image.frame(5), 185, 25), qRgb(255, 0, 0));
    const SVGImage css = fixture("css.svg");
    EXPECT_EQ(pixel(css.frame(3.5), 150, 50), qRgb(255, 0, 0));
}

TEST(AnimationFrame, SaysWhichBoundsThePictureReached)
{
    QString body;
    for (int i = 0; i <= AnimationSet::maxAnimations; ++i)
        body += u"<set attributeName='x' to='1'/>"_qs;
    const QString text = treeText(picture(u"<svg><rect>"_qs + body + u"</rect></svg>"_qs));
    EXPECT_TRUE(text.contains(u"\nanimations: 2000 SMIL, 0 CSS, duration 0\nbounds reached: animations\n"_qs)) << text.left(300).toStdString();
    EXPECT_FALSE(treeText(picture(u"<svg><rect/></svg>"_qs)).contains(u"animations:"_qs));
}
