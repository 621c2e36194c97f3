/*
 * Checks what reading a whole SVG document yields: its size, rewritten viewport units, the indexes
 * of ids and style rules, colour traits and embedded fonts. A size comes from the root's lengths
 * and viewBox, then from the caller's fallback, then from 300 by 150. Viewport units can only be
 * resolved after that, so the tests look at the tree as it stands once reading is done. Errors are
 * thrown by the reading calls, while load turns them into null.
 */
#include "SVGTestSupport.h"

#include "svg/SVGError.h"
#include "svg/SVGImage.h"

#include <gtest/gtest.h>

#include <limits>

using namespace verrin::svg;
using verrin::SVGImage;
using verrin::svg::test::picture;

namespace {

// The root text is placed in an empty svg element, so nothing but its attributes and the fallback
// can affect the size.
SVGImage withFallback(const QString& root, std::optional<QSizeF> fallback)
{
    return SVGImage::read((u"<svg "_qs + root + u"/>"_qs).toUtf8(), SVGImage::EmbeddedFonts::ignored, fallback);
}

QSizeF sizeOf(const QString& root, std::optional<QSizeF> fallback = std::nullopt)
{
    return withFallback(root, fallback).size();
}

}  // namespace

TEST(SVGImage, WorksOutItsSize)
{
    struct Case {
        const char16_t* root;
        QSizeF size;
        bool ownSize;
    };
    // The size is the image's own if the viewBox is usable or both lengths are. One length with a
    // viewBox gives the other by its ratio: 200 * 50 / 100 = 100. A percentage or a zero counts as
    // absent, and inside calc() a percentage adds 0. Sides are kept between 1 and 16384. A viewBox
    // with a side that is not positive, or with three numbers, is ignored.
    const Case cases[] = {
        {u"", {300, 150}, false},
        {u"viewBox='0 0 100 50'", {100, 50}, true},
        {u"viewBox='0 0 100 50' width='200'", {200, 100}, true},
        {u"viewBox='0 0 100 50' height='200'", {400, 200}, true},
        {u"viewBox='0 0 100 50' width='50%'", {100, 50}, true},
        {u"width='50%' height='50%'", {300, 150}, false},
        {u"width='2em' height='1ex'", {32, 8}, true},
        {u"width='20000' height='10'", {16384, 10}, true},
        {u"width='0' height='10'", {300, 10}, false},
        {u"width='0.5' height='0.25'", {1, 1}, true},
        {u"width='calc(10px + 1em)' height='calc(50% + 10px)'", {26, 10}, true},
        {u"width='1in' height='72pt'", {96, 96}, true},
        {u"viewBox='0 0 0 10'", {300, 150}, false},
        {u"viewBox='0 0 -5 10' width='10' height='10'", {10, 10}, true},
        {u"viewBox='0 0 100' width='10'", {10, 150}, false},
    };
    for (const Case& test : cases) {
        const SVGImage image = withFallback(QString::fromUtf16(test.root), std::nullopt);
        EXPECT_EQ(image.size(), test.size) << QString::fromUtf16(test.root).toStdString();
        EXPECT_EQ(image.hasOwnSize(), test.ownSize) << QString::fromUtf16(test.root).toStdString();
    }
}

TEST(SVGImage, TakesAFallbackSizeWhenItHasNone)
{
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(sizeOf({}, QSizeF(640, 480)), QSizeF(640, 480));
    EXPECT_EQ(sizeOf({}, QSizeF(20000, 10)), QSizeF(16384, 10));
    // One unusable side discards the whole fallback; the good side is not kept.
    for (const QSizeF& ignored : {QSizeF(0, 10), QSizeF(-1, 10), QSizeF(infinity, 10), QSizeF(10, qQNaN())})
        EXPECT_EQ(sizeOf({}, ignored), QSizeF(300, 150));
    // A size of the document's own goes before the fallback.
    EXPECT_EQ(sizeOf(QStringLiteral("viewBox='0 0 100 50'"), QSizeF(640, 480)), QSizeF(100, 50));
}

TEST(SVGImage, RewritesViewportUnitsOnceItsSizeIsKnown)
{
    const SVGImage image = SVGImage::read(
        QByteArray("<svg width='10vw'><style>rect { stroke-width: 1vmin }</style>"
                   "<rect x='10vh' href='#a5vw' class='x5vw' id='a5vw' fill='url(#a5vw)'/><text>2vmax</text></svg>"),
        SVGImage::EmbeddedFonts::ignored, QSizeF(500, 300));
    // A width in vw depends on the size being sought, so it cannot supply it. The fallback does,
    // and 10vw then becomes 50 in the tree without changing the size.
    EXPECT_FALSE(image.hasOwnSize());
    EXPECT_EQ(image.size(), QSizeF(500, 300));
    EXPECT_EQ(image.root().attributes().value(u"width"), u"50");
    const Element& rect = image.root().children()[1];
    EXPECT_EQ(rect.attributes().value(u"x"), u"30");
    EXPECT_EQ(rect.attributes().value(u"href"), u"#a5vw");
    // Names that end in a number and a unit are no lengths: ids and their
    // references stay in step.
    EXPECT_EQ(rect.attributes().value(u"class"), u"x5vw");
    EXPECT_EQ(rect.attributes().value(u"id"), u"a5vw");
    EXPECT_EQ(rect.attributes().value(u"fill"), u"url(#a5vw)");
    // Text is rewritten too: 2vmax is 2% of the longer side, 500.
    EXPECT_EQ(image.root().children()[2].text(), u"10");
    Budget budget(1000);
    const std::vector<Element> ancestors{image.root()};
    // The sheet was rewritten as well: 1vmin is 1% of the shorter side, 300.
    EXPECT_EQ(Style::cascade(rect, Style(), image.sheet(), ancestors, budget).strokeWidth, Length::user(3));
}

TEST(SVGImage, IndexesIDsAndStyleSheets)
{
    const SVGImage image = picture(QStringLiteral(
        "<svg><style>rect { fill: red }</style><style type='text/CSS'>circle {}</style>"
        "<g id='a'><rect id='dup'/></g><style type='text/css'>g {}</style><circle id='dup'/>"
        "<style>@keyframes k { to { opacity: 0 } } @media (prefers-color-scheme: dark) { a {} }</style></svg>"));
    EXPECT_EQ(image.elements().size(), 2);
    // With a repeated id the first element in document order wins.
    EXPECT_EQ(image.elements().value(u"dup"_qs).name(), u"rect");
    // A place lists child indexes from the root down: the g is child 2 after two style elements,
    // and the rect is its child 0.
    EXPECT_EQ(image.places().value(u"dup"_qs), (std::vector<int>{2, 0}));
    // The sheet typed text/CSS is skipped, as the type is matched by case, and it uses up no order
    // number. A sheet without a type counts.
    EXPECT_EQ(image.sheet().rules().size(), 3u);
    EXPECT_EQ(image.sheet().rules()[0].order, 0);  // rect, then g, then the dark rule
    EXPECT_EQ(image.sheet().rules()[1].order, 1);
    EXPECT_EQ(image.sheet().keyframes().size(), 1u);
    EXPECT_TRUE(image.usesColorScheme());
    EXPECT_FALSE(image.wideGamut());
    EXPECT_TRUE(picture(QStringLiteral("<svg><rect fill='oklch(0.5 0.1 20)'/></svg>")).wideGamut());
}

TEST(SVGImage, PassesReadingErrorsOn)
{
    EXPECT_THROW(picture(QStringLiteral("<html/>")), SVGError);
    try {
        picture(QStringLiteral("<!DOCTYPE svg [<!ENTITY % p 'x'>]><svg/>"));
        // Reached only if reading did not throw.
        FAIL();
    } catch (const SVGError& error) {
        EXPECT_EQ(error.kind(), SVGError::Kind::unsupported);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    // The renderer's entry answers null for what cannot be read.
    EXPECT_EQ(SVGImage::load("<html/>", SVGImage::EmbeddedFonts::ignored), nullptr);
    EXPECT_NE(SVGImage::load("<svg/>", SVGImage::EmbeddedFonts::ignored), nullptr);
}

TEST(SVGImage, MakesARegistryOnlyForAllowedEmbeddedFonts)
{
    const QByteArray withFace =
        "<svg><style>@font-face { font-family: 'My Font'; src: url(data:font/ttf;base64,AAAA) }</style></svg>";
    EXPECT_EQ(SVGImage::read(withFace, SVGImage::EmbeddedFonts::ignored).fonts(), nullptr);
    EXPECT_EQ(SVGImage::read("<svg/>", SVGImage::EmbeddedFonts::allowed).fonts(), nullptr);
    const SVGImage allowed = SVGImage::read(withFace, SVGImage::EmbeddedFonts::allowed);
    // Has to stop the test on null, as the lines below read through the pointer.
    ASSERT_NE(allowed.fonts(), nullptr);
    EXPECT_EQ(allowed.fonts()->faces().size(), 1u);
    // Family names are stored in lower case.
    EXPECT_EQ(allowed.fonts()->faces()[0].family(), u"my font");
    // Copies share the registry.
    EXPECT_EQ(allowed.withScheme(StyleSheet::Scheme::dark).fonts(), allowed.fonts());
}
